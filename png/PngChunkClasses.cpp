#include "png/ChunkIDAT.h"
#include "png/ChunkIHDR.h"
#include "png/Chunks.h"
#include "png/PngUnit.h"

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
