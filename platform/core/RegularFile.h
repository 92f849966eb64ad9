#pragma once
// Opening picture files. A picture file names a regular file: a named pipe
// would block the open until some writer came along, a device could be read
// for ever, and a folder or socket holds no picture. Every loader opens
// through here, so none of them can be made to hang by such a name.

#include <string>

// A descriptor open for reading on path (close-on-exec, blocking reads),
// which the caller owns; -1 when path is missing, unreadable or not a
// regular file. The open itself never blocks.
[[nodiscard]] int OpenRegularFile(const std::string& path);

// Whether path names a regular file that OpenRegularFile can open.
bool IsReadableRegularFile(const std::string& path);
