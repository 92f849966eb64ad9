#pragma once
// Brushes, pens and filled shapes.

#include "platform/gdi/Types.h"

namespace gdi {

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);   // BS_SOLID or BS_NULL
// PS_SOLID, PS_INSIDEFRAME or PS_NULL; width < 1 counts as 1.
HPEN CreatePen(int style, int width, COLORREF color);

// Fills rect (right and bottom exclusive) with brush; the selected objects
// do not matter. Answers false for bad handles.
bool FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Outlines (left, top, right, bottom) with the selected pen, drawn inside the
// rectangle (right and bottom exclusive), and fills the inside with the
// selected brush. A pen of width w paints a band w pixels wide.
bool Rectangle(HDC dc, int left, int top, int right, int bottom);

// The colour of one pixel (CLR_INVALID outside the bitmap or for the screen).
COLORREF GetPixel(HDC dc, int x, int y);
// Sets one pixel; answers the colour set (nearest for indexed bitmaps) or
// CLR_INVALID.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

} // namespace gdi
