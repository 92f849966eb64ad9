#pragma once
// The ancillary and small critical chunks: palette, transparency, gamma,
// text, time and the end marker.

#include "platform/gdi/Handles.h"
#include "png/PNGChunk.h"

#include <array>
#include <string>

class TChunkIHDR;

class TChunkPLTE : public TChunk {
public:
    explicit TChunkPLTE(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunkPLTE)

    void CopyFrom(const TChunk& source) override;
    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;
    // The header's colour-table entry as 0x00RRGGBB; fails with EPngError
    // for an index past the palette.
    std::uint32_t PaletteEntry(std::uint32_t index) const;

    std::uint32_t PaletteCount = 0;
};

class TChunktRNS : public TChunk {
public:
    explicit TChunktRNS(TPNGObject& owner) : TChunk(owner, ClassInfo()) { AlphaTable.fill(255); }
    GLINTARA_CHUNK_CLASS(TChunktRNS)

    void CopyFrom(const TChunk& source) override;
    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;
    // The colour whose pixels are transparent when the picture draws with a
    // key colour.
    gdi::COLORREF KeyColor() const;
    // False when a grey or true-colour key has a sample beyond what the bit
    // depth can hold: such a key matches no pixel.
    bool KeyInRange() const;

    std::array<std::uint8_t, 256> AlphaTable{};
    bool SingleColorKey = false;

private:
    std::uint16_t SampleAt(std::size_t offset) const;
};

class TChunkgAMA : public TChunk {
public:
    explicit TChunkgAMA(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunkgAMA)

    void CopyFrom(const TChunk& source) override;
    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;

    std::uint32_t GammaValue = 1;
};

class TChunktEXt : public TChunk {
public:
    explicit TChunktEXt(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunktEXt)

    void CopyFrom(const TChunk& source) override;
    bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length) override;

    std::string Keyword;
    std::string Text;
};

class TChunktIME : public TChunk {
public:
    explicit TChunktIME(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunktIME)
};

class TChunkIEND : public TChunk {
public:
    explicit TChunkIEND(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    GLINTARA_CHUNK_CLASS(TChunkIEND)
};

// Rebuilds a gamma table for a stored gAMA value (0 leaves it as it is).
void BuildGammaTable(std::array<std::uint8_t, 256>& table, std::uint32_t gammaValue);
