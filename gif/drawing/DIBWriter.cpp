/*
 * Builds a BMP in one zeroed block and loads it into a platform bitmap. The constructor only
 * checks format and size. The first ScanLine call allocates the block and writes the headers, and
 * callers then fill rows through the returned pointers. Finish writes the file header and hands
 * the image over.
 */
#include "gif/drawing/DIBWriter.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exception.h"
#include "platform/core/Limits.h"
#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"

#include <cstring>

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::size_t ColorTableSize = 256 * 4;

} // namespace

TDIBWriter::TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, gdi::HPALETTE palette)
    : TDIB(target, format), SourcePalette(palette), RowCount(height), RowWidth(width)
{
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit)
        throw EInvalidGraphic("Unsupported PixelFormat");
    if (width == 0 || height == 0)
        throw EInvalidGraphic("Invalid image dimensions");
}

std::size_t TDIBWriter::RowBytes() const
{
    // Rows are padded to a multiple of four bytes, whatever the sign of the width: 5 pixels at 24
    // bits give (120 + 31) / 32 * 4 = 16 bytes.
    const std::uint64_t width = static_cast<std::uint64_t>(RowWidth < 0 ? -std::int64_t{RowWidth} : RowWidth);
    return static_cast<std::size_t>((width * static_cast<std::uint64_t>(BitsPerPixel()) + 31) / 32 * 4);
}

void TDIBWriter::AllocateImage()
{
    const std::uint64_t rows = static_cast<std::uint64_t>(RowCount < 0 ? -std::int64_t{RowCount} : RowCount);
    const std::uint64_t pixelBytes = RowBytes() * rows;
    HeaderBlockSize = InfoHeaderSize + (BitsPerPixel() == 8 ? ColorTableSize : 0);
    // A negative width, or an image over the platform's pixel limit, is refused before anything is
    // allocated.
    if (RowWidth < 0 || pixelBytes > static_cast<std::uint64_t>(limits::MaxPixelBytes))
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    // Zeroed memory: row padding and rows nobody writes stay black.
    ImageBlock = AllocateZeroed(FileHeaderSize + HeaderBlockSize + static_cast<std::size_t>(pixelBytes));
    if (!ImageBlock)
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    // The first 14 bytes are left for Finish to fill.
    HeaderBlock = ImageBlock.get() + FileHeaderSize;
    PixelBlock = HeaderBlock + HeaderBlockSize;
    PixelBlockSize = static_cast<std::size_t>(pixelBytes);
    WriteHeader();
}

void TDIBWriter::WriteHeader()
{
    std::uint8_t* info = HeaderBlock;
    WriteLittleEndian32(info, InfoHeaderSize);
    WriteLittleEndian32(info + 4, static_cast<std::uint32_t>(RowWidth));
    // The height keeps its sign, so a negative RowCount is written as a top-down image; the
    // compression and size fields stay zero.
    WriteLittleEndian32(info + 8, static_cast<std::uint32_t>(RowCount));
    WriteLittleEndian16(info + 12, 1);
    WriteLittleEndian16(info + 14, static_cast<std::uint16_t>(BitsPerPixel()));
    if (BitsPerPixel() != 8)
        return;
    WriteLittleEndian32(info + 32, 256);
    gdi::PALETTEENTRY entries[256];
    // Without a palette no entries are copied; all 256 table slots, and any slots beyond the
    // palette's entries, stay zero.
    const gdi::UINT count = SourcePalette ? gdi::GetPaletteEntries(SourcePalette, 0, 256, entries) : 0;
    WriteLittleEndian32(info + 36, count);
    std::uint8_t* table = info + InfoHeaderSize;
    for (gdi::UINT i = 0; i < count; ++i) {
        table[4 * i] = entries[i].peBlue;
        table[4 * i + 1] = entries[i].peGreen;
        table[4 * i + 2] = entries[i].peRed;
    }
}

std::uint8_t* TDIBWriter::ScanLine(int row)
{
    if (!PixelBlock)
        AllocateImage();
    if (!PixelBlock)
        throw EInvalidGraphic("Image has no DIB");
    const std::int64_t rows = RowCount < 0 ? -std::int64_t{RowCount} : RowCount;
    if (row < 0 || row >= rows)
        throw EInvalidGraphicOperation("Scan line index out of range");
    gdi::GdiFlush();
    // Positive heights are stored bottom-up: with RowCount 4, display row 0 is stored row 3.
    const int stored = RowCount > 0 ? RowCount - 1 - row : row;
    return PixelBlock + static_cast<std::size_t>(stored) * RowBytes();
}

void TDIBWriter::Finish()
{
    if (!PixelBlock)
        return;
    std::uint8_t* fileHeader = ImageBlock.get();
    const std::size_t total = FileHeaderSize + HeaderBlockSize + PixelBlockSize;
    fileHeader[0] = 'B';
    fileHeader[1] = 'M';
    WriteLittleEndian32(fileHeader + 2, static_cast<std::uint32_t>(total));
    // Pixel data starts after both headers: at 1078 for 8 bits (14 + 40 + 1024) and at 54 for 24
    // bits.
    WriteLittleEndian32(fileHeader + 10, static_cast<std::uint32_t>(FileHeaderSize + HeaderBlockSize));
    ZeroedBytes image = std::move(ImageBlock);
    // This call now owns the block, which is freed when it returns; the cleared pointers make a
    // later Finish return at once.
    HeaderBlock = PixelBlock = nullptr;
    TMemoryViewStream stream(image.get(), total);
    TargetBitmap->LoadFromStream(stream);
}
