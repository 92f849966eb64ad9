// Drawing a PNG picture onto a canvas: opaque, with a key colour through
// monochrome masks, or blended with its alpha at its own size.

#include "png/PNGObject.h"

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGErrors.h"

#include <array>

using namespace gdi;

namespace {

// A memory context holding one bitmap; both go when it ends.
struct SelectedBitmap {
    UniqueBitmap bitmap;
    UniqueDC dc;
    // The object the context held before the bitmap, put back before the context goes.
    HGDIOBJ previous{};

    // The bitmap member is declared first, so it is owned before the context is made.
    SelectedBitmap(HDC compatibleWith, HBITMAP made)
        : bitmap(GDICheck(made)), dc(GDICheck(CreateCompatibleDC(compatibleWith)))
    {
        previous = SelectObject(dc.get(), bitmap.get());
    }
    // Deselects the bitmap and deletes the context explicitly, so the bitmap member, no longer
    // selected anywhere, is deleted last.
    ~SelectedBitmap()
    {
        if (previous)
            SelectObject(dc.get(), previous);
        dc.reset();
    }
    HDC get() const { return dc.get(); }
};

// Weights source by alpha and destination by 255 - alpha, adds 255 and divides by 256. For source
// 200, alpha 128, destination 0: (25600 + 255) >> 8 = 100. Alpha 255 gives (255 s + 255) >> 8 = s
// for every byte s, and alpha 0 likewise gives the destination.
inline std::uint8_t Blend(std::uint8_t source, std::uint8_t alpha, std::uint8_t destination)
{
    return static_cast<std::uint8_t>((source * alpha + (255 - alpha) * destination + 255) >> 8);
}

// The colour of each palette index for blending, with the indices that
// have no palette entry.
struct BlendPalette {
    std::array<RGBQUAD, 256> colors{};
    // Marks the indices copied from the palette chunk; blending any other index fails.
    std::array<bool, 256> present{};
};

} // namespace

void TPNGObject::DrawInto(TCanvas& canvas, const TRect& rect)
{
    // A picture without a header, or with zero width or height, draws nothing.
    if (!HasHeader())
        return;
    const TChunkIHDR& header = GetHeaderChunk();
    if (header.Width == 0 || header.Height == 0)
        return;
    HDC dc = canvas.Handle();
    switch (TransparencyMode()) {
    case NoTransparency: DrawOpaque(dc, rect); break;
    case KeyColorTransparency: DrawWithKeyColor(dc, rect); break;
    case AlphaTransparency: DrawBlended(dc, rect); break;
    }
}

void TPNGObject::DrawOpaque(HDC dc, const TRect& rect) const
{
    const TChunkIHDR& header = GetHeaderChunk();
    int deviceBits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    // Halftone is used only when the device has at most 8 bits per pixel and fewer than the image.
    // Otherwise stretching drops pixels colour on colour.
    if (deviceBits <= 8 && deviceBits < header.BitsPerPixel()) {
        // Choosing halftone moves the brush origin; it is put back.
        POINT origin;
        GetBrushOrgEx(dc, &origin);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    // The whole bitmap is stretched from its own size to the rectangle.
    StretchDIBits(dc, rect.left, rect.top, rect.Width(), rect.Height(), 0, 0, static_cast<int>(header.Width),
                  static_cast<int>(header.Height), header.PixelMemory.get(), &header.DibInfo, DIB_RGB_COLORS,
                  SRCCOPY);
}

void TPNGObject::DrawWithKeyColor(HDC dc, const TRect& rect) const
{
    const TChunkIHDR& header = GetHeaderChunk();
    // W and H are the image's size; w and h are the rectangle's size.
    const int W = static_cast<int>(header.Width), H = static_cast<int>(header.Height);
    const int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0)
        return;
    // Key mode is chosen only when a transparency chunk exists, so the search finds one here.
    const COLORREF key = Chunks.FindChunk<TChunktRNS>()->KeyColor();

    SelectedBitmap image(dc, CreateDIBitmap(dc, &header.DibInfo.bmiHeader, CBM_INIT, header.PixelMemory.get(),
                                            &header.DibInfo, DIB_RGB_COLORS));
    SelectedBitmap mask(dc, CreateBitmap(w, h, 1, 1, nullptr));
    SelectedBitmap inverseMask(dc, CreateBitmap(w, h, 1, 1, nullptr));
    SelectedBitmap work(dc, CreateCompatibleBitmap(dc, w, h));

    // Pixels of the key colour become 1 in the mask, all others 0.
    COLORREF background = SetBkColor(image.get(), key);
    StretchBlt(mask.get(), 0, 0, w, h, image.get(), 0, 0, W, H, SRCCOPY);
    SetBkColor(image.get(), background);
    // The inverse mask is 1 where the picture is opaque.
    BitBlt(inverseMask.get(), 0, 0, w, h, mask.get(), 0, 0, NOTSRCCOPY);

    // The background stays where the picture is transparent, black elsewhere;
    // the picture is black where it is transparent; the two are merged.
    BitBlt(work.get(), 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
    BitBlt(work.get(), 0, 0, w, h, mask.get(), 0, 0, SRCAND);
    // Masks the picture at its own size inside its own bitmap, which is made anew for each call
    // and so can be changed.
    StretchBlt(image.get(), 0, 0, W, H, inverseMask.get(), 0, 0, w, h, SRCAND);
    StretchBlt(work.get(), 0, 0, w, h, image.get(), 0, 0, W, H, SRCPAINT);
    BitBlt(dc, rect.left, rect.top, w, h, work.get(), 0, 0, SRCCOPY);
}

void TPNGObject::DrawBlended(HDC dc, const TRect& rect) const
{
    const TChunkIHDR& header = GetHeaderChunk();
    const int W = static_cast<int>(header.Width), H = static_cast<int>(header.Height);

    // A memory context holds a 32-bit section that receives the canvas lying under the picture.
    UniqueDC memory(CreateCompatibleDC(HDC{}));
    if (!memory)
        throw EPNGOutMemory(png_messages::OutMemory);
    BITMAPINFO info{};
    // The negative height makes the section top-down, so row y starts at byte y * W * 4.
    info.bmiHeader = BITMAPINFOHEADER{40, W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    UniqueBitmap canvasCopy(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits));
    if (!canvasCopy || bits == nullptr)
        throw EPNGOutMemory(png_messages::OutMemory);
    ScopedSelect selected(memory.get(), canvasCopy.get());

    // Blending is always at the picture's own size; the rectangle gives only its top-left corner.
    BitBlt(memory.get(), 0, 0, W, H, dc, rect.left, rect.top, SRCCOPY);

    const int bitsPerPixel = header.BitsPerPixel();
    BlendPalette palette;
    if (header.ColorType == 3) {
        // A palette image without a palette has no colours to blend.
        auto* plte = Chunks.FindChunk<TChunkPLTE>();
        if (plte == nullptr)
            return;
        // Entries come from the bitmap's colour table, at most 256 of them.
        for (std::uint32_t i = 0; i < plte->PaletteCount && i < 256; ++i) {
            palette.colors[i] = header.DibInfo.bmiColors[i];
            palette.present[i] = true;
        }
    }
    const auto* transparency = Chunks.FindChunk<TChunktRNS>();

    auto* out = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = header.RowFromTop(static_cast<std::uint32_t>(y));
        const std::uint8_t* alpha = header.AlphaRow(static_cast<std::uint32_t>(y));
        std::uint8_t* d = out + static_cast<std::size_t>(y) * W * 4;
        if (header.ColorType == 2 || header.ColorType == 6) {
            for (int x = 0; x < W; ++x, d += 4) {
                const std::uint8_t* s = row + 3 * x;
                // A missing alpha row counts as fully opaque.
                std::uint8_t a = alpha ? alpha[x] : 255;
                d[0] = Blend(s[0], a, d[0]);
                d[1] = Blend(s[1], a, d[1]);
                d[2] = Blend(s[2], a, d[2]);
            }
        } else if (header.ColorType == 4) {
            // The grey cell is blended into all three channels alike.
            for (int x = 0; x < W; ++x, d += 4) {
                std::uint8_t a = alpha[x];
                d[0] = Blend(row[x], a, d[0]);
                d[1] = Blend(row[x], a, d[1]);
                d[2] = Blend(row[x], a, d[2]);
            }
        } else if (header.ColorType == 3 && transparency != nullptr) {
            for (int x = 0; x < W; ++x, d += 4) {
                // Indices are unpacked from 1- or 4-bit cells, first pixel in the high bits; 2-bit
                // images are held in 4-bit cells. At 4 bits, x = 5 reads the low nibble of byte 2.
                unsigned index = bitsPerPixel == 1   ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                 : bitsPerPixel == 4 ? (x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4)
                                                     : row[x];
                if (!palette.present[index])
                    throw EPngError(png_messages::NoSuchPaletteEntry);
                // Each index takes its alpha from the transparency chunk's table.
                std::uint8_t a = transparency->AlphaTable[index];
                const RGBQUAD& s = palette.colors[index];
                d[0] = Blend(s.rgbBlue, a, d[0]);
                d[1] = Blend(s.rgbGreen, a, d[1]);
                d[2] = Blend(s.rgbRed, a, d[2]);
            }
        }
    }
    // The section's fourth byte per pixel is left as the copy gave it and is not blended.
    BitBlt(dc, rect.left, rect.top, W, H, memory.get(), 0, 0, SRCCOPY);
}
