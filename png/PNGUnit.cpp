/*
 * Registers the PNG chunk classes and the "PNG" picture format, tied to TPNGObject, and undoes
 * both. Unregistering removes the picture class first and releases the chunk classes last, the
 * reverse of registration order.
 */
#include "png/PNGUnit.h"

#include "platform/graphics/Picture.h"
#include "png/PNGChunk.h"
#include "png/PNGChunkIDAT.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGObject.h"

void RegisterPngChunkClasses()
{
    // Released before registering, so a repeated call starts again from the release rather than
    // adding to earlier registrations.
    ReleaseChunkClasses();
    RegisterChunkClass(TChunkIEND::ClassInfo());
    RegisterChunkClass(TChunkIHDR::ClassInfo());
    RegisterChunkClass(TChunkIDAT::ClassInfo());
    RegisterChunkClass(TChunkPLTE::ClassInfo());
    RegisterChunkClass(TChunkgAMA::ClassInfo());
    RegisterChunkClass(TChunktRNS::ClassInfo());
    RegisterChunkClass(TChunktIME::ClassInfo());
    RegisterChunkClass(TChunktEXt::ClassInfo());
}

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
