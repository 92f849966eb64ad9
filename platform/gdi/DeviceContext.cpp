/*
 * Maps HDC handles to DeviceContext objects and keeps each context's selected objects and drawing
 * state. NewContext fills every new context with stock objects. After that, SelectObject and
 * SelectPalette swap objects into one slot per kind through Reselect. Each state setter looks the
 * context up through Context, stores the new value and answers the old one. A bitmap goes only
 * into a memory context, and a non-stock bitmap whose selections count is above zero is refused.
 * GetDeviceCaps checks only that the context exists; its answers come from the shared screen
 * format.
 */
#include "platform/gdi/DeviceContext.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ObjectTable.h"

#include <utility>

namespace gdi {

using namespace detail;

namespace {

// Puts the stock white brush, black pen, system font and default palette into a new context. Only
// a memory context also gets the shared default bitmap, so a screen context's bitmap slot stays
// empty and GetCurrentObject(OBJ_BITMAP) answers null for it.
std::shared_ptr<DeviceContext> NewContext(bool memory)
{
    auto dc = std::make_shared<DeviceContext>(memory);
    Reselect(dc->brush, std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH)));
    Reselect(dc->pen, std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN)));
    Reselect(dc->font, std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT)));
    Reselect(dc->palette, std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE)));
    if (memory)
        Reselect(dc->bitmap, DefaultBitmap());
    return dc;
}

// Records ERROR_INVALID_HANDLE when the handle names no context, so the callers below only have to
// test for null.
std::shared_ptr<DeviceContext> Context(HDC dc)
{
    std::shared_ptr<DeviceContext> found = FindDC(dc);
    if (!found)
        SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

// Casts object to the slot's type, stores it, and answers the handle of whatever Reselect gives
// back as the previous occupant, or a null handle when the slot was empty.
template <typename T>
HGDIOBJ SelectInto(std::shared_ptr<T>& slot, std::shared_ptr<GdiObject> object)
{
    std::shared_ptr<T> previous = Reselect(slot, std::static_pointer_cast<T>(std::move(object)));
    return previous ? HandleOf<HGDIOBJ>(*previous) : HGDIOBJ{};
}

} // namespace

HDC GetDC(void*)
{
    return Register<HDC>(NewContext(false));
}

// Only a context of type OBJ_DC is released here; a memory context passed in answers 0 and stays
// registered.
int ReleaseDC(void*, HDC dc)
{
    std::shared_ptr<DeviceContext> found = FindDC(dc);
    if (!found || found->type != OBJ_DC)
        return 0;
    RemoveObject(dc.id);
    return 1;
}

HDC CreateCompatibleDC(HDC dc)
{
    // A null dc stands for the screen; a non-null one only has to exist, because the new context
    // takes nothing from it.
    if (dc && !FindDC(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return Register<HDC>(NewContext(true));
}

bool DeleteDC(HDC dc)
{
    std::shared_ptr<DeviceContext> found = FindDC(dc);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    RemoveObject(dc.id);
    return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    std::shared_ptr<DeviceContext> context = Context(dc);
    std::shared_ptr<GdiObject> found = FindObject(object.id);
    if (!context || !found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    switch (found->type) {
    case OBJ_BITMAP:
        if (context->type != OBJ_MEMDC)
            return {};
        // Selecting the bitmap that is already in this context answers its own handle and changes
        // nothing.
        if (found == context->bitmap)
            return object;
        // A bitmap lives in one context at a time (the shared default excepted).
        if (!found->stock && found->selections.load() > 0)
            return {};
        return SelectInto(context->bitmap, found);
    case OBJ_BRUSH:
        return SelectInto(context->brush, found);
    case OBJ_PEN:
        return SelectInto(context->pen, found);
    case OBJ_FONT:
        return SelectInto(context->font, found);
    // Palettes, contexts and every other object type end up here; palettes are selected through
    // SelectPalette instead.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    std::shared_ptr<DeviceContext> context = Context(dc);
    if (!context)
        return {};
    GdiObject* object = nullptr;
    switch (type) {
    case OBJ_BITMAP:
        object = context->bitmap.get();
        break;
    case OBJ_BRUSH:
        object = context->brush.get();
        break;
    case OBJ_PEN:
        object = context->pen.get();
        break;
    case OBJ_FONT:
        object = context->font.get();
        break;
    case OBJ_PAL:
        object = context->palette.get();
        break;
    default:
        break;
    }
    return object ? HandleOf<HGDIOBJ>(*object) : HGDIOBJ{};
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!Context(dc))
        return 0;
    int bits = ScreenBitsPerPixel();
    int planes = ScreenPlanes();
    // Example: 4 bits and 1 plane give a product of 4, so this is a palette device with NUMCOLORS
    // 16, SIZEPALETTE 16, NUMRESERVED 20 and COLORRES 18. At 8 bits NUMCOLORS is 20 and
    // SIZEPALETTE is 256. At 32 bits NUMCOLORS is -1, SIZEPALETTE is 0 and COLORRES is 24.
    bool palette = bits * planes <= 8;
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
        return ScreenWidth();
    case VERTRES:
        return ScreenHeight();
    case BITSPIXEL:
        return bits;
    case PLANES:
        return planes;
    case NUMCOLORS:
        return palette ? (bits * planes >= 8 ? 20 : 1 << (bits * planes)) : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case SIZEPALETTE:
        return palette ? 1 << (bits * planes) : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    default:
        return 0;
    }
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    auto context = Context(dc);
    if (!context)
        return CLR_INVALID;
    // Only the low 24 bits are kept, so 0x01FF0000 is stored as 0x00FF0000; std::exchange answers
    // the value that was stored before.
    return std::exchange(context->textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC dc)
{
    auto context = Context(dc);
    return context ? context->textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    auto context = Context(dc);
    if (!context)
        return CLR_INVALID;
    return std::exchange(context->bkColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC dc)
{
    auto context = Context(dc);
    return context ? context->bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode)
{
    auto context = Context(dc);
    // Any mode other than these two answers 0 and leaves the stored mode untouched.
    if (!context || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    return std::exchange(context->bkMode, mode);
}

int GetBkMode(HDC dc)
{
    auto context = Context(dc);
    return context ? context->bkMode : 0;
}

int SetStretchBltMode(HDC dc, int mode)
{
    auto context = Context(dc);
    // The accepted range is BLACKONWHITE through HALFTONE, both ends included; outside it nothing
    // changes.
    if (!context || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(context->stretchMode, mode);
}

int GetStretchBltMode(HDC dc)
{
    auto context = Context(dc);
    return context ? context->stretchMode : 0;
}

bool SetBrushOrgEx(HDC dc, int x, int y, POINT* previous)
{
    auto context = Context(dc);
    if (!context)
        return false;
    // previous is optional; the new origin is stored in either case.
    if (previous)
        *previous = context->brushOrigin;
    context->brushOrigin = POINT{x, y};
    return true;
}

bool GetBrushOrgEx(HDC dc, POINT* origin)
{
    auto context = Context(dc);
    // A null origin fails without setting the last error, unlike an unknown context, for which
    // Context sets it.
    if (!context || !origin)
        return false;
    *origin = context->brushOrigin;
    return true;
}

} // namespace gdi
