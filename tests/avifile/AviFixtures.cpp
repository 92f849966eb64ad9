/*
 * Finds the AVI fixtures in the source tree and works out frame checksums two ways, so a test can
 * compare them: ExpectedFrameChecksum looks one up in expected.txt, and DrawnChecksum computes one
 * from a graphic drawn onto a fresh 24-bit canvas.
 */
#include "tests/avifile/AviFixtures.h"

#include "platform/graphics/Bitmap.h"
#include "tests/support/TestFiles.h"

#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace avitest {

std::string Fixture(const std::string& name)
{
    const std::filesystem::path path = testfiles::SourcePath("tests/avifile/data/" + name);
    // The contents are read only for the check and then dropped; the path is returned as text.
    testfiles::ReadFile(path);
    return path.string();
}

std::uint32_t ExpectedFrameChecksum(const std::string& name)
{
    std::istringstream lines(testfiles::ReadText(testfiles::SourcePath("tests/avifile/data/expected.txt")));
    std::string file, checksum;
    // expected.txt holds pairs of name and hexadecimal checksum separated by whitespace. The first
    // pair whose name matches wins, and std::stoul throws if that checksum is not hexadecimal.
    while (lines >> file >> checksum)
        if (file == name)
            return static_cast<std::uint32_t>(std::stoul(checksum, nullptr, 16));
    throw std::runtime_error("no expected checksum for " + name);
}

std::uint32_t DrawnChecksum(TGraphic& graphic)
{
    const int width = graphic.PixelWidth(), height = graphic.PixelHeight();
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf24bit);
    canvas.SetSize(width, height);
    canvas.Canvas().Draw(0, 0, &graphic);
    uLong checksum = 0;  // ffmpeg starts its sums at 0, not at Adler-32's usual 1
    for (int y = 0; y < height; ++y)
        checksum = adler32(checksum, canvas.ScanLine(y), static_cast<uInt>(width * 3));
    return static_cast<std::uint32_t>(checksum);
}

} // namespace avitest
