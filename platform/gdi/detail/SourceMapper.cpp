/*
 * Converts rows of a transfer's source into the destination's native values, or into plain
 * 0xRRGGBB colours for averaging. The constructor settles everything once per transfer. It decides
 * whether a 1-bit destination is set by equality with the background colour, and builds per-index
 * tables for an indexed source. It also picks a Mode, which Row applies after ReadNative has
 * fetched the raw source values. Direct sources bound for an indexed destination go through a
 * nearest-entry cache built on the destination's table.
 */
#include "platform/gdi/detail/SourceMapper.h"

#include <algorithm>

namespace gdi::detail {

SourceMapper::SourceMapper(const Surface& source, const Surface& dest, const ConversionRules& rules)
    : source_(source), dest_(dest), rules_(rules), cache_(DestTable())
{
    monoByBk_ = rules.byContext && dest.bpp == 1 && source.bpp != 1;
    destRgb_ = dest.layout == Layout::Rgb24 || dest.layout == Layout::Rgb32;
    // sourceBk_ must be set before the table loop below, because FromColor compares against it
    // when monoByBk_ holds; rounding it to the source lets it equal decoded source colours
    // exactly.
    if (monoByBk_)
        sourceBk_ = RoundToSource(rules.sourceBk);
    if (source.Indexed()) {
        int count = 1 << source.bpp;
        for (int i = 0; i < count; ++i) {
            colorLut_[i] = SourceIndexColor(static_cast<std::uint32_t>(i));
            lut_[i] = FromColor(colorLut_[i]);
        }
    }
    mode_ = ChooseMode();
}

void SourceMapper::Row(int y, int x, int n, std::uint32_t* out)
{
    ReadNative(source_, y, x, n, out);
    switch (mode_) {
    case Mode::Identity:
        return;
    case Mode::Lut:
        // Indexed values read by ReadNative are below 2^bpp, at most 256 for bpp up to 8, so they
        // stay inside lut_.
        for (int i = 0; i < n; ++i)
            out[i] = lut_[out[i]];
        return;
    case Mode::Direct:
        for (int i = 0; i < n; ++i)
            out[i] = FromColor(PixelFromDirect(source_, out[i]));
        return;
    case Mode::DirectToIndexed:
        for (int i = 0; i < n; ++i)
            out[i] = cache_.Find(PixelFromDirect(source_, out[i]));
        return;
    }
}

void SourceMapper::Colors(int y, int x, int n, Pixel* out)
{
    ReadNative(source_, y, x, n, out);
    if (source_.Indexed()) {
        for (int i = 0; i < n; ++i)
            out[i] = colorLut_[out[i]];
    } else if (source_.layout != Layout::Rgb24 && source_.layout != Layout::Rgb32) {
        // Rgb24 and Rgb32 native values are already colours, so they are left as read.
        for (int i = 0; i < n; ++i)
            out[i] = PixelFromDirect(source_, out[i]);
    }
}

const std::vector<RGBQUAD>& SourceMapper::DestTable() const
{
    return dest_.monochrome ? MonochromeTable() : dest_.colors;
}

Pixel SourceMapper::SourceIndexColor(std::uint32_t index) const
{
    if (source_.monochrome && rules_.byContext && dest_.bpp != 1)
        return index ? rules_.destBk : rules_.destText;
    return source_.monochrome ? (index ? 0xFFFFFF : 0) : source_.TableColor(index);
}

// The background colour as the source can hold it.
Pixel SourceMapper::RoundToSource(Pixel p) const
{
    if (source_.Indexed())
        return source_.TableColor(NearestIndex(source_.colors, p));
    return PixelFromDirect(source_, DirectFromPixel(source_, p));
}

SourceMapper::Mode SourceMapper::ChooseMode() const
{
    // Two 1-bit surfaces pass their 0 and 1 values through untouched, whatever their tables or the
    // context rules.
    if (source_.bpp == 1 && dest_.bpp == 1)
        return Mode::Identity;
    if (source_.Indexed()) {
        if (source_.bpp == dest_.bpp && !source_.monochrome && !dest_.monochrome && source_.colors == dest_.colors)
            return Mode::Identity;
        return Mode::Lut;
    }
    // With monoByBk_ a direct source falls through to Direct, where FromColor tests each colour
    // against the background.
    if (dest_.Indexed() && !monoByBk_)
        return Mode::DirectToIndexed;
    bool sameDirect = !dest_.Indexed() && source_.bpp == dest_.bpp && source_.layout == dest_.layout &&
                      std::equal(source_.masks, source_.masks + 3, dest_.masks);
    // Both RGB layouts hold a colour as 0xRRGGBB in their native values, so a 24-bit and a 32-bit
    // surface share values.
    bool bothRgb = (source_.layout == Layout::Rgb24 || source_.layout == Layout::Rgb32) &&
                   (dest_.layout == Layout::Rgb24 || dest_.layout == Layout::Rgb32);
    if (sameDirect || bothRgb)
        return Mode::Identity;
    return Mode::Direct;
}

} // namespace gdi::detail
