#pragma once
// Enhanced metafiles painted by libemf2svg, which turns the records
// (EMF+ ones too) into an SVG document, and librsvg, which draws that
// document with cairo.

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

// Paints the metafile so that request.frame (reference-device pixels)
// fills the whole target rectangle; cr's origin is the target's top-left
// corner. The header's bounds in data are rewritten on the way. False when
// either library refuses the file.
bool PaintEmf(std::vector<std::uint8_t>& data, const metafile_render::RequestHeader& request, cairo_t* cr);
