/*
 * Tries each engine's describer in a fixed order and returns the first whose matches accepts the
 * graphic, else a matches-only describer.
 */
#include "Describe.h"

Describer FindDescriber(TGraphic& graphic)
{
    const Describer all[] = {
        BitmapDescriber(), IconDescriber(), JpegDescriber(), MetafileDescriber(),
        GifDescriber(), PngDescriber(), AviDescriber(),
    };
    for (const Describer& describer : all)
        if (describer.matches(graphic))
            return describer;
    Describer none;
    none.matches = [](TGraphic&) { return true; };
    return none;
}
