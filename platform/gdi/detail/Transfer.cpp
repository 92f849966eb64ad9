#include "platform/gdi/detail/Transfer.h"

#include "platform/core/Limits.h"
#include "platform/gdi/detail/RowKernels.h"
#include "platform/gdi/detail/RowOperation.h"
#include "platform/gdi/detail/SourceMapper.h"
#include "platform/gdi/detail/Stretch.h"

#include <algorithm>
#include <cstring>

namespace gdi::detail {

namespace {

// Normalises a rectangle with a negative extent and reports the flip.
void Normalise(int& origin, int& extent, bool& flip)
{
    if (extent < 0) {
        origin += extent;
        extent = -extent;
        flip = !flip;
    }
}

// A rectangle copied one to one: destination origin and size, source origin.
struct Geometry {
    int x, y, w, h, sx, sy;
};

// Rows one to one, with fast paths for the plain and the transparent copy
// onto the common formats.
class UnstretchedTransfer {
public:
    // mapper is null for operations without a source.
    UnstretchedTransfer(const TransferRequest& request, RowOperation& operation, SourceMapper* mapper)
        : request_(request), dest_(*request.dest), operation_(operation), mapper_(mapper)
    {
    }

    void Run(Geometry g)
    {
        if (g.w <= 0 || g.h <= 0 || !Clip(g))
            return;
        operation_.Reserve(g.w);
        if (mapper_ && mapper_->mode() == SourceMapper::Mode::Lut)
            for (int i = 0; i < 256; ++i)
                opaqueLut_[i] = mapper_->lut()[i] | 0xFF000000u;
        // Overlapping copies within one bitmap go bottom-up when moving down.
        bool upwards = mapper_ && request_.source->top == dest_.top && g.y > g.sy;
        for (int k = 0; k < g.h; ++k) {
            int row = upwards ? g.h - 1 - k : k;
            int dy = g.y + row;
            if (mapper_ && operation_.IsCopy() && FastCopyRow(*mapper_, dy, g.x, g.sy + row, g.sx, g.w))
                continue;
            if (mapper_ && operation_.IsMaskedCopy() && MaskedCopyRow(*mapper_, dy, g.x, g.sy + row, g.sx, g.w))
                continue;
            if (mapper_)
                mapper_->Row(g.sy + row, g.sx, g.w, operation_.Source());
            operation_.Write(dy, g.x, g.w);
        }
    }

private:
    // Clips the rectangle to destination, source and mask, and places the
    // mask relative to the destination.
    bool Clip(Geometry& g)
    {
        using L = std::int64_t;
        L left = std::max<L>(g.x, 0), top = std::max<L>(g.y, 0);
        L right = std::min<L>(L{g.x} + g.w, dest_.width), bottom = std::min<L>(L{g.y} + g.h, dest_.height);
        if (mapper_) {
            left = std::max<L>(left, L{g.x} - g.sx);
            top = std::max<L>(top, L{g.y} - g.sy);
            right = std::min<L>(right, L{g.x} - g.sx + request_.source->width);
            bottom = std::min<L>(bottom, L{g.y} - g.sy + request_.source->height);
        }
        if (const Surface* mask = request_.mask) {
            left = std::max<L>(left, L{g.x} - request_.maskX);
            top = std::max<L>(top, L{g.y} - request_.maskY);
            right = std::min<L>(right, L{g.x} - request_.maskX + mask->width);
            bottom = std::min<L>(bottom, L{g.y} - request_.maskY + mask->height);
        }
        if (left >= right || top >= bottom)
            return false;
        operation_.PlaceMask(static_cast<int>(L{request_.maskX} - g.x), static_cast<int>(L{request_.maskY} - g.y));
        g.sx = static_cast<int>(g.sx + (left - g.x));
        g.sy = static_cast<int>(g.sy + (top - g.y));
        g.x = static_cast<int>(left);
        g.y = static_cast<int>(top);
        g.w = static_cast<int>(right - left);
        g.h = static_cast<int>(bottom - top);
        return true;
    }

    // SRCCOPY rows that need no per-value work beyond a table.
    bool FastCopyRow(SourceMapper& mapper, int dy, int dx, int sy, int sx, int n)
    {
        const Surface& src = *request_.source;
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
            Expand24To32(target, in + 3 * static_cast<std::ptrdiff_t>(sx), n);
            return true;
        }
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
        const Surface& src = *request_.source;
        const Surface& mask = *request_.mask;
        BYTE* out = dest_.Row(dy);
        if (dest_.layout != Layout::Rgb32 || mask.bpp != 1 ||
            reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) != 0)
            return false;
        bool indexed = src.bpp == 8 && mapper.mode() == SourceMapper::Mode::Lut;
        bool same = src.bpp == 32 && mapper.mode() == SourceMapper::Mode::Identity;
        if (!indexed && !same)
            return false;
        const BYTE* in = src.Row(sy);
        const BYTE* bits = mask.Row(dy + operation_.MaskDy());
        auto* target = reinterpret_cast<std::uint32_t*>(out) + dx;
        int mx = dx + operation_.MaskDx();
        if (indexed) {
            const BYTE* indices = in + sx;
            const std::uint32_t* lut = opaqueLut_;
            MaskedRow(bits, mx, n, [&](int i, int count) {
                for (int k = i; k < i + count; ++k)
                    target[k] = lut[indices[k]];
            });
        } else {
            const BYTE* pixels = in + 4 * static_cast<std::ptrdiff_t>(sx);
            MaskedRow(bits, mx, n, [&](int i, int count) { CopyOpaque32(target + i, pixels + 4 * i, count); });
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

    const TransferRequest& request_;
    const Surface& dest_;
    RowOperation& operation_;
    SourceMapper* mapper_;
    std::uint32_t opaqueLut_[256] = {};   // the mapper's table with the X byte set, for 32-bit targets
};

void TransferWithSource(const TransferRequest& r, RowOperation& operation)
{
    SourceMapper mapper(*r.source, *r.dest, r.rules);
    StretchGeometry g{r.x, r.y, r.width, r.height, r.sourceX, r.sourceY, r.sourceWidth, r.sourceHeight};
    Normalise(g.x, g.width, g.flipX);
    Normalise(g.y, g.height, g.flipY);
    Normalise(g.sourceX, g.sourceWidth, g.flipX);
    Normalise(g.sourceY, g.sourceHeight, g.flipY);
    if (g.width == 0 || g.height == 0 || g.sourceWidth == 0 || g.sourceHeight == 0)
        return;
    if (g.width == g.sourceWidth && g.height == g.sourceHeight && !g.flipX && !g.flipY) {
        UnstretchedTransfer(r, operation, &mapper).Run(Geometry{g.x, g.y, g.width, g.height, g.sourceX, g.sourceY});
        return;
    }
    // A masked transfer (MaskBlt) gives one extent for destination and
    // source, so it never stretches, and a negative extent moves both
    // rectangles to the other side of their origins, mirroring nothing: the
    // mask origin then meets the moved rectangle's left (or top) edge. No
    // masked request reaches this point; one that did would draw nothing.
    if (!r.mask)
        StretchRows(*r.source, *r.dest, g, r.stretchMode, mapper, operation);
}

} // namespace

std::uint32_t BrushValue(const Surface& dest, Pixel color)
{
    return NativeFromPixel(dest, color);
}

void Transfer(const TransferRequest& request)
{
    auto far = [](int v) { return v > limits::MaxTransferCoordinate || v < -limits::MaxTransferCoordinate; };
    const TransferRequest& r = request;
    if (far(r.x) || far(r.y) || far(r.width) || far(r.height) || far(r.sourceX) || far(r.sourceY) ||
        far(r.sourceWidth) || far(r.sourceHeight) || far(r.maskX) || far(r.maskY))
        return;
    if (!request.dest || request.width == 0 || request.height == 0)
        return;
    RowOperation operation(request);
    if (!operation.Draws())
        return;
    if (operation.UsesSource()) {
        TransferWithSource(request, operation);
        return;
    }
    Geometry g{r.x, r.y, r.width, r.height, 0, 0};
    bool ignored = false;
    Normalise(g.x, g.w, ignored);
    Normalise(g.y, g.h, ignored);
    UnstretchedTransfer(request, operation, nullptr).Run(g);
}

} // namespace gdi::detail
