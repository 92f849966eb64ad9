/*
 * Finds fixture files under the source tree and reads them whole, turning a missing, unreadable or
 * empty file into an exception that names the path.
 */
#include "tests/support/TestFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testfiles {

std::filesystem::path SourcePath(const std::string& relative)
{
    // GLINTARA_SOURCE_DIR is a macro that the build must define; the relative part is appended as
    // given.
    return std::filesystem::path(GLINTARA_SOURCE_DIR) / relative;
}

std::filesystem::path DataPath(const std::string& relative) { return SourcePath("tests/data/" + relative); }

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("fixture missing: cannot read " + path.string());
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // bad() reports a failed read, which the end of file that stops the copy does not.
    if (in.bad())
        throw std::runtime_error("fixture unreadable: " + path.string());
    if (bytes.empty())
        throw std::runtime_error("fixture empty: " + path.string());
    return bytes;
}

std::string ReadText(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace testfiles
