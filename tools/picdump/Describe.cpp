#include "Describe.h"

Describer FindDescriber(TGraphic& graphic)
{
    const Describer all[] = {
        BitmapDescriber(), IconDescriber(), JpegDescriber(), MetafileDescriber(),
#ifdef PICDUMP_DESCRIBE_GIF
        GifDescriber(),
#endif
#ifdef PICDUMP_DESCRIBE_PNG
        PngDescriber(),
#endif
#ifdef PICDUMP_DESCRIBE_AVI
        AviDescriber(),
#endif
    };
    for (const Describer& describer : all)
        if (describer.matches(graphic))
            return describer;
    Describer none;
    none.matches = [](TGraphic&) { return true; };
    return none;
}
