/*
 * Answers queries on handle-table entries and deletes them. Both GetObjectType overloads look up
 * the same table, but the HGDIOBJ overload answers 0 for contexts. GetObject builds a fixed-size
 * description of the object and copies it out through CopyOut, where a null buffer asks only for
 * the size. DeleteObject refuses contexts and answers true for stock objects without removing
 * them. It also refuses any non-palette object whose selections count is above zero.
 */
#include "platform/gdi/Objects.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ObjectTable.h"

#include <cstring>

namespace gdi {

using namespace detail;

DWORD GetObjectType(HGDIOBJ object)
{
    std::shared_ptr<GdiObject> found = FindObject(object.id);
    if (!found || found->type == OBJ_DC || found->type == OBJ_MEMDC)
        return 0;
    return found->type;
}

DWORD GetGdiObjectCount()
{
    return static_cast<DWORD>(CountObjects());
}

DWORD GetObjectType(HDC dc)
{
    std::shared_ptr<DeviceContext> found = FindDC(dc);
    return found ? found->type : 0;
}

namespace {

template <typename T>
int CopyOut(const T& value, int size, void* buffer)
{
    // With no buffer the needed size is answered; a buffer smaller than T answers 0 and nothing is
    // written.
    if (!buffer)
        return sizeof(T);
    if (size < static_cast<int>(sizeof(T)))
        return 0;
    std::memcpy(buffer, &value, sizeof(T));
    return sizeof(T);
}

DIBSECTION DescribeBitmap(const BitmapObject& bitmap)
{
    const Surface& s = bitmap.surface;
    DIBSECTION ds;
    ds.dsBm.bmWidth = s.width;
    ds.dsBm.bmHeight = s.height;
    // The row width is reported unsigned, so a stride of -40 and one of 40 both give bmWidthBytes
    // 40.
    ds.dsBm.bmWidthBytes = static_cast<LONG>(s.stride < 0 ? -s.stride : s.stride);
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = static_cast<WORD>(s.bpp);
    if (!bitmap.dibSection)
        return ds;
    ds.dsBm.bmBits = bitmap.memory.get();
    ds.dsBmih.biWidth = s.width;
    // The sign of biHeight follows the stride: a stride of -40 with 10 rows gives biHeight 10, a
    // stride of 40 gives -10, and biSizeImage is 400 in both cases.
    ds.dsBmih.biHeight = s.stride < 0 ? s.height : -s.height;
    ds.dsBmih.biBitCount = static_cast<WORD>(s.bpp);
    ds.dsBmih.biCompression = bitmap.compression;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(ds.dsBm.bmWidthBytes) * static_cast<DWORD>(s.height);
    ds.dsBmih.biClrUsed = s.Indexed() ? static_cast<DWORD>(s.colors.size()) : 0;
    if (bitmap.compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i)
            ds.dsBitfields[i] = s.masks[i];
    return ds;
}

} // namespace

int GetObject(HGDIOBJ object, int size, void* buffer)
{
    std::shared_ptr<GdiObject> found = FindObject(object.id);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (found->type) {
    case OBJ_BITMAP: {
        auto& bitmap = static_cast<BitmapObject&>(*found);
        DIBSECTION ds = DescribeBitmap(bitmap);
        // A DIB section with a null buffer asks for the full DIBSECTION size. A buffer too small
        // for a DIBSECTION gets the BITMAP part instead, if it has room for that.
        if (bitmap.dibSection && (!buffer || size >= static_cast<int>(sizeof(DIBSECTION))))
            return CopyOut(ds, size, buffer);
        return CopyOut(ds.dsBm, size, buffer);
    }
    case OBJ_PAL: {
        auto count = static_cast<WORD>(static_cast<PaletteObject&>(*found).entries.size());
        return CopyOut(count, size, buffer);
    }
    case OBJ_BRUSH:
        return CopyOut(static_cast<BrushObject&>(*found).brush, size, buffer);
    case OBJ_PEN:
        return CopyOut(static_cast<PenObject&>(*found).pen, size, buffer);
    case OBJ_FONT:
        return CopyOut(static_cast<FontObject&>(*found).font, size, buffer);
    default:
        return 0;
    }
}

bool DeleteObject(HGDIOBJ object)
{
    std::shared_ptr<GdiObject> found = FindObject(object.id);
    if (!found || found->type == OBJ_DC || found->type == OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Stock objects are shared by every context, so the call answers true while the object stays
    // in the table.
    if (found->stock)
        return true;
    // A selected palette may go; the contexts keep using it until they select
    // another. Other objects stay while a context uses them.
    if (found->type != OBJ_PAL && found->selections.load() > 0)
        return false;
    RemoveObject(object.id);
    return true;
}

HGDIOBJ GetStockObject(int index)
{
    std::shared_ptr<GdiObject> stock = StockObject(index);
    return stock ? HandleOf<HGDIOBJ>(*stock) : HGDIOBJ{};
}

bool GdiFlush() { return true; }

} // namespace gdi
