/*
 * LoadFromStream always throws EInvalidGraphic, as metafile records can't be read yet.
 */
#include "platform/graphics/Metafile.h"

#include "platform/core/Exception.h"

GLINTARA_DEFINE_GRAPHIC_CLASS(TMetafile, TGraphic)

void TMetafile::LoadFromStream(TStream&)
{
    throw EInvalidGraphic("Metafile pictures cannot be loaded yet");
}
