#pragma once
// Fixtures of the metafile tests (tests/graphics/metafile/data, see make_fixtures.sh)
// and small helpers to find records in them and draw them.

#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/metafile/Metafile.h"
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
    return testfiles::SourcePath("tests/graphics/metafile/data/" + folder + name).string();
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

// An enhanced metafile built record by record, for files too large or too
// odd to keep as fixtures. Its reference device has 96 pixels per inch, so
// that record coordinates are the picture's own pixels.
class EmfBuilder {
public:
    EmfBuilder(int width, int height) : bytes_(HeaderBytes, 0)
    {
        const std::int32_t frame = 2540;  // hundredths of a millimetre an inch
        Put(0, 1);
        Put(4, HeaderBytes);
        Put(16, width), Put(20, height);
        Put(32, width * frame / 96), Put(36, height * frame / 96);
        Put(40, 0x464D4520);
        Put(44, 0x10000);
        Put(72, 9600), Put(76, 9600), Put(80, 2540), Put(84, 2540);
    }

    EmfBuilder& Record(std::uint32_t type, std::initializer_list<std::int32_t> values)
    {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 8 + 4 * values.size());
        Put(at, type);
        Put(at + 4, static_cast<std::uint32_t>(8 + 4 * values.size()));
        std::size_t offset = at + 8;
        for (const std::int32_t value : values)
            Put(offset, static_cast<std::uint32_t>(value)), offset += 4;
        ++records_;
        return *this;
    }

    // Sets a header field, for files that are odd on purpose.
    EmfBuilder& Header(std::size_t offset, std::int32_t value)
    {
        Put(offset, static_cast<std::uint32_t>(value));
        return *this;
    }

    std::vector<std::uint8_t> Finish()
    {
        Record(14, {0, 16, 20});  // end of file: no palette
        Put(48, static_cast<std::uint32_t>(bytes_.size()));
        Put(52, records_ + 1);
        Put(56, 4);  // handles, the zeroth included
        return bytes_;
    }

private:
    static constexpr std::uint32_t HeaderBytes = 88;
    void Put(std::size_t at, std::uint32_t value) { PutU32(bytes_, at, value); }

    std::vector<std::uint8_t> bytes_;
    std::uint32_t records_ = 0;
};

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
