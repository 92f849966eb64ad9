/*
 * Keeps a loaded metafile's bytes and draws them by compositing pixels from a separate renderer
 * onto the canvas's bitmap. LoadFromStream builds a fresh object, parses the structure, plays one
 * scaled-down validation render and only then swaps the result into this object. DrawInto clips
 * the target rectangle to the bitmap, RegionToRender picks how much of the target to render, and
 * RenderFor reuses lastRender_ when it covers that part or asks the renderer for a new one.
 * Composite then blends the pixels into the bitmap. CopyFrom shares lastRender_ between copies,
 * and a render is never changed once it is kept.
 */
#include "platform/graphics/metafile/Metafile.h"

#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafileRenderer.h"

#include <algorithm>
#include <cmath>

GLINTARA_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

// One render: the pixels of region, a part of a target of width x height.
// No pixels when the renderer failed there for good.
struct TMetafile::Render {
    int width = 0;
    int height = 0;
    TRect region;
    MetafilePixels pixels;
    bool failed = false;

    // A render serves only a target of the same width and height whose needed area lies inside its
    // region; for example, region {0,0,500,500} covers {10,10,200,200} but not {10,10,600,200}.
    bool Covers(int w, int h, const TRect& area) const
    {
        return width == w && height == h && region.left <= area.left && region.top <= area.top &&
               region.right >= area.right && region.bottom >= area.bottom;
    }
};

namespace {

// Premultiplied source over the target: s + d (255 - a) / 255, rounded.
inline std::uint8_t Over(std::uint8_t source, std::uint8_t target, unsigned inverseAlpha)
{
    // Divides by 255 without a division: adding 128 rounds, and (p + (p>>8)) >> 8 stands in for
    // p/255; for example, target 200 with alpha 128 gives product 25528, then (25528+99)>>8 = 100,
    // matching 200*127/255 ≈ 99.6.
    const unsigned product = target * inverseAlpha + 128;
    return static_cast<std::uint8_t>(source + ((product + (product >> 8)) >> 8));
}

// Composites the render's pixels onto rows of 24- or 32-bit pixels
// (blue, green, red[, X]) whose first row and column are the region's.
void CompositeRows(const MetafilePixels& pixels, std::uint8_t* top, std::ptrdiff_t stride, int bytesPerPixel,
                   int columns, int rows, int firstColumn, int firstRow)
{
    for (int y = 0; y < rows; ++y) {
        // Render rows are pixels.width pixels of 4 bytes with no padding, so the source starts at
        // the region-relative row and column of the area drawn.
        const std::uint8_t* in =
            pixels.bytes.data() + (static_cast<std::size_t>(firstRow + y) * pixels.width + firstColumn) * 4;
        std::uint8_t* out = top + y * stride;
        for (int x = 0; x < columns; ++x, in += 4, out += bytesPerPixel) {
            const unsigned alpha = in[3];
            // Fully transparent pixels leave the canvas as it was; opaque ones replace it without
            // blending.
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            } else {
                const unsigned inverse = 255 - alpha;
                out[0] = Over(in[0], out[0], inverse);
                out[1] = Over(in[1], out[1], inverse);
                out[2] = Over(in[2], out[2], inverse);
            }
            // A 32-bit target's fourth byte is set opaque whether or not anything was blended.
            if (bytesPerPixel == 4)
                out[3] = 0xFF;
        }
    }
}

TRect Intersect(const TRect& a, const TRect& b)
{
    return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// Zero or negative width or height counts as empty, which is how a rectangle that misses the
// bitmap shows after Intersect.
bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

TRect Inflate(const TRect& r, int by) { return TRect{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

std::int64_t Pixels(int width, int height) { return std::int64_t{width} * height; }

// Blends into the target bitmap's memory where it is true-colour; through
// a 32-bit copy of the area otherwise.
void Composite(gdi::HDC dc, gdi::HBITMAP target, const TRect& area, const MetafilePixels& pixels, int firstColumn,
               int firstRow)
{
    const int columns = area.Width(), rows = area.Height();
    gdi::BitmapView view;
    // Pending GDI drawing must reach the bitmap before its memory is read and written directly.
    gdi::GdiFlush();
    if (gdi::GetBitmapView(target, view) && (view.bitsPerPixel == 24 || view.bitsPerPixel == 32)) {
        const int bytes = view.bitsPerPixel / 8;
        // Starts at the area's top-left byte inside the bitmap, so the rows written line up with
        // the canvas.
        CompositeRows(pixels, view.top + area.top * view.stride + area.left * bytes, view.stride, bytes, columns, rows,
                      firstColumn, firstRow);
        return;
    }
    gdi::BITMAPINFO info{};
    // The negative height makes the section top-down, so its first row in memory is the area's top
    // row, as CompositeRows expects.
    info.bmiHeader = gdi::BITMAPINFOHEADER{40, columns, -rows, 1, 32, gdi::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    gdi::UniqueDC copyDc(gdi::GDICheck(gdi::CreateCompatibleDC(dc)));
    gdi::UniqueBitmap copy(gdi::GDICheck(gdi::CreateDIBSection(copyDc.get(), &info, gdi::DIB_RGB_COLORS, &bits)));
    gdi::ScopedSelect select(copyDc.get(), copy.get());
    // Copies what the canvas shows into the 32-bit section, blends there, and then copies it back
    // at the end.
    gdi::BitBlt(copyDc.get(), 0, 0, columns, rows, dc, area.left, area.top, gdi::SRCCOPY);
    gdi::GdiFlush();
    CompositeRows(pixels, static_cast<std::uint8_t*>(bits), std::ptrdiff_t{4} * columns, 4, columns, rows,
                  firstColumn, firstRow);
    gdi::BitBlt(dc, area.left, area.top, columns, rows, copyDc.get(), 0, 0, gdi::SRCCOPY);
}

} // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Reset()
{
    data_.clear();
    structure_ = {};
    width_ = height_ = 0;
    lastRender_.reset();
}

void TMetafile::SetPixelWidth(int width)
{
    if (width == width_)
        return;
    // Sizes are kept within 0..MaxPictureSide so that the rectangle arithmetic stays far from
    // overflow.
    width_ = std::clamp(width, 0, metafile_limits::MaxPictureSide);
    NotifyChanged(this);
}

void TMetafile::SetPixelHeight(int height)
{
    if (height == height_)
        return;
    height_ = std::clamp(height, 0, metafile_limits::MaxPictureSide);
    NotifyChanged(this);
}

void TMetafile::StartRendererAhead()
{
    try {
        MetafileRenderer::Default().StartAhead();
    } catch (const Exception&) {
        // No renderer: the load says so.
    }
}

const MetafileRenderer& TMetafile::Renderer() const
{
    return renderer_ != nullptr ? *renderer_ : MetafileRenderer::Default();
}

void TMetafile::LoadFromStream(TStream& stream)
{
    const std::int64_t size = stream.Remaining();
    // An empty stream or one over MaxFileBytes is refused before anything is allocated for it.
    if (size <= 0 || size > metafile_limits::MaxFileBytes)
        InvalidMetafile();
    // Work happens on a separate object so that a failed read, parse or render leaves this
    // metafile unchanged.
    TMetafile fresh;
    fresh.data_.resize(static_cast<std::size_t>(size));
    stream.ReadBuffer(fresh.data_.data(), size);
    fresh.structure_ = ReadMetafileStructure(fresh.data_.data(), fresh.data_.size());
    fresh.width_ = fresh.structure_.width;
    fresh.height_ = fresh.structure_.height;
    fresh.renderer_ = renderer_;

    // Play it once, at most of a modest size, so that a file the
    // interpreters cannot play fails here at little cost whatever size it
    // declares; drawing renders at the size drawn.
    int width = fresh.width_, height = fresh.height_;
    if (Pixels(width, height) > metafile_limits::ValidationPixels) {
        // The area is scaled to about ValidationPixels while keeping the aspect ratio; for
        // example, 4000x3000 (12,000,000 pixels) gives shrink ≈ 0.2956 and then 1182x886.
        const double shrink = std::sqrt(static_cast<double>(metafile_limits::ValidationPixels) / Pixels(width, height));
        width = std::max(1, static_cast<int>(width * shrink));
        height = std::max(1, static_cast<int>(height * shrink));
    }
    // This call throws on a file that cannot be played, so none of the swaps below happen; on
    // success its render becomes lastRender_ for a first draw at this size.
    fresh.RenderFor(width, height, TRect{0, 0, width, height}, TRect{0, 0, width, height});

    std::swap(data_, fresh.data_);
    std::swap(structure_, fresh.structure_);
    width_ = fresh.width_;
    height_ = fresh.height_;
    std::swap(lastRender_, fresh.lastRender_);
    // A metafile leaves undrawn pixels as they were, so it always reports transparency.
    ChangeTransparent(true);
    NotifyChanged(this);
}

void TMetafile::SaveToStream(TStream& stream)
{
    if (!data_.empty())
        stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMetafile::CopyFrom(const TPersistent* source)
{
    if (source == nullptr) {
        Reset();
        NotifyChanged(this);
        return;
    }
    // Graphics of other kinds are handed to the base class.
    const auto* other = dynamic_cast<const TMetafile*>(source);
    if (other == nullptr) {
        TGraphic::CopyFrom(source);
        return;
    }
    if (other == this)
        return;
    data_ = other->data_;
    structure_ = other->structure_;
    width_ = other->width_;
    height_ = other->height_;
    // Both copies share the same immutable render, so neither has to render again.
    lastRender_ = other->lastRender_;
    renderer_ = other->renderer_;
    ChangeTransparent(other->HasTransparency());
    NotifyChanged(this);
}

std::shared_ptr<const TMetafile::Render> TMetafile::RenderFor(int width, int height, const TRect& needed,
                                                              const TRect& region)
{
    // A kept permanent failure that covers this draw is rethrown without asking the renderer
    // again.
    if (lastRender_ && lastRender_->Covers(width, height, needed)) {
        if (lastRender_->failed)
            InvalidMetafile();
        return lastRender_;
    }
    // Only the region is rendered, so its size, not the whole target's, is what must fit in
    // memory.
    CheckImageSize<EOutOfResources>(region.Width(), region.Height(), 32, "Out of system resources");
    auto render = std::make_shared<Render>();
    render->width = width;
    render->height = height;
    render->region = region;
    metafile_render::RequestHeader request;
    request.kind = structure_.kind;
    request.width = width;
    request.height = height;
    request.regionLeft = region.left;
    request.regionTop = region.top;
    request.regionWidth = region.Width();
    request.regionHeight = region.Height();
    request.frame = structure_.frame;
    request.dataBytes = data_.size();
    try {
        render->pixels = Renderer().Render(request, data_);
    } catch (const EMetafileRenderFailed& failure) {
        // A time limit hit on a busy machine is tried again on the next
        // draw; anything else would fail the same way every time.
        if (!failure.Transient()) {
            // Only a permanent failure is kept; after a transient one, lastRender_ stays as it
            // was, so the next draw tries again.
            render->failed = true;
            lastRender_ = std::move(render);
        }
        throw;
    }
    lastRender_ = std::move(render);
    return lastRender_;
}

// The part of a width x height target that the render of area (a part of
// it) keeps: the whole target when it fits one render, so that moving it
// keeps the render; else the area with a margin, so that moving it a few
// pixels does too.
TRect TMetafile::RegionToRender(int width, int height, const TRect& area)
{
    const TRect whole{0, 0, width, height};
    // A target within MaxRenderPixels is rendered whole, so any later draw at this size reuses
    // that render.
    if (Pixels(width, height) <= metafile_limits::MaxRenderPixels)
        return whole;
    if (Pixels(area.Width(), area.Height()) > metafile_limits::MaxRenderPixels)
        throw EOutOfResources("Out of system resources");
    // The margin halves from RenderMargin down to 1 until the inflated area, clipped to the
    // target, fits in one render.
    for (int margin = metafile_limits::RenderMargin; margin > 0; margin /= 2) {
        const TRect region = Intersect(Inflate(area, margin), whole);
        if (Pixels(region.Width(), region.Height()) <= metafile_limits::MaxRenderPixels)
            return region;
    }
    // Reached only when even a 1-pixel margin does not fit; the area alone fits, as checked above.
    return area;
}

void TMetafile::DrawInto(TCanvas& canvas, const TRect& rect)
{
    const int width = rect.Width(), height = rect.Height();
    if (IsEmpty() || width <= 0 || height <= 0)
        return;
    const gdi::HDC dc = canvas.Handle();
    const auto target = gdi::handle_cast<gdi::HBITMAP>(gdi::GetCurrentObject(dc, gdi::OBJ_BITMAP));
    const gdi::SIZE size = gdi::GetBitmapSize(target);
    // The rectangle may reach outside the bitmap, and only the part on it is drawn.
    const TRect visible = Intersect(rect, TRect{0, 0, size.cx, size.cy});
    if (Empty(visible))
        return;
    // Expressed relative to the rectangle's top-left corner; for example, a rect starting at x =
    // -50 gives needed.left = 50.
    const TRect needed{visible.left - rect.left, visible.top - rect.top, visible.right - rect.left,
                       visible.bottom - rect.top};
    const std::shared_ptr<const Render> render =
        RenderFor(width, height, needed, RegionToRender(width, height, needed));
    // The offsets place the needed area within the render's region, which may start before it
    // because of the margin.
    Composite(dc, target, visible, render->pixels, needed.left - render->region.left,
              needed.top - render->region.top);
}
