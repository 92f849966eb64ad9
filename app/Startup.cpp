#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "platform/core/Resources.h"
#include "platform/gdi/Text.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void UseMainIcon(TApplication& application)
{
    if (const ResourceEntry* icon = FindResource("ICON", "MAINICON"))
        application.SetIcon(icon->data, icon->size);
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

// Help, version and mistakes are answered without a display; anything
// else runs the window. Answers the exit code, or -1 to run.
int AnswerWithoutWindow(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Help: std::fputs(HelpText().c_str(), stdout); return 0;
    case CommandLine::Version: std::fputs(VersionText().c_str(), stdout); return 0;
    case CommandLine::Error:
        std::fprintf(stderr, "glintara: %s\nTry 'glintara --help' for more information.\n", line.error.c_str());
        return 2;
    case CommandLine::Run: break;
    }
    return -1;
}

} // namespace

int GlintaraMain(int argc, char** argv)
{
    if (const int code = AnswerWithoutWindow(ParseCommandLine(Arguments(argc, argv))); code >= 0)
        return code;
    // The label's font is looked up while the window is being made.
    gdi::LoadFontConfigurationAhead();
    InitializeUnits();
    int exitCode = 0;
    {
        TApplication application(argc, argv);
        application.Initialize();
        application.SetTitle("Glintara");
        UseMainIcon(application);
        Form1 = application.CreateForm<TForm1>();
        // Qt has taken its own options away by now.
        const std::string file = ParseCommandLine(Arguments(argc, argv)).file;
        if (!file.empty())
            Form1->LoadStarWhenShown(file);
        exitCode = application.Run();
        Form1 = nullptr;
    }
    FinalizeUnits();
    return exitCode;
}
