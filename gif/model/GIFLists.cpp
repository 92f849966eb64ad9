/*
 * Reads the block sequence of a GIF stream into two nested lists. The picture's frame list loops
 * over blocks until the trailer and skips zero fillers. For each extension or image block it makes
 * a frame owned by the picture, lets the frame load itself and reports progress. A frame's load
 * first fills its own extension list, which reads extension blocks until an image separator or
 * trailer. Both loops call StepBack on the byte that stopped them before returning, so the next
 * reader starts at that block.
 */
#include "gif/model/GIFLists.h"

#include "gif/model/GIFExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/reading/GIFStreamIO.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"

namespace {

// These are the only block starts the loops accept; any other byte ends the frame loop with a
// warning.
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t TrailerByte = 0x3B;

// Reads past zero fillers; false when the stream ends first.
bool NextBlockByte(TStream& stream, std::uint8_t& value)
{
    do {
        if (!TryReadByte(stream, value))
            return false;
    } while (value == 0);
    return true;
}

int PercentRead(TStream& stream)
{
    std::int64_t size = stream.Size();
    if (size <= 0)
        return 0;
    // Rounds the read fraction to the nearest percent: position 2 of size 3 gives (400 + 3) / 6 =
    // 67, and position 1 gives 203 / 6 = 33.
    return static_cast<int>((stream.Position() * 200 + size) / (size * 2));
}

} // namespace

TGIFSubImage* TGIFImageList::Frame(int index) const
{
    return static_cast<TGIFSubImage*>(EntryAt(index));
}

void TGIFImageList::LoadEntries(TStream& stream, TGIFImage& parent)
{
    std::uint8_t b = 0;
    if (!NextBlockByte(stream, b))
        return;
    while (b != TrailerByte) {
        // Called before the block is judged, so both an unknown block and a frame's own loader see
        // the block's first byte.
        StepBack(stream);
        if (b != ExtensionIntroducer && b != ImageSeparator) {
            Warn(GifWarningSeverity, "Unknown GIF block type");
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(&parent);
        frame->LoadFromStream(stream);
        Append(std::move(frame));
        // Progress goes out once per frame, after it has loaded.
        parent.Progress(this, TProgressStage::Running, PercentRead(stream), false, {}, "Loading...");
        if (!NextBlockByte(stream, b))
            return;
    }
    // The trailer is left for the caller; an end of stream returns above without stepping back.
    StepBack(stream);
}

TGIFExtension* TGIFExtensionList::Extension(int index) const
{
    return static_cast<TGIFExtension*>(EntryAt(index));
}

void TGIFExtensionList::LoadEntries(TStream& stream, TGIFSubImage& frame)
{
    std::uint8_t b = 0;
    // No zero skipping here: a zero byte is neither separator nor trailer, so it ends the list
    // with a warning.
    if (!TryReadByte(stream, b))
        return;
    while (b != ImageSeparator && b != TrailerByte) {
        if (b != ExtensionIntroducer) {
            Warn(GifWarningSeverity, "Invalid extension introducer");
            break;
        }
        const TGIFExtensionClass* type = ResolveExtensionClass(stream);
        // Only an introducer followed by an unresolvable type throws; a wrong introducer merely
        // warns.
        if (type == nullptr)
            throw GIFException("Unknown extension type");
        // StepBack is called before the extension's own LoadFromStream runs.
        StepBack(stream);
        std::unique_ptr<TGIFExtension> extension = type->create(frame);
        extension->LoadFromStream(stream);
        Append(std::move(extension));
        if (!TryReadByte(stream, b))
            return;
    }
    // Leaves the separator unread, for the frame's descriptor reader, which takes all 10
    // descriptor bytes including it.
    StepBack(stream);
}
