// What the command line asks for: help, version, a mistake, or a file.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, AnswersEachLineWithItsActionAndFile)
{
    struct Case {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        std::string file;
    } cases[] = {
        {{}, CommandLine::Run, ""},
        {{"star.gif"}, CommandLine::Run, "star.gif"},
        {{"a.png", "b.gif"}, CommandLine::Run, "a.png"},
        {{"--help"}, CommandLine::Help, ""},
        {{"star.gif", "-h"}, CommandLine::Help, ""},
        {{"--version", "--help"}, CommandLine::Version, ""},
        {{"--bogus", "star.gif"}, CommandLine::Error, ""},
        // Options of one dash are Qt's, left for it.
        {{"-reverse", "star.gif"}, CommandLine::Run, "star.gif"},
        // After "--" everything is a file, a name with dashes too.
        {{"--", "--help"}, CommandLine::Run, "--help"},
        {{"--", "-x.gif", "y.gif"}, CommandLine::Run, "-x.gif"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.file, c.file) << shown;
    }
    EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option --bogus");
}

TEST(CommandLine, HelpAndVersionTexts)
{
    EXPECT_EQ(HelpText().rfind("Usage: glintara [FILE]...\n", 0), 0u);
    EXPECT_NE(HelpText().find("--version"), std::string::npos);
    EXPECT_EQ(VersionText(), std::string("glintara ") + GLINTARA_VERSION + "\n");
}
