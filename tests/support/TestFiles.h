#pragma once
// Fixture files of the tests. Every fixture lives inside the repository; a
// missing or empty one is a broken checkout, never a decoder result, so
// reading it fails loudly with its path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

// A path inside the source tree, e.g. SourcePath("app/resources/star.gif").
std::filesystem::path SourcePath(const std::string& relative);
// A file of the public suites under tests/data/, e.g.
// DataPath("pngsuite/basn0g01.png").
std::filesystem::path DataPath(const std::string& relative);

// The whole file. Raises std::runtime_error naming the path when the file
// cannot be read or is empty.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
// The same as text.
std::string ReadText(const std::filesystem::path& path);

} // namespace testfiles
