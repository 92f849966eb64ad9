// The transparent copy of a frame through its monochrome mask.

#include "gif/model/GIFSubImage.h"
#include "platform/gdi/Gdi.h"

namespace {

using MaskSource = TGIFSubImage::MaskSource;

// Mask bit 1 keeps the destination, mask bit 0 copies the source.
constexpr gdi::DWORD KeepDestination = 0x00AA0029;

// Equal sizes: one masked transfer. The mask bitmap must not stay selected
// in its context while the transfer uses it, so a 1 x 1 stand-in takes its
// place for the duration.
void CopyThroughMask(gdi::HDC dest, const gdi::TransferArea& to, gdi::HDC source, int sourceX, int sourceY,
                     const MaskSource& mask)
{
    gdi::UniqueBitmap standIn(gdi::GDICheck(gdi::CreateCompatibleBitmap(source, 1, 1)));
    const gdi::HGDIOBJ maskBitmap = gdi::SelectObject(mask.dc, standIn.get());
    gdi::MaskBlt(dest, to.x, to.y, to.width, to.height, source, sourceX, sourceY,
                 gdi::handle_cast<gdi::HBITMAP>(maskBitmap), mask.x, mask.y,
                 gdi::MAKEROP4(KeepDestination, gdi::SRCCOPY));
    gdi::SelectObject(mask.dc, maskBitmap);
}

// The palette selected in a context, found by swapping the system palette
// in and straight back out.
gdi::HPALETTE SelectedPalette(gdi::HDC dc)
{
    const auto system = gdi::handle_cast<gdi::HPALETTE>(gdi::GetStockObject(gdi::DEFAULT_PALETTE));
    const gdi::HPALETTE previous = gdi::SelectPalette(dc, system, false);
    gdi::SelectPalette(dc, previous, false);
    return previous;
}

// The source with black where the mask marks transparent pixels, in a
// bitmap compatible with the destination. colour must be a fresh context
// compatible with the destination, with image selected.
void MaskOutTransparent(gdi::HDC dest, gdi::HDC colour, gdi::HDC source, const gdi::TransferArea& from,
                        const MaskSource& mask)
{
    const int width = from.width;
    const int height = from.height;
    gdi::UniqueDC monoContext(gdi::GDICheck(gdi::CreateCompatibleDC(dest)));
    gdi::UniqueBitmap opaque(gdi::GDICheck(gdi::CreateBitmap(width, height, 1, 1, nullptr)));
    gdi::ScopedSelect selectOpaque(monoContext.get(), opaque.get());
    // 1 now marks the opaque pixels.
    gdi::BitBlt(monoContext.get(), 0, 0, width, height, mask.dc, mask.x, mask.y, gdi::NOTSRCCOPY);
    // Opaque pixels become white, transparent ones black; then the image
    // is ANDed in.
    gdi::BitBlt(colour, 0, 0, width, height, monoContext.get(), 0, 0, gdi::SRCCOPY);
    gdi::BitBlt(colour, 0, 0, width, height, source, from.x, from.y, gdi::SRCAND);
}

// Any size: black out the opaque pixels on the destination through the
// stretched mask, then OR in the image whose transparent pixels are black.
void CopyThroughMaskStretched(gdi::HDC dest, const gdi::TransferRects& rects, gdi::HDC source, const MaskSource& mask)
{
    const gdi::TransferArea& to = rects.dest;
    const gdi::TransferArea& from = rects.source;
    gdi::UniqueDC colourContext(gdi::GDICheck(gdi::CreateCompatibleDC(dest)));
    gdi::UniqueBitmap image(gdi::GDICheck(gdi::CreateCompatibleBitmap(dest, from.width, from.height)));
    gdi::ScopedSelect selectImage(colourContext.get(), image.get());
    gdi::HPALETTE palette = SelectedPalette(source);
    if (!palette)
        palette = gdi::handle_cast<gdi::HPALETTE>(gdi::GetStockObject(gdi::DEFAULT_PALETTE));
    const gdi::HPALETTE previousPalette = gdi::SelectPalette(colourContext.get(), palette, true);
    gdi::RealizePalette(colourContext.get());

    MaskOutTransparent(dest, colourContext.get(), source, from, mask);

    const gdi::COLORREF textColour = gdi::SetTextColor(dest, gdi::RGB(0, 0, 0));
    const gdi::COLORREF backColour = gdi::SetBkColor(dest, gdi::RGB(255, 255, 255));
    gdi::StretchBlt(dest, to.x, to.y, to.width, to.height, mask.dc, mask.x, mask.y, from.width, from.height,
                    gdi::SRCAND);
    gdi::StretchBlt(dest, to.x, to.y, to.width, to.height, colourContext.get(), 0, 0, from.width, from.height,
                    gdi::SRCPAINT);
    gdi::SetTextColor(dest, textColour);
    gdi::SetBkColor(dest, backColour);
    gdi::SelectPalette(colourContext.get(), previousPalette, true);
}

} // namespace

bool TGIFSubImage::MaskedCopy(gdi::HDC dest, const gdi::TransferRects& rects, gdi::HDC source,
                              const MaskSource& mask)
{
    if (rects.dest.width == rects.source.width && rects.dest.height == rects.source.height)
        CopyThroughMask(dest, rects.dest, source, rects.source.x, rects.source.y, mask);
    else
        CopyThroughMaskStretched(dest, rects, source, mask);
    return true;
}
