/*
 * Walks the records of an enhanced metafile and, for each bitmap record whose header says RLE8 at
 * 8 bits or RLE4 at 4 bits, rebuilds that record from three parts: its fixed fields, a copy of the
 * bitmap header changed to describe plain 8-bit pixels, and the decoded rows. Rebuilt records go
 * into a new buffer in place of the originals, the untouched bytes are copied around them, and the
 * header's total size is rewritten at the end. One byte budget is shared by every bitmap of the
 * file, so each expansion lowers what is left for the ones after it.
 */
#include "platform/graphics/metafile/renderer/EmfCompressedBitmaps.h"

#include "platform/graphics/metafile/MetafileLimits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace {

using Bytes = std::span<const std::uint8_t>;

// Little-endian read, whatever the host's byte order; the caller keeps p[0..3] inside the data.
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Little-endian write, the counterpart of U32.
void PutU32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Compression values of a bitmap header; RLE8 is only taken at 8 bits per pixel and RLE4 at 4.
constexpr std::uint32_t Rle8 = 1;
constexpr std::uint32_t Rle4 = 2;

// Where the four fields (bitmap header offset and size, bits offset and
// size) lie in each kind of bitmap record; 0 for other records.
std::size_t BitmapFieldsOf(std::uint32_t type)
{
    switch (type) {
    case 76:  // EMR_BITBLT
    case 77:  // EMR_STRETCHBLT
        return 84;
    case 80:  // EMR_SETDIBITSTODEVICE
    case 81:  // EMR_STRETCHDIBITS
        return 48;
    default: return 0;
    }
}

// Plain 8-bit rows, bottom row first, of a run-length encoded bitmap.
std::vector<std::uint8_t> Expand(Bytes runs, std::uint32_t compression, std::size_t width, std::size_t height,
                                 std::size_t stride)
{
    // Zero-filled, so pixels the runs never reach, or that follow a break in damaged runs, keep
    // colour index 0.
    std::vector<std::uint8_t> rows(stride * height, 0);
    std::size_t x = 0, y = 0, at = 0;
    const bool nibbles = compression == Rle4;
    // Pixels past the row's width or above the last row are dropped, but x still advances, so a
    // later run in the same row lands where the data puts it.
    auto put = [&](std::uint8_t index) {
        if (x < width && y < height)
            rows[y * stride + x] = index;
        ++x;
    };
    while (at + 2 <= runs.size() && y < height) {
        const std::uint8_t count = runs[at], value = runs[at + 1];
        at += 2;
        if (count > 0) {
            // An encoded run: count copies of value, or in RLE4 its high and low nibbles in turn;
            // count 3 of 0xAB gives indices A, B, A.
            for (unsigned i = 0; i < count; ++i)
                put(nibbles ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the bitmap
            break;
        } else if (value == 2) {  // move right and up
            // A delta needs its two offset bytes; without them the runs end. Raising y moves up
            // the picture, since rows are kept bottom first.
            if (at + 2 > runs.size())
                break;
            x += runs[at];
            y += runs[at + 1];
            at += 2;
        } else {  // value pixels as they are, padded to a 16-bit boundary
            // An absolute run, where RLE4 packs two pixels per byte: 5 pixels in RLE4 take 3 bytes
            // plus 1 of padding, so at moves by 4; 3 pixels in RLE8 take 3 plus 1.
            const std::size_t bytes = nibbles ? (value + 1u) / 2 : value;
            if (at + bytes > runs.size())
                break;
            for (unsigned i = 0; i < value; ++i)
                put(nibbles ? (i % 2 == 0 ? runs[at + i / 2] >> 4 : runs[at + i / 2] & 0x0F) : runs[at + i]);
            at += bytes + bytes % 2;
        }
    }
    return rows;
}

// The record with its bitmap expanded, when it has a compressed one that
// this can expand within budget (which it then lowers).
std::optional<std::vector<std::uint8_t>> Expanded(Bytes record, std::size_t& budget)
{
    // A 0 from BitmapFieldsOf means the record carries no bitmap; the size check keeps the four
    // offset fields inside the record.
    const std::size_t fields = BitmapFieldsOf(U32(record.data()));
    if (fields == 0 || record.size() < fields + 16)
        return std::nullopt;
    const std::uint32_t infoAt = U32(record.data() + fields), infoSize = U32(record.data() + fields + 4);
    const std::uint32_t bitsAt = U32(record.data() + fields + 8), bitsSize = U32(record.data() + fields + 12);
    // The header must be at least 40 bytes and lie after the fixed fields, and it and the bits
    // must lie within the record; the bounds are written as differences so no sum can wrap.
    if (infoSize < 40 || infoAt < fields + 16 || infoAt > record.size() || infoSize > record.size() - infoAt ||
        bitsAt > record.size() || bitsSize > record.size() - bitsAt || infoSize % 4 != 0)
        return std::nullopt;
    const std::uint8_t* info = record.data() + infoAt;
    const std::uint32_t compression = U32(info + 16);
    const auto width = static_cast<std::int32_t>(U32(info + 4)), height = static_cast<std::int32_t>(U32(info + 8));
    const std::uint16_t bitsPerPixel = static_cast<std::uint16_t>(info[14] | info[15] << 8);
    if (!((compression == Rle8 && bitsPerPixel == 8) || (compression == Rle4 && bitsPerPixel == 4)) ||
        width <= 0 || height <= 0)
        return std::nullopt;
    // Each 8-bit row is padded to a multiple of 4 bytes: width 5 takes a stride of 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
    // Compared by division, so stride times height cannot overflow before the budget is checked.
    if (stride > budget / static_cast<std::size_t>(height))
        return std::nullopt;
    const std::size_t rowsSize = stride * static_cast<std::size_t>(height);
    budget -= rowsSize;

    // The fixed fields, the header (now plain 8-bit), the rows.
    const std::size_t fixed = std::min(infoAt, bitsAt);
    // The bytes before whichever of header or bits comes first are kept as they are; the rebuilt
    // record holds only these, the header and the rows.
    std::vector<std::uint8_t> out(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(fixed));
    out.insert(out.end(), info, info + infoSize);
    std::uint8_t* header = out.data() + fixed;
    // Read before the header changes: 0 colours used means 2 to the bits per pixel, 16 for RLE4,
    // and it has to be written out because at 8 bits a 0 would mean 256.
    const std::uint32_t colours = U32(header + 32) != 0 ? U32(header + 32) : 1u << bitsPerPixel;
    header[14] = 8;
    header[15] = 0;
    PutU32(header + 16, 0);
    PutU32(header + 20, static_cast<std::uint32_t>(rowsSize));
    const std::uint32_t headerSize = std::clamp<std::uint32_t>(U32(header), 40, infoSize);
    // The count is capped by the table entries copied after the header: an infoSize of 104 with a
    // 40-byte header holds 16.
    PutU32(header + 32, std::min<std::uint32_t>(colours, (infoSize - headerSize) / 4));
    const std::vector<std::uint8_t> rows =
        Expand(record.subspan(bitsAt, bitsSize), compression, static_cast<std::size_t>(width),
               static_cast<std::size_t>(height), stride);
    out.insert(out.end(), rows.begin(), rows.end());
    // The record's size, its header and bits offsets and its bits size now describe the new
    // layout; the header size field needs no change because the header's length is the same.
    PutU32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
    PutU32(out.data() + fields, static_cast<std::uint32_t>(fixed));
    PutU32(out.data() + fields + 8, static_cast<std::uint32_t>(fixed + infoSize));
    PutU32(out.data() + fields + 12, static_cast<std::uint32_t>(rowsSize));
    return out;
}

} // namespace

void ExpandCompressedBitmaps(std::vector<std::uint8_t>& data)
{
    constexpr std::size_t HeaderBytesField = 48;
    // Files under 88 bytes are left as they are.
    if (data.size() < 88)
        return;
    std::size_t budget = metafile_limits::MaxFileBytes;
    std::vector<std::uint8_t> rebuilt;
    std::size_t copied = 0, at = 0;
    while (at + 8 <= data.size()) {
        const std::size_t size = U32(data.data() + at + 4);
        if (size < 8 || size % 4 != 0 || size > data.size() - at)
            break;
        // Only records that expand are rebuilt; the bytes since the last rebuilt record are copied
        // across first.
        if (auto expanded = Expanded(Bytes(data).subspan(at, size), budget)) {
            rebuilt.insert(rebuilt.end(), data.begin() + static_cast<std::ptrdiff_t>(copied),
                           data.begin() + static_cast<std::ptrdiff_t>(at));
            rebuilt.insert(rebuilt.end(), expanded->begin(), expanded->end());
            copied = at + size;
        }
        at += size;
    }
    // Nothing expanded, so data is left untouched.
    if (copied == 0)
        return;
    rebuilt.insert(rebuilt.end(), data.begin() + static_cast<std::ptrdiff_t>(copied), data.end());
    // A total that does not fit the header's 32-bit size field leaves the file as it was and drops
    // the rebuilt copy.
    if (rebuilt.size() > UINT32_MAX)
        return;
    // The header's record count stays right, since each rebuilt record replaces exactly one.
    PutU32(rebuilt.data() + HeaderBytesField, static_cast<std::uint32_t>(rebuilt.size()));
    data = std::move(rebuilt);
}
