#include "png/PNGChunkIDAT.h"

#include "png/PNGChunkIHDR.h"
#include "png/PNGImageDataDecoder.h"
#include "png/PNGObject.h"

GLINTARA_DEFINE_CHUNK_CLASS(TChunkIDAT)

bool TChunkIDAT::LoadFromStream(TStream& stream, const TChunkType&, std::uint32_t length)
{
    TPNGObject& picture = *OwnerPicture;
    // The image data is the long part of a load: its rows tell the progress.
    LoadProgress progress(picture);
    ImageDataDecoder decoder(stream, picture.GetHeaderChunk(), picture.GammaTable, length,
                              picture.InterlaceMethod != 0);
    decoder.TellProgress(progress, picture.InterlaceMethod != 0);
    if (picture.InterlaceMethod == 0)
        decoder.DecodePlainRows();
    else
        decoder.DecodeAdam7();
    decoder.FinishChunk();
    progress.Finished();
    return true;
}
