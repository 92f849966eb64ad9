/*
 * Carries out a raster-operation transfer between surfaces, row by row. Transfer rejects far-out
 * coordinates, and then Engine turns the operation into a foreground and a background code and
 * works out whether the source, destination and pattern take part. It folds negative extents into
 * flips and takes one of two paths. The unstretched path clips and then tries the fast row copies
 * before the general path. The stretched path maps each axis with MapAxis and then samples, ANDs
 * or ORs, or takes an area average. SourceMapper turns source pixels into destination values for
 * every row, and Engine keeps per-row buffers that Resize sizes before FinishRow combines them and
 * writes each row.
 */
#include "platform/gdi/Transfer.h"

#include "platform/gdi/RasterOp.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

namespace gdi::detail {

namespace {

// Turns source pixels into destination values by the conversion rules.
class SourceMapper {
public:
    // dest_ is declared before cache_, so DestTable can read it in the initialiser list. monoByBk_
    // and destRgb_ are set before the table loop because FromColor reads them, and ChooseMode runs
    // last because it reads monoByBk_.
    SourceMapper(const Surface& source, const Surface& dest, const ConversionRules& rules)
        : source_(source), dest_(dest), rules_(rules), cache_(DestTable())
    {
        // Colour to monochrome by context: a source pixel equal to the source's background colour
        // becomes 1 and any other becomes 0.
        monoByBk_ = rules.byContext && dest.bpp == 1 && source.bpp != 1;
        destRgb_ = dest.layout == Layout::Rgb24 || dest.layout == Layout::Rgb32;
        // The background is first rounded to a colour the source can hold, so that exact
        // comparison with converted source pixels can match.
        if (monoByBk_)
            sourceBk_ = RoundToSource(rules.sourceBk);
        // One colour and one destination value per index, 2^bpp entries (256 for an 8-bit source),
        // so that Row and Colors need only a lookup.
        if (source.Indexed()) {
            int count = 1 << source.bpp;
            for (int i = 0; i < count; ++i) {
                colorLut_[i] = SourceIndexColor(static_cast<std::uint32_t>(i));
                lut_[i] = FromColor(colorLut_[i]);
            }
        }
        mode_ = ChooseMode();
    }

    // Identity keeps the native values, Lut maps an index through lut_, Direct converts a direct
    // value through its colour, and DirectToIndexed finds the nearest destination table entry
    // through cache_.
    enum class Mode { Identity, Lut, Direct, DirectToIndexed };
    Mode mode() const { return mode_; }
    const std::uint32_t* lut() const { return lut_; }

    // Reads n native source values of row y from column x into out, then rewrites them in place as
    // destination values according to mode_.
    void Row(int y, int x, int n, std::uint32_t* out)
    {
        ReadNative(source_, y, x, n, out);
        switch (mode_) {
        case Mode::Identity:
            return;
        case Mode::Lut:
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

    // Like Row, but yields colours, not destination values; this is the input of the area average.
    // Values read from the RGB layouts are taken as colours as they stand.
    void Colors(int y, int x, int n, Pixel* out)
    {
        ReadNative(source_, y, x, n, out);
        if (source_.Indexed()) {
            for (int i = 0; i < n; ++i)
                out[i] = colorLut_[out[i]];
        } else if (source_.layout != Layout::Rgb24 && source_.layout != Layout::Rgb32) {
            for (int i = 0; i < n; ++i)
                out[i] = PixelFromDirect(source_, out[i]);
        }
    }

    // The order of the checks matters. An RGB destination takes the colour unchanged, and the
    // monochrome-by-context rule is tested before the indexed case, so it wins for a 1-bit
    // destination.
    std::uint32_t FromColor(Pixel p)
    {
        if (destRgb_)
            return p;
        if (monoByBk_)
            return p == sourceBk_ ? 1u : 0u;
        if (dest_.Indexed())
            return cache_.Find(p);
        return DirectFromPixel(dest_, p);
    }

private:
    const std::vector<RGBQUAD>& DestTable() const { return dest_.monochrome ? MonochromeTable() : dest_.colors; }

    // A monochrome source drawn by context onto a non-1-bit destination gives the destination
    // background for bit 1 and the text colour for bit 0. Otherwise a monochrome source gives
    // white and black, and other indexed sources use their colour table.
    Pixel SourceIndexColor(std::uint32_t index) const
    {
        if (source_.monochrome && rules_.byContext && dest_.bpp != 1)
            return index ? rules_.destBk : rules_.destText;
        return source_.monochrome ? (index ? 0xFFFFFF : 0) : source_.TableColor(index);
    }

    // The background colour as the source can hold it.
    Pixel RoundToSource(Pixel p) const
    {
        if (source_.Indexed())
            return source_.TableColor(NearestIndex(source_.colors, p));
        return PixelFromDirect(source_, DirectFromPixel(source_, p));
    }

    // Worked cases: 1-bit to 1-bit is Identity whatever the tables; 8-bit indexed to 8-bit with
    // equal tables is Identity; a direct source onto an indexed destination is DirectToIndexed,
    // except when monochrome by context, which goes to Direct so FromColor can compare with the
    // background; Rgb24 to Rgb32 is Identity.
    Mode ChooseMode() const
    {
        if (source_.bpp == 1 && dest_.bpp == 1)
            return Mode::Identity;
        if (source_.Indexed()) {
            if (source_.bpp == dest_.bpp && !source_.monochrome && !dest_.monochrome && source_.colors == dest_.colors)
                return Mode::Identity;
            return Mode::Lut;
        }
        if (dest_.Indexed() && !monoByBk_)
            return Mode::DirectToIndexed;
        bool sameDirect = !dest_.Indexed() && source_.bpp == dest_.bpp && source_.layout == dest_.layout &&
                          std::equal(source_.masks, source_.masks + 3, dest_.masks);
        bool bothRgb = (source_.layout == Layout::Rgb24 || source_.layout == Layout::Rgb32) &&
                       (dest_.layout == Layout::Rgb24 || dest_.layout == Layout::Rgb32);
        if (sameDirect || bothRgb)
            return Mode::Identity;
        return Mode::Direct;
    }

    const Surface& source_;
    const Surface& dest_;
    ConversionRules rules_;
    NearestCache cache_;
    bool monoByBk_ = false;
    bool destRgb_ = false;
    Pixel sourceBk_ = 0;
    Mode mode_ = Mode::Identity;
    std::uint32_t lut_[256] = {};
    Pixel colorLut_[256] = {};
};

struct Span {
    int start = 0;   // in the destination (relative to the request) or source (absolute)
    int count = 0;
};

// Normalises a rectangle with a negative extent and reports the flip.
void Normalise(int& origin, int& extent, bool& flip)
{
    if (extent < 0) {
        origin += extent;
        extent = -extent;
        flip = !flip;
    }
}

// One axis of a stretch: for each destination index the source index it
// samples and the source range it covers.
struct AxisMap {
    int first = 0;        // first destination index drawn (relative)
    int count = 0;        // destination indices drawn
    std::vector<int> sample;      // absolute source index per drawn index
    std::vector<Span> cover;      // absolute source range per drawn index
};

// Destination index i covers source indices floor(i*sw/dw) up to floor((i+1)*sw/dw), at least one.
// Example: dw 4, sw 2 give a ranges 0,0,1,1, so every source pixel is drawn twice; with flip the
// sample becomes sourceExtent-1-a.
AxisMap MapAxis(int destOrigin, int destExtent, int destLimit, int sourceOrigin, int sourceExtent, int sourceLimit,
                bool flip)
{
    AxisMap map;
    std::int64_t dw = destExtent, sw = sourceExtent;
    // lo and hi clip i to the destination; 64-bit arithmetic keeps destLimit - destOrigin from
    // overflowing.
    int lo = std::max(0, -destOrigin);
    int hi = static_cast<int>(std::min<std::int64_t>(destExtent, std::int64_t{destLimit} - destOrigin));
    for (int i = lo; i < hi; ++i) {
        auto a = static_cast<int>(i * sw / dw);
        auto b = static_cast<int>((i + 1) * sw / dw);
        if (b <= a)
            b = a + 1;
        int s = flip ? sourceExtent - 1 - a : a;
        int spanStart = flip ? sourceExtent - b : a;
        int absolute = sourceOrigin + s;
        // Samples move monotonically, so those outside the source come only before or after the
        // drawn run: leading ones are skipped and the first trailing one ends the loop, leaving
        // first and count to describe a contiguous run.
        if (absolute < 0 || absolute >= sourceLimit) {
            if (map.count > 0)
                break;
            continue;
        }
        if (map.count == 0)
            map.first = i;
        ++map.count;
        int start = std::max(0, sourceOrigin + spanStart);
        int end = std::min(sourceLimit, sourceOrigin + spanStart + (b - a));
        map.sample.push_back(absolute);
        map.cover.push_back(Span{start, std::max(1, end - start)});
    }
    return map;
}

// The source pixels that one destination pixel covers in an area average:
// the lowest and the highest may be covered in part, those between wholly.
// Weights are in units of the common divisor of the two extents.
struct AreaSpan {
    int start = 0;            // absolute index of the lowest pixel (clamped when read)
    int count = 0;
    std::uint32_t low = 0;    // weight of the lowest pixel
    std::uint32_t high = 0;   // weight of the highest
};

struct AreaAxis {
    std::vector<AreaSpan> spans;   // per drawn destination index
    std::uint32_t full = 0;        // weight of a wholly covered pixel
    int limit = 0;                 // source pixels on this axis

    int Clamp(int index) const { return std::clamp(index, 0, limit - 1); }
    // A one-pixel span takes low, which is its whole weight.
    std::uint32_t Weight(const AreaSpan& span, int k) const
    {
        return k == 0 ? span.low : k == span.count - 1 ? span.high : full;
    }
};

// Destination pixel i covers [i*sw, (i+1)*sw) in units of 1/dw source pixel; a and b round it out
// to whole pixels, and first and last are the parts covered of the lowest and highest. Example sw
// 3, dw 2: i = 0 gives pixels 0 and 1 with weights 2 and 1, i = 1 gives weights 1 and 2.
AreaAxis AreaWeights(const AxisMap& map, int destExtent, int sourceOrigin, int sourceExtent, int sourceLimit, bool flip)
{
    AreaAxis axis;
    // Weights per drawn pixel sum to sw / gcd, so the product of the two axes' sums is the divisor
    // Halftone divides by.
    const std::int64_t dw = destExtent, sw = sourceExtent, divisor = std::gcd(sourceExtent, destExtent);
    axis.full = static_cast<std::uint32_t>(dw / divisor);
    axis.limit = sourceLimit;
    for (int k = 0; k < map.count; ++k) {
        std::int64_t i = map.first + k;
        std::int64_t from = i * sw, to = (i + 1) * sw;   // in units of 1/dw source pixels
        std::int64_t a = from / dw, b = (to + dw - 1) / dw;
        auto first = static_cast<std::uint32_t>((std::min(to, (a + 1) * dw) - from) / divisor);
        auto last = static_cast<std::uint32_t>((to - std::max(from, (b - 1) * dw)) / divisor);
        AreaSpan span;
        span.count = static_cast<int>(b - a);
        // A flip mirrors the span within the source extent and swaps the partial weights, since
        // the lowest absolute pixel is then the last one covered. start may lie outside the
        // source; AreaAxis::Clamp repeats the edge pixel instead.
        span.start = static_cast<int>(sourceOrigin + (flip ? sw - b : a));
        span.low = flip ? last : first;
        span.high = flip ? first : last;
        axis.spans.push_back(span);
    }
    return axis;
}

// Division by a constant through one multiplication (exact for dividends
// below 2^32, which the halftone sums of sane sizes are).
class Divider {
public:
    // The multiplier is ceil-like 2^64 / divisor, taken as floor(max / divisor) + 1. Divisor 1
    // skips the multiplication, so its multiplier of 0 is never used.
    explicit Divider(std::uint64_t divisor)
        : divisor_(divisor), multiplier_(divisor > 1 ? ~std::uint64_t{0} / divisor + 1 : 0) {}
    Pixel operator()(std::uint64_t value) const
    {
        // Adding half the divisor rounds to the nearest value instead of down: 7 / 2 gives 4.
        value += divisor_ / 2;
        if (divisor_ == 1)
            return static_cast<Pixel>(value);
        if (value < (std::uint64_t{1} << 32))
            return static_cast<Pixel>((static_cast<unsigned __int128>(value) * multiplier_) >> 64);
        return static_cast<Pixel>(value / divisor_);
    }

private:
    std::uint64_t divisor_;
    std::uint64_t multiplier_;
};

class Engine {
public:
    explicit Engine(const TransferRequest& r) : r_(r), dest_(*r.dest) {}

    // The background code applies only with a mask; without one, both codes are the same
    // operation.
    void Run()
    {
        fore_ = RopCode(r_.rop);
        back_ = r_.mask ? BackRopCode(r_.rop) : fore_;
        bool usesPattern = RopUsesPattern(fore_) || RopUsesPattern(back_);
        // An operation that needs a pattern draws nothing when the request has none.
        if (usesPattern && !r_.hasPattern)
            return;
        pattern_ = usesPattern ? BrushValue(dest_, r_.pattern) : 0;
        // The source counts only when the operation reads it and a source is present. The
        // destination is read also with a mask, because both masked results start from it.
        usesSource_ = (RopUsesSource(fore_) || RopUsesSource(back_)) && r_.source;
        usesDest_ = RopUsesDest(fore_) || RopUsesDest(back_) || r_.mask;
        // Without a source only the destination rectangle is normalised, and its source origin
        // stays 0; flips do not matter then.
        if (!usesSource_) {
            int x = r_.x, y = r_.y, w = r_.width, h = r_.height;
            bool ignored = false;
            Normalise(x, w, ignored);
            Normalise(y, h, ignored);
            Unstretched(nullptr, Geometry{x, y, w, h, 0, 0});
            return;
        }
        SourceMapper mapper(*r_.source, dest_, r_.rules);
        bool flipX = false, flipY = false;
        int x = r_.x, y = r_.y, w = r_.width, h = r_.height;
        int sx = r_.sourceX, sy = r_.sourceY, sw = r_.sourceWidth, sh = r_.sourceHeight;
        Normalise(x, w, flipX);
        Normalise(y, h, flipY);
        Normalise(sx, sw, flipX);
        Normalise(sy, sh, flipY);
        // A zero extent on either side draws nothing, since MapAxis and the weights divide by
        // extents.
        if (w == 0 || h == 0 || sw == 0 || sh == 0)
            return;
        // A same-size transfer without flip goes row to row. A masked transfer is drawn only on
        // this path; with a mask the stretched branch is not taken.
        if (w == sw && h == sh && !flipX && !flipY)
            Unstretched(&mapper, Geometry{x, y, w, h, sx, sy});
        else if (!r_.mask)
            Stretched(mapper, x, y, w, h, sx, sy, sw, sh, flipX, flipY);
    }

private:
    // An unstretched rectangle: destination origin and size, source origin.
    struct Geometry {
        int x, y, w, h, sx, sy;
    };

    // Clips the unstretched rectangle to destination, source and mask.
    bool Clip(Geometry& g)
    {
        using L = std::int64_t;
        L left = std::max<L>(g.x, 0), top = std::max<L>(g.y, 0);
        L right = std::min<L>(L{g.x} + g.w, dest_.width), bottom = std::min<L>(L{g.y} + g.h, dest_.height);
        if (r_.source && usesSource_) {
            left = std::max<L>(left, L{g.x} - g.sx);
            top = std::max<L>(top, L{g.y} - g.sy);
            right = std::min<L>(right, L{g.x} - g.sx + r_.source->width);
            bottom = std::min<L>(bottom, L{g.y} - g.sy + r_.source->height);
        }
        if (r_.mask) {
            left = std::max<L>(left, L{g.x} - r_.maskX);
            top = std::max<L>(top, L{g.y} - r_.maskY);
            right = std::min<L>(right, L{g.x} - r_.maskX + r_.mask->width);
            bottom = std::min<L>(bottom, L{g.y} - r_.maskY + r_.mask->height);
        }
        if (left >= right || top >= bottom)
            return false;
        // The mask offsets come from the unclipped origin, so dest column x always maps to mask
        // column x + maskDx_.
        maskDx_ = static_cast<int>(L{r_.maskX} - g.x);
        maskDy_ = static_cast<int>(L{r_.maskY} - g.y);
        g.sx = static_cast<int>(g.sx + (left - g.x));
        g.sy = static_cast<int>(g.sy + (top - g.y));
        g.x = static_cast<int>(left);
        g.y = static_cast<int>(top);
        g.w = static_cast<int>(right - left);
        g.h = static_cast<int>(bottom - top);
        return true;
    }

    // Rows one to one; mapper is null for operations without a source.
    void Unstretched(SourceMapper* mapper, Geometry g)
    {
        if (g.w <= 0 || g.h <= 0 || !Clip(g))
            return;
        Resize(g.w);
        if (mapper && mapper->mode() == SourceMapper::Mode::Lut)
            for (int i = 0; i < 256; ++i)
                opaqueLut_[i] = mapper->lut()[i] | 0xFF000000u;
        // Overlapping copies within one bitmap go bottom-up when moving down.
        bool upwards = mapper && r_.source->top == dest_.top && g.y > g.sy;
        for (int k = 0; k < g.h; ++k) {
            int row = upwards ? g.h - 1 - k : k;
            int dy = g.y + row;
            // 0xCC without a mask is the plain copy; 0xAA in front and 0xCC behind is the
            // transparent copy. Each fast path returns false when it cannot handle the layouts,
            // and the row then takes the general path.
            if (mapper && !r_.mask && fore_ == 0xCC && FastCopyRow(*mapper, dy, g.x, g.sy + row, g.sx, g.w))
                continue;
            if (mapper && r_.mask && fore_ == 0xAA && back_ == 0xCC &&
                MaskedCopyRow(*mapper, dy, g.x, g.sy + row, g.sx, g.w))
                continue;
            if (mapper)
                mapper->Row(g.sy + row, g.sx, g.w, source_.data());
            FinishRow(dy, g.x, g.w, g.x);
        }
    }

    // SRCCOPY rows that need no per-value work beyond a table.
    bool FastCopyRow(SourceMapper& mapper, int dy, int dx, int sy, int sx, int n)
    {
        const Surface& src = *r_.source;
        BYTE* out = dest_.Row(dy);
        const BYTE* in = src.Row(sy);
        if (mapper.mode() == SourceMapper::Mode::Identity && src.bpp == dest_.bpp && src.bpp >= 8) {
            int bytes = src.bpp / 8;
            std::memmove(out + dx * bytes, in + sx * bytes, static_cast<std::size_t>(n) * bytes);
            return true;
        }
        if (dest_.layout != Layout::Rgb32 || reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) != 0)
            return false;
        auto* target = reinterpret_cast<std::uint32_t*>(out) + dx;
        bool lut = mapper.mode() == SourceMapper::Mode::Lut;
        if (src.bpp == 8 && lut) {
            in += sx;
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                std::uint32_t a = opaqueLut_[in[i]], b = opaqueLut_[in[i + 1]];
                std::uint32_t c = opaqueLut_[in[i + 2]], d = opaqueLut_[in[i + 3]];
                target[i] = a;
                target[i + 1] = b;
                target[i + 2] = c;
                target[i + 3] = d;
            }
            for (; i < n; ++i)
                target[i] = opaqueLut_[in[i]];
            return true;
        }
        if (src.layout == Layout::Rgb24) {
            in += 3 * sx;
            int i = 0;
            // Four pixels from three little-endian words at a time.
            for (; i + 4 <= n; i += 4, in += 12) {
                std::uint32_t w0, w1, w2;
                std::memcpy(&w0, in, 4);
                std::memcpy(&w1, in + 4, 4);
                std::memcpy(&w2, in + 8, 4);
                target[i] = w0 | 0xFF000000u;
                target[i + 1] = (w0 >> 24) | (w1 << 8) | 0xFF000000u;
                target[i + 2] = (w1 >> 16) | (w2 << 16) | 0xFF000000u;
                target[i + 3] = (w2 >> 8) | 0xFF000000u;
            }
            for (; i < n; ++i, in += 3)
                target[i] = in[0] | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) | 0xFF000000u;
            return true;
        }
        // Bits are read from the top bit of each byte down, so column x is bit 7 - (x & 7) of byte
        // x >> 3.
        if (src.bpp == 1 && lut) {
            const std::uint32_t on = opaqueLut_[1], off = opaqueLut_[0];
            for (int i = 0; i < n; ++i) {
                int x = sx + i;
                target[i] = ((in[x >> 3] >> (7 - (x & 7))) & 1) ? on : off;
            }
            return true;
        }
        return false;
    }

    // The transparent copy: mask bit 1 keeps the destination, 0 takes the
    // source. Straight from an 8-bit indexed or 32-bit source onto a 32-bit
    // destination, without the general two-operation pass.
    bool MaskedCopyRow(SourceMapper& mapper, int dy, int dx, int sy, int sx, int n)
    {
        const Surface& src = *r_.source;
        const Surface& mask = *r_.mask;
        BYTE* out = dest_.Row(dy);
        if (dest_.layout != Layout::Rgb32 || mask.bpp != 1 ||
            reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) != 0)
            return false;
        bool indexed = src.bpp == 8 && mapper.mode() == SourceMapper::Mode::Lut;
        bool same = src.bpp == 32 && mapper.mode() == SourceMapper::Mode::Identity;
        if (!indexed && !same)
            return false;
        const BYTE* in = src.Row(sy);
        const BYTE* bits = mask.Row(dy + maskDy_);
        auto* target = reinterpret_cast<std::uint32_t*>(out) + dx;
        int mx = dx + maskDx_;
        if (indexed) {
            const BYTE* indices = in + sx;
            const std::uint32_t* lut = opaqueLut_;
            MaskedRow(bits, mx, n, [&](int i, int count) {
                for (int k = i; k < i + count; ++k)
                    target[k] = lut[indices[k]];
            });
        } else {
            const BYTE* pixels = in + 4 * static_cast<std::ptrdiff_t>(sx);
            MaskedRow(bits, mx, n, [&](int i, int count) {
                for (int k = i; k < i + count; ++k) {
                    std::uint32_t value;
                    std::memcpy(&value, pixels + 4 * k, 4);
                    target[k] = value | 0xFF000000u;
                }
            });
        }
        return true;
    }

    // Copies the source into target[i] where mask bit mx + i is 0;
    // copy(i, count) copies count source pixels from i. Runs of all-zero
    // mask bytes go to copy whole, all-ones bytes are skipped, mixed bytes
    // are copied pixel by pixel.
    template <typename Copy>
    static void MaskedRow(const BYTE* bits, int mx, int n, Copy copy)
    {
        auto takes = [&](int i) { return ((bits[(mx + i) >> 3] >> (7 - ((mx + i) & 7))) & 1) == 0; };
        int i = 0;
        for (; i < n && ((mx + i) & 7) != 0; ++i)
            if (takes(i))
                copy(i, 1);
        while (i + 8 <= n) {
            const unsigned byte = bits[(mx + i) >> 3];
            if (byte == 0xFF) {
                i += 8;
            } else if (byte == 0) {
                int run = 8;
                while (i + run + 8 <= n && bits[(mx + i + run) >> 3] == 0)
                    run += 8;
                copy(i, run);
                i += run;
            } else {
                for (int k = 0; k < 8; ++k)
                    if (!((byte >> (7 - k)) & 1u))
                        copy(i + k, 1);
                i += 8;
            }
        }
        for (; i < n; ++i)
            if (takes(i))
                copy(i, 1);
    }

    // Applies the operation(s) to source_ and writes destination row dy.
    void FinishRow(int dy, int dx, int n, int maskOriginX)
    {
        if (fore_ == 0xCC && !r_.mask) {
            WriteNative(dest_, dy, dx, n, source_.data());
            return;
        }
        if (usesDest_)
            ReadNative(dest_, dy, dx, n, result_.data());
        const std::uint32_t* s = usesSource_ ? source_.data() : nullptr;
        if (!r_.mask) {
            ApplyRop(fore_, pattern_, s, result_.data(), n);
        } else {
            // The destination row is saved before the foreground pass overwrites result_, so the
            // background pass starts from the same values; mask bit 0 then takes the background
            // result.
            std::copy(result_.begin(), result_.begin() + n, back_result_.begin());
            ApplyRop(fore_, pattern_, s, result_.data(), n);
            ApplyRop(back_, pattern_, s, back_result_.data(), n);
            ReadNative(*r_.mask, dy + maskDy_, maskOriginX + maskDx_, n, maskBits_.data());
            for (int i = 0; i < n; ++i)
                if (!maskBits_[i])
                    result_[i] = back_result_[i];
        }
        WriteNative(dest_, dy, dx, n, result_.data());
    }

    // Must run before any row is built, since every row function writes through data() for n
    // values. The mask buffers are sized only when a mask exists.
    void Resize(int n)
    {
        auto size = static_cast<std::size_t>(n);
        source_.resize(size);
        result_.resize(size);
        sampled_.resize(size);
        if (r_.mask) {
            back_result_.resize(size);
            maskBits_.resize(size);
        }
    }

    // lowX and highX bound every source column the drawn columns cover. They are used to read one
    // stretch of a source row, or to decide on sparse reads.
    void Stretched(SourceMapper& mapper, int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool flipX,
                   bool flipY)
    {
        const Surface& src = *r_.source;
        AxisMap cols = MapAxis(x, w, dest_.width, sx, sw, src.width, flipX);
        AxisMap rows = MapAxis(y, h, dest_.height, sy, sh, src.height, flipY);
        if (cols.count == 0 || rows.count == 0)
            return;
        int n = cols.count;
        Resize(n);
        int lowX = src.width, highX = 0;
        for (const Span& span : cols.cover) {
            lowX = std::min(lowX, span.start);
            highX = std::max(highX, span.start + span.count);
        }
        std::vector<std::uint32_t> line;
        bool shrinking = sw > w || sh > h;
        int mode = r_.stretchMode;
        // Sums must fit: 255 x (source extent) per axis, reduced.
        bool areaFits = std::int64_t{sw / std::gcd(sw, w)} * (sh / std::gcd(sh, h)) <= (std::int64_t{1} << 40) &&
                        sw / std::gcd(sw, w) < (1 << 23);
        // Merging modes visit every covered source row once per destination
        // column; a tall source squeezed into a wide destination would make
        // that far more work than the pixels involved, so such a stretch
        // samples instead.
        std::int64_t rowsCovered = 0;
        for (const Span& span : rows.cover)
            rowsCovered += span.count;
        std::int64_t rangeX = highX - lowX, destPixels = std::int64_t{n} * rows.count;
        // Rearranged, the test fails only when rowsCovered × n exceeds rowsCovered × rangeX + 2 ×
        // destPixels + 2^24, that is, when the drawn row is much wider than the source columns it
        // covers over many rows.
        bool mergeAffordable = rowsCovered * (rangeX + n) <= 2 * rowsCovered * rangeX + 2 * destPixels + (1 << 24);
        if (!mergeAffordable)
            mode = COLORONCOLOR_MODE;
        // Halftone only when the sums fit; otherwise a halftone request falls through to sampling.
        if (mode == HALFTONE_MODE && areaFits) {
            Halftone(mapper, cols, rows, x, y, w, h, sx, sy, sw, sh, flipX, flipY);
            return;
        }
        // AND and OR combine only when shrinking on at least one axis; an enlargement samples.
        bool combine = shrinking && (mode == AND_MODE || mode == OR_MODE);
        // A sparse sampling of a wide source reads only the sampled pixels.
        bool sparse = highX - lowX > 4 * n;
        // Consecutive destination rows that want the same source span reuse sampled_. Example:
        // enlarging 2 rows to 6 samples rows 0,0,0,1,1,1 and converts only two of them.
        Span cached{-1, 0};
        for (int k = 0; k < rows.count; ++k) {
            int dy = y + rows.first + k;
            // Rows of an enlarged source repeat: convert each once.
            Span wanted = combine ? rows.cover[static_cast<std::size_t>(k)] : Span{rows.sample[static_cast<std::size_t>(k)], 1};
            if (wanted.start != cached.start || wanted.count != cached.count) {
                if (combine)
                    CombineRows(mapper, cols, wanted, line, mode == AND_MODE);
                else
                    SampleRow(mapper, cols, wanted.start, lowX, highX, sparse, line);
                std::copy(source_.begin(), source_.begin() + n, sampled_.begin());
                cached = wanted;
            }
            // Each destination row restores source_ from the saved row before FinishRow uses it.
            std::copy(sampled_.begin(), sampled_.begin() + n, source_.begin());
            FinishRow(dy, x + cols.first, n, 0);
        }
    }

    // A sparse row reads one pixel per drawn column. Otherwise the row reads lowX..highX once and
    // picks each column's sample from it.
    void SampleRow(SourceMapper& mapper, const AxisMap& cols, int row, int lowX, int highX, bool sparse,
                   std::vector<std::uint32_t>& line)
    {
        const int n = cols.count;
        if (sparse) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
                mapper.Row(row, cols.sample[i], 1, &source_[i]);
            return;
        }
        line.resize(static_cast<std::size_t>(highX - lowX));
        mapper.Row(row, lowX, highX - lowX, line.data());
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            source_[i] = line[static_cast<std::size_t>(cols.sample[i] - lowX)];
    }

    // BLACKONWHITE / WHITEONBLACK shrinking: AND or OR of every source value
    // a destination pixel takes the place of, read span by span.
    void CombineRows(SourceMapper& mapper, const AxisMap& cols, Span rowSpan, std::vector<std::uint32_t>& line,
                     bool andMode)
    {
        // Values are destination values after Row, so AND and OR work on converted values. The
        // first source row sets each column and later rows combine into it; AND starts from all
        // ones and OR from zero.
        line.resize(kChunk);
        for (int r = 0; r < rowSpan.count; ++r) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(cols.count); ++i) {
                const Span& span = cols.cover[i];
                std::uint32_t value = andMode ? ~std::uint32_t{0} : 0;
                // Wide spans go in pieces that stay in the cache.
                for (int offset = 0; offset < span.count; offset += kChunk) {
                    int length = std::min(kChunk, span.count - offset);
                    mapper.Row(rowSpan.start + r, span.start + offset, length, line.data());
                    for (int c = 0; c < length; ++c)
                        value = andMode ? (value & line[static_cast<std::size_t>(c)]) : (value | line[static_cast<std::size_t>(c)]);
                }
                std::uint32_t& target = source_[i];
                target = r == 0 ? value : (andMode ? (target & value) : (target | value));
            }
        }
    }

    // Area average: every source pixel counts with the part of it that a
    // destination pixel covers. Weights are reduced by the common divisor of
    // the two extents so that an exact doubling needs no division at all.
    void Halftone(SourceMapper& mapper, const AxisMap& cols, const AxisMap& rows, int x, int y, int w, int h, int sx,
                  int sy, int sw, int sh, bool flipX, bool flipY)
    {
        const Surface& src = *r_.source;
        AreaAxis wx = AreaWeights(cols, w, sx, sw, src.width, flipX);
        AreaAxis wy = AreaWeights(rows, h, sy, sh, src.height, flipY);
        const auto size = static_cast<std::size_t>(cols.count);
        // The divisor equals the sum of all weights for one destination pixel, so every channel's
        // average stays within 0..255.
        Divider divide(static_cast<std::uint64_t>(sw / std::gcd(sw, w)) * static_cast<std::uint64_t>(sh / std::gcd(sh, h)));
        std::vector<Pixel> line;
        std::vector<std::uint64_t> sums(3 * size);
        // Horizontal sums of the rows shared with the next destination row
        // (at most a few: spans of neighbouring rows meet at their ends).
        std::map<int, std::vector<std::uint32_t>> kept, keptNext;
        std::vector<std::uint32_t> scratch;
        // Each partial edge row of a span is read once. Rows found in kept come from the previous
        // destination row; rows within the next span move into keptNext. The two maps are swapped
        // at the end, so kept holds only rows shared with this span.
        for (std::size_t k = 0; k < wy.spans.size(); ++k) {
            const AreaSpan& span = wy.spans[k];
            const AreaSpan* next = k + 1 < wy.spans.size() ? &wy.spans[k + 1] : nullptr;
            int nextLow = next ? wy.Clamp(next->start) : -1;
            int nextHigh = next ? wy.Clamp(next->start + next->count - 1) : -2;
            std::fill(sums.begin(), sums.end(), 0);
            keptNext.clear();
            for (int r = 0; r < span.count; ++r) {
                int row = wy.Clamp(span.start + r);
                std::vector<std::uint32_t>* h3 = nullptr;
                if (auto found = kept.find(row); found != kept.end()) {
                    h3 = &found->second;
                } else if (auto again = keptNext.find(row); again != keptNext.end()) {
                    h3 = &again->second;   // a clamped edge row counted twice
                } else {
                    FilterRow(mapper, row, wx, line, scratch);
                    h3 = &scratch;
                }
                std::uint64_t weight = wy.Weight(span, r);
                for (std::size_t i = 0; i < 3 * size; ++i)
                    sums[i] += weight * (*h3)[i];
                if (row >= nextLow && row <= nextHigh && !keptNext.count(row))
                    keptNext.emplace(row, std::move(*h3));
            }
            for (std::size_t i = 0; i < size; ++i) {
                // The red, green and blue sums sit at 3i, 3i+1 and 3i+2; the packed colour goes
                // through FromColor, not Row.
                Pixel p = (divide(sums[3 * i]) << 16) | (divide(sums[3 * i + 1]) << 8) | divide(sums[3 * i + 2]);
                source_[i] = mapper.FromColor(p);
            }
            // Each destination row k of the run goes to y + rows.first + k, in step with rows.
            FinishRow(y + rows.first + static_cast<int>(k), x + cols.first, cols.count, 0);
            std::swap(kept, keptNext);
        }
    }

    // Weighted sums of red, green and blue per destination column of one
    // source row. A source much wider than the destination is read span by
    // span, in pieces, so that only the covered pixels are converted.
    static void FilterRow(SourceMapper& mapper, int row, const AreaAxis& wx, std::vector<Pixel>& line,
                          std::vector<std::uint32_t>& out)
    {
        // The first and last spans bound all covered columns, in either order, since a flip
        // reverses them.
        const AreaSpan& firstSpan = wx.spans.front();
        const AreaSpan& lastSpan = wx.spans.back();
        int low = wx.Clamp(std::min(firstSpan.start, lastSpan.start));
        int high = wx.Clamp(std::max(firstSpan.start + firstSpan.count, lastSpan.start + lastSpan.count) - 1);
        // A covered range below 4 × columns + 64 is read once as a whole; a wider one is read span
        // by span in pieces of kChunk.
        bool whole = high - low < 4 * static_cast<int>(wx.spans.size()) + 64;
        line.resize(whole ? static_cast<std::size_t>(high - low + 1) : static_cast<std::size_t>(kChunk));
        if (whole)
            mapper.Colors(row, low, high - low + 1, line.data());
        out.assign(3 * wx.spans.size(), 0);
        for (std::size_t i = 0; i < wx.spans.size(); ++i) {
            const AreaSpan& span = wx.spans[i];
            if (whole && span.count == 1) {
                // Enlarging: one source pixel, one weight.
                Pixel p = line[static_cast<std::size_t>(wx.Clamp(span.start) - low)];
                out[3 * i] = span.low * ((p >> 16) & 0xFF);
                out[3 * i + 1] = span.low * ((p >> 8) & 0xFF);
                out[3 * i + 2] = span.low * (p & 0xFF);
                continue;
            }
            // 32-bit channel sums hold: weights per column sum to sw / gcd, below 2^23 by
            // areaFits, so each sum stays below 255 × 2^23.
            std::uint32_t r = 0, g = 0, b = 0;
            int length = whole ? span.count : kChunk;
            for (int offset = 0; offset < span.count; offset += length) {
                int count = std::min(length, span.count - offset);
                int base = whole ? low : wx.Clamp(span.start + offset);
                if (!whole)
                    mapper.Colors(row, base, wx.Clamp(span.start + offset + count - 1) - base + 1, line.data());
                for (int c = 0; c < count; ++c) {
                    Pixel p = line[static_cast<std::size_t>(wx.Clamp(span.start + offset + c) - base)];
                    std::uint32_t weight = wx.Weight(span, offset + c);
                    r += weight * ((p >> 16) & 0xFF);
                    g += weight * ((p >> 8) & 0xFF);
                    b += weight * (p & 0xFF);
                }
            }
            out[3 * i] = r;
            out[3 * i + 1] = g;
            out[3 * i + 2] = b;
        }
    }

    // r_.stretchMode is compared with these mode numbers; kChunk bounds the pieces read at once.
    static constexpr int kChunk = 4096;
    static constexpr int AND_MODE = 1;
    static constexpr int OR_MODE = 2;
    static constexpr int COLORONCOLOR_MODE = 3;
    static constexpr int HALFTONE_MODE = 4;

    const TransferRequest& r_;
    const Surface& dest_;
    std::uint8_t fore_ = 0, back_ = 0;
    std::uint32_t pattern_ = 0;
    bool usesSource_ = false, usesDest_ = false;
    int maskDx_ = 0, maskDy_ = 0;
    std::vector<std::uint32_t> source_, result_, back_result_, maskBits_, sampled_;
    std::uint32_t opaqueLut_[256] = {};   // lut with the X byte set, for 32-bit targets
};

} // namespace

std::uint32_t BrushValue(const Surface& dest, Pixel color)
{
    return NativeFromPixel(dest, color);
}

// A null destination or a zero width or height draws nothing.
void Transfer(const TransferRequest& request)
{
    // Coordinates this far out cannot touch a bitmap and would overflow the
    // arithmetic below.
    constexpr int kFar = 1 << 29;
    // With every value at most 2^29 in size, sums such as x + width stay within int.
    auto far = [](int v) { return v > kFar || v < -kFar; };
    const TransferRequest& r = request;
    if (far(r.x) || far(r.y) || far(r.width) || far(r.height) || far(r.sourceX) || far(r.sourceY) ||
        far(r.sourceWidth) || far(r.sourceHeight) || far(r.maskX) || far(r.maskY))
        return;
    if (!request.dest || request.width == 0 || request.height == 0)
        return;
    Engine(request).Run();
}

} // namespace gdi::detail
