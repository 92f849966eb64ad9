/*
 * Draws graphics onto a top-down 32-bit DIB section selected into a memory DC and reads the pixels
 * back. The constructor fills every pixel with the background, Draw and StretchDraw paint through
 * a canvas on that DC, and Rgb and Pixel read the same buffer by swapping the stored B and R
 * bytes.
 */
#include "PngRender.h"

#include "platform/graphics/Canvas.h"

namespace pngtest {

RenderTarget::RenderTarget(int width, int height, gdi::COLORREF background) : width_(width), height_(height)
{
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is first in memory and Rgb returns the
    // top row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_.reset(gdi::CreateDIBSection(gdi::HDC{}, &info, gdi::DIB_RGB_COLORS, &bits));
    dc_ = gdi::UniqueDC(gdi::CreateCompatibleDC(gdi::HDC{}));
    previous_ = gdi::SelectObject(dc_.get(), bitmap_.get());
    bits_ = static_cast<std::uint8_t*>(bits);
    // DIB bytes run blue, green, red, then a byte set to 0xFF; RGB(51, 102, 153) is stored as 153,
    // 102, 51, 255.
    for (int i = 0; i < width * height; ++i) {
        bits_[4 * i] = gdi::GetBValue(background);
        bits_[4 * i + 1] = gdi::GetGValue(background);
        bits_[4 * i + 2] = gdi::GetRValue(background);
        bits_[4 * i + 3] = 0xFF;
    }
}

RenderTarget::~RenderTarget()
{
    // The original object is put back in the DC before the DC is released.
    gdi::SelectObject(dc_.get(), previous_);
    dc_.reset();
}

void RenderTarget::Draw(TGraphic& graphic, int x, int y)
{
    TCanvas canvas(dc_.get());
    canvas.Draw(x, y, &graphic);
}

void RenderTarget::StretchDraw(TGraphic& graphic, const TRect& rect)
{
    TCanvas canvas(dc_.get());
    canvas.StretchDraw(rect, &graphic);
}

std::vector<std::uint8_t> RenderTarget::Rgb() const
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width_) * height_ * 3);
    // Rows have no padding: at 4 bytes per pixel each row is already 4-byte aligned.
    for (int i = 0; i < width_ * height_; ++i)
        rgb.insert(rgb.end(), {bits_[4 * i + 2], bits_[4 * i + 1], bits_[4 * i]});
    return rgb;
}

gdi::COLORREF RenderTarget::Pixel(int x, int y) const
{
    const std::uint8_t* p = bits_ + 4 * (static_cast<std::size_t>(y) * width_ + x);
    return gdi::RGB(p[2], p[1], p[0]);
}

} // namespace pngtest
