#pragma once
// Palette handles of the GIF drawing side.

#include "platform/gdi/Handles.h"

// The 6 x 6 x 6 colour cube used while dithering: entry r * 36 + g * 6 + b
// is (51 r, 51 g, 51 b). The caller owns the handle.
gdi::HPALETTE MakeCubePalette();

// A new palette with the same entries (none for none). The caller owns it.
gdi::HPALETTE CopyPaletteHandle(gdi::HPALETTE palette);
