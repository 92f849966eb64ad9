#pragma once
// Draws the primitives libwmf calls back with onto a cairo context: libwmf
// reads the records and keeps the device-context state (objects, mapping
// modes, clipping, text alignment); this painter maps its device
// coordinates onto the target and draws with the pens, brushes and drawing
// modes of the context it hands over.

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cairo.h>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
}

struct WmfColour {
    double red = 0, green = 0, blue = 0;
};

class WmfPainter {
public:
    // Draws so that request.frame (logical units) fills the target
    // rectangle; cr's origin is the target's top-left corner.
    WmfPainter(cairo_t* cr, const metafile_render::RequestHeader& request);

    // Sets the mapping of the context for the next primitive; false when
    // it maps onto nothing (or cannot be undone), and the primitive is
    // skipped.
    bool Map(const wmfDC* dc);
    // The colour a drawing mode leaves of a pen or brush colour; false
    // when the mode leaves the target alone.
    static bool MixColour(const wmfDC* dc, const wmfRGB& rgb, WmfColour& out);

    enum class ArcKind { Open, Chord, Pie };
    // Paths, added to the current one.
    void AddArc(const wmfDrawArc_t* arc, ArcKind kind);
    void AddEllipse(const wmfDrawArc_t* arc);
    void AddRectangle(const wmfDrawRectangle_t* r);
    void AddPolygon(const wmfD_Coord* points, unsigned count, bool close);

    // The current path filled with the brush and outlined with the pen,
    // outlined only, or filled only; each clears the path.
    void FillAndStroke(wmfAPI* api, const wmfDC* dc);
    void Stroke(const wmfDC* dc);
    void Fill(wmfAPI* api, const wmfDC* dc);

    void SetClip(const wmfPolyRectangle_t* region);
    void DrawBitmap(wmfAPI* api, const wmfBMP_Draw_t* draw);
    void FillBox(const wmfD_Coord& tl, const wmfD_Coord& br, const wmfRGB& rgb);

    cairo_t* Cairo() { return cr_; }

private:
    bool UsePen(const wmfDC* dc);
    bool UseBrush(wmfAPI* api, const wmfDC* dc);
    void SetDashes(unsigned style, double width);
    bool UseHatch(const wmfDC* dc, unsigned hatch, const WmfColour& colour);
    bool UsePattern(wmfAPI* api, wmfBMP bmp);
    static cairo_surface_t* ImageOf(wmfAPI* api, wmfBMP& bmp, unsigned firstColumn, unsigned firstRow,
                                    unsigned width, unsigned height);
    void UseTile(cairo_surface_t* tile);

    cairo_t* cr_;
    const metafile_render::RequestHeader& request_;
    cairo_matrix_t base_;
    bool keepsOrientation_ = true;
};
