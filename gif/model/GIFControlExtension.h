#pragma once
// The graphic control extension: delay, disposal, user input and the
// transparent colour index of the frame that follows it.

#include "gif/model/GIFExtension.h"

#include <cstdint>

// The 6 bytes after the label, as read.
struct TGIFControlBlock {
    std::uint8_t ControlBlockSize = 4;
    std::uint8_t ControlFlags = 0;
    std::uint16_t DelayHundredths = 0;
    std::uint8_t TransparentIndex = 0;
    std::uint8_t ControlTerminator = 0;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    // Becomes the frame's ControlExtension, in place of an earlier one: the
    // last extension in front of an image governs the frame's delay,
    // disposal and transparency.
    explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
    // When it governs the frame, hands that over to the last remaining
    // extension of the frame (none: no transparency either).
    ~TGIFGraphicControlExtension() override;
    GLINTARA_EXTENSION_CLASS(TGIFGraphicControlExtension)

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    bool Transparent() const { return ControlBlock.ControlFlags & 0x01; }
    bool UserInput() const { return ControlBlock.ControlFlags & 0x02; }
    int Disposal() const { return (ControlBlock.ControlFlags >> 2) & 7; }
    int TransparentIndex() const { return ControlBlock.TransparentIndex; }
    int DelayHundredths() const { return ControlBlock.DelayHundredths; }

    void SetTransparent(bool value);
    // Warns "Invalid color index" and stores 0 when the index lies beyond a
    // non-empty active colour table of the frame.
    void SetTransparentIndex(int index);
    void SetDelay(std::uint16_t hundredths) { ControlBlock.DelayHundredths = hundredths; }
    void SetDisposal(int method);
    // Is the frame's ControlExtension: its transparency bit is the frame's.
    bool Governs() const;

    TGIFControlBlock ControlBlock;
};
