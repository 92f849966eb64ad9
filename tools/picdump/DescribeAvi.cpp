// Describer of AVI pictures: the length of the video stream in frames.

#include "Describe.h"

#include "avi/QxAVIImage.h"

Describer AviDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TQxAVIImage*>(&g) != nullptr; };
    d.frames = [](TGraphic& g) -> std::optional<std::int64_t> { return static_cast<TQxAVIImage&>(g).FrameCount(); };
    return d;
}
