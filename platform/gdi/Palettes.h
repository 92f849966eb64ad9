#pragma once
// Logical palettes.

#include "platform/gdi/Types.h"

namespace gdi {

// palVersion must be 0x300 and palNumEntries 0..256; entries and their
// flags are kept as given. Null on failure.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Copies up to count entries from start; with a null entries pointer
// answers the palette's entry count. Answers the number copied.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// The index of the entry nearest to color (least squared RGB distance,
// lowest index on ties); CLR_INVALID for an empty or unknown palette.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// Selects a palette into a context and answers the previous one (the
// default context palette is the stock DEFAULT_PALETTE). A palette may be
// selected into several contexts.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
// Answers the number of entries of the selected palette (GDI_ERROR for an
// unknown context). Drawing into indexed bitmaps matches against the
// bitmap's own colour table, as for device-independent bitmaps.
UINT RealizePalette(HDC dc);

} // namespace gdi
