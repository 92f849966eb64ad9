#pragma once
// Object handles: type queries, descriptions, deletion and stock objects.
// The handle table may be used from several threads at once.

#include "platform/gdi/Types.h"

namespace gdi {

// OBJ_BITMAP, OBJ_PAL, OBJ_BRUSH, OBJ_PEN, OBJ_FONT; 0 for a deleted or
// unknown handle.
DWORD GetObjectType(HGDIOBJ object);
// OBJ_DC for the screen context, OBJ_MEMDC for a memory context; 0 once
// the context has been deleted or released.
DWORD GetObjectType(HDC dc);

// Fills buffer with the object's description and answers the bytes written
// (0 on failure); with a null buffer answers the size needed.
//   bitmap:  BITMAP, or DIBSECTION for a DIB section when size allows
//   palette: a WORD with the entry count
//   brush:   LOGBRUSH;  pen: LOGPEN;  font: LOGFONT
int GetObject(HGDIOBJ object, int size, void* buffer);

// Deletes a pen, brush, font, bitmap or palette. Fails (false) for an
// object that is selected into a device context or for an unknown handle;
// stock objects are never deleted (answers true).
bool DeleteObject(HGDIOBJ object);

// A shared stock object (WHITE_BRUSH, BLACK_PEN, DEFAULT_PALETTE, ...); a
// null handle for an unknown index.
HGDIOBJ GetStockObject(int index);

// How many objects and contexts exist, stock objects not counted; for
// finding leaks.
DWORD GetGdiObjectCount();

// Drawing is synchronous; kept for callers that flush before touching
// bitmap memory directly. Always true.
bool GdiFlush();

} // namespace gdi
