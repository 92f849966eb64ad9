/*
 * Implements the helpers declared in TestImages.h: reading a GDI bitmap back as red, green, blue
 * triples, an order-dependent 64-bit byte hash, a 32-bit top-down surface filled with one colour,
 * and a little-endian ByteWriter whose calls chain.
 */
#include "TestImages.h"

#include "platform/graphics/Bitmap.h"


std::vector<std::uint8_t> RgbPixels(gdi::HBITMAP bitmap)
{
    gdi::BitmapView view;
    // A bitmap whose view cannot be obtained gives an empty vector.
    if (!gdi::GetBitmapView(bitmap, view))
        return {};
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(view.width) * view.height * 3);
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* row = view.top + static_cast<std::ptrdiff_t>(y) * view.stride;
        for (int x = 0; x < view.width; ++x) {
            if (view.bitsPerPixel <= 8) {
                const int bits = view.bitsPerPixel;
                // Indexed pixels are packed most significant bits first; with 4 bits a pixel, x 3
                // reads byte 1 shifted by 8 - 4 - 4 = 0 under mask 15, which is its low nibble.
                const int index = (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
                gdi::RGBQUAD c{};
                // An index past the palette is black, unless the bitmap is monochrome, where any
                // nonzero index is white.
                if (view.colors != nullptr && index < view.colorCount)
                    c = view.colors[index];
                else if (view.monochrome)
                    c = index ? gdi::RGBQUAD{255, 255, 255, 0} : gdi::RGBQUAD{0, 0, 0, 0};
                rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
            } else {
                // 24- and 32-bit pixels are stored blue, green, red, and the fourth byte is
                // ignored.
                const std::uint8_t* p = row + x * (view.bitsPerPixel / 8);
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

std::vector<std::uint8_t> RgbPixels(const TBitmap& bitmap) { return RgbPixels(bitmap.Handle()); }

std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

TestSurface::TestSurface(int width, int height, gdi::COLORREF fill)
    : dc(gdi::CreateCompatibleDC({}))
{
    DibLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = 32;
    layout.topDown = true;
    bitmap = std::move(CreateDibSection(layout).bitmap);
    // The surface's bitmap is selected so that drawing on dc lands in it; the previous object is
    // restored in the destructor so that the bitmap is no longer selected when its owner releases
    // it.
    previous = gdi::SelectObject(dc.get(), bitmap.get());
    gdi::UniqueBrush brush(gdi::CreateSolidBrush(fill));
    gdi::RECT all{0, 0, width, height};
    gdi::FillRect(dc.get(), &all, brush.get());
}

TestSurface::~TestSurface() { gdi::SelectObject(dc.get(), previous); }

gdi::COLORREF TestSurface::Pixel(int x, int y) const { return gdi::GetPixel(dc.get(), x, y); }

ByteWriter& ByteWriter::u8(unsigned v)
{
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
ByteWriter& ByteWriter::u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
// Values are written low byte first, so u32(0x12345678) appends 78 56 34 12.
ByteWriter& ByteWriter::u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
ByteWriter& ByteWriter::raw(const std::vector<std::uint8_t>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}
