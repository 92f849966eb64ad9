/*
 * Decodes BMP streams into a device-independent layout and writes such a layout back as a plain
 * BMP. ReadBitmapFile runs the stages in file order. ReadHeaders parses whichever header variant
 * the size field names, CheckFormat rejects unsupported combinations, then the masks and colour
 * table are read and LayoutFor turns the header into the output format. The pixels are then copied
 * row by row, unpacked through PixelUnpacker and its Channel converters, or handed to
 * RunLengthDecoder. In every case they go into rows from the caller's allocator, which is called
 * only after the stream is known to hold enough bytes.
 */
#include "platform/graphics/BitmapFile.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Limits.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr const char* InvalidBitmapMessage = "Bitmap image is not valid";

constexpr std::uint32_t Rgb = 0, Rle8 = 1, Rle4 = 2, Bitfields = 3, Rle24 = 4, AlphaBitfields = 6;

[[noreturn]] void Invalid() { throw EInvalidGraphic(InvalidBitmapMessage); }

// Any negative count or short read is reported as an invalid bitmap, so no stage needs to check
// its own reads.
void ReadExact(TStream& stream, void* buffer, std::int64_t count)
{
    if (count < 0 || stream.Read(buffer, count) != count)
        Invalid();
}

// Holds what the stages after ReadHeaders need from the header. The masks stay zero unless the
// header, the trailing masks or SetDefaultMasks fill them.
struct FileHeader {
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top-down
    int bits = 0;
    std::uint32_t compression = Rgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    bool core = false;         // 12-byte header, 3-byte colour entries
    bool os2 = false;          // OS/2 2.x header (16..64 bytes, not 40)
};

// Every header variant of BMP files. The device reads only the BITMAPINFO
// its DIB calls take, in platform/gdi/detail/DibMemory (ReadDibFormat).
FileHeader ReadHeaders(TStream& stream)
{
    // Reads the 14-byte file header plus the 4-byte size of the information header that follows
    // it. The pixel offset sits at byte 10.
    std::uint8_t file[18];
    ReadExact(stream, file, sizeof file);
    if (file[0] != 'B' || file[1] != 'M')
        Invalid();
    FileHeader h;
    h.pixelOffset = ReadLittleEndian32(file + 10);
    h.headerSize = ReadLittleEndian32(file + 14);
    // Sizes 13 to 15 cannot hold the width, height and bit count fields, so apart from the 12-byte
    // core header only 16 or more is accepted.
    if (h.headerSize < 12 || h.headerSize > 4096 || (h.headerSize > 12 && h.headerSize < 16))
        Invalid();

    // Only the first 124 bytes are kept and the rest of a longer header is skipped. The array
    // starts zeroed, so a short OS/2 header reads 0 (Rgb, no colour count) for the fields it
    // lacks.
    std::array<std::uint8_t, 124> info{};
    const std::uint32_t kept = std::min<std::uint32_t>(h.headerSize - 4, info.size());
    ReadExact(stream, info.data(), kept);
    if (h.headerSize - 4 > kept)
        stream.Seek(h.headerSize - 4 - kept, SeekOrigin::Current);

    // The core header has a 16-bit width and height, and its bit count follows the 16-bit plane
    // count.
    if (h.headerSize == 12) {
        h.core = true;
        h.width = ReadLittleEndian16(info.data());
        h.height = ReadLittleEndian16(info.data() + 2);
        h.bits = ReadLittleEndian16(info.data() + 6);
        return h;
    }
    // Offsets below are relative to the end of the size field.
    h.os2 = h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 &&
            h.headerSize != 108 && h.headerSize != 124;
    h.width = static_cast<std::int32_t>(ReadLittleEndian32(info.data()));
    h.height = static_cast<std::int32_t>(ReadLittleEndian32(info.data() + 4));
    h.bits = ReadLittleEndian16(info.data() + 10);
    h.compression = ReadLittleEndian32(info.data() + 12);
    h.colorsUsed = ReadLittleEndian32(info.data() + 28);
    // Headers of 52 bytes and more carry the red, green and blue masks inside; 56 and more add the
    // alpha mask.
    if (h.headerSize >= 52)
        for (int i = 0; i < 3; ++i)
            h.masks[i] = ReadLittleEndian32(info.data() + 36 + 4 * i);
    if (h.headerSize >= 56)
        h.masks[3] = ReadLittleEndian32(info.data() + 48);
    return h;
}

// Compression 3 or 6 means masks only in non-OS/2 headers; CheckFormat rejects both codes in OS/2
// headers.
bool IsBitfields(const FileHeader& h)
{
    return !h.os2 && (h.compression == Bitfields || h.compression == AlphaBitfields);
}

// Accepts only the bit depths each compression can carry. RLE8 needs 8 bits, RLE4 needs 4, and
// RLE24 needs 24 in an OS/2 header. Bit fields need 16 or 32 outside OS/2, and core headers allow
// only uncompressed data. Then the width (positive) and the height (non-zero, either sign) are
// bounded by MaxBmpDimension.
void CheckFormat(const FileHeader& h)
{
    const int b = h.bits;
    const bool direct = b == 16 || b == 32;
    bool ok = false;
    switch (h.compression) {
    case Rgb: ok = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32; break;
    case Rle8: ok = b == 8; break;
    case Rle4: ok = b == 4; break;
    case Bitfields: ok = !h.os2 && direct; break;
    case Rle24: ok = h.os2 && b == 24; break;
    case AlphaBitfields: ok = !h.os2 && direct; break;
    default: ok = false;
    }
    if (!ok || (h.core && h.compression != Rgb))
        Invalid();
    if (h.width <= 0 || h.height == 0 || h.width > limits::MaxBmpDimension || h.height > limits::MaxBmpDimension ||
        h.height < -limits::MaxBmpDimension)
        Invalid();
}

// Masks that follow a 40-byte header when its compression asks for them.
void ReadTrailingMasks(TStream& stream, FileHeader& h)
{
    // Only a 40-byte header gets here with bit fields, since larger non-OS/2 headers already held
    // the masks. These masks lie between the header and the colour table, so this must run before
    // ReadColorTable.
    if (!IsBitfields(h) || h.headerSize >= 52)
        return;
    const int count = h.compression == AlphaBitfields ? 4 : 3;
    std::uint8_t bytes[16];
    ReadExact(stream, bytes, 4 * count);
    for (int i = 0; i < count; ++i)
        h.masks[i] = ReadLittleEndian32(bytes + 4 * i);
}

// Files without masks get the standard layouts: five bits per channel in 16-bit pixels and one
// byte per channel in 32-bit ones. There is no alpha mask, so alpha decodes as opaque.
void SetDefaultMasks(FileHeader& h)
{
    if (IsBitfields(h))
        return;
    if (h.bits == 16)
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    else if (h.bits == 32)
        h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

// The colour table follows the headers: the count of used colours, or
// 2^bits when that is 0. A core header has no count; there a pixel offset
// that ends the table early shortens it, as some writers save fewer entries.
std::vector<gdi::RGBQUAD> ReadColorTable(TStream& stream, const FileHeader& h)
{
    const int entrySize = h.core ? 3 : 4;
    std::int64_t count = h.colorsUsed;
    if (h.bits <= 8 && count == 0)
        count = std::int64_t{1} << h.bits;
    // Example for a core header: headerSize 12 puts the table at byte 26. With 8 bits and
    // pixelOffset 74, (74 - 26) / 3 = 16 entries are read instead of 256. A pixel offset before
    // the table gives a negative count and is ignored.
    if (h.core) {
        const std::int64_t tableStart = 14 + h.headerSize;
        const std::int64_t offered = (static_cast<std::int64_t>(h.pixelOffset) - tableStart) / entrySize;
        if (offered >= 0 && offered < count)
            count = offered;
    }
    // The stream must hold the whole table before the buffer is allocated, so a huge colour count
    // fails here instead of allocating.
    if (count * entrySize > stream.Remaining())
        Invalid();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count * entrySize));
    ReadExact(stream, raw.data(), static_cast<std::int64_t>(raw.size()));

    std::vector<gdi::RGBQUAD> colors;
    // For more than 8 bits the colorsUsed entries are still read and then dropped, so the pixels
    // that follow start after them.
    if (h.bits > 8)
        return colors;
    // Indices past the table show its first colour.
    const std::size_t used = std::min<std::size_t>(std::size_t{1} << h.bits, static_cast<std::size_t>(count));
    // At most 2^bits entries are taken, in the file's byte order. The fourth byte is set to 0 even
    // where a four-byte file entry held something else.
    for (std::size_t i = 0; i < used; ++i) {
        const std::uint8_t* e = raw.data() + i * entrySize;
        colors.push_back(gdi::RGBQUAD{e[0], e[1], e[2], 0});
    }
    // Pads the table to exactly 2^bits with the first colour, or with a zero entry when the file
    // gave none. For example, 4 bits and a count of 3 give the 3 read entries plus 13 copies of
    // entry 0.
    colors.resize(std::size_t{1} << h.bits, colors.empty() ? gdi::RGBQUAD{} : colors.front());
    return colors;
}

DibLayout LayoutFor(const FileHeader& h, std::vector<gdi::RGBQUAD> colors)
{
    DibLayout layout;
    layout.width = static_cast<int>(h.width);
    layout.height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    layout.topDown = h.height < 0;
    if (h.bits <= 8) {
        // 2-bit images become 4-bit, with the 4-entry table padded to 16, and ReadUncompressed
        // repacks their pixels. 16-bit and 32-bit pixels all become 32-bit blue, green, red,
        // alpha.
        layout.bitsPerPixel = h.bits == 2 ? 4 : h.bits;
        if (h.bits == 2)
            colors.resize(16, colors.front());
        layout.colors = std::move(colors);
    } else if (h.bits == 24) {
        layout.bitsPerPixel = 24;
    } else {
        layout.bitsPerPixel = 32;
        // Alpha counts as meaningful only when the header or trailing masks gave a mask for it.
        layout.hasAlpha = h.masks[3] != 0;
    }
    CheckImageSize<EInvalidGraphic>(layout.width, layout.height, layout.bitsPerPixel, InvalidBitmapMessage);
    return layout;
}

// One colour channel described by a mask, widened to 8 bits the way the
// common reference decoders do it: the value is placed at the top of a
// 16-bit sample; in 16-bit pixels 5- and 6-bit values and values of 8 bits
// or fewer are filled from their own top bits, in 32-bit pixels only 8-bit
// values are; the sample is then cut down to 8 bits.
class Channel {
public:
    // Splits the mask into a shift and a right-aligned mask. For channels up to 16 bits wide,
    // every possible value is widened once into a lookup table; wider channels are widened per
    // pixel. A zero mask leaves the channel absent, and it decodes to 0.
    Channel(std::uint32_t mask, int pixelBits)
    {
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        mask_ = mask >> shift_;
        bits_ = std::bit_width(mask_);
        pixelBits_ = pixelBits;
        if (bits_ <= 16) {
            table_.resize(std::size_t{1} << bits_);
            for (std::uint32_t v = 0; v < table_.size(); ++v)
                table_[v] = Widen(v);
        }
    }
    bool Present() const { return bits_ > 0; }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const std::uint32_t v = (pixel >> shift_) & mask_;
        // v is already limited by mask_, and the table has exactly 2^bits_ entries, so the extra
        // mask never changes the index.
        return table_.empty() ? Widen(v) : table_[v & (table_.size() - 1)];
    }

private:
    // Example: a 5-bit red (mask 0x7C00) value of 16 in a 16-bit pixel starts as sample 0x8000.
    // The 5-bit fill adds 0x0400 and the 8-bit fill adds 0x84, and 0x8484 / 257 gives 132. A value
    // of 31 reaches 0xFFFF, which gives 255.
    std::uint8_t Widen(std::uint32_t v) const
    {
        std::uint32_t sample = bits_ <= 16 ? v << (16 - bits_) : v >> (bits_ - 16);
        if (pixelBits_ == 16) {
            if (bits_ == 5)
                sample |= (sample & 0xE000) >> 5;
            if (bits_ == 6)
                sample |= (sample & 0xC000) >> 6;
            if (bits_ <= 8)
                sample |= (sample & 0xFF00) >> 8;
        } else if (bits_ == 8) {
            sample |= sample >> 8;
        }
        return static_cast<std::uint8_t>((sample & 0xFFFF) / 257);
    }
    int shift_ = 0;
    int bits_ = 0;
    int pixelBits_ = 0;
    std::uint32_t mask_ = 0;
    std::vector<std::uint8_t> table_;
};

class PixelUnpacker {
public:
    // bytes_ is 2 for 16-bit pixels and 4 for 32-bit ones. Output pixels are blue, green, red,
    // alpha, with alpha 0xFF when no alpha mask exists.
    explicit PixelUnpacker(const FileHeader& h)
        : red_(h.masks[0], h.bits), green_(h.masks[1], h.bits), blue_(h.masks[2], h.bits), alpha_(h.masks[3], h.bits),
          bytes_(h.bits / 8)
    {}
    void Row(const std::uint8_t* in, std::uint8_t* out, int width) const
    {
        for (int x = 0; x < width; ++x, in += bytes_, out += 4) {
            const std::uint32_t p = bytes_ == 2 ? ReadLittleEndian16(in) : ReadLittleEndian32(in);
            out[0] = blue_(p);
            out[1] = green_(p);
            out[2] = red_(p);
            out[3] = alpha_.Present() ? alpha_(p) : 0xFF;
        }
    }

private:
    Channel red_, green_, blue_, alpha_;
    int bytes_;
};

// Bottom-up files store the bottom row first: with height 10, file row 0 lands in image row 9.
int FileRowIndexToImageRow(int i, const DibLayout& layout)
{
    return layout.topDown ? i : layout.height - 1 - i;
}

void ReadUncompressed(TStream& stream, const FileHeader& h, const DibLayout& layout, const DibRows& rows)
{
    const std::size_t fileStride = DibStride(layout.width, h.bits);
    const std::size_t outStride = DibStride(layout.width, layout.bitsPerPixel);
    // When the file's bit depth equals the output's and there is no compression, the two strides
    // match and rows are read straight into place.
    if (h.bits == layout.bitsPerPixel && h.compression == Rgb) {
        for (int i = 0; i < layout.height; ++i)
            ReadExact(stream, rows.Row(FileRowIndexToImageRow(i, layout)), static_cast<std::int64_t>(outStride));
        return;
    }
    // The remaining cases are 2-bit pixels, and 16 or 32-bit pixels whose masks must be applied.
    std::vector<std::uint8_t> line(fileStride);
    const PixelUnpacker unpack(h);
    for (int i = 0; i < layout.height; ++i) {
        ReadExact(stream, line.data(), static_cast<std::int64_t>(fileStride));
        std::uint8_t* out = rows.Row(FileRowIndexToImageRow(i, layout));
        if (h.bits == 2) {
            for (int x = 0; x < layout.width; ++x) {
                // Pixel x is in byte x / 4, highest bits first. For example, x = 5 takes bits 5..4
                // of byte 1 and goes to the low nibble of output byte 2. The OR relies on the row
                // starting at zero, as DibRows requires.
                const int index = (line[x / 4] >> (6 - 2 * (x % 4))) & 3;
                out[x / 2] |= static_cast<std::uint8_t>(x % 2 ? index : index << 4);
            }
        } else {
            unpack.Row(line.data(), out, layout.width);
        }
    }
}

// Decodes RLE8, RLE4 and RLE24 data. A run that passes the right edge goes
// on at the start of the next row, as the rows lie one after another;
// skipped pixels stay 0, and data that ends early leaves the rest blank.
// (The device's DIB calls decode run-length data of their own in
// platform/gdi/detail/DibMemory, cutting runs at the edge as they must.)
class RunLengthDecoder {
public:
    RunLengthDecoder(const std::vector<std::uint8_t>& data, const DibLayout& layout, const DibRows& rows,
                     std::uint32_t compression)
        : data_(data), layout_(layout), rows_(rows), compression_(compression)
    {}

    // Each step reads a pair. A non-zero first byte is a run repeating the second byte. A zero
    // first byte makes the second an escape: 0 ends the line, 1 ends the image, 2 moves by the
    // next two bytes, and 3 or more starts an absolute run of that many pixels.
    void Run()
    {
        while (y_ < layout_.height && Has(2)) {
            const int count = data_[pos_];
            const int value = data_[pos_ + 1];
            if (count > 0) {
                EncodedRun(count);
                continue;
            }
            pos_ += 2;
            if (value == 0) {
                x_ = 0;
                ++y_;
                Locate();
            } else if (value == 1) {
                return;
            } else if (value == 2) {
                // A delta cut off by the end of data ends decoding. Its offsets are unsigned
                // bytes, so a delta only moves right and down.
                if (!Has(2))
                    return;
                x_ += data_[pos_];
                y_ += data_[pos_ + 1];
                pos_ += 2;
                Locate();
            } else {
                AbsoluteRun(value);
            }
        }
    }

private:
    // pos_ never passes the end of data_, so the subtraction cannot wrap.
    bool Has(std::size_t count) const { return data_.size() - pos_ >= count; }

    void EncodedRun(int count)
    {
        // An RLE24 run is a count followed by three colour bytes. When those bytes are cut off,
        // the rest of the data is dropped.
        if (compression_ == Rle24) {
            if (!Has(4)) {
                pos_ = data_.size();
                return;
            }
            const std::uint8_t* bgr = &data_[pos_ + 1];
            for (int i = 0; i < count; ++i)
                PutColor(bgr);
            pos_ += 4;
            return;
        }
        const int value = data_[pos_ + 1];
        // RLE4 runs alternate the high and low nibble: a count of 3 with 0x5A gives 5, A, 5.
        for (int i = 0; i < count; ++i)
            PutIndex(compression_ == Rle4 ? (i % 2 ? value & 15 : value >> 4) : value);
        pos_ += 2;
    }

    void AbsoluteRun(int count)
    {
        // Absolute data is padded to an even byte count: 3 RLE8 pixels take 3 bytes plus 1 of
        // padding, while 3 RLE4 pixels take 2. Pixels whose bytes lie past the end of data are
        // dropped, and pos_ stops at the end.
        std::size_t bytes = compression_ == Rle4 ? (count + 1) / 2 : compression_ == Rle24 ? 3 * count : count;
        const std::size_t padded = bytes + (bytes & 1);
        const std::size_t available = std::min(bytes, data_.size() - pos_);
        if (compression_ == Rle24) {
            for (std::size_t i = 0; i + 3 <= available; i += 3)
                PutColor(&data_[pos_ + i]);
        } else {
            for (int i = 0; i < count; ++i) {
                const std::size_t at = compression_ == Rle4 ? i / 2 : i;
                if (at >= available)
                    break;
                const int b = data_[pos_ + at];
                PutIndex(compression_ == Rle4 ? (i % 2 ? b & 15 : b >> 4) : b);
            }
        }
        pos_ += std::min(padded, data_.size() - pos_);
    }

    // The row and column of the current pixel, none past the last row.
    std::uint8_t* Target(int& column) const
    {
        if (row_ >= layout_.height)
            return nullptr;
        column = static_cast<int>(column_);
        const int row = static_cast<int>(row_);
        return rows_.Row(layout_.topDown ? row : layout_.height - 1 - row);
    }

    // The pixel at (x, y) lies at y * width + x of the rows laid one after
    // another: its row and column follow by a division after each jump and
    // by counting from one pixel to the next.
    void Locate()
    {
        // Example: width 10 with x_ 13 and y_ 2 gives 33, so row 3, column 3. A delta past the
        // right edge carries into the next row.
        const std::int64_t at = y_ * layout_.width + x_;
        row_ = at / layout_.width;
        column_ = at % layout_.width;
    }

    void Advance()
    {
        // x_ moves along with column_ so that a later delta or line end starts from the true
        // position; column_ wraps to the next row at the width.
        ++x_;
        if (++column_ == layout_.width) {
            column_ = 0;
            ++row_;
        }
    }

    // In 4-bit rows, an even column fills the high nibble and an odd one the low nibble, keeping
    // the other. Past the last row the pixel is dropped, but the position still advances.
    void PutIndex(int index)
    {
        int x = 0;
        if (std::uint8_t* row = Target(x)) {
            if (layout_.bitsPerPixel == 4)
                row[x / 2] = static_cast<std::uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | index
                                                              : (row[x / 2] & 0x0F) | index << 4);
            else
                row[x] = static_cast<std::uint8_t>(index);
        }
        Advance();
    }

    void PutColor(const std::uint8_t* bgr)
    {
        int x = 0;
        if (std::uint8_t* row = Target(x))
            std::memcpy(row + 3 * x, bgr, 3);
        Advance();
    }

    const std::vector<std::uint8_t>& data_;
    const DibLayout& layout_;
    const DibRows& rows_;
    std::uint32_t compression_;
    std::size_t pos_ = 0;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
    std::int64_t row_ = 0;
    std::int64_t column_ = 0;
};

} // namespace

void ReadBitmapFile(TStream& stream, const DibAllocator& allocate)
{
    FileHeader h = ReadHeaders(stream);
    CheckFormat(h);
    // Trailing masks come before the colour table, and the table before the pixels, as in the
    // file. The pixels are read from where the table ended, not from the header's pixel offset.
    ReadTrailingMasks(stream, h);
    SetDefaultMasks(h);
    DibLayout layout = LayoutFor(h, ReadColorTable(stream, h));

    const bool runLength = h.compression == Rle8 || h.compression == Rle4 || h.compression == Rle24;
    const std::int64_t remaining = stream.Remaining();
    const std::int64_t pixels = static_cast<std::int64_t>(layout.width) * layout.height;
    if (runLength) {
        // Run-length data must hold at least one pair. It must also be long enough that no byte
        // has to cover more than MaxBmpRunPixelsPerByte pixels, checked before any image memory is
        // allocated.
        if (remaining < 2 || pixels / limits::MaxBmpRunPixelsPerByte > remaining)
            Invalid();
        // The whole rest of the stream is taken as run-length data, and the rows are allocated
        // only after it has been read.
        std::vector<std::uint8_t> data(static_cast<std::size_t>(remaining));
        ReadExact(stream, data.data(), remaining);
        const DibRows rows = allocate(layout);
        RunLengthDecoder(data, layout, rows, h.compression).Run();
        return;
    }
    // Uncompressed data must hold a full file row, at the file's own bit depth, for every image
    // row.
    if (static_cast<std::int64_t>(DibStride(layout.width, h.bits)) * layout.height > remaining)
        Invalid();
    ReadUncompressed(stream, h, layout, allocate(layout));
}

void WriteBitmapFile(TStream& stream, const DibLayout& layout, const DibRows& rows)
{
    const std::size_t stride = DibStride(layout.width, layout.bitsPerPixel);
    const std::size_t tableBytes = layout.bitsPerPixel <= 8 ? layout.colors.size() * 4 : 0;
    const std::size_t pixelBytes = stride * layout.height;

    gdi::BITMAPFILEHEADER file;
    file.bfType = 0x4D42;
    // The pixels start right after the file header, the information header and the colour table of
    // four bytes per entry.
    file.bfOffBits = static_cast<gdi::DWORD>(sizeof(gdi::BITMAPFILEHEADER) + sizeof(gdi::BITMAPINFOHEADER) + tableBytes);
    file.bfSize = static_cast<gdi::DWORD>(file.bfOffBits + pixelBytes);
    gdi::BITMAPINFOHEADER info;
    info.biWidth = layout.width;
    info.biHeight = layout.height;
    info.biBitCount = static_cast<gdi::WORD>(layout.bitsPerPixel);
    info.biSizeImage = static_cast<gdi::DWORD>(pixelBytes);
    info.biClrUsed = layout.bitsPerPixel <= 8 ? static_cast<gdi::DWORD>(layout.colors.size()) : 0;

    stream.WriteBuffer(&file, sizeof file);
    stream.WriteBuffer(&info, sizeof info);
    if (tableBytes)
        stream.WriteBuffer(layout.colors.data(), static_cast<std::int64_t>(tableBytes));
    // The positive height marks the file as bottom-up, so rows are written from the bottom row up.
    for (int y = layout.height - 1; y >= 0; --y)
        stream.WriteBuffer(rows.Row(y), static_cast<std::int64_t>(stride));
}
