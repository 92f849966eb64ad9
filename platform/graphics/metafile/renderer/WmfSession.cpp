/*
 * Plays a Windows metafile through libwmf onto a cairo context. PaintWmf first runs the rewriting
 * passes over the bytes, then builds the painter, the text player and the attribute table, links
 * them into libwmf's device data, and hands libwmf a byte reader over the same vector. libwmf
 * scans and then plays the records, calling back into the static functions here for each
 * primitive. Every callback goes through Mapped, which applies the attributes for the record being
 * played and sets the painter's mapping before anything is drawn. The device data points at
 * objects on PaintWmf's stack, so callbacks are only valid while PaintWmf runs.
 */
#include "platform/graphics/metafile/renderer/WmfSession.h"

#include "platform/graphics/metafile/renderer/MirroredStretches.h"
#include "platform/graphics/metafile/renderer/WmfDeviceAttributes.h"
#include "platform/graphics/metafile/renderer/WmfObjectLifetimes.h"
#include "platform/graphics/metafile/renderer/WmfPainter.h"
#include "platform/graphics/metafile/renderer/WmfText.h"

#include <cstdio>
#include <cstring>

namespace {

// The metafile as libwmf reads it: where it has read to tells which record
// plays.
struct Input {
    // Borrowed from PaintWmf; the vector must outlive the session.
    const std::vector<std::uint8_t>* data;
    // Offset of the next byte libwmf will read; after a record has been read it is that record's
    // end offset, which is the key the attribute and text tables use.
    long at = 0;
};

// libwmf keeps the device layer's data; ours links to the painter, the
// text player, the attributes and the input.
struct DeviceData {
    // All four pointers are zero from wmf_calloc until PaintWmf assigns them, so no callback may
    // run before that assignment.
    WmfPainter* painter;
    wmf_text::TextPlayer* text;
    const WmfDeviceAttributes* attributes;
    Input* input;
};

DeviceData& DataOf(wmfAPI* api) { return *static_cast<DeviceData*>(api->device_data); }

WmfPainter& PainterOf(wmfAPI* api) { return *DataOf(api).painter; }

// Every primitive starts here: the context gets the attributes that
// libwmf lost, and the painter its mapping.
template <typename Info>
bool Mapped(wmfAPI* api, const Info* info)
{
    // Attributes go first because Map reads the device context that Apply may have just changed.
    DataOf(api).attributes->Apply(info->dc, DataOf(api).input->at);
    return PainterOf(api).Map(info->dc);
}

// Used for the open, close, begin and end hooks, which need no work because the cairo context
// already exists.
void Nothing(wmfAPI*) {}

// A pixel is filled as a rectangle of the device's pixel size, so it stays visible at any scale; a
// drawing mode that leaves the target alone skips it.
void DrawPixel(wmfAPI* api, wmfDrawPixel_t* pixel)
{
    if (!Mapped(api, pixel))
        return;
    WmfColour colour;
    if (!WmfPainter::MixColour(pixel->dc, pixel->color, colour))
        return;
    cairo_t* cr = PainterOf(api).Cairo();
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_rectangle(cr, pixel->pt.x, pixel->pt.y, pixel->pixel_width, pixel->pixel_height);
    cairo_fill(cr);
}

void DrawPie(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, WmfPainter::ArcKind::Pie);
    PainterOf(api).FillAndStroke(api, arc->dc);
}

void DrawChord(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, WmfPainter::ArcKind::Chord);
    PainterOf(api).FillAndStroke(api, arc->dc);
}

void DrawArc(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Mapped(api, arc))
        return;
    PainterOf(api).AddArc(arc, WmfPainter::ArcKind::Open);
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

void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* polygons)
{
    if (!Mapped(api, polygons) || polygons->pt == nullptr || polygons->count == nullptr)
        return;
    WmfPainter& painter = PainterOf(api);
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
    // Returning here when Map fails also leaves the current path empty, so no stray geometry
    // reaches the next fill.
    if (!Mapped(api, rop))
        return;
    WmfPainter& painter = PainterOf(api);
    cairo_t* cr = painter.Cairo();
    // PATCOPY fills the box with the current brush, and the two fixed-colour operations ignore the
    // brush; any other raster operation draws nothing.
    switch (rop->ROP) {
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

void DrawText(wmfAPI* api, wmfDrawText_t* text)
{
    if (Mapped(api, text))
        DataOf(api).text->Draw(PainterOf(api).Cairo(), text->dc, DataOf(api).input->at);
}

// Returns EOF both past the end and for a negative offset, so libwmf stops reading instead of
// indexing outside the vector.
int ReadByte(void* context)
{
    auto* input = static_cast<Input*>(context);
    if (input->at < 0 || input->at >= static_cast<long>(input->data->size()))
        return EOF;
    return (*input->data)[static_cast<std::size_t>(input->at++)];
}

// Seeking to exactly the size is allowed, which leaves the reader at end of file; anything beyond
// that fails with -1.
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
    auto* fonts = static_cast<wmfFontData*>(api->font_data);
    // libwmf calls this for every font it creates; the text player matches it to the
    // CREATEFONTINDIRECT record that ends at the current read offset.
    fonts->map = [](wmfAPI* api, wmfFont* font) { DataOf(api).text->FontCreated(font, DataOf(api).input->at); };
    // Half an em per byte, for example 0.5 * 10 = 5 for a ten-character string; the frame bounds
    // the picture, so this value never places text.
    fonts->stringwidth = [](wmfAPI*, wmfFont*, char* text) { return 0.5f * static_cast<float>(std::strlen(text)); };
}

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

// Each rectangle is framed by four strips: the top and bottom strips span the full width with
// height h, and the left and right strips of width w fill the height between them.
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
    // Nonzero winding makes overlapping strips paint as their union, whatever the direction each
    // rectangle winds.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    PainterOf(api).Fill(api, region->dc);
}

void ClipRegion(wmfAPI* api, wmfPolyRectangle_t* region)
{
    if (Mapped(api, region))
        PainterOf(api).SetClip(region);
}

// Runs inside wmf_api_create. Every hook libwmf may call is set, with no-ops for the ones this
// device ignores (flood fills and user data), and bitmaps are read and freed by libwmf's own
// helpers.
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
    // Zeroed memory from libwmf's allocator, which libwmf frees with the API; Session treats a
    // null result as a failed creation.
    api->device_data = wmf_calloc(api, 1, sizeof(DeviceData));
}

// Owns one wmfAPI and destroys it on exit; after a failed creation get() is null.
class Session {
public:
    Session()
    {
        wmfAPI_Options options{};
        options.function = InstallDevice;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        // The flags route setup through InstallDevice and make libwmf carry on past nonfatal
        // errors without printing errors or debug output.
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

// Returns false when no session can be made, when libwmf rejects the input or the scan fails, or
// when playing reports an error; data may be rewritten in place.
bool PaintWmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr)
{
    Session session;
    wmfAPI* api = session.get();
    if (api == nullptr)
        return false;
    // Both passes rewrite the bytes before any table is built, so the text index and the
    // attributes read the same records libwmf will play.
    UnmirrorWmfStretches(data);
    KeepSelectedWmfObjects(data);
    WmfPainter painter(cr, request);
    wmf_text::TextPlayer text(data);
    const WmfDeviceAttributes attributes(data);
    Input input{&data};
    // This must come after every object it points to is constructed and before wmf_scan, whose
    // callbacks already read it.
    DataOf(api) = {&painter, &text, &attributes, &input};
    if (wmf_bbuf_input(api, ReadByte, Seek, Tell, &input) != wmf_E_None)
        return false;
    // Comes after the input is attached and before scanning, so libwmf's font map never uses its
    // own mapper.
    TakeOverFonts(api);
    wmfD_Rect bounds;
    if (wmf_scan(api, 0, &bounds) != wmf_E_None)
        return false;
    // The save and restore keep the clip, matrix and source that callbacks set from reaching the
    // caller's context, even when play fails partway.
    cairo_save(cr);
    const wmf_error_t played = wmf_play(api, 0, &bounds);
    cairo_restore(cr);
    return played == wmf_E_None;
}
