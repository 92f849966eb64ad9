#pragma once
// How the GIF fuzz targets load their input: warnings dropped, a failed load
// keeps the frames read before the failure.

#include "gif/model/GIFImage.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdint>

inline void LoadFuzzInput(TGIFImage& image, const std::uint8_t* data, std::size_t size)
{
    // Large declared frames are legitimate input but only slow the search.
    static const limits::ScopedImageLimits smallPictures(std::int64_t{1} << 20);
    image.WarningHandler = [](TObject*, int, const std::string&) {};
    TMemoryViewStream stream(data, size);
    try {
        image.LoadFromStream(stream);
    } catch (const GIFException&) {
    }
}
