/*
 * Reads little-endian values from a byte block whose every read is checked against its end and
 * throws the invalid-metafile error when it would overrun. ReadMetafileStructure uses those reads
 * to pick the WMF or EMF structure reader from the first bytes. PixelsAt96 scales a length to 96
 * per inch, and PlausibleBitmap asks the platform bitmap parser whether a split header and image
 * form a packed DIB.
 */
#include "platform/graphics/metafile/MetafileStructure.h"

#include "platform/core/Exception.h"
#include "platform/gdi/Bitmaps.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t EmfSignature = 0x464D4520;  // " EMF"

} // namespace

void InvalidMetafile() { throw EInvalidGraphic(InvalidMetafileMessage); }

MetafileBytes MetafileBytes::Slice(std::uint64_t offset, std::uint64_t count) const
{
    if (!Holds(offset, count))
        InvalidMetafile();
    return MetafileBytes(data_ + offset, static_cast<std::size_t>(count));
}

std::uint16_t MetafileBytes::U16(std::uint64_t offset) const
{
    if (!Holds(offset, 2))
        InvalidMetafile();
    const std::uint8_t* p = data_ + offset;
    // The first byte is the low one: bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t MetafileBytes::U32(std::uint64_t offset) const
{
    if (!Holds(offset, 4))
        InvalidMetafile();
    const std::uint8_t* p = data_ + offset;
    // Each byte is widened to 32 bits before shifting, so the top byte's shift by 24 cannot
    // overflow a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

int PixelsAt96(std::int64_t length, std::int64_t unitsPerInch)
{
    if (unitsPerInch <= 0)
        InvalidMetafile();
    const std::int64_t magnitude = length < 0 ? -length : length;
    // Adding half of unitsPerInch rounds to the nearest pixel, for example at 1440 per inch a
    // length of 1440 gives (138240 + 720) / 1440 = 96.
    const std::int64_t pixels = (magnitude * 96 + unitsPerInch / 2) / unitsPerInch;
    if (magnitude == 0)
        return 0;
    // Length 7 at 1440 per inch rounds to 0 and is raised to 1 here; huge lengths are clamped to
    // INT32_MAX.
    return pixels == 0 ? 1 : static_cast<int>(std::min<std::int64_t>(pixels, INT32_MAX));
}

bool PlausibleBitmap(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits, std::size_t bitsBytes)
{
    // The parser takes one contiguous block, so header and bits are copied together; the parsed
    // result is discarded and only acceptance counts.
    std::vector<std::uint8_t> packed(infoBytes + bitsBytes);
    if (infoBytes > 0)
        std::memcpy(packed.data(), info, infoBytes);
    if (bitsBytes > 0)
        std::memcpy(packed.data() + infoBytes, bits, bitsBytes);
    gdi::PackedDIB parsed;
    return gdi::ParsePackedDIB(packed.data(), packed.size(), parsed);
}

MetafileStructure ReadMetafileStructure(const std::uint8_t* data, std::size_t size)
{
    const MetafileBytes bytes(data, size);
    if (size < 4)
        InvalidMetafile();
    if (bytes.U32(0) == PlaceableKey)
        return ReadWmfStructure(data, size);
    // An EMF begins with a header record of type 1 whose signature lies at offset 40.
    if (bytes.U32(0) == 1 && bytes.Holds(40, 4) && bytes.U32(40) == EmfSignature)
        return ReadEmfStructure(data, size);
    // Anything else is read as a standard WMF, whose reader rejects a header that does not fit.
    return ReadWmfStructure(data, size);
}
