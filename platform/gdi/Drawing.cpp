/*
 * Creates brush and pen objects and paints solid colour onto a context's pixel surface. FillSolid
 * does all the painting: it clips a rectangle to the surface and fills each row with one native
 * value, converted through BrushValue. FillRect paints with a brush passed by handle, while
 * Rectangle uses the pen and brush selected in the context. GetPixel and SetPixel convert between
 * COLORREF and the surface's native pixel values. When a context has no surface, the fill calls
 * succeed without painting, and GetPixel and SetPixel answer CLR_INVALID.
 */
#include "platform/gdi/Drawing.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ContextAccess.h"

#include <algorithm>

namespace gdi {

using namespace detail;

namespace {

// Paints rect with one colour (right and bottom exclusive), clipped.
void FillSolid(const Surface& s, RECT rect, Pixel color)
{
    // Clipping example: rect (-5, 2, 10, 8) on an 8 x 8 surface becomes columns 0 to 7 and rows 2
    // to 7; a rectangle that lies entirely outside returns before any write.
    int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    int right = std::min(rect.right, s.width), bottom = std::min(rect.bottom, s.height);
    if (left >= right || top >= bottom)
        return;
    std::uint32_t value = BrushValue(s, color);
    for (int y = top; y < bottom; ++y)
        FillNative(s, y, left, right - left, value);
}

} // namespace

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto brush = std::make_shared<BrushObject>();
    brush->brush.lbStyle = BS_SOLID;
    brush->brush.lbColor = color & 0xFFFFFF;
    return Register<HBRUSH>(brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* description)
{
    if (!description || (description->lbStyle != BS_SOLID && description->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    auto brush = std::make_shared<BrushObject>();
    brush->brush = *description;
    // The colour is masked to 24 bits as in CreateSolidBrush, whatever high bits the caller passed
    // in.
    brush->brush.lbColor &= 0xFFFFFF;
    return Register<HBRUSH>(brush);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style != PS_SOLID && style != PS_NULL && style != PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    auto pen = std::make_shared<PenObject>();
    pen->pen.lopnStyle = static_cast<UINT>(style);
    // A width of 0 or less becomes 1, and only the x member of lopnWidth is set.
    pen->pen.lopnWidth.x = std::max(width, 1);
    pen->pen.lopnColor = color & 0xFFFFFF;
    return Register<HPEN>(pen);
}

bool FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    auto context = FindDC(dc);
    auto paint = FindBrush(brush);
    if (!context || !paint || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A BS_NULL brush, or a context without pixels, answers true without painting anything.
    if (Surface* s = context->Pixels(); s && paint->brush.lbStyle == BS_SOLID)
        FillSolid(*s, *rect, PixelFromColorref(paint->brush.lbColor));
    return true;
}

bool Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    auto context = FindDC(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    Surface* s = context->Pixels();
    if (!s)
        return true;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const LOGPEN& pen = context->pen->pen;
    const LOGBRUSH& brush = context->brush->brush;
    bool outlined = pen.lopnStyle != PS_NULL;
    // Without a pen the filled area loses its right column and bottom row.
    int band = outlined ? std::max<int>(pen.lopnWidth.x, 1) : 0;
    RECT inner{left + band, top + band, right - band, bottom - band};
    if (!outlined) {
        inner.right -= 1;
        inner.bottom -= 1;
    }
    if (brush.lbStyle == BS_SOLID && inner.left < inner.right && inner.top < inner.bottom)
        FillSolid(*s, inner, PixelFromColorref(brush.lbColor));
    if (!outlined)
        return true;
    Pixel color = PixelFromColorref(pen.lopnColor);
    // Each band is clamped to half the span, rounded up, so thick pens on small rectangles do not
    // reach past the far edge. Example: a width of 3 with band 5 gives bandX 2, and the left and
    // right strips overlap to cover every column.
    int bandX = std::min(band, (right - left + 1) / 2), bandY = std::min(band, (bottom - top + 1) / 2);
    FillSolid(*s, RECT{left, top, right, top + bandY}, color);
    FillSolid(*s, RECT{left, bottom - bandY, right, bottom}, color);
    FillSolid(*s, RECT{left, top, left + bandX, bottom}, color);
    FillSolid(*s, RECT{right - bandX, top, right, bottom}, color);
    return true;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    auto context = FindDC(dc);
    Surface* s = context ? context->Pixels() : nullptr;
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height)
        return CLR_INVALID;
    std::uint32_t value = 0;
    ReadNative(*s, y, x, 1, &value);
    return ColorrefFromPixel(PixelFromNative(*s, value));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    auto context = FindDC(dc);
    Surface* s = context ? context->Pixels() : nullptr;
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height)
        return CLR_INVALID;
    // The answer is converted back from the native value, so a surface with fewer colours reports
    // the colour it actually stores, not the one asked for.
    std::uint32_t value = NativeFromPixel(*s, PixelFromColorref(color));
    WriteNative(*s, y, x, 1, &value);
    return ColorrefFromPixel(PixelFromNative(*s, value));
}

} // namespace gdi
