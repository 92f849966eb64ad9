#include "platform/graphics/metafile/renderer/EmfPainter.h"

#include "platform/graphics/metafile/renderer/EmfArcs.h"
#include "platform/graphics/metafile/renderer/EmfCompressedBitmaps.h"
#include "platform/graphics/metafile/renderer/MirroredStretches.h"
#include "platform/graphics/metafile/renderer/EmfText.h"

#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Offset of rclBounds (left, top, right, bottom) in the header record.
constexpr std::size_t BoundsOffset = 8;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

// libemf2svg draws what lies inside the header's bounds, treating them as
// exclusive; the frame is what Windows maps onto the target. The bounds
// become the frame, rounded outwards, so both agree.
void BoundsFromFrame(std::vector<std::uint8_t>& data, const metafile_render::Frame& frame, std::int32_t bounds[4])
{
    bounds[0] = static_cast<std::int32_t>(std::floor(frame.left));
    bounds[1] = static_cast<std::int32_t>(std::floor(frame.top));
    bounds[2] = static_cast<std::int32_t>(std::ceil(frame.right));
    bounds[3] = static_cast<std::int32_t>(std::ceil(frame.bottom));
    if (bounds[2] == bounds[0])
        ++bounds[2];
    if (bounds[3] == bounds[1])
        ++bounds[3];
    std::memcpy(data.data() + BoundsOffset, bounds, 4 * sizeof(std::int32_t));
}

// libemf2svg ends every path that the records bracket with a closing
// segment, so that open strokes come out closed; this drops that last
// segment again. Closing a path on purpose writes a segment of its own.
// One pass that copies, never an edit in place: a file of many paths must
// cost no more than its size.
std::string ReopenBracketedPaths(std::string_view svg)
{
    static constexpr std::string_view PathStart = "<path d=\"";
    static constexpr std::string_view PathClose = "Z \"";
    std::string reopened;
    reopened.reserve(svg.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; (at = svg.find(PathStart, at)) != std::string_view::npos;) {
        const std::size_t begin = at + PathStart.size();
        const std::size_t end = svg.find('"', begin);
        if (end == std::string_view::npos)
            break;
        if (end - begin >= 2 && svg.substr(end - 2, PathClose.size()) == PathClose) {
            reopened.append(svg, copied, end - 2 - copied);
            copied = end;
        }
        at = end;
    }
    reopened.append(svg, copied);
    return reopened;
}

// A bitmap fills its destination box whatever the box's proportions; an
// SVG image keeps its own unless told otherwise. One pass, as above.
std::string StretchImagesToTheirBoxes(std::string_view svg)
{
    static constexpr std::string_view ImageTag = "<image ";
    static constexpr std::string_view StretchedImageTag = "<image preserveAspectRatio=\"none\" ";
    std::string stretched;
    stretched.reserve(svg.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; (at = svg.find(ImageTag, at)) != std::string_view::npos; at += ImageTag.size()) {
        stretched.append(svg, copied, at - copied);
        stretched.append(StretchedImageTag);
        copied = at + ImageTag.size();
    }
    stretched.append(svg, copied);
    return stretched;
}

// Shapes drawn without a pen get an outline of one unit in their fill
// colour from libemf2svg (against seams between neighbours), which makes
// them half a unit larger all round, and more when stretched. Windows
// draws them at their size; so do we. One pass, as above.
std::string DropFillOutlines(std::string_view svg)
{
    static constexpr std::string_view OutlineStroke = "stroke-width=\"1px\" stroke=\"#";
    static constexpr std::string_view NoStroke = "stroke=\"none\" ";
    constexpr std::size_t ColourAndEnd = 8;  // RRGGBB" and a space
    std::string dropped;
    dropped.reserve(svg.size());
    std::size_t copied = 0;
    std::size_t at;
    while ((at = svg.find(OutlineStroke, copied)) != std::string_view::npos) {
        if (at + OutlineStroke.size() + ColourAndEnd > svg.size())
            break;
        dropped.append(svg, copied, at - copied);
        dropped.append(NoStroke);
        copied = at + OutlineStroke.size() + ColourAndEnd;
    }
    dropped.append(svg, copied);
    return dropped;
}

} // namespace

bool PaintEmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr)
{
    const metafile_render::Frame& frame = request.frame;
    const double frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    if (data.size() < BoundsOffset + 16 || !(frameWidth > 0) || !(frameHeight > 0))
        return false;
    std::int32_t bounds[4];
    BoundsFromFrame(data, frame, bounds);
    ExpandCompressedBitmaps(data);
    UnmirrorEmfStretches(data);

    generatorOptions options{};
    options.nameSpace = nullptr;  // librsvg rejects the prefixed document
    options.emfplus = true;
    options.svgDelimiter = true;
    char* text = nullptr;
    std::size_t length = 0;
    const int converted = emf2svg(reinterpret_cast<char*>(data.data()), data.size(), &text, &length, &options);
    std::unique_ptr<char, FreeDeleter> owned(text);
    if (!converted || text == nullptr || length == 0)
        return false;
    const std::string mended =
        StretchImagesToTheirBoxes(DropFillOutlines(ReopenBracketedPaths(std::string_view(text, length))));
    const std::string svg = MendArcSweeps(data, PlaceTextByAdvances(data, mended));
    owned.reset();

    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) {
        g_clear_error(&error);
        return false;
    }
    cairo_save(cr);
    cairo_scale(cr, request.width / frameWidth, request.height / frameHeight);
    cairo_translate(cr, bounds[0] - frame.left, bounds[1] - frame.top);
    const RsvgRectangle viewport{0, 0, static_cast<double>(bounds[2] - bounds[0]),
                                 static_cast<double>(bounds[3] - bounds[1])};
    const bool rendered = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
    cairo_restore(cr);
    g_clear_error(&error);
    return rendered;
}
