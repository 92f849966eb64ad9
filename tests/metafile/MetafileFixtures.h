#pragma once
// Fixtures of the metafile tests (tests/metafile/data, see make_fixtures.sh)
// and small helpers to find records in them and draw them.

#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"
#include "tests/support/TestCanvas.h"
#include "tests/support/TestFiles.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace metafile_test {

// A fixture by file name; metafiles live in a folder named by their kind.
inline std::string FixturePath(const std::string& name)
{
    const std::string kind = name.substr(name.find_last_of('.') + 1);
    const std::string folder = kind == "wmf" || kind == "emf" ? kind + "/" : "";
    return testfiles::SourcePath("tests/metafile/data/" + folder + name).string();
}

inline std::vector<std::uint8_t> Fixture(const std::string& name) { return testfiles::ReadFile(FixturePath(name)); }

inline std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}

inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Offset of the first record of a Windows metafile (after the headers).
inline std::size_t FirstWmfRecord(const std::vector<std::uint8_t>& bytes)
{
    return (U32(bytes, 0) == 0x9AC6CDD7 ? 22 : 0) + 18;
}

// Offset of the first record with this function, or 0.
inline std::size_t FindWmfRecord(const std::vector<std::uint8_t>& bytes, std::uint16_t function)
{
    for (std::size_t at = FirstWmfRecord(bytes); at + 6 <= bytes.size();) {
        const std::uint16_t found = static_cast<std::uint16_t>(bytes[at + 4] | bytes[at + 5] << 8);
        if (found == function)
            return at;
        if (found == 0)
            break;
        at += 2 * std::size_t{U32(bytes, at)};
    }
    return 0;
}

// Offset of the first enhanced-metafile record of this type, or 0.
inline std::size_t FindEmfRecord(const std::vector<std::uint8_t>& bytes, std::uint32_t type)
{
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += U32(bytes, at + 4)) {
        if (U32(bytes, at) == type)
            return at;
        if (U32(bytes, at + 4) == 0)
            break;
    }
    return 0;
}

inline std::unique_ptr<TMetafile> LoadMetafile(const std::vector<std::uint8_t>& bytes)
{
    auto metafile = std::make_unique<TMetafile>();
    TMemoryViewStream stream(bytes.data(), bytes.size());
    metafile->LoadFromStream(stream);
    return metafile;
}

// A canvas of one colour in the given pixel format.
inline std::unique_ptr<TBitmap> Canvas(int width, int height, gdi::COLORREF colour,
                                       TPixelFormat format = TPixelFormat::pf24bit)
{
    return testcanvas::Filled(width, height, colour, format);
}

inline gdi::COLORREF PixelAt(TBitmap& bitmap, int x, int y)
{
    return gdi::GetPixel(bitmap.Canvas().Handle(), x, y);
}

} // namespace metafile_test
