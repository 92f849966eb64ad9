#pragma once
// Internal: the pixel memory of a bitmap and the conversions between its
// stored values ("native" values: bits, indices, packed 16-bit words or
// colours) and colours. Colours inside the layer are "pixels": 0x00RRGGBB,
// i.e. the bytes blue, green, red of a 32-bit bitmap read as one number.

#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Types.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace gdi::detail {

using Pixel = std::uint32_t;

constexpr Pixel PixelFromColorref(COLORREF c)
{
    return (static_cast<Pixel>(GetRValue(c)) << 16) | (static_cast<Pixel>(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColorrefFromPixel(Pixel p)
{
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}
constexpr Pixel PixelFromQuad(const RGBQUAD& q)
{
    return (static_cast<Pixel>(q.rgbRed) << 16) | (static_cast<Pixel>(q.rgbGreen) << 8) | q.rgbBlue;
}

// How one colour channel sits in a 16- or 32-bit value.
struct ChannelMask {
    DWORD mask = 0;
    int shift = 0;
    int bits = 0;
};

enum class Layout { Indexed, Packed16, Rgb24, Rgb32, Packed32 };

struct Surface {
    int width = 0;
    int height = 0;
    int bpp = 0;
    BYTE* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::vector<RGBQUAD> colors;     // indexed formats; may be shorter than 2^bpp
    DWORD masks[3] = {0, 0, 0};      // red, green, blue for 16 and 32 bits
    bool monochrome = false;         // a 1-bit device-dependent bitmap
    Layout layout = Layout::Indexed;
    ChannelMask channels[3];

    BYTE* Row(int y) const { return top + y * stride; }
    bool Indexed() const { return bpp <= 8; }
    // Sets layout and channel descriptions from bpp and masks (default masks
    // for 16 bits are 5-5-5, for 32 bits 8-8-8).
    void Describe();
    // Bits of a native value that mean something.
    std::uint32_t ValueMask() const;
    // The colour of entry i (black past the table).
    Pixel TableColor(std::uint32_t index) const
    {
        return index < colors.size() ? PixelFromQuad(colors[index]) : 0;
    }
};

// One of the bit counts that bitmaps have: 1, 4, 8, 16, 24 or 32.
constexpr bool IsBitCount(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Bytes per row for a width and bit count with the given alignment; 0 when
// the result would not fit in 31 bits.
std::size_t RowBytes(std::int64_t width, int bpp, int alignment);

// Within limits::MaxPixels and limits::MaxPixelBytes.
bool SizeAcceptable(std::int64_t width, std::int64_t height, int bpp);

// Native values of n pixels from (x, y) on; the range must lie in the surface.
void ReadNative(const Surface& s, int y, int x, int n, std::uint32_t* out);
void WriteNative(const Surface& s, int y, int x, int n, const std::uint32_t* in);
void FillNative(const Surface& s, int y, int x, int n, std::uint32_t value);

// Conversions of single values for direct (16, 24, 32-bit) layouts.
Pixel PixelFromDirect(const Surface& s, std::uint32_t value);
std::uint32_t DirectFromPixel(const Surface& s, Pixel p);

// Nearest colour-table entry: least squared distance, lowest index on ties.
std::uint32_t NearestIndex(const std::vector<RGBQUAD>& table, Pixel p);

// Remembers recent nearest-entry answers so that long runs of the same
// colours cost one search each.
class NearestCache {
public:
    explicit NearestCache(const std::vector<RGBQUAD>& table);
    std::uint32_t Find(Pixel p);

private:
    const std::vector<RGBQUAD>& table_;
    std::array<std::uint32_t, 1024> keys_;
    std::array<std::uint32_t, 1024> values_;
};

// A native value for a colour: packed for direct layouts, the nearest entry
// for indexed ones (a monochrome bitmap's entries are black and white).
std::uint32_t NativeFromPixel(const Surface& s, Pixel p);
// The colour a native value shows.
Pixel PixelFromNative(const Surface& s, std::uint32_t value);

// The black/white table every monochrome bitmap carries.
const std::vector<RGBQUAD>& MonochromeTable();
// The 16-colour system table.
const std::vector<RGBQUAD>& SystemTable16();

} // namespace gdi::detail
