/*
 * Reads and checks the header chunk, and turns its colour type and bit depth into a bitmap format.
 * It then allocates the zeroed bitmap and alpha plane that the image data is later decoded into.
 * LoadFromStream validates the fields and hands the interlace method to the owning picture. It
 * also tests that the rest of the stream could plausibly fill the image before PrepareImage
 * allocates anything. PngLineBytes and PngPixelStep give the filtered-line sizes for a colour type
 * and depth.
 */
#include "png/PNGChunkIHDR.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Limits.h"
#include "platform/core/Stream.h"
#include "png/PNGObject.h"
#include "png/PNGErrors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

GLINTARA_DEFINE_CHUNK_CLASS(TChunkIHDR)

namespace {

struct BitmapFormat {
    int bitsPerPixel;
    bool usesColorTable;
};

// The bitmap format for a colour type and bit depth; bits 0 for the pairs
// that have no line conversion.
BitmapFormat BitmapFormatFor(std::uint8_t colorType, std::uint8_t bitDepth)
{
    // Grey and palette depths 2 and 4 both become four-bit pixels, and depth 16 is reduced to
    // eight. Grey with alpha keeps an eight-bit indexed bitmap because its alpha goes to the
    // separate plane. Truecolour, with or without alpha, becomes 24-bit.
    switch (colorType) {
    case 0:
    case 3:
        switch (bitDepth) {
        case 1: return {1, true};
        case 2: return {4, true};
        case 4: return {4, true};
        case 8: return {8, true};
        case 16: return {8, true};
        }
        break;
    case 4:
        if (bitDepth == 8 || bitDepth == 16)
            return {8, true};
        break;
    case 2:
    case 6:
        if (bitDepth == 8 || bitDepth == 16)
            return {24, false};
        break;
    }
    return {0, false};
}

int SamplesPerPixel(std::uint8_t colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}


} // namespace

std::size_t PngLineBytes(std::uint8_t colorType, std::uint8_t bitDepth, std::uint32_t w)
{
    // Worked in 64 bits so wide 16-bit lines do not overflow: for example, 3 RGB pixels at depth 8
    // are 72 bits, or 9 bytes, and 5 one-bit grey pixels round up to 1 byte.
    std::uint64_t bits = static_cast<std::uint64_t>(w) * bitDepth * SamplesPerPixel(colorType);
    return static_cast<std::size_t>((bits + 7) / 8);
}

std::size_t PngPixelStep(std::uint8_t colorType, std::uint8_t bitDepth)
{
    std::size_t bits = static_cast<std::size_t>(bitDepth) * SamplesPerPixel(colorType);
    // Pixels smaller than a byte still step one byte back when filtering: depth 1 grey gives 1,
    // and 16-bit RGBA gives 64 bits, or 8.
    return std::max<std::size_t>(1, bits / 8);
}

void TChunkIHDR::CopyFrom(const TChunk& source)
{
    auto* header = dynamic_cast<const TChunkIHDR*>(&source);
    if (header == nullptr)
        throw EPngError(png_messages::ChunksNotCompatible);
    Width = header->Width;
    Height = header->Height;
    BitDepth = header->BitDepth;
    ColorType = header->ColorType;
    CompressionMethod = header->CompressionMethod;
    FilterMethod = header->FilterMethod;
    InterlaceMethod = header->InterlaceMethod;
    // PrepareImage reallocates for the copied size and clears DibInfo, which is why the colour
    // table is copied only after it.
    PrepareImage();
    if (header->PixelMemory)
        std::memcpy(PixelMemory.get(), header->PixelMemory.get(), PixelBytes());
    // Alpha is copied only when both chunks have a plane; otherwise the new plane stays zeroed.
    if (AlphaPlane && header->AlphaPlane)
        std::memcpy(AlphaPlane.get(), header->AlphaPlane.get(), AlphaBytes());
    std::copy(std::begin(header->DibInfo.bmiColors), std::end(header->DibInfo.bmiColors),
              std::begin(DibInfo.bmiColors));
}

bool TChunkIHDR::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    TChunk::LoadFromStream(stream, type, length);
    // Thirteen bytes hold the width, the height and the five one-byte fields; any extra bytes are
    // accepted and ignored.
    if (ChunkSize < 13)
        throw EPngInvalidIHDR(png_messages::InvalidIHDR);
    const std::uint8_t* data = ChunkData.data();
    Width = ReadBigEndian32(data);
    Height = ReadBigEndian32(data + 4);
    BitDepth = data[8];
    ColorType = data[9];
    CompressionMethod = data[10];
    FilterMethod = data[11];
    InterlaceMethod = data[12];
    if (Width > 65535 || Height > 65535)
        throw EPNGSizeExceeds(png_messages::SizeExceeds);
    if (CompressionMethod != 0)
        throw EPNGUnknownCompression(png_messages::UnknownCompression);
    if (InterlaceMethod != 0 && InterlaceMethod != 1)
        throw EPNGUnknownInterlace(png_messages::UnknownInterlace);
    // The picture keeps the interlace method so the image data chunk can choose between plain rows
    // and Adam7.
    OwnerPicture->InterlaceMethod = InterlaceMethod;
    // Checked before PrepareImage, so a header that fails this test throws before any bitmap is
    // allocated.
    CheckDataCanFill(stream);
    PrepareImage();
    return true;
}

// A header may claim gigabytes over a few bytes of data; the bitmap is
// only made when the rest of the stream could at all inflate to the rows.
void TChunkIHDR::CheckDataCanFill(TStream& stream) const
{
    std::uint64_t imageBits = static_cast<std::uint64_t>(Width) * Height * BitDepth * SamplesPerPixel(ColorType);
    // A negative remaining count is treated as zero.
    std::uint64_t remaining = static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Remaining(), 0));
    // With nothing left in the stream, up to 65536 image bytes still pass: 256 by 256 eight-bit
    // grey is exactly 65536 bytes and passes, while 257 by 256 fails.
    if (imageBits / 8 > remaining * static_cast<std::uint64_t>(limits::MaxInflateRatio) + 65536)
        throw EPNGMissingMultipleIDAT(png_messages::MissingMultipleIDAT);
}

void TChunkIHDR::PrepareImage()
{
    // Everything is reset first, so a failed format check or allocation leaves no bitmap from an
    // earlier header.
    DibInfo = gdi::BITMAPINFO{};
    PixelMemory.reset();
    AlphaPlane.reset();
    RowStride = 0;

    BitmapFormat format = BitmapFormatFor(ColorType, BitDepth);
    // Pairs without a line conversion, such as colour type 2 at depth 4, are rejected here.
    if (format.bitsPerPixel == 0)
        throw EPngInvalidIHDR(png_messages::InvalidIHDR);
    UsesColorTable = format.usesColorTable;
    gdi::BITMAPINFOHEADER& info = DibInfo.bmiHeader;
    info.biSize = 40;
    info.biWidth = static_cast<gdi::LONG>(Width);
    info.biHeight = static_cast<gdi::LONG>(Height);
    info.biPlanes = 1;
    info.biBitCount = static_cast<gdi::WORD>(format.bitsPerPixel);
    info.biCompression = gdi::BI_RGB;
    // Rows are padded to whole 32-bit words. A 24-bit row of width 5 is 120 bits, which rounds up
    // to 16 bytes; a 1-bit row of width 33 rounds up to 8 bytes.
    RowStride = static_cast<std::uint32_t>((static_cast<std::uint64_t>(format.bitsPerPixel) * Width + 31) / 32 * 4);

    // The alpha plane adds a byte per pixel to the bitmap.
    CheckImageSize<EPNGOutMemory>(Width, Height, format.bitsPerPixel + (HasAlphaPlane() ? 8 : 0),
                                  png_messages::OutMemory);
    if (HasAlphaPlane())
        AlphaPlane = AllocateZeroedOrFail(AlphaBytes());
    PixelMemory = AllocateZeroedOrFail(PixelBytes());
}
