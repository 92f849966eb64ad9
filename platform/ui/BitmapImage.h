#pragma once
// Showing platform bitmaps on screen: a QImage over a bitmap's own memory
// where Qt can read the layout as it is, and a 32-bit backing bitmap into
// which any other graphic is drawn first.

#include "platform/gdi/Handles.h"

#include <QImage>

#include <memory>

class TBitmap;
class TGraphic;

// A QImage that reads the bitmap's memory in place (no copy): 32-bit
// top-down (bytes B, G, R, X), 24-bit and 8-bit with a positive stride.
// A null image when the layout does not allow it. The bitmap must outlive
// the image and stay unchanged while it is drawn.
QImage WrapBitmap(gdi::HBITMAP bitmap);

// Draws any graphic into a reusable 32-bit bitmap of the given size, first
// filled with the background colour, and wraps it.
class BackingBitmap {
public:
    BackingBitmap();
    ~BackingBitmap();
    // The picture of graphic at (0, 0), or stretched to the whole size.
    QImage Render(TGraphic& graphic, int width, int height, gdi::COLORREF background, bool stretch);
    // The backing bitmap itself, sized (contents kept where they fit).
    TBitmap& Bitmap(int width, int height);

private:
    std::unique_ptr<TBitmap> bitmap_;
};
