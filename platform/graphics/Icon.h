#pragma once
// Icons (.ico): a directory of images, of which the one that a 32 x 32
// request picks is loaded (closest size, then most colours). Each image is
// a colour bitmap with an AND mask; 32-bit images carry alpha. Images
// stored as PNG are decoded by the class registered for "png".

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>
#include <vector>

class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    GLINTARA_GRAPHIC_CLASS(TIcon)

    void CopyFrom(const TPersistent* source) override;
    void CopyInto(TPersistent& target) const override;
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override;
    int PixelWidth() const override { return width_; }
    int PixelHeight() const override { return height_; }
    void SetPixelWidth(int) override;
    void SetPixelHeight(int) override;
    void LoadFromStream(TStream& stream) override;
    // Writes the icon file as it was loaded.
    void SaveToStream(TStream& stream) override;

    // Details of the loaded file, for tools and tests.
    int ImageCount() const { return imageCount_; }
    int ChosenImage() const { return chosen_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    bool HasAlpha() const { return alpha_; }
    bool StoredAsPng() const { return static_cast<bool>(png_); }
    // The colour image and the monochrome mask (1 = transparent), top-down.
    gdi::HBITMAP ImageHandle() const { return image_.get(); }
    gdi::HBITMAP MaskHandle() const { return mask_.get(); }

private:
    void Reset();
    void DecodeBitmapImage(const std::uint8_t* data, std::size_t size);
    void DecodePngImage(const std::uint8_t* data, std::size_t size);
    bool BlendInto(gdi::HDC dest, const TRect& rect) const;
    void DrawMasked(gdi::HDC dest, const TRect& rect) const;

    std::vector<std::uint8_t> file_;
    gdi::UniqueBitmap image_;
    gdi::UniqueBitmap mask_;
    std::unique_ptr<TGraphic> png_;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int imageCount_ = 0;
    int chosen_ = -1;
    bool alpha_ = false;
};
