#include "png/PNGUnit.h"

#include "platform/graphics/Picture.h"
#include "png/PNGChunk.h"
#include "png/PNGObject.h"

void RegisterPngUnit()
{
    RegisterPngChunkClasses();
    RegisterPictureFormat("PNG", "Portable Network Graphics", TPNGObject::ClassInfo());
}

void UnregisterPngUnit()
{
    UnregisterPictureClass(TPNGObject::ClassInfo());
    ReleaseChunkClasses();
}
