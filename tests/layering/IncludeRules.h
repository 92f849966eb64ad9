#pragma once
// The include rules of the source tree: which module may include which, and
// that no module below the user interface includes Qt.

#include <filesystem>
#include <string>
#include <vector>

namespace layering {

// One include that breaks a rule, as "file:line: reason".
using Violation = std::string;

// Checks every C and C++ source and header under the module folders of
// root. A source folder that the rules do not know is itself a violation,
// so a new module has to state its place.
std::vector<Violation> CheckIncludes(const std::filesystem::path& root);

} // namespace layering
