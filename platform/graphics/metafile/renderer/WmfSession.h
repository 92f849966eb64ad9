#pragma once
// Windows metafiles played by libwmf: a session of the library with our
// device layer installed, whose callbacks hand every primitive to the
// painter (WmfPainter.h) and every text to the text player (WmfText.h).

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

// Paints the metafile so that request.frame (logical units) fills the
// whole target rectangle; cr's origin is the target's top-left corner.
// False when libwmf refuses the file.
bool PaintWmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr);
