#pragma once
// Drawing a picture onto a 32-bit memory bitmap filled with a background,
// and reading the result back as RGB bytes, top row first.

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <vector>

namespace pngtest {

class RenderTarget {
public:
    RenderTarget(int width, int height, gdi::COLORREF background);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    gdi::HDC dc() const { return dc_.get(); }
    // Draws at the picture's own size at (x, y), as a canvas draws a graphic.
    void Draw(TGraphic& graphic, int x = 0, int y = 0);
    void StretchDraw(TGraphic& graphic, const TRect& rect);
    std::vector<std::uint8_t> Rgb() const;
    gdi::COLORREF Pixel(int x, int y) const;

private:
    int width_, height_;
    gdi::UniqueBitmap bitmap_;
    gdi::UniqueDC dc_;
    gdi::HGDIOBJ previous_{};
    std::uint8_t* bits_ = nullptr;
};

} // namespace pngtest
