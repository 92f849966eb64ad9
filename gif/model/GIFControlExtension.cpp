/*
 * Reads and writes a frame's graphic control block: flags, delay, transparent index and
 * terminator. It also keeps the frame's ControlExtension pointer and IsTransparent flag tied to
 * the extension that governs the frame. Constructing an extension makes it govern. Destroying the
 * governing one hands control to the last other control extension left in the frame's list.
 * Loading and SetTransparent update IsTransparent only when this extension governs.
 */
#include "gif/model/GIFControlExtension.h"

#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"

const TGIFExtensionClass& TGIFGraphicControlExtension::ClassInfo()
{
    static const TGIFExtensionClass info{
        "TGIFGraphicControlExtension", 0xF9, RefineToSelf,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFGraphicControlExtension>(frame);
        }};
    return info;
}

// A frame's delay, disposal and transparency come from one extension, the
// last one in front of its image, as other readers of the format take them:
// an animation must never buffer by one extension and dispose by another.
TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame)
{
    frame.ControlExtension = this;
    frame.IsTransparent = false;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    TGIFSubImage& frame = OwnerFrame();
    if (frame.ControlExtension != this)
        return;
    // The last one of those that remain takes over.
    TGIFGraphicControlExtension* next = nullptr;
    TGIFExtensionList& extensions = frame.ExtensionBlocks();
    // The whole list is scanned, skipping this extension, and the last control extension found
    // wins.
    for (int i = 0; i < extensions.EntryCount(); ++i)
        if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extensions.Extension(i)); control != this)
            next = control != nullptr ? control : next;
    frame.ControlExtension = next;
    frame.IsTransparent = next != nullptr && next->Transparent();
}

bool TGIFGraphicControlExtension::Governs() const { return OwnerFrame().ControlExtension == this; }

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream)
{
    ReadIntroducer(stream);
    // The buffer is prefilled with the current values, so after a short read the unread bytes keep
    // their old values.
    std::uint8_t b[6] = {ControlBlock.ControlBlockSize, ControlBlock.ControlFlags,
                         static_cast<std::uint8_t>(ControlBlock.DelayHundredths),
                         static_cast<std::uint8_t>(ControlBlock.DelayHundredths >> 8),
                         ControlBlock.TransparentIndex, ControlBlock.ControlTerminator};
    // The block size byte is not trusted: exactly 6 bytes belong to the block.
    std::int64_t got = stream.Read(b, 6);
    ControlBlock = {b[0], b[1], static_cast<std::uint16_t>(b[2] | b[3] << 8), b[4], b[5]};
    // After a short read, the block is still taken as it stands, but IsTransparent is not
    // refreshed.
    if (got < 6) {
        Warn(GifWarningSeverity, "Premature end of data");
        return;
    }
    if (Governs())
        OwnerFrame().IsTransparent = Transparent();
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream)
{
    WriteIntroducer(stream);
    // Exactly 6 bytes are written whatever ControlBlockSize holds, with the delay's low byte
    // first.
    const std::uint8_t b[6] = {ControlBlock.ControlBlockSize, ControlBlock.ControlFlags,
                               static_cast<std::uint8_t>(ControlBlock.DelayHundredths),
                               static_cast<std::uint8_t>(ControlBlock.DelayHundredths >> 8),
                               ControlBlock.TransparentIndex, ControlBlock.ControlTerminator};
    stream.WriteBuffer(b, 6);
}

void TGIFGraphicControlExtension::SetTransparent(bool value)
{
    // Transparency is bit 0 of the flags.
    if (value)
        ControlBlock.ControlFlags |= 0x01;
    else
        ControlBlock.ControlFlags &= static_cast<std::uint8_t>(~0x01);
    if (Governs())
        OwnerFrame().IsTransparent = value;
}

void TGIFGraphicControlExtension::SetTransparentIndex(int index)
{
    TGIFColorMap& colors = OwnerFrame().ActiveColors();
    // An index beyond a non-empty colour table warns and becomes 0. With an empty table, the index
    // is kept.
    if (index >= colors.ColorCount() && colors.ColorCount() > 0) {
        Warn(GifWarningSeverity, "Invalid color index");
        index = 0;
    }
    ControlBlock.TransparentIndex = static_cast<std::uint8_t>(index);
}

void TGIFGraphicControlExtension::SetDisposal(int method)
{
    // Disposal occupies flag bits 2 to 4. Method 2 gives 0x08, and values above 7 lose their high
    // bits.
    ControlBlock.ControlFlags = static_cast<std::uint8_t>((ControlBlock.ControlFlags & ~0x1C) | ((method & 7) << 2));
}
