#include "platform/gdi/detail/Stretch.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

namespace gdi::detail {

namespace {

constexpr int Chunk = 4096;

struct Span {
    int start = 0;   // absolute source index
    int count = 0;
};

// One axis of a stretch, with its limits.
struct Axis {
    int destOrigin, destExtent, destLimit;
    int sourceOrigin, sourceExtent, sourceLimit;
    bool flip;
};

Axis Horizontal(const StretchGeometry& g, const Surface& source, const Surface& dest)
{
    return {g.x, g.width, dest.width, g.sourceX, g.sourceWidth, source.width, g.flipX};
}

Axis Vertical(const StretchGeometry& g, const Surface& source, const Surface& dest)
{
    return {g.y, g.height, dest.height, g.sourceY, g.sourceHeight, source.height, g.flipY};
}

// For each destination index of an axis that is drawn, the source index it
// samples and the source range it covers.
struct AxisMap {
    int first = 0;                // first destination index drawn (relative)
    int count = 0;                // destination indices drawn
    std::vector<int> sample;      // absolute source index per drawn index
    std::vector<Span> cover;      // absolute source range per drawn index
};

AxisMap MapAxis(const Axis& axis)
{
    AxisMap map;
    std::int64_t dw = axis.destExtent, sw = axis.sourceExtent;
    int lo = std::max(0, -axis.destOrigin);
    int hi = static_cast<int>(std::min<std::int64_t>(axis.destExtent, std::int64_t{axis.destLimit} - axis.destOrigin));
    for (int i = lo; i < hi; ++i) {
        auto a = static_cast<int>(i * sw / dw);
        auto b = static_cast<int>((i + 1) * sw / dw);
        if (b <= a)
            b = a + 1;
        int s = axis.flip ? axis.sourceExtent - 1 - a : a;
        int spanStart = axis.flip ? axis.sourceExtent - b : a;
        int absolute = axis.sourceOrigin + s;
        if (absolute < 0 || absolute >= axis.sourceLimit) {
            if (map.count > 0)
                break;
            continue;
        }
        if (map.count == 0)
            map.first = i;
        ++map.count;
        int start = std::max(0, axis.sourceOrigin + spanStart);
        int end = std::min(axis.sourceLimit, axis.sourceOrigin + spanStart + (b - a));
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
    std::uint32_t Weight(const AreaSpan& span, int k) const
    {
        return k == 0 ? span.low : k == span.count - 1 ? span.high : full;
    }
};

AreaAxis AreaWeights(const AxisMap& map, const Axis& axis)
{
    AreaAxis area;
    const std::int64_t dw = axis.destExtent, sw = axis.sourceExtent;
    const std::int64_t divisor = std::gcd(axis.sourceExtent, axis.destExtent);
    area.full = static_cast<std::uint32_t>(dw / divisor);
    area.limit = axis.sourceLimit;
    for (int k = 0; k < map.count; ++k) {
        std::int64_t i = map.first + k;
        std::int64_t from = i * sw, to = (i + 1) * sw;   // in units of 1/dw source pixels
        std::int64_t a = from / dw, b = (to + dw - 1) / dw;
        auto first = static_cast<std::uint32_t>((std::min(to, (a + 1) * dw) - from) / divisor);
        auto last = static_cast<std::uint32_t>((to - std::max(from, (b - 1) * dw)) / divisor);
        AreaSpan span;
        span.count = static_cast<int>(b - a);
        span.start = static_cast<int>(axis.sourceOrigin + (axis.flip ? sw - b : a));
        span.low = axis.flip ? last : first;
        span.high = axis.flip ? first : last;
        area.spans.push_back(span);
    }
    return area;
}

// Division by a constant through one multiplication (exact for dividends
// below 2^32, which the halftone sums of sane sizes are).
class Divider {
public:
    explicit Divider(std::uint64_t divisor)
        : divisor_(divisor), multiplier_(divisor > 1 ? ~std::uint64_t{0} / divisor + 1 : 0) {}
    Pixel operator()(std::uint64_t value) const
    {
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

class Stretcher {
public:
    Stretcher(const Surface& source, const Surface& dest, const StretchGeometry& geometry, SourceMapper& mapper,
              RowOperation& operation)
        : source_(source), geometry_(geometry), mapper_(mapper), operation_(operation),
          horizontal_(Horizontal(geometry, source, dest)), vertical_(Vertical(geometry, source, dest)),
          cols_(MapAxis(horizontal_)), rows_(MapAxis(vertical_))
    {
    }

    void Run(int stretchMode)
    {
        if (cols_.count == 0 || rows_.count == 0)
            return;
        operation_.Reserve(cols_.count);
        const int sw = geometry_.sourceWidth, sh = geometry_.sourceHeight;
        const int w = geometry_.width, h = geometry_.height;
        // Sums must fit: 255 x (source extent) per axis, reduced.
        const bool areaFits =
            std::int64_t{sw / std::gcd(sw, w)} * (sh / std::gcd(sh, h)) <= (std::int64_t{1} << 40) &&
            sw / std::gcd(sw, w) < (1 << 23);
        if (!MergeAffordable())
            stretchMode = COLORONCOLOR;
        if (stretchMode == HALFTONE && areaFits)
            Halftone();
        else
            SampleOrCombine(stretchMode);
    }

private:
    // Merging modes visit every covered source row once per destination
    // column; a tall source squeezed into a wide destination would make
    // that far more work than the pixels involved, so such a stretch
    // samples instead.
    bool MergeAffordable() const
    {
        std::int64_t rowsCovered = 0;
        for (const Span& span : rows_.cover)
            rowsCovered += span.count;
        const auto [lowX, highX] = SampledColumns();
        std::int64_t rangeX = highX - lowX, destPixels = std::int64_t{cols_.count} * rows_.count;
        return rowsCovered * (rangeX + cols_.count) <= 2 * rowsCovered * rangeX + 2 * destPixels + (1 << 24);
    }

    // The source columns that the drawn destination columns cover.
    std::pair<int, int> SampledColumns() const
    {
        int lowX = source_.width, highX = 0;
        for (const Span& span : cols_.cover) {
            lowX = std::min(lowX, span.start);
            highX = std::max(highX, span.start + span.count);
        }
        return {lowX, highX};
    }

    void SampleOrCombine(int stretchMode)
    {
        const int n = cols_.count;
        const bool shrinking = geometry_.sourceWidth > geometry_.width || geometry_.sourceHeight > geometry_.height;
        const bool combine = shrinking && (stretchMode == BLACKONWHITE || stretchMode == WHITEONBLACK);
        const auto [lowX, highX] = SampledColumns();
        // A sparse sampling of a wide source reads only the sampled pixels.
        const bool sparse = highX - lowX > 4 * n;
        std::vector<std::uint32_t> line, sampled(static_cast<std::size_t>(n));
        std::uint32_t* values = operation_.Source();
        Span cached{-1, 0};
        for (int k = 0; k < rows_.count; ++k) {
            const int dy = geometry_.y + rows_.first + k;
            // Rows of an enlarged source repeat: convert each once.
            const auto index = static_cast<std::size_t>(k);
            const Span wanted = combine ? rows_.cover[index] : Span{rows_.sample[index], 1};
            if (wanted.start != cached.start || wanted.count != cached.count) {
                if (combine)
                    CombineRows(wanted, line, stretchMode == BLACKONWHITE);
                else
                    SampleRow(wanted.start, lowX, highX, sparse, line);
                std::copy(values, values + n, sampled.begin());
                cached = wanted;
            }
            std::copy(sampled.begin(), sampled.end(), values);
            operation_.Write(dy, geometry_.x + cols_.first, n);
        }
    }

    void SampleRow(int row, int lowX, int highX, bool sparse, std::vector<std::uint32_t>& line)
    {
        const auto n = static_cast<std::size_t>(cols_.count);
        std::uint32_t* values = operation_.Source();
        if (sparse) {
            for (std::size_t i = 0; i < n; ++i)
                mapper_.Row(row, cols_.sample[i], 1, &values[i]);
            return;
        }
        line.resize(static_cast<std::size_t>(highX - lowX));
        mapper_.Row(row, lowX, highX - lowX, line.data());
        for (std::size_t i = 0; i < n; ++i)
            values[i] = line[static_cast<std::size_t>(cols_.sample[i] - lowX)];
    }

    // BLACKONWHITE / WHITEONBLACK shrinking: AND or OR of every source value
    // a destination pixel takes the place of, read span by span.
    void CombineRows(Span rowSpan, std::vector<std::uint32_t>& line, bool andMode)
    {
        line.resize(Chunk);
        std::uint32_t* values = operation_.Source();
        for (int r = 0; r < rowSpan.count; ++r) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(cols_.count); ++i) {
                const Span& span = cols_.cover[i];
                std::uint32_t value = andMode ? ~std::uint32_t{0} : 0;
                // Wide spans go in pieces that stay in the cache.
                for (int offset = 0; offset < span.count; offset += Chunk) {
                    int length = std::min(Chunk, span.count - offset);
                    mapper_.Row(rowSpan.start + r, span.start + offset, length, line.data());
                    for (int c = 0; c < length; ++c) {
                        const std::uint32_t read = line[static_cast<std::size_t>(c)];
                        value = andMode ? (value & read) : (value | read);
                    }
                }
                std::uint32_t& target = values[i];
                target = r == 0 ? value : (andMode ? (target & value) : (target | value));
            }
        }
    }

    // Area average: every source pixel counts with the part of it that a
    // destination pixel covers. Weights are reduced by the common divisor of
    // the two extents so that an exact doubling needs no division at all.
    void Halftone()
    {
        const int sw = geometry_.sourceWidth, sh = geometry_.sourceHeight;
        const int w = geometry_.width, h = geometry_.height;
        AreaAxis wx = AreaWeights(cols_, horizontal_);
        AreaAxis wy = AreaWeights(rows_, vertical_);
        const auto size = static_cast<std::size_t>(cols_.count);
        Divider divide(static_cast<std::uint64_t>(sw / std::gcd(sw, w)) *
                       static_cast<std::uint64_t>(sh / std::gcd(sh, h)));
        std::vector<Pixel> line;
        std::vector<std::uint64_t> sums(3 * size);
        // Horizontal sums of the rows shared with the next destination row
        // (at most a few: spans of neighbouring rows meet at their ends).
        std::map<int, std::vector<std::uint32_t>> kept, keptNext;
        std::vector<std::uint32_t> scratch;
        std::uint32_t* values = operation_.Source();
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
                    FilterRow(row, wx, line, scratch);
                    h3 = &scratch;
                }
                std::uint64_t weight = wy.Weight(span, r);
                for (std::size_t i = 0; i < 3 * size; ++i)
                    sums[i] += weight * (*h3)[i];
                if (row >= nextLow && row <= nextHigh && !keptNext.count(row))
                    keptNext.emplace(row, std::move(*h3));
            }
            for (std::size_t i = 0; i < size; ++i) {
                Pixel p = (divide(sums[3 * i]) << 16) | (divide(sums[3 * i + 1]) << 8) | divide(sums[3 * i + 2]);
                values[i] = mapper_.FromColor(p);
            }
            operation_.Write(geometry_.y + rows_.first + static_cast<int>(k), geometry_.x + cols_.first, cols_.count);
            std::swap(kept, keptNext);
        }
    }

    // Weighted sums of red, green and blue per destination column of one
    // source row. A source much wider than the destination is read span by
    // span, in pieces, so that only the covered pixels are converted.
    void FilterRow(int row, const AreaAxis& wx, std::vector<Pixel>& line, std::vector<std::uint32_t>& out)
    {
        const AreaSpan& firstSpan = wx.spans.front();
        const AreaSpan& lastSpan = wx.spans.back();
        int low = wx.Clamp(std::min(firstSpan.start, lastSpan.start));
        int high = wx.Clamp(std::max(firstSpan.start + firstSpan.count, lastSpan.start + lastSpan.count) - 1);
        bool whole = high - low < 4 * static_cast<int>(wx.spans.size()) + 64;
        line.resize(whole ? static_cast<std::size_t>(high - low + 1) : static_cast<std::size_t>(Chunk));
        if (whole)
            mapper_.Colors(row, low, high - low + 1, line.data());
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
            std::uint32_t r = 0, g = 0, b = 0;
            int length = whole ? span.count : Chunk;
            for (int offset = 0; offset < span.count; offset += length) {
                int count = std::min(length, span.count - offset);
                int base = whole ? low : wx.Clamp(span.start + offset);
                if (!whole)
                    mapper_.Colors(row, base, wx.Clamp(span.start + offset + count - 1) - base + 1, line.data());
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

    const Surface& source_;
    const StretchGeometry& geometry_;
    SourceMapper& mapper_;
    RowOperation& operation_;
    const Axis horizontal_, vertical_;
    const AxisMap cols_, rows_;
};

} // namespace

void StretchRows(const Surface& source, const Surface& dest, const StretchGeometry& geometry, int stretchMode,
                 SourceMapper& mapper, RowOperation& operation)
{
    Stretcher(source, dest, geometry, mapper, operation).Run(stretchMode);
}

} // namespace gdi::detail
