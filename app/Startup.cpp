#include "app/Startup.h"

#include "app/Unit1.h"
#include "app/Units.h"
#include "platform/core/Resources.h"
#include "platform/ui/Application.h"

namespace {

void UseMainIcon(TApplication& application)
{
    if (const ResourceEntry* icon = FindResource("ICON", "MAINICON"))
        application.SetIcon(icon->data, icon->size);
}

} // namespace

int GlintaraMain(int argc, char** argv)
{
    InitializeUnits();
    int exitCode = 0;
    {
        TApplication application(argc, argv);
        application.Initialize();
        application.SetTitle("Glintara");
        UseMainIcon(application);
        Form1 = application.CreateForm<TForm1>();
        exitCode = application.Run();
        Form1 = nullptr;
    }
    FinalizeUnits();
    return exitCode;
}
