#pragma once
// A bitmap of one colour for the drawing tests to draw on.

#include "platform/graphics/Bitmap.h"

#include <memory>

namespace testcanvas {

inline std::unique_ptr<TBitmap> Filled(int width, int height, gdi::COLORREF colour, TPixelFormat format)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush.Color = colour;
    bitmap->Canvas().FillRect(TRect{0, 0, width, height});
    return bitmap;
}

} // namespace testcanvas
