#pragma once
// Files that only the programs themselves use: helper processes (the
// metafile renderer) and modules loaded on first use (AVI, sound). An
// installed program keeps them in its private folder, found relative to the
// program's own folder; a program of the build (tests, picdump and the
// application run from there) also takes what the build made, and an
// installed program never reaches into a build.

#include <string>

// The usable path of the private file called name: beside the program, in
// the private folder, or at buildPath (may be empty) for programs of the
// build. accessMode is access(2)'s: X_OK for programs, R_OK for modules.
// Empty when there is none.
std::string FindPrivateFile(const std::string& name, const std::string& buildPath, int accessMode);
