#pragma once
// Pictures, canvases and pixel reading shared by the drawing tests.

#include "gif/model/GIFImage.h"
#include <gtest/gtest.h>
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gif/GifTestSupport.h"
#include "tests/support/TestCanvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gifdraw {

using gifbuild::Bytes;

// The canvas the tests draw on, and the colours of their tables.
constexpr gdi::COLORREF Grey = gdi::RGB(0x33, 0x66, 0x99);
constexpr gdi::COLORREF Red = gdi::RGB(255, 0, 0);
constexpr gdi::COLORREF Green = gdi::RGB(0, 255, 0);
constexpr gdi::COLORREF Blue = gdi::RGB(0, 0, 255);

// A loaded picture; the test fails when the bytes do not load.
inline std::unique_ptr<TGIFImage> Picture(const Bytes& bytes)
{
    LoadResult loaded = LoadGif(bytes);
    EXPECT_EQ(loaded.error, "");
    return std::move(loaded.image);
}

// Local colour table flag and size for n = 2^bits entries.
inline std::uint8_t LocalTableFlags(int bits) { return static_cast<std::uint8_t>(0x80 | (bits - 1)); }

// Entries (r, g, b) laid out as a colour table.
inline Bytes Table(std::initializer_list<gdi::COLORREF> colours)
{
    Bytes out;
    for (gdi::COLORREF c : colours) {
        out.push_back(gdi::GetRValue(c));
        out.push_back(gdi::GetGValue(c));
        out.push_back(gdi::GetBValue(c));
    }
    return out;
}

// A one-frame picture with a 4-entry global table (black, red, green, blue),
// a screen of screenW x screenH and the frame at (left, top); with
// transparentIndex >= 0 a graphic control extension makes that index
// transparent.
inline Bytes FourColourGif(int screenW, int screenH, int left, int top, int width, int height,
                           const Bytes& pixels, int transparentIndex = -1)
{
    Bytes out(gifbuild::Header(screenW, screenH, 0));
    out[10] = 0x81;  // global table of 4 entries
    gifbuild::Append(out, Table({gdi::RGB(0, 0, 0), gdi::RGB(255, 0, 0), gdi::RGB(0, 255, 0), gdi::RGB(0, 0, 255)}));
    if (transparentIndex >= 0)
        gifbuild::Append(out, gifbuild::ControlExtension(0x01, 0, static_cast<std::uint8_t>(transparentIndex)));
    gifbuild::Append(out, gifbuild::Descriptor(left, top, width, height));
    out.push_back(2);
    gifbuild::Append(out, gifbuild::SubBlocks(gifbuild::LzwEncode(pixels, 2)));
    gifbuild::Append(out, gifbuild::Trailer);
    return out;
}

// A 32-bit bitmap filled with one colour.
inline std::unique_ptr<TBitmap> Surface(int width, int height, gdi::COLORREF colour,
                                        TPixelFormat format = TPixelFormat::pf32bit)
{
    return testcanvas::Filled(width, height, colour, format);
}

// The colour at (x, y) of a 24- or 32-bit bitmap.
inline gdi::COLORREF PixelOf(TBitmap& bitmap, int x, int y)
{
    const int bytes = bitmap.PixelFormat() == TPixelFormat::pf24bit ? 3 : 4;
    const std::uint8_t* p = bitmap.ScanLine(y) + x * bytes;
    return gdi::RGB(p[2], p[1], p[0]);
}

} // namespace gifdraw
