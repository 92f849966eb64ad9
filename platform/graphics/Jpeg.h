#pragma once
// JPEG pictures decoded by libjpeg into a 24-bit bitmap at load: baseline,
// progressive, greyscale and CMYK/YCCK files. libjpeg's fatal errors become
// EInvalidGraphic with its message; its warnings about damaged data are
// kept and do not stop a load that produced an image.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    GLINTARA_GRAPHIC_CLASS(TJPEGImage)

    void CopyFrom(const TPersistent* source) override;
    void CopyInto(TPersistent& target) const override;
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override;
    int PixelWidth() const override;
    int PixelHeight() const override;
    void SetPixelWidth(int) override;
    void SetPixelHeight(int) override;
    gdi::HPALETTE GraphicPalette() override { return {}; }
    void LoadFromStream(TStream& stream) override;
    // Writes the JPEG data as loaded.
    void SaveToStream(TStream& stream) override;

    // The decoded picture (24 bits per pixel, top row first).
    const TBitmap& Bitmap() const { return *bitmap_; }
    bool Grayscale() const { return components_ == 1; }
    bool ProgressiveEncoding() const { return progressive_; }
    int Components() const { return components_; }
    // Warnings libjpeg raised during the last load, oldest first.
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    std::unique_ptr<TBitmap> bitmap_;
    std::vector<std::uint8_t> data_;
    std::vector<std::string> warnings_;
    int components_ = 0;
    bool progressive_ = false;
};

// Adds "jpeg" then "jpg" to the picture format registry, and removes them.
void RegisterJpegUnit();
void UnregisterJpegUnit();
