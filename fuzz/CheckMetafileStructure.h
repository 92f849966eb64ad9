#pragma once
// How the metafile fuzz targets check a structure reader: any bytes either
// give a picture whose size and frame are within the limits, or fail with
// the platform's invalid-graphic exception.

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

inline void CheckMetafileStructure(MetafileStructure (*read)(const std::uint8_t*, std::size_t),
                                   const std::uint8_t* data, std::size_t size)
{
    try {
        const MetafileStructure structure = read(data, size);
        const metafile_render::Frame& f = structure.frame;
        if (structure.width <= 0 || structure.height <= 0 || structure.width > metafile_limits::MaxPictureSide ||
            structure.height > metafile_limits::MaxPictureSide || !std::isfinite(f.left) || !std::isfinite(f.top) ||
            !std::isfinite(f.right) || !std::isfinite(f.bottom) || structure.records == 0)
            __builtin_trap();
    } catch (const EInvalidGraphic&) {
    }
}
