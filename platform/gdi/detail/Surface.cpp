/*
 * Describes surface pixel formats and moves values between surface memory and plain 0xRRGGBB
 * colours. Describe sets the layout and channel descriptions that ValueMask, PixelFromDirect and
 * DirectFromPixel read, so it comes first. ReadNative, WriteNative and FillNative handle raw
 * per-depth values of one row, while the Pixel conversions and NearestIndex with its NearestCache
 * translate between those values and colours. MonochromeTable and SystemTable16 supply fixed
 * palettes built once.
 */
#include "platform/gdi/detail/Surface.h"

#include "platform/core/ImageSize.h"

#include <bit>
#include <cstring>
#include <cwchar>

namespace gdi::detail {

namespace {

ChannelMask DescribeMask(DWORD mask)
{
    ChannelMask channel;
    channel.mask = mask;
    if (mask == 0)
        return channel;
    channel.shift = std::countr_zero(mask);
    channel.bits = std::popcount(mask);
    // Example: mask 0x3FF00000 gives shift 20 and 10 bits; the block moves it to shift 22 with 8
    // bits, keeping the top eight.
    if (channel.bits > 8) {
        // Only the top 8 bits of a wide channel carry colour here.
        channel.shift += channel.bits - 8;
        channel.bits = 8;
    }
    return channel;
}

BYTE Expand(std::uint32_t value, int bits)
{
    if (bits >= 8)
        return static_cast<BYTE>(value);
    if (bits <= 0)
        return 0;
    // Replicate the high bits into the low ones so that full scale stays full.
    std::uint32_t result = value << (8 - bits);
    // Example with 5 bits: value 31 gives 31 << 3 = 0xF8, then 0xF8 | 0xF8 >> 5 = 0xFF; value 16
    // gives 0x80 | 0x04 = 0x84.
    for (int filled = bits; filled < 8; filled += bits)
        result |= result >> bits;
    return static_cast<BYTE>(result);
}

std::vector<RGBQUAD> MakeTable(std::initializer_list<Pixel> pixels)
{
    std::vector<RGBQUAD> table;
    // RGBQUAD stores blue, green, red in that order, so each 0xRRGGBB pixel is split low byte
    // first.
    for (Pixel p : pixels)
        table.push_back(RGBQUAD{static_cast<BYTE>(p), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p >> 16), 0});
    return table;
}

} // namespace

void Surface::Describe()
{
    if (bpp <= 8) {
        layout = Layout::Indexed;
        return;
    }
    if (bpp == 24) {
        layout = Layout::Rgb24;
        return;
    }
    // All-zero masks mean the default formats: 5-5-5 for 16-bit, 8-8-8 for the rest.
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
        if (bpp == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000;
            masks[1] = 0x00FF00;
            masks[2] = 0x0000FF;
        }
    }
    for (int i = 0; i < 3; ++i)
        channels[i] = DescribeMask(masks[i]);
    // 16-bit stays Packed16 whatever its masks; a 32-bit surface with the 8-8-8 masks becomes
    // Rgb32, whose values are already colours.
    if (bpp == 16)
        layout = Layout::Packed16;
    else if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
        layout = Layout::Rgb32;
    else
        layout = Layout::Packed32;
}

std::uint32_t Surface::ValueMask() const
{
    // The bits of a native value that carry an index or colour: 1 for 1-bit, 255 for 8-bit, the
    // union of the channel masks for Packed32.
    switch (layout) {
    case Layout::Indexed:
        return (1u << bpp) - 1;
    case Layout::Packed16:
        return 0xFFFF;
    case Layout::Rgb24:
    case Layout::Rgb32:
        return 0xFFFFFF;
    case Layout::Packed32:
        return masks[0] | masks[1] | masks[2];
    }
    return 0;
}

std::size_t RowBytes(std::int64_t width, int bpp, int alignment)
{
    std::int64_t bits = width * bpp;
    std::int64_t alignBits = std::int64_t{alignment} * 8;
    // Rounds the bit count up to whole units of alignment bytes: width 3 at 24 bpp with alignment
    // 4 is 72 bits, (72 + 31) / 32 = 3 units, 12 bytes.
    std::int64_t bytes = (bits + alignBits - 1) / alignBits * alignment;
    // Zero is returned for a negative width or a row over 0x7FFFFFFF bytes.
    if (width < 0 || bytes > 0x7FFFFFFF)
        return 0;
    return static_cast<std::size_t>(bytes);
}

bool SizeAcceptable(std::int64_t width, std::int64_t height, int bpp)
{
    return width > 0 && height > 0 && ImageSizeFits(width, height, bpp);
}

void ReadNative(const Surface& s, int y, int x, int n, std::uint32_t* out)
{
    const BYTE* row = s.Row(y);
    switch (s.bpp) {
    // Bits and nibbles run from the most significant end: pixel 0 is bit 7 of byte 0, and an even
    // x takes the high nibble.
    case 1:
        for (int i = 0; i < n; ++i, ++x)
            out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1u;
        break;
    case 4:
        for (int i = 0; i < n; ++i, ++x)
            out[i] = (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
        break;
    case 8:
        row += x;
        for (int i = 0; i < n; ++i)
            out[i] = row[i];
        break;
    case 16:
        row += 2 * x;
        for (int i = 0; i < n; ++i)
            out[i] = row[2 * i] | (static_cast<std::uint32_t>(row[2 * i + 1]) << 8);
        break;
    case 24:
        row += 3 * x;
        for (int i = 0; i < n; ++i)
            out[i] = row[3 * i] | (static_cast<std::uint32_t>(row[3 * i + 1]) << 8) |
                     (static_cast<std::uint32_t>(row[3 * i + 2]) << 16);
        break;
    case 32: {
        std::memcpy(out, row + 4 * x, 4 * static_cast<std::size_t>(n));
        // Bits outside ValueMask, such as an X byte, are cleared so that equal colours read as
        // equal values.
        std::uint32_t mask = s.ValueMask();
        for (int i = 0; i < n; ++i)
            out[i] &= mask;
        break;
    }
    default:
        break;
    }
}

void WriteNative(const Surface& s, int y, int x, int n, const std::uint32_t* in)
{
    BYTE* row = s.Row(y);
    switch (s.bpp) {
    // Sub-byte writes change only their own bit or nibble, keeping the neighbouring pixels that
    // share the byte.
    case 1:
        for (int i = 0; i < n; ++i, ++x) {
            BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
            if (in[i] & 1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= static_cast<BYTE>(~bit);
        }
        break;
    case 4:
        for (int i = 0; i < n; ++i, ++x) {
            BYTE& cell = row[x >> 1];
            BYTE value = static_cast<BYTE>(in[i] & 0x0F);
            cell = (x & 1) ? static_cast<BYTE>((cell & 0xF0) | value) : static_cast<BYTE>((cell & 0x0F) | (value << 4));
        }
        break;
    case 8:
        row += x;
        for (int i = 0; i < n; ++i)
            row[i] = static_cast<BYTE>(in[i]);
        break;
    case 16:
        row += 2 * x;
        for (int i = 0; i < n; ++i) {
            row[2 * i] = static_cast<BYTE>(in[i]);
            row[2 * i + 1] = static_cast<BYTE>(in[i] >> 8);
        }
        break;
    case 24:
        row += 3 * x;
        for (int i = 0; i < n; ++i) {
            row[3 * i] = static_cast<BYTE>(in[i]);
            row[3 * i + 1] = static_cast<BYTE>(in[i] >> 8);
            row[3 * i + 2] = static_cast<BYTE>(in[i] >> 16);
        }
        break;
    case 32: {
        // Unused bits (the X byte) are written as ones: opaque for viewers.
        std::uint32_t unused = ~s.ValueMask();
        BYTE* out = row + 4 * static_cast<std::ptrdiff_t>(x);
        // Rows in a caller's memory need not be aligned.
        for (int i = 0; i < n; ++i) {
            std::uint32_t value = in[i] | unused;
            std::memcpy(out + 4 * i, &value, 4);
        }
        break;
    }
    default:
        break;
    }
}

void FillNative(const Surface& s, int y, int x, int n, std::uint32_t value)
{
    // The common depths store one value over and over, which the C
    // library's fills do with its widest stores.
    if (n > 0 && s.bpp == 32) {
        // As in WriteNative, the unused bits are stored as ones.
        const std::uint32_t stored = value | ~s.ValueMask();
        BYTE* out = s.Row(y) + 4 * static_cast<std::ptrdiff_t>(x);
        // wmemset writes through wchar_t, so the row must be aligned for it; the static_assert
        // keeps each wchar_t the size of one pixel.
        if (reinterpret_cast<std::uintptr_t>(out) % alignof(wchar_t) == 0) {
            // The C library's fill of 32-bit units uses the widest stores.
            static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
            std::wmemset(reinterpret_cast<wchar_t*>(out), static_cast<wchar_t>(stored), static_cast<std::size_t>(n));
        } else {
            // Rows in a caller's memory need not be aligned.
            for (int i = 0; i < n; ++i)
                std::memcpy(out + 4 * i, &stored, 4);
        }
        return;
    }
    if (n > 0 && s.bpp == 8) {
        std::memset(s.Row(y) + x, static_cast<BYTE>(value), static_cast<std::size_t>(n));
        return;
    }
    // Other depths repeat the value in a 256-entry buffer and write it in chunks through
    // WriteNative; an n of zero or less writes nothing on every path.
    constexpr int Chunk = 256;
    std::uint32_t values[Chunk];
    for (int i = 0; i < Chunk; ++i)
        values[i] = value;
    while (n > 0) {
        int count = n < Chunk ? n : Chunk;
        WriteNative(s, y, x, count, values);
        x += count;
        n -= count;
    }
}

Pixel PixelFromDirect(const Surface& s, std::uint32_t value)
{
    switch (s.layout) {
    case Layout::Rgb24:
    case Layout::Rgb32:
        return value & 0xFFFFFF;
    case Layout::Packed16:
    case Layout::Packed32: {
        Pixel p = 0;
        for (int i = 0; i < 3; ++i) {
            const ChannelMask& c = s.channels[i];
            // Each channel is cut out by its shift and bits, widened to 8 bits by Expand and
            // placed with red at 16, green at 8 and blue at 0; a zero-width channel gives 0.
            std::uint32_t channel = (value >> c.shift) & ((1u << c.bits) - 1);
            p |= static_cast<Pixel>(Expand(channel, c.bits)) << (16 - 8 * i);
        }
        return p;
    }
    case Layout::Indexed:
        break;
    }
    return 0;
}

std::uint32_t DirectFromPixel(const Surface& s, Pixel p)
{
    switch (s.layout) {
    case Layout::Rgb24:
    case Layout::Rgb32:
        return p & 0xFFFFFF;
    case Layout::Packed16:
    case Layout::Packed32: {
        std::uint32_t value = 0;
        for (int i = 0; i < 3; ++i) {
            const ChannelMask& c = s.channels[i];
            std::uint32_t channel = (p >> (16 - 8 * i)) & 0xFF;
            // Keeps the top c.bits of each 8-bit channel: red 0xFF in 5-5-5 gives 31 << 10 =
            // 0x7C00, which PixelFromDirect expands back to 0xFF.
            value |= ((channel >> (8 - c.bits)) << c.shift) & c.mask;
        }
        return value;
    }
    case Layout::Indexed:
        break;
    }
    return 0;
}

std::uint32_t NearestIndex(const std::vector<RGBQUAD>& table, Pixel p)
{
    int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    std::uint32_t best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        // Squared RGB distance; the first of equal distances wins, an exact match ends the search,
        // and an empty table yields index 0.
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

NearestCache::NearestCache(const std::vector<RGBQUAD>& table) : table_(table)
{
    // All-ones keys mark empty slots, so the first lookup of any 24-bit colour computes its index.
    keys_.fill(0xFFFFFFFFu);
}

std::uint32_t NearestCache::Find(Pixel p)
{
    // The multiplication wraps at 32 bits and its top 10 bits pick one of 1024 slots; a colliding
    // colour replaces the slot's entry, so it may be recomputed later but is never answered
    // wrongly.
    std::uint32_t slot = ((p * 2654435761u) >> 22) & 1023;
    if (keys_[slot] != p) {
        keys_[slot] = p;
        values_[slot] = NearestIndex(table_, p);
    }
    return values_[slot];
}

std::uint32_t NativeFromPixel(const Surface& s, Pixel p)
{
    if (s.layout != Layout::Indexed)
        return DirectFromPixel(s, p);
    // Indexed surfaces search their table afresh on each call, without a cache.
    return NearestIndex(s.monochrome ? MonochromeTable() : s.colors, p);
}

Pixel PixelFromNative(const Surface& s, std::uint32_t value)
{
    if (s.layout != Layout::Indexed)
        return PixelFromDirect(s, value);
    // A monochrome surface turns any non-zero value into white.
    if (s.monochrome)
        return value ? 0xFFFFFF : 0;
    return s.TableColor(value);
}

const std::vector<RGBQUAD>& MonochromeTable()
{
    // Built on first use and kept for the program's life, so the returned reference stays valid.
    static const std::vector<RGBQUAD> table = MakeTable({0x000000, 0xFFFFFF});
    return table;
}

const std::vector<RGBQUAD>& SystemTable16()
{
    static const std::vector<RGBQUAD> table = MakeTable({
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
        0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF});
    return table;
}

} // namespace gdi::detail
