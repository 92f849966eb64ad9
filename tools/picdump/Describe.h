#pragma once
// What picdump knows about each picture class: hooks that run before the
// load (to catch warnings), after it (frame count, warnings kept by the
// picture) and "key: value" lines of its own format. Each engine supplies its
// describer in Describe<Engine>.cpp.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TBitmap;

struct Describer {
    // Answers whether the describer is for this graphic's class.
    bool (*matches)(TGraphic& graphic) = nullptr;
    // Before loading: may install warning handlers that append to warnings.
    void (*prepare)(TGraphic& graphic, std::vector<std::string>& warnings) = nullptr;
    // After loading: warnings the picture kept itself.
    void (*collectWarnings)(TGraphic& graphic, std::vector<std::string>& warnings) = nullptr;
    // Classes with frames answer their count.
    std::optional<std::int64_t> (*frames)(TGraphic& graphic) = nullptr;
    // Lines of the picture's own format.
    void (*describe)(TGraphic& graphic, std::ostream& out) = nullptr;
    // Animated classes: composes the frames of the first pass on canvas (of
    // the picture's size, filled with the background) in the order the
    // application plays them, without waiting, and hands each to emit with
    // its index and its nominal wait in milliseconds.
    void (*composeFrames)(TGraphic& graphic, TBitmap& canvas,
                          const std::function<void(int index, int waitMs)>& emit) = nullptr;
};

Describer BitmapDescriber();
Describer IconDescriber();
Describer JpegDescriber();
Describer MetafileDescriber();
Describer GifDescriber();
Describer PngDescriber();
Describer AviDescriber();

// The describer for a graphic; one that does nothing when none matches.
Describer FindDescriber(TGraphic& graphic);
