/*
 * Turns a caller's BITMAPINFO and pixel bits into a Surface that the drawing code can read.
 * ReadDibFormat checks the header and works out row length, table offset and colour count.
 * ReadMasks and ReadColorTable then supply the masks and colours, and Open joins these into
 * surface_. For uncompressed data the surface points at the caller's rows; for run-length data it
 * points at a zeroed buffer of DibMemory's own, which DecodeRle fills. Rows are addressed from the
 * top row with a signed stride, which is negative for bottom-up images.
 */
#include "platform/gdi/detail/DibMemory.h"

#include "platform/core/ByteOrder.h"
#include "platform/gdi/Errors.h"

#include <algorithm>
#include <cstring>

namespace gdi::detail {

namespace {

// Writes decoded run-length pixels, ignoring any that fall outside the image.
class RleWriter {
public:
    // Keeps references to format and target, so both must outlive the writer.
    RleWriter(const DibFormat& format, const Surface& target) : format_(format), target_(target) {}

    void Put(std::uint32_t index)
    {
        if (x_ < format_.width && y_ < format_.height) {
            std::uint32_t value = index;
            // Row y counts from the bottom.
            WriteNative(target_, format_.height - 1 - y_, x_, 1, &value);
        }
        // Positions past the image stay just past it, however long the data.
        x_ = std::min(x_ + 1, format_.width);
    }
    void EndOfLine()
    {
        x_ = 0;
        // Clamping y to the height is what makes Done true once the rows run out.
        y_ = std::min(y_ + 1, format_.height);
    }
    void Delta(int dx, int dy)
    {
        // The offsets come from unsigned bytes, so positions only grow. With a width of 256, x 250
        // plus 10 gives 256, where Put writes nothing.
        x_ = std::min(x_ + dx, format_.width);
        y_ = std::min(y_ + dy, format_.height);
    }
    bool Done() const { return y_ >= format_.height; }

private:
    const DibFormat& format_;
    const Surface& target_;
    int x_ = 0;
    int y_ = 0;
};

} // namespace

BITMAPINFOHEADER HeaderOf(const void* info)
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, info, sizeof header);
    return header;
}

void ReadMasks(const void* info, DibFormat& format)
{
    // The masks are read at byte 40 whether they sit inside a larger header or follow a plain one.
    const BYTE* at = static_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER);
    if (format.compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i)
            format.masks[i] = ReadLittleEndian32(at + 4 * i);
}

bool ReadDibFormat(const BITMAPINFOHEADER& h, DibFormat& out)
{
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096)
        return false;
    DibFormat f;
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    if (!IsBitCount(f.bpp))
        return false;
    bool fits = f.compression == BI_RGB || (f.compression == BI_RLE8 && f.bpp == 8) ||
                (f.compression == BI_RLE4 && f.bpp == 4) || (f.compression == BI_BITFIELDS && (f.bpp == 16 || f.bpp == 32));
    // The smallest LONG is refused because negating it below would overflow.
    if (!fits || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return false;
    f.width = h.biWidth;
    f.bottomUp = h.biHeight > 0;
    f.height = f.bottomUp ? h.biHeight : -h.biHeight;
    // Run-length images are accepted only bottom-up.
    if (!f.bottomUp && (f.compression == BI_RLE8 || f.compression == BI_RLE4))
        return false;
    if (!SizeAcceptable(f.width, f.height, f.bpp))
        return false;
    f.rowBytes = RowBytes(f.width, f.bpp, 4);
    // Bit-field masks follow a plain information header; the larger headers
    // hold them. A header of a size in between has them half inside it.
    constexpr DWORD MaskBytes = 3 * sizeof(DWORD);
    // For example, a 44-byte header with BI_BITFIELDS is refused.
    if (f.compression == BI_BITFIELDS && h.biSize > sizeof(BITMAPINFOHEADER) &&
        h.biSize < sizeof(BITMAPINFOHEADER) + MaskBytes)
        return false;
    f.tableOffset = h.biSize;
    // With a 40-byte header the masks follow it, so the table starts at byte 52.
    if (f.compression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER))
        f.tableOffset += MaskBytes;
    if (f.bpp <= 8) {
        UINT full = 1u << f.bpp;
        // At 4 bpp with biClrUsed 0 this gives 16 entries; at 8 bpp a biClrUsed of 300 is capped
        // to 256. Above 8 bpp the count stays 0.
        f.colorCount = h.biClrUsed == 0 ? full : std::min<UINT>(h.biClrUsed, 256);
    }
    // For 8 bpp with a 40-byte header and 256 colours this is 40 + 1024 = 1064.
    f.headerBytes = f.tableOffset + f.colorCount * sizeof(RGBQUAD);
    out = f;
    return true;
}

std::vector<RGBQUAD> ReadColorTable(const BITMAPINFO* info, const DibFormat& format, UINT usage,
                                    const DeviceContext* dc)
{
    std::vector<RGBQUAD> table(format.colorCount);
    if (table.empty())
        return table;
    const BYTE* start = reinterpret_cast<const BYTE*>(info) + format.tableOffset;
    if (usage != DIB_PAL_COLORS) {
        std::memcpy(table.data(), start, table.size() * sizeof(RGBQUAD));
        for (RGBQUAD& q : table)
            q.rgbReserved = 0;
        return table;
    }
    // Without a context the indices refer to the default palette.
    std::shared_ptr<PaletteObject> palette = dc && dc->palette
        ? dc->palette
        : std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE));
    const std::vector<PALETTEENTRY>* entries = &palette->entries;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Each entry is a little-endian WORD. An index past the palette leaves that entry all
        // zero.
        WORD index = static_cast<WORD>(start[2 * i] | (start[2 * i + 1] << 8));
        if (index < entries->size()) {
            const PALETTEENTRY& e = (*entries)[index];
            table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
    }
    return table;
}

void DecodeRle(const BYTE* data, std::size_t size, const DibFormat& format, const Surface& target)
{
    RleWriter out(format, target);
    bool four = format.compression == BI_RLE4;
    std::size_t pos = 0;
    // Each step needs a count byte and a value byte; a lone trailing byte is ignored.
    while (pos + 1 < size && !out.Done()) {
        BYTE count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                out.Put(four ? ((i & 1) ? (value & 0x0Fu) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) {
            out.EndOfLine();
        } else if (value == 1) {
            // Escape 1 ends the bitmap.
            return;
        } else if (value == 2) {
            if (pos + 1 >= size)
                return;
            out.Delta(data[pos], data[pos + 1]);
            pos += 2;
        } else {
            // Absolute mode reads value pixels from the bytes that follow. In RLE4, 5 pixels take
            // 3 bytes. The count is cut to the bytes that remain.
            std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (pos + bytes > size)
                bytes = size - pos;
            for (int i = 0; i < value; ++i) {
                std::size_t at = four ? pos + static_cast<std::size_t>(i / 2) : pos + static_cast<std::size_t>(i);
                if (at >= pos + bytes)
                    break;
                out.Put(four ? ((i & 1) ? (data[at] & 0x0Fu) : (data[at] >> 4)) : data[at]);
            }
            // Absolute runs are padded to an even length, so 3 bytes advance pos by 4.
            pos += (bytes + 1) & ~std::size_t{1};
        }
    }
}

bool DibMemory::Open(const BITMAPINFO* info, const void* bits, UINT usage, const DeviceContext* dc, UINT startScan,
                     UINT lines, std::size_t bitsSize)
{
    if (!info || !bits || !ReadDibFormat(HeaderOf(info), format_)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ReadMasks(info, format_);
    Surface& s = surface_;
    s.width = format_.width;
    s.bpp = format_.bpp;
    std::copy(format_.masks, format_.masks + 3, s.masks);
    s.colors = ReadColorTable(info, format_, usage, dc);
    s.Describe();
    // A start past the last row fails without setting an error code.
    if (startScan >= static_cast<UINT>(format_.height))
        return false;
    UINT available = static_cast<UINT>(format_.height) - startScan;
    s.height = static_cast<int>(std::min(lines, available));
    auto stride = static_cast<std::ptrdiff_t>(format_.rowBytes);
    if (format_.compression == BI_RLE8 || format_.compression == BI_RLE4) {
        // The readable compressed length is the smaller of bitsSize and biSizeImage.
        std::size_t size = std::min<std::size_t>(bitsSize, HeaderOf(info).biSizeImage);
        if (size == 0 || startScan != 0)
            return false;
        // Run-length data is always decoded whole, whatever lines asks for.
        s.height = format_.height;
        decoded_ = AllocateZeroed(format_.rowBytes * static_cast<std::size_t>(format_.height));
        if (!decoded_) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        s.stride = -stride;
        // The buffer is bottom-up, so the top image row is the last stored row.
        s.top = decoded_.get() + stride * (format_.height - 1);
        DecodeRle(static_cast<const BYTE*>(bits), size, format_, s);
        return true;
    }
    BYTE* first = static_cast<BYTE*>(const_cast<void*>(bits));
    s.stride = format_.bottomUp ? -stride : stride;
    // For a bottom-up band of 10 rows with a 64-byte stride, top is first + 576.
    s.top = format_.bottomUp ? first + stride * (s.height - 1) : first;
    return true;
}

} // namespace gdi::detail
