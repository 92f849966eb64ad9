/*
 * Reads and writes GIF application extensions. RefineApplication is shared by the class info of
 * all three classes. It looks again at the block size and identifier to pick the class that reads
 * the block: the class registered for that identifier, or else the keeper of unrecognised data.
 * LoadFromStream takes the introducer, block size and an 11-byte identifier, then hands the data
 * sub-blocks to the virtual ReadAppData. SaveToStream always writes size 11 and the identifier
 * before WriteAppData. The base class's ReadAppData and WriteAppData call AbstractError, so only
 * the subclasses read or write data.
 */
#include "gif/model/GIFAppExtension.h"

#include "gif/reading/GIFStreamIO.h"
#include "platform/core/Stream.h"

#include <cstring>

namespace {

// Shared by every application class: a second look at the block size and
// the identifier picks the class that can read the data.
const TGIFExtensionClass* RefineApplication(const TGIFExtensionClass& self, TStream& stream)
{
    std::int64_t start = stream.Position();
    std::uint8_t size = 0;
    if (!TryReadByte(stream, size))
        return nullptr;
    // A 10-byte identifier is never looked up, so such a block is always treated as unrecognised
    // data.
    if (size == 10) {
        std::uint8_t identifier[10];
        if (stream.Read(identifier, 10) < 10)
            return nullptr;
        return &TGIFUnknownAppExtension::ClassInfo();
    }
    if (size == 11) {
        TAppIdentifier identifier;
        // Only a complete 11-byte identifier is looked up. A short read falls through to restoring
        // the start position.
        if (stream.Read(identifier.data(), 11) == 11) {
            const TGIFExtensionClass* known = TAppExtensionList::Instance().Find(identifier);
            return known != nullptr ? known : &TGIFUnknownAppExtension::ClassInfo();
        }
    }
    stream.SetPosition(start);
    // A block size above 11 in the first pass is kept as unrecognised data:
    // its reader takes the identifier from the first 11 bytes and skips the
    // excess. Later passes read the first data sub-block's size, whose
    // length says nothing about the class, so the asking class stays.
    if (size > 11 && &self == &TGIFApplicationExtension::ClassInfo())
        return &TGIFUnknownAppExtension::ClassInfo();
    return &self;
}

void WriteByte(TStream& stream, std::uint8_t value)
{
    stream.WriteBuffer(&value, 1);
}

} // namespace

const TGIFExtensionClass& TGIFApplicationExtension::ClassInfo()
{
    static const TGIFExtensionClass info{
        "TGIFApplicationExtension", 0xFF, RefineApplication,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFApplicationExtension>(frame);
        }};
    return info;
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream)
{
    ReadIntroducer(stream);
    std::uint8_t size = 0;
    ReadExact(stream, &size, 1);
    // Only size 10 or at least 11 is accepted, and 0 to 9 throw. Either way, 11 bytes are read as
    // the identifier below.
    if (size == 10)
        AppIdentifier.fill(0);
    else if (size < 11)
        throw GIFException("Unsupported Application Extension block size");
    ReadExact(stream, AppIdentifier.data(), 11);
    // A 10-byte identifier borrowed the next byte; give it back as data.
    if (size == 10)
        StepBack(stream);
    else
        SkipForward(stream, size - 11);
    ReadAppData(stream);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream)
{
    WriteIntroducer(stream);
    // The size written is always 11. A block read with size 10, or with bytes beyond 11, is saved
    // in the 11-byte form, and those extra bytes are not written.
    WriteByte(stream, 11);
    stream.WriteBuffer(AppIdentifier.data(), 11);
    WriteAppData(stream);
}

void TGIFApplicationExtension::WriteAppData(TStream&) { AbstractError(); }
void TGIFApplicationExtension::ReadAppData(TStream&) { AbstractError(); }

const TGIFExtensionClass& TGIFAppExtNSLoop::ClassInfo()
{
    static const TGIFExtensionClass info{
        "TGIFAppExtNSLoop", 0xFF, RefineApplication,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFAppExtNSLoop>(frame);
        }};
    return info;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame)
{
    std::memcpy(AppIdentifier.data(), "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream)
{
    std::uint8_t size = 0;
    std::uint8_t id = 0;
    // A missing size or id byte ends the data like a terminator would.
    while (TryReadByte(stream, size) && size != 0 && TryReadByte(stream, id)) {
        // rest counts the sub-block's bytes after the id byte. For example, 03 01 05 00 gives size
        // 3, id 1 and rest 2, and it sets LoopCount to 5.
        int rest = size - 1;
        // Only the low three bits of the id choose the field: 1 is the loop count and 2 is the
        // buffer size. Any other id is only skipped.
        switch (id & 7) {
        case 1: {
            if (rest < 2)
                throw GIFException("Invalid GIF data");
            std::uint8_t b[2];
            ReadExact(stream, b, 2);
            LoopCount = static_cast<std::uint16_t>(b[0] | b[1] << 8);
            rest -= 2;
            break;
        }
        case 2: {
            if (rest < 4)
                throw GIFException("Invalid GIF data");
            std::uint8_t b[4];
            ReadExact(stream, b, 4);
            BufferSize = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
            rest -= 4;
            break;
        }
        default:
            break;
        }
        // Whatever the id, the unread bytes of the sub-block are skipped, so an oversized
        // sub-block does not shift the next one.
        SkipForward(stream, rest);
    }
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream)
{
    // The loop sub-block has size 3, id 1, then the count with its low byte first. LoopCount 5
    // writes 03 01 05 00.
    const std::uint8_t loop[4] = {3, 1, static_cast<std::uint8_t>(LoopCount),
                                  static_cast<std::uint8_t>(LoopCount >> 8)};
    stream.WriteBuffer(loop, 4);
    // The buffer-size sub-block is written only when it is non-zero, so a zero read from a file is
    // dropped on save.
    if (BufferSize != 0) {
        const std::uint8_t buffer[6] = {5, 2, static_cast<std::uint8_t>(BufferSize),
                                        static_cast<std::uint8_t>(BufferSize >> 8),
                                        static_cast<std::uint8_t>(BufferSize >> 16),
                                        static_cast<std::uint8_t>(BufferSize >> 24)};
        stream.WriteBuffer(buffer, 6);
    }
    WriteByte(stream, 0);
}

const TGIFExtensionClass& TGIFUnknownAppExtension::ClassInfo()
{
    static const TGIFExtensionClass info{
        "TGIFUnknownAppExtension", 0xFF, RefineApplication,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFUnknownAppExtension>(frame);
        }};
    return info;
}

void TGIFUnknownAppExtension::ReadAppData(TStream& stream)
{
    // Blocks from an earlier read are dropped, then each sub-block is kept as read until a zero
    // size or the end of the stream.
    DataBlocks.clear();
    std::uint8_t size = 0;
    while (TryReadByte(stream, size) && size != 0) {
        auto block = std::make_unique<TGIFBlock>(size);
        ReadExact(stream, block->BlockData.data(), size);
        DataBlocks.push_back(std::move(block));
    }
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream)
{
    // Sub-blocks go back out in their read order, each with its own size, followed by the zero
    // terminator.
    for (const auto& block : DataBlocks) {
        WriteByte(stream, block->SubBlockSize());
        stream.WriteBuffer(block->BlockData.data(), block->SubBlockSize());
    }
    WriteByte(stream, 0);
}
