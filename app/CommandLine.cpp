/*
 * Walks the arguments once, in order: the first --help, -h, --version or unknown double-dash
 * option met decides the action at once. Otherwise the first argument that is not a one-dash
 * option becomes the file.
 */
#include "app/CommandLine.h"

#ifndef GLINTARA_VERSION
#error "GLINTARA_VERSION names the product version"
#endif

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            return {CommandLine::Help, {}, {}};
        } else if (options && argument == "--version") {
            return {CommandLine::Version, {}, {}};
        } else if (options && argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
            return {CommandLine::Error, {}, "unknown option " + argument};
        } else if (!options || argument.empty() || argument[0] != '-') {
            if (line.file.empty())
                line.file = argument;
        }
    }
    return line;
}

std::string HelpText()
{
    return "Usage: glintara [FILE]...\n"
           "Show a picture as the star on a black window; the arrow keys move it.\n"
           "\n"
           "FILE is a GIF, PNG, JPEG, BMP, icon, WMF or EMF picture, or an AVI video\n"
           "(its first frame). Without FILE the built-in star is shown; of several\n"
           "files the first is shown. Files can also be dropped on the window.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}

std::string VersionText()
{
    return "glintara " GLINTARA_VERSION "\n";
}
