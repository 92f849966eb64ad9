/*
 * Gives each GIF version its three header characters and defines the process-wide defaults that
 * new pictures copy.
 */
#include "gif/GIFTypes.h"

const char* GifVersionText(GifVersion version)
{
    switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    // gvNone and any other value fall here.
    default: return "";
    }
}

GifDrawOptions DefaultGifDrawOptions = InitialGifDrawOptions;
std::uint8_t DefaultReductionMethod = 6;
std::int32_t DefaultReductionBits = 8;
std::uint8_t DefaultDitherMode = 0;
std::uint8_t DefaultEncoderKind = 0;
std::uint8_t DefaultPainterPriority = 3;
std::int32_t DefaultAnimationSpeed = 100;
