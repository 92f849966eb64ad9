/*
 * Creates palette objects from a LOGPALETTE and reads or writes ranges of their entries.
 * SelectPalette puts a palette into a context without the one-context limit that bitmaps have, and
 * stores the forceBackground flag. RealizePalette only reports the selected palette's entry count.
 * GetNearestPaletteIndex copies the entries into an RGBQUAD table and passes it to NearestIndex.
 */
#include "platform/gdi/Palettes.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ObjectTable.h"

namespace gdi {

using namespace detail;

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    // palNumEntries of 0 is accepted and gives an empty palette, for which GetNearestPaletteIndex
    // then answers CLR_INVALID.
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    auto object = std::make_shared<PaletteObject>();
    object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Register<HPALETTE>(object);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    auto object = FindPalette(palette);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto size = static_cast<UINT>(object->entries.size());
    if (!entries)
        return size;
    UINT copied = 0;
    // The copy stops at whichever ends first, the palette or count: with 16 entries, start 14 and
    // count 5, two entries are copied, and a start of 16 or more copies none.
    for (UINT i = start; i < size && copied < count; ++i)
        entries[copied++] = object->entries[i];
    return copied;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto object = FindPalette(palette);
    if (!object || !entries)
        return 0;
    auto size = static_cast<UINT>(object->entries.size());
    UINT copied = 0;
    for (UINT i = start; i < size && copied < count; ++i)
        object->entries[i] = entries[copied++];
    return copied;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    auto object = FindPalette(palette);
    if (!object || object->entries.empty())
        return CLR_INVALID;
    std::vector<RGBQUAD> table;
    table.reserve(object->entries.size());
    for (const PALETTEENTRY& e : object->entries)
        table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    return NearestIndex(table, PixelFromColorref(color));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground)
{
    auto context = FindDC(dc);
    auto object = FindPalette(palette);
    if (!context || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    std::shared_ptr<PaletteObject> previous = Reselect(context->palette, object);
    // The flag is stored whatever it was before, even when the same palette is selected again.
    context->paletteBackground = forceBackground;
    return previous ? HandleOf<HPALETTE>(*previous) : HPALETTE{};
}

UINT RealizePalette(HDC dc)
{
    auto context = FindDC(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    return context->palette ? static_cast<UINT>(context->palette->entries.size()) : 0;
}

} // namespace gdi
