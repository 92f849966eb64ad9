/*
 * Empties the chunk-class registry with ReleaseChunkClasses, then registers eight chunk classes,
 * each through its ClassInfo, with IEND first and tEXt last.
 */
#include "png/PNGChunkIDAT.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGUnit.h"

void RegisterPngChunkClasses()
{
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
