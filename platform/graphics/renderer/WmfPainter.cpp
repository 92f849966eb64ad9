/*
 * Plays a Windows metafile through libwmf into a cairo context by replacing libwmf's whole device
 * layer with callbacks that draw with cairo. PaintWmf creates the libwmf session, feeds it the
 * bytes through an Input whose offset tells the text player which record is playing, and puts the
 * Painter, the TextPlayer and that Input where the callbacks can find them. Each drawing callback
 * first has Painter::Map set the cairo matrix from its device context, then builds a path and
 * fills or strokes it with the current pen and brush. Text and fonts go to wmf_text::TextPlayer,
 * keyed by the offset where their record ends.
 */
#include "platform/graphics/renderer/WmfPainter.h"

#include "platform/graphics/renderer/MirroredStretches.h"
#include "platform/graphics/renderer/WmfText.h"

extern "C" {
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace {

// Mapping modes in which the window maps onto the viewport.
constexpr unsigned kIsotropic = 7;
constexpr unsigned kAnisotropic = 8;

// Colour components run from 0 to 1, as cairo takes them.
struct Colour {
    double red = 0, green = 0, blue = 0;
};

// Each 8-bit channel is divided by 255, so a channel of 128 becomes about 0.502.
Colour ColourOf(const wmfRGB& rgb) { return {rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0}; }

// Holds the cairo context, the request and the matrix cairo had when the painter was made. Every
// callback must call Map before it adds a path, because the matrix depends on the device context
// in force for that record.
class Painter {
public:
    Painter(cairo_t* cr, const metafile_render::RequestHeader& request) : cr_(cr), request_(request)
    {
        // Map composes each new mapping onto this saved matrix, not onto the previous one, so
        // mappings from earlier records never accumulate.
        cairo_get_matrix(cr_, &base_);
    }

    // libwmf hands out device coordinates: logical ones minus the window
    // origin, times its pixel size. With an isotropic or anisotropic mapping
    // the window maps onto the target, as when Windows plays a metafile
    // into a rectangle; otherwise the picture's frame does.
    bool Map(const wmfDC* dc)
    {
        double left, top, right, bottom;
        // In these modes the rectangle that fills the target is the window itself, so x0 and y0
        // below come out 0 and x1 is Window.width times pixel_width.
        if (dc->map_mode == kIsotropic || dc->map_mode == kAnisotropic) {
            left = dc->Window.Ox;
            top = dc->Window.Oy;
            right = left + dc->Window.width;
            bottom = top + dc->Window.height;
        } else {
            // Example: with a frame from 0 to 1000, Window.Ox 0 and pixel_width 0.5, x0 is 0 and
            // x1 is 500; a request 250 wide then gives sx 0.5.
            left = request_.frame.left;
            top = request_.frame.top;
            right = request_.frame.right;
            bottom = request_.frame.bottom;
        }
        const double x0 = (left - dc->Window.Ox) * dc->pixel_width;
        const double x1 = (right - dc->Window.Ox) * dc->pixel_width;
        const double y0 = (top - dc->Window.Oy) * dc->pixel_height;
        const double y1 = (bottom - dc->Window.Oy) * dc->pixel_height;
        // A non-finite or empty span would mean dividing by zero or by NaN below, so the record is
        // not drawn.
        if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) || x1 == x0 ||
            y1 == y0)
            return false;
        // A negative window extent makes sx or sy negative, which flips that axis on the target.
        const double sx = request_.width / (x1 - x0), sy = request_.height / (y1 - y0);
        cairo_matrix_t scale;
        // Maps device x onto (x - x0) * sx, so x0 lands on 0 and x1 on request_.width.
        cairo_matrix_init(&scale, sx, 0, 0, sy, -x0 * sx, -y0 * sy);
        cairo_matrix_t combined;
        // The scale is applied first and the saved base matrix after it.
        cairo_matrix_multiply(&combined, &scale, &base_);
        // A mapping that cannot be undone would put cairo in error for good.
        cairo_matrix_t inverse = combined;
        if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_set_matrix(cr_, &combined);
        // Whether turning clockwise in device coordinates is clockwise on
        // the target too.
        keepsOrientation_ = sx * sy > 0;
        return true;
    }

    // The colour a drawing mode leaves of a pen or brush colour; false
    // when the mode leaves the target alone. Modes that combine with the
    // target cannot be had with coverage and alpha; they paint the colour.
    static bool MixColour(const wmfDC* dc, const wmfRGB& rgb, Colour& out)
    {
        // Example: R2_NOTCOPYPEN turns pure red (255, 0, 0) into (0, 1, 1).
        switch (dc->ROPmode) {
        case R2_NOP: return false;
        case R2_BLACK: out = {}; return true;
        case R2_WHITE: out = {1, 1, 1}; return true;
        case R2_NOTCOPYPEN: out = {1 - rgb.r / 255.0, 1 - rgb.g / 255.0, 1 - rgb.b / 255.0}; return true;
        default: out = ColourOf(rgb); return true;
        }
    }

    // Sets source, width, caps, joins and dashes from the pen; it answers false for no pen, a null
    // pen or the R2_NOP mode, and callers then skip the stroke.
    bool UsePen(const wmfDC* dc)
    {
        const wmfPen* pen = dc->pen;
        if (pen == nullptr || (pen->lopnStyle & PS_STYLE_MASK) == PS_NULL)
            return false;
        Colour colour;
        if (!MixColour(dc, pen->lopnColor, colour))
            return false;
        cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);

        // The width is kept at one target pixel at least, measured in user units: with a mapping
        // where one target pixel spans 4 user units, a pen 1 wide is drawn 4 wide. The negated
        // comparison also replaces a NaN width.
        double width = std::abs(pen->width);
        double onePixel = 1, unused = 0;
        cairo_device_to_user_distance(cr_, &onePixel, &unused);
        onePixel = std::abs(onePixel);
        if (!(width > onePixel))
            width = onePixel;
        cairo_set_line_width(cr_, width);

        // Any end-cap value other than square or flat gives round caps, and likewise for joins
        // below.
        switch (pen->lopnStyle & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE); break;
        case PS_ENDCAP_FLAT: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT); break;
        default: cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND); break;
        }
        switch (pen->lopnStyle & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
        case PS_JOIN_MITER: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
        default: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
        }
        // Dashes are scaled by the width after it was raised to one pixel.
        SetDashes(pen->lopnStyle & PS_STYLE_MASK, width);
        return true;
    }

    // The fill rule is set before any branch returns, since hatch and pattern tiles fill with it
    // too. A pattern brush without bitmap data falls through to a solid colour.
    bool UseBrush(wmfAPI* api, const wmfDC* dc)
    {
        const wmfBrush* brush = dc->brush;
        if (brush == nullptr || brush->lbStyle == BS_NULL)
            return false;
        Colour colour;
        if (!MixColour(dc, brush->lbColor, colour))
            return false;
        cairo_set_fill_rule(cr_, dc->polyfillmode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        if (brush->lbStyle == BS_HATCHED)
            return UseHatch(dc, brush->lbHatch, colour);
        if ((brush->lbStyle == BS_PATTERN || brush->lbStyle == BS_DIBPATTERN ||
             brush->lbStyle == BS_DIBPATTERNPT) &&
            brush->bmp.data != nullptr)
            return UsePattern(api, brush->bmp);
        cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
        return true;
    }

    // Fills and outlines the current path, then clears it.
    void FillAndStroke(wmfAPI* api, const wmfDC* dc)
    {
        // The path is kept after filling so the pen can outline the same path on top of the fill;
        // it is cleared even when neither pen nor brush drew, so the next record starts with an
        // empty path.
        if (UseBrush(api, dc))
            cairo_fill_preserve(cr_);
        if (UsePen(dc))
            cairo_stroke_preserve(cr_);
        cairo_new_path(cr_);
    }

    // Outlines the current path with the pen only, then clears it.
    void Stroke(const wmfDC* dc)
    {
        if (UsePen(dc))
            cairo_stroke_preserve(cr_);
        cairo_new_path(cr_);
    }

    // Fills the current path with the brush only, then clears it.
    void Fill(wmfAPI* api, const wmfDC* dc)
    {
        if (UseBrush(api, dc))
            cairo_fill_preserve(cr_);
        cairo_new_path(cr_);
    }

    // Open is stroked only; Chord closes the arc back to its start; Pie starts at the centre, so
    // closing adds the second radius.
    enum class ArcKind { Open, Chord, Pie };

    // libwmf gives the ends relative to the centre, in the order that runs
    // clockwise on a y-down device (Windows' counterclockwise from the
    // first radial to the second, reversed).
    void AddArc(const wmfDrawArc_t* arc, ArcKind kind)
    {
        // Centre and radii come from the bounding box in device coordinates; a box with no width
        // or height adds nothing to the path.
        const double cx = (arc->TL.x + arc->BR.x) / 2, cy = (arc->TL.y + arc->BR.y) / 2;
        const double rx = std::abs(arc->BR.x - arc->TL.x) / 2, ry = std::abs(arc->BR.y - arc->TL.y) / 2;
        if (rx <= 0 || ry <= 0)
            return;
        // Dividing by the radii turns a point on the ellipse into an angle on the unit circle:
        // with rx 10 and ry 5, the point (10, 5) gives atan2(1, 1), a quarter of pi.
        const double from = std::atan2(arc->start.y / ry, arc->start.x / rx);
        double to = std::atan2(arc->end.y / ry, arc->end.x / rx);
        // Equal ends mean a full ellipse, traced a whole turn in the direction the arc below uses.
        if (from == to)
            to = from + (keepsOrientation_ ? 2 : -2) * std::numbers::pi;
        // For a pie the arc joins a line from the centre; otherwise a new sub-path keeps the arc
        // from joining the previous point.
        if (kind == ArcKind::Pie)
            cairo_move_to(cr_, cx, cy);
        else
            cairo_new_sub_path(cr_);
        // The scale makes the unit circle the ellipse; restoring before stroking keeps the scale
        // out of the pen width, which cairo applies with the matrix current at stroke time.
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        // When Map found one axis flipped, the arc is traced with decreasing angles instead.
        if (keepsOrientation_)
            cairo_arc(cr_, 0, 0, 1, from, to);
        else
            cairo_arc_negative(cr_, 0, 0, 1, from, to);
        cairo_restore(cr_);
        if (kind != ArcKind::Open)
            cairo_close_path(cr_);
    }

    // Adds a closed full ellipse as its own sub-path; a box with no width or height adds nothing.
    void AddEllipse(const wmfDrawArc_t* arc)
    {
        const double cx = (arc->TL.x + arc->BR.x) / 2, cy = (arc->TL.y + arc->BR.y) / 2;
        const double rx = std::abs(arc->BR.x - arc->TL.x) / 2, ry = std::abs(arc->BR.y - arc->TL.y) / 2;
        if (rx <= 0 || ry <= 0)
            return;
        cairo_new_sub_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr_);
        cairo_close_path(cr_);
    }

    // r->width and r->height give the corner ellipse of a rounded rectangle; the halved radii are
    // clamped to half the box. Example: a box 100 by 40 with width 30 and height 60 gives rx 15
    // and ry min(30, 20) = 20. A zero radius gives a plain rectangle.
    void AddRectangle(const wmfDrawRectangle_t* r)
    {
        const double left = std::min(r->TL.x, r->BR.x), right = std::max(r->TL.x, r->BR.x);
        const double top = std::min(r->TL.y, r->BR.y), bottom = std::max(r->TL.y, r->BR.y);
        const double rx = std::min<double>(std::abs(r->width) / 2, (right - left) / 2);
        const double ry = std::min<double>(std::abs(r->height) / 2, (bottom - top) / 2);
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr_, left, top, right - left, bottom - top);
            return;
        }
        constexpr double quarter = std::numbers::pi / 2;
        cairo_new_sub_path(cr_);
        const struct {
            double x, y, from;
        } corners[] = {{right - rx, top + ry, -quarter},
                       {right - rx, bottom - ry, 0},
                       {left + rx, bottom - ry, quarter},
                       {left + rx, top + ry, 2 * quarter}};
        // Corners run top right, bottom right, bottom left, top left, each a quarter turn;
        // cairo_arc draws a line from the current point to each arc's start, which makes the
        // straight edges.
        for (const auto& corner : corners) {
            cairo_save(cr_);
            cairo_translate(cr_, corner.x, corner.y);
            cairo_scale(cr_, rx, ry);
            cairo_arc(cr_, 0, 0, 1, corner.from, corner.from + quarter);
            cairo_restore(cr_);
        }
        cairo_close_path(cr_);
    }

    // A count of zero adds nothing; polylines pass close as false.
    void AddPolygon(const wmfD_Coord* points, unsigned count, bool close)
    {
        if (count == 0)
            return;
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (unsigned i = 1; i < count; ++i)
            cairo_line_to(cr_, points[i].x, points[i].y);
        if (close)
            cairo_close_path(cr_);
    }

    // The clip is replaced, not intersected; a region with no rectangles or missing arrays leaves
    // no clip at all.
    void SetClip(const wmfPolyRectangle_t* region)
    {
        cairo_reset_clip(cr_);
        if (region->count == 0 || region->TL == nullptr || region->BR == nullptr)
            return;
        for (unsigned i = 0; i < region->count; ++i)
            cairo_rectangle(cr_, region->TL[i].x, region->TL[i].y, region->BR[i].x - region->TL[i].x,
                            region->BR[i].y - region->TL[i].y);
        cairo_clip(cr_);
    }

    // Only a crop lying inside the bitmap is drawn. Pixels are read one at a time through libwmf
    // into an opaque surface, which is then placed at pt with one bitmap pixel covering
    // pixel_width by pixel_height device units.
    void DrawBitmap(wmfAPI* api, const wmfBMP_Draw_t* draw)
    {
        wmfBMP bmp = draw->bmp;
        const unsigned width = draw->crop.w, height = draw->crop.h;
        if (bmp.data == nullptr || width == 0 || height == 0 || draw->crop.x + width > bmp.width ||
            draw->crop.y + height > bmp.height)
            return;
        // A surface cairo cannot create, for example one too large, leaves the bitmap undrawn.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                            static_cast<int>(height));
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return;
        }
        // Cairo requires a flush before its pixels are written directly and mark_dirty after.
        cairo_surface_flush(image);
        unsigned char* pixels = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // libwmf counts bitmap rows from the bottom.
        for (unsigned y = 0; y < height; ++y) {
            // Example: with a height of 4, libwmf's row 0 goes into surface row 3.
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(height - 1 - y) * stride);
            for (unsigned x = 0; x < width; ++x) {
                wmfRGB rgb{};
                wmf_ipa_bmp_color(api, &bmp, &rgb, draw->crop.x + x, draw->crop.y + y);
                // Packed as alpha 255 with red, green and blue; being fully opaque, the
                // premultiplied format leaves the colour unchanged.
                row[x] = 0xFF000000u | static_cast<std::uint32_t>(rgb.r) << 16 |
                         static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
            }
        }
        cairo_surface_mark_dirty(image);
        // Save and restore keep the matrix Map set for the next record.
        cairo_save(cr_);
        cairo_translate(cr_, draw->pt.x, draw->pt.y);
        cairo_scale(cr_, draw->pixel_width, draw->pixel_height);
        cairo_set_source_surface(cr_, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
        // Filtering reaches past the bitmap's edge: the edge pixels go on,
        // instead of nothing, which would fade the border to transparent.
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr_, 0, 0, width, height);
        cairo_fill(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(image);
    }

    // Fills a box with a fixed colour, ignoring the drawing mode and the brush.
    void FillBox(const wmfD_Coord& tl, const wmfD_Coord& br, const wmfRGB& rgb)
    {
        const Colour colour = ColourOf(rgb);
        cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
        cairo_rectangle(cr_, tl.x, tl.y, br.x - tl.x, br.y - tl.y);
        cairo_fill(cr_);
    }

    // Callbacks build paths on the context directly and then hand them to Fill, Stroke or
    // FillAndStroke.
    cairo_t* Cairo() { return cr_; }

private:
    // Dash lengths in pen widths (the pen is at least a pixel wide).
    void SetDashes(unsigned style, double width)
    {
        // Six slots fit the longest pattern, PS_DASHDOTDOT. Example: PS_DASH on a pen 2 wide gives
        // 36 on and 12 off.
        auto set = [&](std::initializer_list<double> lengths) {
            double scaled[6];
            int n = 0;
            for (double length : lengths)
                scaled[n++] = length * width;
            cairo_set_dash(cr_, scaled, n, 0);
        };
        switch (style) {
        case PS_DASH: set({18, 6}); break;
        case PS_DOT: set({3, 3}); break;
        case PS_DASHDOT: set({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: set({9, 3, 3, 3, 3, 3}); break;
        // A solid pen also clears dashes an earlier pen left on the context.
        default: cairo_set_dash(cr_, nullptr, 0, 0); break;
        }
    }

    // Hatches are 8 x 8 target pixels in the brush colour, on the
    // background colour when the background mode is opaque.
    bool UseHatch(const wmfDC* dc, unsigned hatch, const Colour& colour)
    {
        // Each pass of the loop adds one pixel to each line the hatch has: the horizontal line on
        // row 7, the vertical on column 7, one diagonal at (i, i) and the other at (7 - i, i). A
        // hatch value outside these six adds no pixels.
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_t* t = cairo_create(tile);
        if (dc->bgmode == OPAQUE) {
            const Colour back = ColourOf(dc->bgcolor);
            cairo_set_source_rgb(t, back.red, back.green, back.blue);
            cairo_paint(t);
        }
        cairo_set_source_rgb(t, colour.red, colour.green, colour.blue);
        for (int i = 0; i < 8; ++i) {
            const bool horizontal = hatch == HS_HORIZONTAL || hatch == HS_CROSS;
            const bool vertical = hatch == HS_VERTICAL || hatch == HS_CROSS;
            const bool forward = hatch == HS_FDIAGONAL || hatch == HS_DIAGCROSS;
            const bool backward = hatch == HS_BDIAGONAL || hatch == HS_DIAGCROSS;
            if (horizontal)
                cairo_rectangle(t, i, 7, 1, 1);
            if (vertical)
                cairo_rectangle(t, 7, i, 1, 1);
            if (forward)
                cairo_rectangle(t, i, i, 1, 1);
            if (backward)
                cairo_rectangle(t, 7 - i, i, 1, 1);
        }
        cairo_fill(t);
        cairo_destroy(t);
        UseTile(tile);
        return true;
    }

    // The whole bitmap becomes the tile, rows flipped as in DrawBitmap; an empty bitmap or a
    // surface cairo cannot create answers false, and the fill is then skipped.
    bool UsePattern(wmfAPI* api, wmfBMP bmp)
    {
        if (bmp.width == 0 || bmp.height == 0)
            return false;
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bmp.width, bmp.height);
        if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(tile);
            return false;
        }
        cairo_surface_flush(tile);
        unsigned char* pixels = cairo_image_surface_get_data(tile);
        const int stride = cairo_image_surface_get_stride(tile);
        for (unsigned y = 0; y < bmp.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(bmp.height - 1 - y) * stride);
            for (unsigned x = 0; x < bmp.width; ++x) {
                wmfRGB rgb{};
                wmf_ipa_bmp_color(api, &bmp, &rgb, x, y);
                row[x] = 0xFF000000u | static_cast<std::uint32_t>(rgb.r) << 16 |
                         static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
            }
        }
        cairo_surface_mark_dirty(tile);
        UseTile(tile);
        return true;
    }

    // Repeats the tile in target pixels, whatever the mapping.
    void UseTile(cairo_surface_t* tile)
    {
        // The pattern keeps its own reference to the tile, so the caller's is released here.
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_surface_destroy(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t toTarget;
        cairo_get_matrix(cr_, &toTarget);
        // The pattern matrix maps user space to tile space; using the current user-to-device
        // matrix makes one tile pixel one pixel of the surface cr draws on.
        cairo_pattern_set_matrix(pattern, &toTarget);
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
    }

    cairo_t* cr_;
    // The request must outlive the painter; PaintWmf's caller holds it.
    const metafile_render::RequestHeader& request_;
    cairo_matrix_t base_;
    // Stays true until a Map call finds the mapping flips one axis.
    bool keepsOrientation_ = true;
};

// The metafile as libwmf reads it: where it has read to tells which record
// plays.
struct Input {
    // at is the offset of the next byte to read; while a record plays it is where that record
    // ends.
    const std::vector<std::uint8_t>* data;
    long at = 0;
};

// libwmf keeps the device layer's data; ours links to the painter, the
// text player and the input.
struct DeviceData {
    // The pointers lead to objects on PaintWmf's stack; the struct is allocated zeroed in
    // InstallDevice, and PaintWmf fills it before libwmf reads anything.
    Painter* painter;
    wmf_text::TextPlayer* text;
    Input* input;
};

DeviceData& DataOf(wmfAPI* api) { return *static_cast<DeviceData*>(api->device_data); }

Painter& PainterOf(wmfAPI* api) { return *DataOf(api).painter; }

// A record whose mapping cannot be set is not drawn.
template <typename Info>
bool Mapped(wmfAPI* api, const Info* info)
{
    return PainterOf(api).Map(info->dc);
}

// Opening, closing, beginning and ending the output need nothing, since cairo already holds the
// target.
void Nothing(wmfAPI*) {}

// A pixel is a filled box one device pixel in size, coloured through the drawing mode.
void DrawPixel(wmfAPI* api, wmfDrawPixel_t* pixel)
{
    if (!Mapped(api, pixel))
        return;
    Colour colour;
    if (!Painter::MixColour(pixel->dc, pixel->color, colour))
        return;
    cairo_t* cr = PainterOf(api).Cairo();
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_rectangle(cr, pixel->pt.x, pixel->pt.y, pixel->pixel_width, pixel->pixel_height);
    cairo_fill(cr);
}

// Pies, chords and ellipses are filled and outlined; open arcs below are only outlined.
void DrawPie(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, Painter::ArcKind::Pie);
    PainterOf(api).FillAndStroke(api, arc->dc);
}

void DrawChord(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, Painter::ArcKind::Chord);
    PainterOf(api).FillAndStroke(api, arc->dc);
}

void DrawArc(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, Painter::ArcKind::Open);
    PainterOf(api).Stroke(arc->dc);
}

void DrawEllipse(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddEllipse(arc);
    PainterOf(api).FillAndStroke(api, arc->dc);
}

void DrawLine(wmfAPI* api, wmfDrawLine_t* line)
{
    if (!Mapped(api, line))
        return;
    cairo_t* cr = PainterOf(api).Cairo();
    cairo_move_to(cr, line->from.x, line->from.y);
    cairo_line_to(cr, line->to.x, line->to.y);
    PainterOf(api).Stroke(line->dc);
}

void DrawPolyline(wmfAPI* api, wmfPolyLine_t* line)
{
    if (!Mapped(api, line))
        return;
    PainterOf(api).AddPolygon(line->pt, line->count, false);
    PainterOf(api).Stroke(line->dc);
}

void DrawPolygon(wmfAPI* api, wmfPolyLine_t* polygon)
{
    if (!Mapped(api, polygon))
        return;
    PainterOf(api).AddPolygon(polygon->pt, polygon->count, true);
    PainterOf(api).FillAndStroke(api, polygon->dc);
}

// All polygons go into one path, so the fill rule decides which overlaps become holes; null point
// lists are skipped.
void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* polygons)
{
    if (!Mapped(api, polygons) || polygons->pt == nullptr || polygons->count == nullptr)
        return;
    Painter& painter = PainterOf(api);
    for (unsigned i = 0; i < polygons->npoly; ++i)
        if (polygons->pt[i] != nullptr)
            painter.AddPolygon(polygons->pt[i], polygons->count[i], true);
    painter.FillAndStroke(api, polygons->dc);
}

void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* rectangle)
{
    if (!Mapped(api, rectangle))
        return;
    PainterOf(api).AddRectangle(rectangle);
    PainterOf(api).FillAndStroke(api, rectangle->dc);
}

// Pattern block transfers: the ones that paint a known colour.
void DrawRop(wmfAPI* api, wmfROP_Draw_t* rop)
{
    if (!Mapped(api, rop))
        return;
    Painter& painter = PainterOf(api);
    cairo_t* cr = painter.Cairo();
    switch (rop->ROP) {
    // PATCOPY fills the box with the brush; the two below paint black or white whatever the brush,
    // and every other operation draws nothing.
    case PATCOPY:
        cairo_rectangle(cr, rop->TL.x, rop->TL.y, rop->BR.x - rop->TL.x, rop->BR.y - rop->TL.y);
        painter.Fill(api, rop->dc);
        break;
    case BLACKNESS: painter.FillBox(rop->TL, rop->BR, wmf_rgb_black()); break;
    case WHITENESS: painter.FillBox(rop->TL, rop->BR, wmf_rgb_white()); break;
    default: break;
    }
}

void DrawBitmap(wmfAPI* api, wmfBMP_Draw_t* draw)
{
    if (Mapped(api, draw))
        PainterOf(api).DrawBitmap(api, draw);
}

// The input offset is where the text record ends, which TextPlayer uses to find that record in its
// index.
void DrawText(wmfAPI* api, wmfDrawText_t* text)
{
    if (Mapped(api, text))
        DataOf(api).text->Draw(PainterOf(api).Cairo(), text->dc, DataOf(api).input->at);
}

// Answers the next byte as 0 to 255 and advances, or EOF at or past the end.
int ReadByte(void* context)
{
    auto* input = static_cast<Input*>(context);
    if (input->at < 0 || input->at >= static_cast<long>(input->data->size()))
        return EOF;
    return (*input->data)[static_cast<std::size_t>(input->at++)];
}

// Seeking to the very end is allowed, past it is not.
int Seek(void* context, long at)
{
    auto* input = static_cast<Input*>(context);
    if (at < 0 || at > static_cast<long>(input->data->size()))
        return -1;
    input->at = at;
    return 0;
}

long Tell(void* context) { return static_cast<Input*>(context)->at; }

// Fonts are found when text is drawn (see WmfText), not from libwmf's font
// map; the width libwmf asks for only bounds the picture, which the frame
// does instead.
void TakeOverFonts(wmfAPI* api)
{
    // When libwmf makes a font, the current offset is the end of the record that created it.
    // Example: the string width of "abcd" comes out as 2.
    auto* fonts = static_cast<wmfFontData*>(api->font_data);
    fonts->map = [](wmfAPI* api, wmfFont* font) { DataOf(api).text->FontCreated(font, DataOf(api).input->at); };
    fonts->stringwidth = [](wmfAPI*, wmfFont*, char* text) { return 0.5f * static_cast<float>(std::strlen(text)); };
}

// Fills every rectangle of the region with the brush.
void PaintRegion(wmfAPI* api, wmfPolyRectangle_t* region)
{
    if (!Mapped(api, region) || region->TL == nullptr || region->BR == nullptr)
        return;
    cairo_t* cr = PainterOf(api).Cairo();
    for (unsigned i = 0; i < region->count; ++i)
        cairo_rectangle(cr, region->TL[i].x, region->TL[i].y, region->BR[i].x - region->TL[i].x,
                        region->BR[i].y - region->TL[i].y);
    PainterOf(api).Fill(api, region->dc);
}

// Each rectangle becomes four bars: top and bottom span the full width at height h, left and right
// sit between them at width w. Example: rectangle (0, 0) to (10, 10) with w 2 and h 1 gives (0, 0,
// 10, 1), (0, 9, 10, 1), (0, 1, 2, 8) and (8, 1, 2, 8).
void FrameRegion(wmfAPI* api, wmfPolyRectangle_t* region)
{
    if (!Mapped(api, region) || region->TL == nullptr || region->BR == nullptr)
        return;
    cairo_t* cr = PainterOf(api).Cairo();
    const double w = region->width, h = region->height;
    for (unsigned i = 0; i < region->count; ++i) {
        const wmfD_Coord tl = region->TL[i], br = region->BR[i];
        cairo_rectangle(cr, tl.x, tl.y, br.x - tl.x, h);
        cairo_rectangle(cr, tl.x, br.y - h, br.x - tl.x, h);
        cairo_rectangle(cr, tl.x, tl.y + h, w, br.y - tl.y - 2 * h);
        cairo_rectangle(cr, br.x - w, tl.y + h, w, br.y - tl.y - 2 * h);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    PainterOf(api).Fill(api, region->dc);
}

// Replaces the clip with the region's rectangles, in the mapping of its device context.
void ClipRegion(wmfAPI* api, wmfPolyRectangle_t* region)
{
    if (Mapped(api, region))
        PainterOf(api).SetClip(region);
}

// libwmf calls this while the session is created; floods and user data are ignored, and bitmaps
// are read and freed by libwmf's own routines.
void InstallDevice(wmfAPI* api)
{
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    functions->device_open = Nothing;
    functions->device_close = Nothing;
    functions->device_begin = Nothing;
    functions->device_end = Nothing;
    functions->flood_interior = [](wmfAPI*, wmfFlood_t*) {};
    functions->flood_exterior = [](wmfAPI*, wmfFlood_t*) {};
    functions->draw_pixel = DrawPixel;
    functions->draw_pie = DrawPie;
    functions->draw_chord = DrawChord;
    functions->draw_arc = DrawArc;
    functions->draw_ellipse = DrawEllipse;
    functions->draw_line = DrawLine;
    functions->poly_line = DrawPolyline;
    functions->draw_polygon = DrawPolygon;
    functions->draw_polypolygon = DrawPolyPolygon;
    functions->draw_rectangle = DrawRectangle;
    functions->rop_draw = DrawRop;
    functions->bmp_draw = DrawBitmap;
    functions->bmp_read = wmf_ipa_bmp_read;
    functions->bmp_free = wmf_ipa_bmp_free;
    functions->draw_text = DrawText;
    functions->udata_init = [](wmfAPI*, wmfUserData_t*) {};
    functions->udata_copy = [](wmfAPI*, wmfUserData_t*) {};
    functions->udata_set = [](wmfAPI*, wmfUserData_t*) {};
    functions->udata_free = [](wmfAPI*, wmfUserData_t*) {};
    functions->region_frame = FrameRegion;
    functions->region_paint = PaintRegion;
    functions->region_clip = ClipRegion;
    // A null allocation here makes Session treat creation as failed.
    api->device_data = wmf_calloc(api, 1, sizeof(DeviceData));
}

// Owns the libwmf API; get answers null when creation failed.
class Session {
public:
    Session()
    {
        wmfAPI_Options options{};
        options.function = InstallDevice;
        // The library is told to use our device, carry on past nonfatal errors and print neither
        // errors nor debug output.
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        // A half-made API is destroyed, leaving api_ null.
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None || api_->device_data == nullptr) {
            if (api_ != nullptr)
                wmf_api_destroy(api_);
            api_ = nullptr;
        }
    }
    ~Session()
    {
        if (api_ != nullptr)
            wmf_api_destroy(api_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    wmfAPI* get() const { return api_; }

private:
    wmfAPI* api_ = nullptr;
};

} // namespace

bool PaintWmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr)
{
    Session session;
    wmfAPI* api = session.get();
    if (api == nullptr)
        return false;
    // The data is changed in place before the text index and libwmf see it, so both read the same
    // bytes.
    UnmirrorWmfStretches(data);
    Painter painter(cr, request);
    wmf_text::TextPlayer text(data);
    Input input{&data};
    // Filled before input is set up, since every callback reaches the painter, text player and
    // input through it.
    DataOf(api) = {&painter, &text, &input};
    if (wmf_bbuf_input(api, ReadByte, Seek, Tell, &input) != wmf_E_None)
        return false;
    // Set before scanning and playing, so every font libwmf makes goes through FontCreated.
    TakeOverFonts(api);
    wmfD_Rect bounds;
    // Scanning yields the bounds that playing needs.
    if (wmf_scan(api, 0, &bounds) != wmf_E_None)
        return false;
    // Save and restore keep the matrix and clip the callbacks set from reaching the caller's
    // context.
    cairo_save(cr);
    const wmf_error_t played = wmf_play(api, 0, &bounds);
    cairo_restore(cr);
    return played == wmf_E_None;
}
