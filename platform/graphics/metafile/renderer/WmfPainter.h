#pragma once
// Windows metafiles painted by libwmf: libwmf reads the records and keeps
// the device-context state (objects, mapping modes, clipping, text
// alignment); it calls back for every primitive, which this painter draws
// with cairo.

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

// Paints the metafile so that request.frame (logical units) fills the
// whole target rectangle; cr's origin is the target's top-left corner.
// False when libwmf refuses the file.
bool PaintWmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr);
