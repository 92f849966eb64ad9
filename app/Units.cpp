#include "app/Units.h"

#include "platform/graphics/Jpeg.h"

// The engines are linked only once their folders exist (see CMakeLists.txt).
#ifdef GLINTARA_HAVE_GIF
#include "gif/GIFUnit.h"
#endif
#ifdef GLINTARA_HAVE_PNG
#include "png/PngUnit.h"
#endif
#ifdef GLINTARA_HAVE_AVI
void RegisterAviUnit();
void UnregisterAviUnit();
#endif

void InitializeUnits()
{
    // The platform's formats (wmf, emf, ico, bmp) seed the registry on its
    // first use, so they stay the oldest entries.
#ifdef GLINTARA_HAVE_GIF
    RegisterGifUnit();
#endif
#ifdef GLINTARA_HAVE_PNG
    RegisterPngUnit();
#endif
    RegisterJpegUnit();
#ifdef GLINTARA_HAVE_AVI
    RegisterAviUnit();
#endif
}

void FinalizeUnits()
{
#ifdef GLINTARA_HAVE_AVI
    UnregisterAviUnit();
#endif
    UnregisterJpegUnit();
#ifdef GLINTARA_HAVE_PNG
    UnregisterPngUnit();
#endif
#ifdef GLINTARA_HAVE_GIF
    UnregisterGifUnit();
#endif
}
