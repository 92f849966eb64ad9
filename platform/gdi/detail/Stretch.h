#pragma once
// Internal: transfers whose source and destination differ in size or
// direction. Each destination pixel samples, merges (stretch modes
// BLACKONWHITE and WHITEONBLACK when shrinking) or area-averages (HALFTONE)
// the source pixels it covers.

#include "platform/gdi/detail/RowOperation.h"
#include "platform/gdi/detail/SourceMapper.h"
#include "platform/gdi/detail/Surface.h"

namespace gdi::detail {

// Both rectangles with positive extents; a flip says that the axis runs
// backwards in the source.
struct StretchGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    bool flipX = false, flipY = false;
};

// Draws every destination row of the geometry that lies on dest and reads
// from inside source; stretchMode is one of the stretch modes of Types.h.
void StretchRows(const Surface& source, const Surface& dest, const StretchGeometry& geometry, int stretchMode,
                 SourceMapper& mapper, RowOperation& operation);

} // namespace gdi::detail
