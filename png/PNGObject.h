#pragma once
// The PNG picture: a chunk list read from a PNG stream, the header chunk's
// bitmap decoded from the image data, and drawing with the picture's
// transparency.

#include "platform/graphics/Graphic.h"
#include "png/PNGChunk.h"

#include <array>
#include <memory>
#include <vector>

class TChunkIHDR;

enum TTransparencyMode { NoTransparency = 0, KeyColorTransparency = 1, AlphaTransparency = 2 };

// The picture's chunks in stream order. The list owns them on the
// picture's behalf; reading past the count answers no chunk.
class TPNGList {
public:
    explicit TPNGList(TPNGObject& owner) : owner_(&owner) {}

    std::size_t Count() const { return chunks_.size(); }
    TChunk* Item(std::size_t index) const { return index < chunks_.size() ? chunks_[index].get() : nullptr; }
    TChunk* Add(std::unique_ptr<TChunk> chunk);
    void Clear() { chunks_.clear(); }
    TPNGObject& Owner() const { return *owner_; }

    // The first chunk of class T or of a class derived from it.
    template <typename T>
    T* FindChunk() const
    {
        for (const auto& chunk : chunks_)
            if (auto* found = dynamic_cast<T*>(chunk.get()))
                return found;
        return nullptr;
    }

private:
    TPNGObject* owner_;
    std::vector<std::unique_ptr<TChunk>> chunks_;
};

class TPNGObject : public TGraphic {
public:
    TPNGObject();
    ~TPNGObject() override;
    GLINTARA_GRAPHIC_CLASS(TPNGObject)

    void CopyInto(TPersistent& target) const override;
    void CopyFrom(const TPersistent* source) override;
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override { return Chunks.Count() == 0; }
    int PixelHeight() const override;
    bool HasTransparency() const override { return TransparencyMode() != NoTransparency; }
    int PixelWidth() const override;
    void SetPixelHeight(int height) override;
    void SetPixelWidth(int width) override;
    void LoadFromStream(TStream& stream) override;

    // Destroys every chunk and makes the gamma table the identity.
    void ResetChunks();
    bool HasHeader() const;
    // The header chunk; fails with EPNGHeaderNotPresent without one.
    TChunkIHDR& GetHeaderChunk() const;
    TTransparencyMode TransparencyMode() const;

    std::array<std::uint8_t, 256> GammaTable{};
    std::uint8_t InterlaceMethod = 0;
    TPNGList Chunks{*this};

private:
    void DrawOpaque(gdi::HDC dc, const TRect& rect) const;
    void DrawWithKeyColor(gdi::HDC dc, const TRect& rect) const;
    void DrawBlended(gdi::HDC dc, const TRect& rect) const;
    void CopyChunksFrom(const TPNGObject& source);
    void ReadChunks(TStream& stream);
};
