#pragma once
// The image data chunk. Loading it decodes the whole image, reading the
// compressed data across as many consecutive image data chunks as the rows
// need; the chunk itself keeps no data.

#include "png/PNGChunk.h"

class TChunkIDAT : public TChunk {
public:
    explicit TChunkIDAT(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunkIDAT)

    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;
};
