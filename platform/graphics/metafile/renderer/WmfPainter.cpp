/*
 * Draws libwmf's primitives with cairo on a target of the requested width and height. The
 * constructor keeps the context's matrix as a base, and Map composes a scale from libwmf's device
 * coordinates onto the target with it, also noting whether the scale flips turning direction for
 * the arc code. The path builders append to cairo's current path. FillAndStroke, Stroke and Fill
 * then turn the device context's brush and pen into a cairo source through UseBrush and UsePen,
 * draw, and clear the path. Brushes become a solid colour, an 8 × 8 hatch tile, or a tile made
 * from their bitmap by ImageOf.
 */
#include "platform/graphics/metafile/renderer/WmfPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

namespace {

// Mapping modes in which the window maps onto the viewport.
constexpr unsigned Isotropic = 7;
constexpr unsigned Anisotropic = 8;

// Scales 0–255 channels to cairo's 0–1 range; 128 becomes about 0.502.
WmfColour ColourOf(const wmfRGB& rgb) { return {rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0}; }

} // namespace

WmfPainter::WmfPainter(cairo_t* cr, const metafile_render::RequestHeader& request) : cr_(cr), request_(request)
{
    // Map always composes onto this matrix, so calling it again replaces the mapping instead of
    // stacking it.
    cairo_get_matrix(cr_, &base_);
}

// libwmf hands out device coordinates: logical ones minus the window
// origin, times its pixel size. With an isotropic or anisotropic mapping
// the window maps onto the target, as when Windows plays a metafile
// into a rectangle; otherwise the picture's frame does.
bool WmfPainter::Map(const wmfDC* dc)
{
    double left, top, right, bottom;
    if (dc->map_mode == Isotropic || dc->map_mode == Anisotropic) {
        left = dc->Window.Ox;
        top = dc->Window.Oy;
        right = left + dc->Window.width;
        bottom = top + dc->Window.height;
    } else {
        left = request_.frame.left;
        top = request_.frame.top;
        right = request_.frame.right;
        bottom = request_.frame.bottom;
    }
    // Subtracting the window origin matches libwmf's device coordinates. With a window at (100,
    // 50), 200 wide and a pixel width of 0.5, x0 is 0 and x1 is 100; a target 400 wide then gives
    // sx = 4.
    const double x0 = (left - dc->Window.Ox) * dc->pixel_width;
    const double x1 = (right - dc->Window.Ox) * dc->pixel_width;
    const double y0 = (top - dc->Window.Oy) * dc->pixel_height;
    const double y1 = (bottom - dc->Window.Oy) * dc->pixel_height;
    // A zero or non-finite extent would make an infinite scale; on false the context's matrix is
    // left as it was.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) || x1 == x0 ||
        y1 == y0)
        return false;
    const double sx = request_.width / (x1 - x0), sy = request_.height / (y1 - y0);
    cairo_matrix_t scale;
    // Sends x0 to 0 and x1 to the target width: x0·sx − x0·sx = 0, and (x1 − x0)·sx = width.
    cairo_matrix_init(&scale, sx, 0, 0, sy, -x0 * sx, -y0 * sy);
    cairo_matrix_t combined;
    // The scale applies first and the caller's base matrix second.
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
bool WmfPainter::MixColour(const wmfDC* dc, const wmfRGB& rgb, WmfColour& out)
{
    // Only these three modes give their own colour; every other mode paints the pen or brush
    // colour unchanged.
    switch (dc->ROPmode) {
    case R2_NOP: return false;
    case R2_BLACK: out = {}; return true;
    case R2_WHITE: out = {1, 1, 1}; return true;
    case R2_NOTCOPYPEN: out = {1 - rgb.r / 255.0, 1 - rgb.g / 255.0, 1 - rgb.b / 255.0}; return true;
    default: out = ColourOf(rgb); return true;
    }
}

bool WmfPainter::UsePen(const wmfDC* dc)
{
    const wmfPen* pen = dc->pen;
    // A null pen draws nothing: false tells the caller to skip the stroke.
    if (pen == nullptr || (pen->lopnStyle & PS_STYLE_MASK) == PS_NULL)
        return false;
    WmfColour colour;
    if (!MixColour(dc, pen->lopnColor, colour))
        return false;
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);

    // The width is raised to at least one target pixel. The device-to-user distance of one device
    // unit gives that pixel in user units, with the sign dropped because the mapping may flip.
    // With sx = 4 and a pen of width 0, the line becomes 0.25 wide. The negated comparison also
    // catches NaN.
    double width = std::abs(pen->width);
    double onePixel = 1, unused = 0;
    cairo_device_to_user_distance(cr_, &onePixel, &unused);
    onePixel = std::abs(onePixel);
    if (!(width > onePixel))
        width = onePixel;
    cairo_set_line_width(cr_, width);

    // Every other cap and join style draws round.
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
    // Dashes are scaled by the already-raised width, so a thin dotted pen still shows gaps.
    SetDashes(pen->lopnStyle & PS_STYLE_MASK, width);
    return true;
}

bool WmfPainter::UseBrush(wmfAPI* api, const wmfDC* dc)
{
    const wmfBrush* brush = dc->brush;
    if (brush == nullptr || brush->lbStyle == BS_NULL)
        return false;
    WmfColour colour;
    if (!MixColour(dc, brush->lbColor, colour))
        return false;
    // WINDING maps to cairo's nonzero rule; any other value fills even-odd.
    cairo_set_fill_rule(cr_, dc->polyfillmode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (brush->lbStyle == BS_HATCHED)
        return UseHatch(dc, brush->lbHatch, colour);
    // A pattern brush without bitmap data falls through to the solid colour; with one, the
    // bitmap's own colours are used and the drawing mode only decides whether anything is filled.
    if ((brush->lbStyle == BS_PATTERN || brush->lbStyle == BS_DIBPATTERN ||
         brush->lbStyle == BS_DIBPATTERNPT) &&
        brush->bmp.data != nullptr)
        return UsePattern(api, brush->bmp);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    return true;
}

// Fills and outlines the current path, then clears it.
void WmfPainter::FillAndStroke(wmfAPI* api, const wmfDC* dc)
{
    // Filling first puts the outline on top of the fill; both keep the path, and clearing it at
    // the end leaves the next primitive an empty path even when nothing was drawn.
    if (UseBrush(api, dc))
        cairo_fill_preserve(cr_);
    if (UsePen(dc))
        cairo_stroke_preserve(cr_);
    cairo_new_path(cr_);
}

void WmfPainter::Stroke(const wmfDC* dc)
{
    if (UsePen(dc))
        cairo_stroke_preserve(cr_);
    cairo_new_path(cr_);
}

// Fills the current path with the brush only, then clears it.
void WmfPainter::Fill(wmfAPI* api, const wmfDC* dc)
{
    if (UseBrush(api, dc))
        cairo_fill_preserve(cr_);
    cairo_new_path(cr_);
}

// libwmf gives the ends relative to the centre, in the order that runs
// clockwise on a y-down device (Windows' counterclockwise from the
// first radial to the second, reversed).
void WmfPainter::AddArc(const wmfDrawArc_t* arc, ArcKind kind)
{
    // Centre and radii come from the bounding box, in whichever order its corners were given.
    const double cx = (arc->TL.x + arc->BR.x) / 2, cy = (arc->TL.y + arc->BR.y) / 2;
    const double rx = std::abs(arc->BR.x - arc->TL.x) / 2, ry = std::abs(arc->BR.y - arc->TL.y) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    // Dividing by the radii turns the end points into angles on the unit circle that the scaled
    // arc uses: with rx = 4 and ry = 2, a start of (2, 1) gives atan2(0.5, 0.5) = π/4.
    const double from = std::atan2(arc->start.y / ry, arc->start.x / rx);
    double to = std::atan2(arc->end.y / ry, arc->end.x / rx);
    // Equal angles draw the whole ellipse, turning a full circle in the drawing direction.
    if (from == to)
        to = from + (keepsOrientation_ ? 2 : -2) * std::numbers::pi;
    // A pie starts at the centre, so the line to the arc and the closing line form its two radii;
    // the others start a new sub-path so that no line joins the previous point.
    if (kind == ArcKind::Pie)
        cairo_move_to(cr_, cx, cy);
    else
        cairo_new_sub_path(cr_);
    // The scale only shapes the arc: cairo stores the path in device space, so restoring keeps the
    // arc while the line width and later path segments stay unscaled.
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    // Drawing in the negative direction when the mapping flips keeps the arc turning clockwise on
    // the target.
    if (keepsOrientation_)
        cairo_arc(cr_, 0, 0, 1, from, to);
    else
        cairo_arc_negative(cr_, 0, 0, 1, from, to);
    cairo_restore(cr_);
    if (kind != ArcKind::Open)
        cairo_close_path(cr_);
}

void WmfPainter::AddEllipse(const wmfDrawArc_t* arc)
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

void WmfPainter::AddRectangle(const wmfDrawRectangle_t* r)
{
    const double left = std::min(r->TL.x, r->BR.x), right = std::max(r->TL.x, r->BR.x);
    const double top = std::min(r->TL.y, r->BR.y), bottom = std::max(r->TL.y, r->BR.y);
    // Corner radii are half the given ellipse size, capped at half the box, so corners never
    // overlap.
    const double rx = std::min<double>(std::abs(r->width) / 2, (right - left) / 2);
    const double ry = std::min<double>(std::abs(r->height) / 2, (bottom - top) / 2);
    // With either radius zero the corners are square.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr_, left, top, right - left, bottom - top);
        return;
    }
    constexpr double QuarterTurn = std::numbers::pi / 2;
    cairo_new_sub_path(cr_);
    // The corners run clockwise on a y-down device from the top right, each arc a quarter turn
    // from its start angle; cairo adds the straight edges between consecutive arcs.
    const struct {
        double x, y, from;
    } corners[] = {{right - rx, top + ry, -QuarterTurn},
                   {right - rx, bottom - ry, 0},
                   {left + rx, bottom - ry, QuarterTurn},
                   {left + rx, top + ry, 2 * QuarterTurn}};
    for (const auto& corner : corners) {
        cairo_save(cr_);
        cairo_translate(cr_, corner.x, corner.y);
        cairo_scale(cr_, rx, ry);
        cairo_arc(cr_, 0, 0, 1, corner.from, corner.from + QuarterTurn);
        cairo_restore(cr_);
    }
    cairo_close_path(cr_);
}

void WmfPainter::AddPolygon(const wmfD_Coord* points, unsigned count, bool close)
{
    if (count == 0)
        return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (unsigned i = 1; i < count; ++i)
        cairo_line_to(cr_, points[i].x, points[i].y);
    if (close)
        cairo_close_path(cr_);
}

void WmfPainter::SetClip(const wmfPolyRectangle_t* region)
{
    // cairo_clip intersects with the clip already set, so it is reset first; an empty region
    // leaves no clip at all.
    cairo_reset_clip(cr_);
    if (region->count == 0 || region->TL == nullptr || region->BR == nullptr)
        return;
    for (unsigned i = 0; i < region->count; ++i)
        cairo_rectangle(cr_, region->TL[i].x, region->TL[i].y, region->BR[i].x - region->TL[i].x,
                        region->BR[i].y - region->TL[i].y);
    cairo_clip(cr_);
}

void WmfPainter::DrawBitmap(wmfAPI* api, const wmfBMP_Draw_t* draw)
{
    wmfBMP bmp = draw->bmp;
    const unsigned width = draw->crop.w, height = draw->crop.h;
    if (bmp.data == nullptr || width == 0 || height == 0 || draw->crop.x + width > bmp.width ||
        draw->crop.y + height > bmp.height)
        return;
    cairo_surface_t* image = ImageOf(api, bmp, draw->crop.x, draw->crop.y, width, height);
    if (image == nullptr)
        return;
    cairo_save(cr_);
    // One bitmap pixel covers pixel_width × pixel_height device units from the destination point.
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
    // cairo's source keeps its own reference to the image, so releasing ours here is enough.
    cairo_surface_destroy(image);
}

void WmfPainter::FillBox(const wmfD_Coord& tl, const wmfD_Coord& br, const wmfRGB& rgb)
{
    // The colour is painted as given, with no drawing mode applied.
    const WmfColour colour = ColourOf(rgb);
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
    cairo_rectangle(cr_, tl.x, tl.y, br.x - tl.x, br.y - tl.y);
    cairo_fill(cr_);
}

// Dash lengths in pen widths (the pen is at least a pixel wide).
void WmfPainter::SetDashes(unsigned style, double width)
{
    // Six places hold the longest dash list. PS_DASH on a pen 2 wide gives 36 on and 12 off.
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
    // Solid and every other style draw without dashes.
    default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
}

// Hatches are 8 x 8 target pixels in the brush colour, on the
// background colour when the background mode is opaque.
bool WmfPainter::UseHatch(const wmfDC* dc, unsigned hatch, const WmfColour& colour)
{
    // A new image surface starts fully transparent, so without an opaque background only the hatch
    // lines show.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* t = cairo_create(tile);
    if (dc->bgmode == OPAQUE) {
        const WmfColour back = ColourOf(dc->bgcolor);
        cairo_set_source_rgb(t, back.red, back.green, back.blue);
        cairo_paint(t);
    }
    cairo_set_source_rgb(t, colour.red, colour.green, colour.blue);
    // Each pass adds one cell of each line the style has: the bottom row, the right column, the
    // top-left to bottom-right diagonal, or the opposite one; a cross style adds two. All the
    // cells are filled at once afterwards.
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
    // UseTile takes over the surface.
    UseTile(tile);
    return true;
}

bool WmfPainter::UsePattern(wmfAPI* api, wmfBMP bmp)
{
    // An empty bitmap gives no source, so UseBrush reports that nothing is filled.
    if (bmp.width == 0 || bmp.height == 0)
        return false;
    cairo_surface_t* tile = ImageOf(api, bmp, 0, 0, bmp.width, bmp.height);
    if (tile == nullptr)
        return false;
    UseTile(tile);
    return true;
}

// A part of a bitmap as an opaque cairo image (null when cairo cannot make
// one); the caller destroys it. libwmf counts bitmap rows from the bottom.
cairo_surface_t* WmfPainter::ImageOf(wmfAPI* api, wmfBMP& bmp, unsigned firstColumn, unsigned firstRow,
                                     unsigned width, unsigned height)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                        static_cast<int>(height));
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    // cairo requires a flush before writing an image's pixels directly and mark_dirty after.
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (unsigned y = 0; y < height; ++y) {
        // libwmf's row y goes to image row height − 1 − y: with 4 rows, libwmf's row 0 becomes the
        // image's last row.
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(height - 1 - y) * stride);
        for (unsigned x = 0; x < width; ++x) {
            wmfRGB rgb{};
            wmf_ipa_bmp_color(api, &bmp, &rgb, firstColumn + x, firstRow + y);
            // Alpha is always 0xFF, so cairo's premultiplied format stores the colour as it is.
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(rgb.r) << 16 |
                     static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
        }
    }
    cairo_surface_mark_dirty(image);
    return image;
}

// Repeats the tile in target pixels, whatever the mapping.
void WmfPainter::UseTile(cairo_surface_t* tile)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the surface, so releasing ours here hands the tile
    // over.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t toTarget;
    cairo_get_matrix(cr_, &toTarget);
    // A pattern matrix maps user space to pattern space; using the context's user-to-device matrix
    // makes pattern space the device, so one tile pixel covers one target pixel.
    cairo_pattern_set_matrix(pattern, &toTarget);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
}
