#pragma once
// What the program was asked for on its command line: the usual --help and
// --version, or a picture file to start with. Options of one dash belong to
// Qt (-platform, -display ...) and are left for it.

#include <string>
#include <vector>

struct CommandLine {
    enum Action { Run, Help, Version, Error };
    Action action = Run;
    // The picture to start with; empty for the built-in star.
    std::string file;
    // What went wrong, for Error.
    std::string error;
};

// Reads the arguments after the program name. Of several files the first
// is taken; "--" ends the options. The action can be read before Qt has
// seen the line, the file only after it has taken its options away (the
// value of "-platform offscreen" is no file).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();
