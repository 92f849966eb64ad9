#include "app/Units.h"

#include "avi/AviUnit.h"
#include "gif/GIFUnit.h"
#include "platform/graphics/Jpeg.h"
#include "png/PNGUnit.h"

#include <iterator>

namespace {

struct Unit {
    void (*initialize)();
    void (*finalize)();
};

// Start-up order; the registry's entries follow it. An engine joins with its
// include above and one line here.
constexpr Unit Units[] = {
    {RegisterGifUnit, UnregisterGifUnit},
    {RegisterPngUnit, UnregisterPngUnit},
    {RegisterJpegUnit, UnregisterJpegUnit},
    {RegisterAviUnit, UnregisterAviUnit},
};

} // namespace

void InitializeUnits()
{
    // The platform's formats (wmf, emf, ico, bmp) seed the registry on its
    // first use, so they stay the oldest entries.
    for (const Unit& unit : Units)
        unit.initialize();
}

void FinalizeUnits()
{
    for (auto unit = std::rbegin(Units); unit != std::rend(Units); ++unit)
        unit->finalize();
}
