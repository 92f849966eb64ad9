/*
 * Turns platform bitmaps into QImages for painting. WrapBitmap points a QImage at a bitmap's own
 * pixels when the layout matches a Qt format. BackingBitmap keeps one TBitmap that Render resizes,
 * fills with a background, draws a graphic into and wraps, so each Render reuses the memory that
 * earlier images read.
 */
#include "platform/ui/BitmapImage.h"

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>

QImage WrapBitmap(gdi::HBITMAP bitmap)
{
    gdi::BitmapView view;
    if (!gdi::GetBitmapView(bitmap, view) || view.top == nullptr || view.stride <= 0 || view.width <= 0 ||
        view.height <= 0)
        return {};
    const auto stride = static_cast<qsizetype>(view.stride);
    switch (view.bitsPerPixel) {
    case 32:
        // A zero first mask is taken as the plain layout; any other red mask than 0x00FF0000 means
        // the bytes are not B, G, R, X.
        if (view.masks[0] != 0 && view.masks[0] != 0x00FF0000)
            return {};
        return QImage(view.top, view.width, view.height, stride, QImage::Format_RGB32);
    case 24:
        return QImage(view.top, view.width, view.height, stride, QImage::Format_BGR888);
    case 8: {
        if (view.colors == nullptr)
            return {};
        QImage image(view.top, view.width, view.height, stride, QImage::Format_Indexed8);
        // Entries past colorCount stay black, so every index byte from 0 to 255 has a colour.
        QList<QRgb> table(256, qRgb(0, 0, 0));
        for (int i = 0; i < std::min(view.colorCount, 256); ++i)
            table[i] = qRgb(view.colors[i].rgbRed, view.colors[i].rgbGreen, view.colors[i].rgbBlue);
        image.setColorTable(table);
        return image;
    }
    default:
        return {};
    }
}

BackingBitmap::BackingBitmap() = default;
BackingBitmap::~BackingBitmap() = default;

TBitmap& BackingBitmap::Bitmap(int width, int height)
{
    // A device bitmap: 32-bit top-down, the layout the screen takes as is.
    if (!bitmap_)
        bitmap_ = std::make_unique<TBitmap>();
    // Negative sizes clamp to zero, leaving the bitmap empty so Render answers a null image.
    bitmap_->SetSize(std::max(width, 0), std::max(height, 0));
    return *bitmap_;
}

QImage BackingBitmap::Render(TGraphic& graphic, int width, int height, gdi::COLORREF background, bool stretch)
{
    TBitmap& target = Bitmap(width, height);
    if (target.IsEmpty())
        return {};
    TCanvas& canvas = target.Canvas();
    canvas.Brush.Color = background;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    // The fill first means parts the graphic leaves uncovered show the background rather than the
    // previous picture.
    canvas.FillRect({0, 0, width, height});
    if (stretch)
        canvas.StretchDraw({0, 0, width, height}, &graphic);
    else
        canvas.Draw(0, 0, &graphic);
    return WrapBitmap(target.Handle());
}
