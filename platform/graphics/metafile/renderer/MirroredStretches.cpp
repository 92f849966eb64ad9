#include "platform/graphics/metafile/renderer/MirroredStretches.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

namespace {

using Bytes = std::span<std::uint8_t>;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A signed field of a record, 16 bits (Windows metafiles) or 32 bits
// (enhanced ones).
struct Field {
    std::uint8_t* at;
    bool wide;

    std::int32_t Get() const
    {
        return wide ? static_cast<std::int32_t>(U32(at)) : static_cast<std::int16_t>(U16(at));
    }
    void Set(std::int32_t value) const
    {
        for (int i = 0; i < (wide ? 4 : 2); ++i)
            at[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
};

// An uncompressed device-independent bitmap: its rows of pixels.
struct Dib {
    int width = 0;
    int height = 0;  // rows, whichever way they are stored
    int bitsPerPixel = 0;
    std::size_t stride = 0;
    Bytes bits;

    // Reads the header at info; the rows lie at bits. False for what this
    // cannot mirror (compressed, damaged, too short).
    bool Read(Bytes info, Bytes rows)
    {
        if (info.size() < 40 || U32(info.data()) < 40)
            return false;
        width = static_cast<std::int32_t>(U32(info.data() + 4));
        const auto signedHeight = static_cast<std::int32_t>(U32(info.data() + 8));
        bitsPerPixel = U16(info.data() + 14);
        const std::uint32_t compression = U32(info.data() + 16);
        const bool plain = compression == 0 || (compression == 3 && (bitsPerPixel == 16 || bitsPerPixel == 32));
        if (!plain || width <= 0 || width > 1 << 20 || signedHeight == 0 || signedHeight < -(1 << 20) ||
            signedHeight > 1 << 20)
            return false;
        height = std::abs(signedHeight);
        switch (bitsPerPixel) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
        }
        stride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
        if (rows.size() / stride < static_cast<std::size_t>(height))
            return false;
        bits = rows.first(stride * height);
        return true;
    }

    void FlipRows()
    {
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(Row(top), Row(top) + stride, Row(bottom));
    }

    void FlipColumns()
    {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = Row(y);
            if (bitsPerPixel >= 8) {
                const int bytes = bitsPerPixel / 8;
                for (int left = 0, right = width - 1; left < right; ++left, --right)
                    std::swap_ranges(row + left * bytes, row + (left + 1) * bytes, row + right * bytes);
                continue;
            }
            for (int left = 0, right = width - 1; left < right; ++left, --right) {
                const unsigned a = Index(row, left), b = Index(row, right);
                SetIndex(row, left, b);
                SetIndex(row, right, a);
            }
        }
    }

private:
    std::uint8_t* Row(int y) { return bits.data() + static_cast<std::size_t>(y) * stride; }

    // Pixels of 1 or 4 bits, the leftmost in the high bits of a byte.
    unsigned Index(const std::uint8_t* row, int x) const
    {
        const int perByte = 8 / bitsPerPixel;
        const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
        return (row[x / perByte] >> shift) & ((1u << bitsPerPixel) - 1);
    }
    void SetIndex(std::uint8_t* row, int x, unsigned value) const
    {
        const int perByte = 8 / bitsPerPixel;
        const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
        const unsigned mask = ((1u << bitsPerPixel) - 1) << shift;
        row[x / perByte] = static_cast<std::uint8_t>((row[x / perByte] & ~mask) | (value << shift));
    }
};

// One axis of a stretch: the destination's start and extent, the
// source's start and extent.
struct Axis {
    Field destination, destinationExtent, source, sourceExtent;

    bool Mirrored() const
    {
        const std::int32_t d = destinationExtent.Get(), s = sourceExtent.Get();
        return (d < 0) != (s < 0) && d != 0 && s != 0;
    }

    bool Negative() const { return destinationExtent.Get() < 0 || sourceExtent.Get() < 0; }

    // Positive extents, the source moved into the bitmap mirrored along
    // this axis when flipped (size: the bitmap's along it).
    void Normalise(bool flipped, int size) const
    {
        const std::int64_t d = destination.Get(), dx = destinationExtent.Get();
        const std::int64_t s = sourceExtent.Get() < 0 ? source.Get() + sourceExtent.Get() : source.Get();
        const std::int64_t sx = std::abs(static_cast<std::int64_t>(sourceExtent.Get()));
        destination.Set(static_cast<std::int32_t>(dx < 0 ? d + dx : d));
        destinationExtent.Set(static_cast<std::int32_t>(std::abs(dx)));
        source.Set(static_cast<std::int32_t>(flipped ? size - (s + sx) : s));
        sourceExtent.Set(static_cast<std::int32_t>(sx));
    }

    // Every value the rewrite writes fits the fields, given the bitmap's
    // size along this axis.
    bool Fits(int size) const
    {
        const std::int64_t limit = destination.wide ? INT32_MAX / 4 : INT16_MAX / 4;
        if (size > limit)
            return false;
        for (const Field& field : {destination, destinationExtent, source, sourceExtent})
            if (std::abs(static_cast<std::int64_t>(field.Get())) > limit)
                return false;
        return true;
    }
};

// Extents of one sign draw the same picture: only those that differ
// mirror the bitmap.
void Unmirror(const Axis& horizontal, const Axis& vertical, Dib dib)
{
    if (!horizontal.Negative() && !vertical.Negative())
        return;
    if (!horizontal.Fits(dib.width) || !vertical.Fits(dib.height))
        return;
    const bool acrossX = horizontal.Mirrored(), acrossY = vertical.Mirrored();
    if (acrossX)
        dib.FlipColumns();
    if (acrossY)
        dib.FlipRows();
    horizontal.Normalise(acrossX, dib.width);
    vertical.Normalise(acrossY, dib.height);
}

// The size in bytes of what lies between a bitmap's header and its rows:
// the colour table, and the colour masks of a plain 40-byte header.
std::size_t ColourTableBytes(Bytes info)
{
    const int bitsPerPixel = U16(info.data() + 14);
    const std::uint32_t compression = U32(info.data() + 16);
    const std::uint32_t used = U32(info.data() + 32);
    const std::size_t colours = used != 0 ? used : bitsPerPixel <= 8 ? std::size_t{1} << bitsPerPixel : 0;
    const std::size_t masks = compression == 3 && U32(info.data()) == 40 ? 12 : 0;
    return std::min<std::size_t>(colours, 1u << 16) * 4 + masks;
}

// A DIB that follows its header directly (Windows metafiles).
bool PackedDib(Bytes packed, Dib& dib)
{
    if (packed.size() < 40)
        return false;
    const std::size_t headerSize = U32(packed.data());
    if (headerSize < 40 || headerSize > packed.size())
        return false;
    const std::size_t start = headerSize + ColourTableBytes(packed);
    return start <= packed.size() && dib.Read(packed, packed.subspan(start));
}

constexpr std::uint16_t MetaStretchDib = 0x0F43;
constexpr std::uint16_t MetaDibStretchBlt = 0x0B41;

// Fields of a Windows metafile record by word, after its function.
Field WordAt(Bytes record, std::size_t word) { return {record.data() + 6 + 2 * word, false}; }

void UnmirrorWmfRecord(Bytes record)
{
    const std::uint16_t function = U16(record.data() + 4);
    // StretchDIBits has a colour-usage word after the raster operation.
    const std::size_t first = function == MetaStretchDib ? 3 : function == MetaDibStretchBlt ? 2 : 0;
    if (first == 0 || record.size() < 6 + 2 * (first + 8) + 40)
        return;
    Dib dib;
    if (!PackedDib(record.subspan(6 + 2 * (first + 8)), dib))
        return;
    // Source height, width, y, x; destination height, width, y, x.
    const Axis horizontal{WordAt(record, first + 7), WordAt(record, first + 5), WordAt(record, first + 3),
                          WordAt(record, first + 1)};
    const Axis vertical{WordAt(record, first + 6), WordAt(record, first + 4), WordAt(record, first + 2),
                        WordAt(record, first + 0)};
    Unmirror(horizontal, vertical, dib);
}

constexpr std::uint32_t EmrStretchBlt = 77;
constexpr std::uint32_t EmrStretchDibits = 81;

Field LongAt(Bytes record, std::size_t offset) { return {record.data() + offset, true}; }

// The bitmap an enhanced record points at through its offsets.
bool PointedDib(Bytes record, std::size_t fields, Dib& dib)
{
    const std::uint32_t infoAt = U32(record.data() + fields), infoSize = U32(record.data() + fields + 4);
    const std::uint32_t bitsAt = U32(record.data() + fields + 8), bitsSize = U32(record.data() + fields + 12);
    if (infoAt > record.size() || infoSize > record.size() - infoAt || bitsAt > record.size() ||
        bitsSize > record.size() - bitsAt || infoSize == 0)
        return false;
    return dib.Read(record.subspan(infoAt, infoSize), record.subspan(bitsAt, bitsSize));
}

void UnmirrorEmfRecord(Bytes record)
{
    const std::uint32_t type = U32(record.data());
    Dib dib;
    if (type == EmrStretchDibits && record.size() >= 80 && PointedDib(record, 48, dib)) {
        // xDest 24, yDest 28, xSrc 32, ySrc 36, cxSrc 40, cySrc 44, cxDest 72, cyDest 76
        Unmirror({LongAt(record, 24), LongAt(record, 72), LongAt(record, 32), LongAt(record, 40)},
                 {LongAt(record, 28), LongAt(record, 76), LongAt(record, 36), LongAt(record, 44)}, dib);
    } else if (type == EmrStretchBlt && record.size() >= 108 && PointedDib(record, 84, dib)) {
        // xDest 24, yDest 28, cxDest 32, cyDest 36, xSrc 44, ySrc 48, cxSrc 100, cySrc 104
        Unmirror({LongAt(record, 24), LongAt(record, 32), LongAt(record, 44), LongAt(record, 100)},
                 {LongAt(record, 28), LongAt(record, 36), LongAt(record, 48), LongAt(record, 104)}, dib);
    }
}

} // namespace

void UnmirrorWmfStretches(std::vector<std::uint8_t>& data)
{
    std::size_t at = data.size() >= 4 && U32(data.data()) == 0x9AC6CDD7 ? 22 : 0;
    if (data.size() < at + 18)
        return;
    at += std::size_t{2} * U16(data.data() + at + 2);  // the header's size in words
    while (at + 6 <= data.size()) {
        const std::size_t size = std::size_t{2} * U32(data.data() + at);
        if (size < 6 || size > data.size() - at)
            return;
        UnmirrorWmfRecord(Bytes(data).subspan(at, size));
        at += size;
    }
}

void UnmirrorEmfStretches(std::vector<std::uint8_t>& data)
{
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        const std::size_t size = U32(data.data() + at + 4);
        if (size < 8 || size % 4 != 0 || size > data.size() - at)
            return;
        UnmirrorEmfRecord(Bytes(data).subspan(at, size));
        at += size;
    }
}
