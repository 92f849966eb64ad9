#pragma once
// Palette handles of the GIF drawing side.

#include "platform/gdi/Unique.h"

// The 6 x 6 x 6 colour cube used while dithering: entry r * 36 + g * 6 + b
// is (51 r, 51 g, 51 b).
gdi::UniquePalette MakeCubePalette();

// A new palette with the same entries (none for none).
gdi::UniquePalette CopyPaletteHandle(gdi::HPALETTE palette);
