#pragma once
// Application extensions: the base (identifier and authentication code),
// the looping extension and the keeper of unrecognised application data.

#include "gif/model/GIFExtension.h"

#include <cstdint>
#include <memory>
#include <vector>

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    GLINTARA_EXTENSION_CLASS(TGIFApplicationExtension)

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    virtual void WriteAppData(TStream& stream);
    virtual void ReadAppData(TStream& stream);

    // 8 bytes of application identifier, then 3 of authentication code.
    TAppIdentifier AppIdentifier{};
};

// Loop count (and buffer size) of an animation.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
    GLINTARA_EXTENSION_CLASS(TGIFAppExtNSLoop)
    void WriteAppData(TStream& stream) override;
    void ReadAppData(TStream& stream) override;

    std::uint16_t LoopCount = 0;
    std::uint32_t BufferSize = 0;
};

// One data sub-block kept as read.
struct TGIFBlock {
    explicit TGIFBlock(std::uint8_t size) : BlockData(size, 0) {}
    std::uint8_t SubBlockSize() const { return static_cast<std::uint8_t>(BlockData.size()); }
    std::vector<std::uint8_t> BlockData;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    GLINTARA_EXTENSION_CLASS(TGIFUnknownAppExtension)
    void WriteAppData(TStream& stream) override;
    void ReadAppData(TStream& stream) override;

    std::vector<std::unique_ptr<TGIFBlock>> DataBlocks;
};
