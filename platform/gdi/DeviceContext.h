#pragma once
// Device contexts: the screen context and memory contexts, the objects
// selected into them, and their drawing state.

#include "platform/gdi/Types.h"

namespace gdi {

// ---- Screen emulation ----
// The screen has no pixels of its own; it only has a format, which decides
// what "compatible with the screen" means and what GetDeviceCaps reports.
// Default: 32 bits per pixel, 1 plane, 1920 x 1080. Supported bit counts:
// 1, 4, 8, 16 (5-6-5), 24, 32.
void SetScreenFormat(int bitsPerPixel, int planes = 1);
void SetScreenSize(int width, int height);
void ResetScreenFormat();
// The colours of the default theme: COLOR_WINDOW white, COLOR_WINDOWTEXT
// black, COLOR_BTNFACE light grey; 0 for other indices.
COLORREF GetSysColor(int index);

// ---- Contexts ----

// GetDC with a null window answers the screen context. Every GetDC is paired
// with ReleaseDC (answers 1, or 0 for an unknown context).
HDC GetDC(void* window = nullptr);
int ReleaseDC(void* window, HDC dc);

// A memory context compatible with dc (null = the screen). It starts with a
// 1 x 1 monochrome bitmap, the stock white brush, black pen, system font and
// default palette selected; text black, background white, OPAQUE, stretch
// mode BLACKONWHITE, brush origin (0, 0).
HDC CreateCompatibleDC(HDC dc);
// Deletes a memory context (its selected objects stay alive and become
// deletable). False for an unknown context.
bool DeleteDC(HDC dc);

// Selects a bitmap (memory contexts only; a bitmap can be selected into one
// context at a time), brush, pen or font and answers the previous object of
// that kind; a null handle on failure. Palettes go through SelectPalette.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The selected object of a kind (OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT, OBJ_PAL).
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// Capabilities: for every context those of the screen it belongs to
// (BITSPIXEL, PLANES, NUMCOLORS, RASTERCAPS, SIZEPALETTE, NUMRESERVED,
// COLORRES, HORZRES, VERTRES, LOGPIXELSX/Y, TECHNOLOGY).
int GetDeviceCaps(HDC dc, int index);

// ---- Drawing state (answer the previous value; CLR_INVALID / 0 on failure) ----

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);       // OPAQUE / TRANSPARENT
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
bool SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
bool GetBrushOrgEx(HDC dc, POINT* origin);

} // namespace gdi
