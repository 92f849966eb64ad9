#pragma once
// What the renderer process may still do once it has loaded its libraries
// and fonts: read files, compute, and write its answer. A record
// interpreter that a hostile file takes over can then neither write,
// create, rename nor delete a file, open a socket, run a program nor
// trace another process: any system call outside the allow-list ends the
// process (SIGSYS), which the viewer reports as the file not being valid.

#include <string>
#include <vector>

// Enters a user namespace of its own with no network and a mount
// namespace of its own, where the kernel allows it; false when it does not
// (the system call filter alone holds then). Call first, while the process
// has a single thread.
bool EnterNamespaces();

// Inside those namespaces, swaps the view of the file system for an empty
// one that shows only the folders kept (read-only, at their own paths):
// what the libraries may still open once they are loaded, such as font
// files and character-set converters. False when that fails; the renderer
// must not go on then.
bool LeaveFileSystem(const std::vector<std::string>& kept);

// No new privileges, then the allow-list. False when the kernel refuses
// either; the renderer must not go on then.
bool RestrictSystemCalls();
