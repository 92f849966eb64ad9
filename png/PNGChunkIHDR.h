#pragma once
// The header chunk: the image's size and format, and the bitmap the image
// data is decoded into (rows bottom-up, as device-independent bitmaps
// store them) with its colour table and, for images with alpha, the alpha
// plane.

#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Types.h"
#include "png/PNGChunk.h"


class TChunkIHDR : public TChunk {
public:
    explicit TChunkIHDR(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunkIHDR)

    void CopyFrom(const TChunk& source) override;
    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;

    // Chooses the bitmap format for the header fields and makes a zeroed
    // bitmap (and alpha plane) of the image's size.
    void PrepareImage();

    int BitsPerPixel() const { return DibInfo.bmiHeader.biBitCount; }
    bool HasAlphaPlane() const { return ColorType == 4 || ColorType == 6; }
    std::size_t PixelBytes() const { return static_cast<std::size_t>(RowStride) * Height; }
    std::size_t AlphaBytes() const { return HasAlphaPlane() ? static_cast<std::size_t>(Width) * Height : 0; }
    // Bitmap row y counted from the top.
    std::uint8_t* RowFromTop(std::uint32_t y) const
    {
        return PixelMemory.get() + static_cast<std::size_t>(RowStride) * (Height - 1 - y);
    }
    std::uint8_t* AlphaRow(std::uint32_t y) const
    {
        return AlphaPlane ? AlphaPlane.get() + static_cast<std::size_t>(Width) * y : nullptr;
    }

    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;
    std::uint8_t CompressionMethod = 0;
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;
    gdi::BITMAPINFO DibInfo{};
    bool UsesColorTable = false;
    std::uint32_t RowStride = 0;
    ZeroedBytes PixelMemory;
    ZeroedBytes AlphaPlane;

private:
    void CheckDataCanFill(TStream& stream) const;
};

// Bytes of one filtered line of w pixels (without the filter-type byte),
// and bytes per complete pixel for filtering, for a colour type and depth.
std::size_t PngLineBytes(std::uint8_t colorType, std::uint8_t bitDepth, std::uint32_t w);
std::size_t PngPixelStep(std::uint8_t colorType, std::uint8_t bitDepth);
