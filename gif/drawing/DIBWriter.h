#pragma once
// Device-independent bitmaps built in memory and handed to a platform
// bitmap as a standard BMP image.

#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Handles.h"
#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// A bitmap under construction whose rows can be written directly.
class TDIB {
public:
    TDIB(TBitmap& target, TPixelFormat format) : TargetBitmap(&target), TargetFormat(format) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // Address of display row `row` (0 = top).
    virtual std::uint8_t* ScanLine(int row) = 0;

protected:
    TBitmap* TargetBitmap;
    TPixelFormat TargetFormat;
};

// Builds an 8-bit (with a 256-entry colour table taken from a palette) or
// 24-bit BMP in its own memory. Finish() hands the image to the target
// bitmap; a writer destroyed without Finish() (a build that failed) leaves
// the target alone.
class TDIBWriter : public TDIB {
public:
    // "Unsupported PixelFormat" for formats other than 8 and 24 bits,
    // "Invalid image dimensions" for a zero width or height. Allocates
    // nothing yet.
    TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, gdi::HPALETTE palette);
    ~TDIBWriter() override = default;

    // Allocates the image on first use ("Failed to allocate memory for GIF
    // DIB" when there is no room); "Scan line index out of range" outside
    // the image.
    std::uint8_t* ScanLine(int row) override;
    // Loads the BMP into the target bitmap (nothing when no row was ever
    // asked for) and frees the memory.
    void Finish();

private:
    int BitsPerPixel() const { return TargetFormat == TPixelFormat::pf8bit ? 8 : 24; }
    std::size_t RowBytes() const;
    void AllocateImage();
    void WriteHeader();

    // The whole BMP in one block, so that the bitmap loads it in place:
    // file header, then HeaderBlock (information header and colour table),
    // then PixelBlock.
    ZeroedBytes ImageBlock;
    std::uint8_t* HeaderBlock = nullptr;
    std::uint8_t* PixelBlock = nullptr;
    std::size_t HeaderBlockSize = 0;
    std::size_t PixelBlockSize = 0;
    gdi::HPALETTE SourcePalette;
    std::int32_t RowCount;
    std::int32_t RowWidth;
};
