#pragma once
// The platform bitmap: a device-independent or device-compatible bitmap
// handle with its palette and a canvas, loaded from and saved to BMP
// streams.

#include "platform/gdi/Gdi.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"

#include <memory>

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    GLINTARA_GRAPHIC_CLASS(TBitmap)

    // A copy of another bitmap (its pixels, format and palette); copying
    // nothing empties this bitmap; other graphics copy themselves in when
    // they know how.
    void CopyFrom(const TPersistent* source) override;
    void CopyInto(TPersistent& target) const override;

    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override;
    int PixelWidth() const override { return width_; }
    int PixelHeight() const override { return height_; }
    void SetPixelWidth(int width) override { SetSize(width, height_); }
    void SetPixelHeight(int height) override { SetSize(width_, height); }
    gdi::HPALETTE GraphicPalette() override { return palette_.get(); }
    // Keeps the palette; indexed bitmaps take its colours.
    void SetGraphicPalette(gdi::UniquePalette palette) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // Keeps the top-left part of the image that still fits; new area black.
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return pixelFormat_; }
    // Converts the image (colours matched to the nearest entry of the new
    // table for indexed formats); on an empty bitmap only records the format.
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const;
    void SetMonochrome(bool value);
    gdi::HBITMAP Handle() const { return handle_.get(); }
    // Takes ownership of the bitmap handle (and forgets the palette).
    void SetHandle(gdi::HBITMAP handle);
    // Hands the handle over to the caller; the bitmap becomes empty.
    gdi::HBITMAP ReleaseHandle();
    gdi::HPALETTE ReleasePalette() { return palette_.release(); }
    TCanvas& Canvas();
    // Address of a row (0 = top) of a device-independent bitmap.
    std::uint8_t* ScanLine(int row);
    // Empties the bitmap.
    void Clear();

private:
    class BitmapCanvas;
    void ReplaceImage(gdi::UniqueBitmap bitmap, gdi::UniquePalette palette, TPixelFormat format);
    gdi::UniqueBitmap MakeBitmap(TPixelFormat format, int width, int height) const;
    void FreeContext();

    gdi::UniqueBitmap handle_;
    gdi::UniquePalette palette_;
    std::unique_ptr<BitmapCanvas> canvas_;
    TPixelFormat pixelFormat_ = TPixelFormat::pfDevice;
    int width_ = 0;
    int height_ = 0;
};

// A new device-independent bitmap section holding layout's format, with
// rows ready to be filled (zeroed). Raises the out-of-resources error when
// the section cannot be made.
struct DibSection {
    gdi::UniqueBitmap bitmap;
    DibRows rows;
};
DibSection CreateDibSection(const DibLayout& layout);
// As CreateDibSection, but the rows hold whatever the memory held: for a
// reader that writes every byte of every row, padding included.
DibSection CreateDibSectionToFill(const DibLayout& layout);
// A logical palette of the colours (none for an empty table).
gdi::UniquePalette CreatePaletteOf(const std::vector<gdi::RGBQUAD>& colors);
