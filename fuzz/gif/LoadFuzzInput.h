#pragma once
// How the GIF fuzz targets load their input: warnings dropped, a failed load
// keeps the frames read before the failure.

#include "gif/model/GIFImage.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdint>

// Large declared frames are legitimate input but only slow the search. The
// first call's limit holds for the process (one target).
inline void LoadFuzzInput(TGIFImage& image, const std::uint8_t* data, std::size_t size,
                          std::int64_t pixelLimit = std::int64_t{1} << 12)
{
    static const limits::ScopedImageLimits smallPictures(pixelLimit);
    image.WarningHandler = [](TObject*, int, const std::string&) {};
    TMemoryViewStream stream(data, size);
    try {
        image.LoadFromStream(stream);
    } catch (const GIFException&) {
    }
}
