#pragma once
// The graphics device layer: a headless raster engine with handles, device
// contexts, bitmaps, palettes, raster-operation blits, stretching, masks,
// pens, brushes and text. Include this header for all of it.

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Errors.h"
#include "platform/gdi/Handles.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/Types.h"
#include "platform/gdi/Unique.h"
