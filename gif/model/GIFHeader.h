#pragma once
// The header item (logical screen descriptor and global colour table) and
// the trailer item.

#include "gif/model/GIFColorMap.h"
#include "gif/model/GIFItem.h"

#include <cstdint>

// The 7 bytes of the logical screen descriptor, as read.
struct TGIFScreenDescriptor {
    std::uint16_t LogicalWidth = 0;
    std::uint16_t LogicalHeight = 0;
    std::uint8_t ScreenFlags = 0;
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t PixelAspect = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* owner);
    GLINTARA_CLASS_NAME(TGIFHeader)

    GifVersion RequiredVersion() const override;
    void CopyFrom(const TPersistent* source) override;
    // Signature (also 4 bytes further on), screen descriptor, global table.
    void LoadFromStream(TStream& stream) override;

    void ResetScreen();

    TGIFScreenDescriptor ScreenDescriptor;
    TGIFGlobalColorMap& GlobalColors() { return globalColors_; }
    const TGIFGlobalColorMap& GlobalColors() const { return globalColors_; }

private:
    TGIFGlobalColorMap globalColors_;
};

class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    GLINTARA_CLASS_NAME(TGIFTrailer)
    void SaveToStream(TStream& stream) override;
    // Warns "Invalid Image trailer" when the next byte is not the trailer.
    void LoadFromStream(TStream& stream) override;
};
