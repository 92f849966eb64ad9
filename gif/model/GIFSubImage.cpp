/*
 * Holds one frame and decodes it. LoadFromStream resets the frame, loads the extensions in front
 * of it, reads the 10-byte descriptor and an optional local colour table, then hands the image
 * data to DecodePixels. DecodePixels runs the LZW decoder into a zeroed buffer of one byte per
 * pixel, in interlaced row order when descriptor flag 0x40 is set. Pixels the data never reaches
 * get the fill index and are counted with the picture. Resizing keeps the owning picture at least
 * as large as the frame, and a change of size or a reset drops the bitmap and mask caches.
 */
#include "gif/model/GIFSubImage.h"

#include "gif/model/GIFControlExtension.h"
#include "gif/reading/GIFLzwDecoder.h"
#include "gif/model/GIFExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/reading/GIFStreamIO.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixels of a frame hold one byte each; beyond the image limits
// loading and drawing fail with "Image is too large".
void CheckFrameSize(std::int64_t width, std::int64_t height)
{
    CheckImageSize<GIFException>(width, height, 8, "Image is too large");
}

ZeroedBytes AllocateFramePixels(std::int64_t count)
{
    return AllocateZeroedOrFail(static_cast<std::size_t>(count));
}

// The memory starts zeroed, so index 0 needs writing only where something
// else was written (dirty bytes from the start).
void FillPixels(std::uint8_t* pixels, std::int64_t count, std::uint8_t fill, std::int64_t dirty = 0)
{
    // For example, with count 100 and dirty 8, a fill of 0 rewrites only the first 8 bytes, while
    // a fill of 3 writes all 100.
    const std::int64_t end = fill != 0 ? count : std::min(count, dirty);
    if (end > 0)
        std::fill(pixels, pixels + end, fill);
}

} // namespace

TGIFSubImage::TGIFSubImage(TGIFImage* owner)
    : TGIFItem(owner), localColors_(*this), extensionBlocks_(owner)
{
}

TGIFSubImage::~TGIFSubImage()
{
    // Detaching first keeps the picture's frame list from holding a pointer to a frame being
    // destroyed.
    if (TGIFImage* image = OwnerImage())
        image->Frames().Detach(this);
    ResetFrame();
}

GifVersion TGIFSubImage::RequiredVersion() const
{
    // A sorted local table or any extension makes the frame need 89a; otherwise 87a is enough.
    return localColors_.IsSorted() || extensionBlocks_.EntryCount() > 0 ? gv89a : gv87a;
}

void TGIFSubImage::ResetFrame()
{
    extensionBlocks_.DestroyAll();
    localColors_.RemoveAll();
    ReleasePixels();
    // An emptied frame gives up its size without touching the picture's
    // size: growing the picture here would raise warnings and change
    // notifications while the picture is being reset or destroyed.
    Descriptor.FrameHeight = 0;
    Descriptor.FrameWidth = 0;
    IsTransparent = false;
    // The pointer is not owned and the extensions were destroyed above, so it must be cleared with
    // them.
    ControlExtension = nullptr;
    ReleaseBitmap();
    ReleaseMask();
}

bool TGIFSubImage::IsEmpty() const
{
    // Any of the four missing makes the frame empty, including a buffer kept after its dimensions
    // were zeroed.
    return !(pixels_ && pixelBytes_ != 0 && FrameHeight() != 0 && FrameWidth() != 0);
}

void TGIFSubImage::AllocatePixels()
{
    ReleasePixels();
    // The product is taken in 64 bits because 65535 by 65535 exceeds the int32 range; a zero
    // dimension leaves the frame without a buffer.
    std::int64_t count = std::int64_t{FrameWidth()} * FrameHeight();
    if (count == 0)
        return;
    CheckFrameSize(FrameWidth(), FrameHeight());
    pixels_ = AllocateFramePixels(count);
    pixelBytes_ = static_cast<std::int32_t>(count);
}

void TGIFSubImage::ReleasePixels()
{
    pixels_.reset();
    pixelBytes_ = 0;
}

void TGIFSubImage::EnsurePixels()
{
    // The buffer is made lazily, and a frame without area throws instead of returning a null
    // buffer.
    if (!pixels_)
        AllocatePixels();
    if (pixelBytes_ == 0)
        throw GIFException("Image is empty");
}

TGIFColorMap& TGIFSubImage::ActiveColors()
{
    // Precedence is the local table when it has colours, then a non-empty global table, and
    // finally the empty local table, so a reference is always returned.
    if (localColors_.ColorCount() > 0)
        return localColors_;
    if (TGIFImage* image = OwnerImage(); image && image->ScreenHeader().GlobalColors().ColorCount() != 0)
        return image->ScreenHeader().GlobalColors();
    return localColors_;
}

gdi::RECT TGIFSubImage::BoundsRect() const
{
    // Right and bottom are exclusive: left 10 with width 5 gives right 15.
    return {FrameLeft(), FrameTop(), FrameLeft() + FrameWidth(), FrameTop() + FrameHeight()};
}

void TGIFSubImage::ResizeFrame(int left, int top, int width, int height)
{
    // Compared before the descriptor is overwritten. A pure move keeps pixels and caches, while a
    // size change gives a new zeroed buffer and drops the old pixels.
    bool sizeChanged = width != FrameWidth() || height != FrameHeight();
    Descriptor.FrameLeft = static_cast<std::uint16_t>(left);
    Descriptor.FrameTop = static_cast<std::uint16_t>(top);
    Descriptor.FrameWidth = static_cast<std::uint16_t>(width);
    Descriptor.FrameHeight = static_cast<std::uint16_t>(height);
    if (sizeChanged) {
        ReleaseBitmap();
        ReleaseMask();
        ReleasePixels();
        AllocatePixels();
    }
    TGIFImage* image = OwnerImage();
    if (image == nullptr)
        return;
    bool warned = false;
    // The picture grows to cover the frame, warning only when it already had a size: width 100
    // with left 90 and width 20 warns and becomes 110, while width 0 silently becomes 110.
    if (image->PixelWidth() < left + width) {
        if (image->PixelWidth() > 0) {
            Warn(GifWarningSeverity, "Image width too small for contained frames");
            warned = true;
        }
        image->SetPixelWidth(left + width);
    }
    if (image->PixelHeight() < top + height) {
        if (image->PixelHeight() > 0) {
            Warn(GifWarningSeverity, "Image height too small for contained frames");
            warned = true;
        }
        image->SetPixelHeight(top + height);
    }
    // One summary warning follows either specific one.
    if (warned)
        Warn(GifWarningSeverity, "Image exceeds Logical Screen size");
}

std::uint8_t* TGIFSubImage::RowAt(int y)
{
    // A frame of height 0 rejects every row.
    if (y < 0 || y > FrameHeight() - 1)
        throw GIFException("Invalid pixel coordinates");
    EnsurePixels();
    return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(FrameWidth());
}

std::uint8_t TGIFSubImage::PixelAt(int x, int y)
{
    if (x < 0 || x > FrameWidth() - 1)
        throw GIFException("Invalid pixel coordinates");
    return RowAt(y)[x];
}

void TGIFSubImage::CopyFrom(const TPersistent* source)
{
    // Self-copy is a no-op, and a null source empties the frame.
    if (source == this)
        return;
    if (source == nullptr) {
        ResetFrame();
        return;
    }
    auto* frame = dynamic_cast<const TGIFSubImage*>(source);
    if (frame == nullptr) {
        // Converting other graphics into frames belongs to the writer side.
        TGIFItem::CopyFrom(source);
        return;
    }
    ResetFrame();
    // An empty source leaves this frame reset, with no descriptor copied.
    if (frame->IsEmpty())
        return;
    Descriptor = frame->Descriptor;
    IsTransparent = frame->IsTransparent;
    AllocatePixels();
    // Both buffers have pixelBytes_ bytes because the descriptors now match.
    if (pixels_ && frame->pixels_)
        std::memcpy(pixels_.get(), frame->pixels_.get(), static_cast<std::size_t>(pixelBytes_));
    localColors_.CopyFrom(&frame->localColors_);
    // The const_cast is needed because SaveEntries is called through a non-const list.
    auto& sourceExtensions = const_cast<TGIFSubImage*>(frame)->extensionBlocks_;
    if (sourceExtensions.EntryCount() > 0) {
        // Extensions travel through their written forms.
        TMemoryStream written;
        sourceExtensions.SaveEntries(written);
        written.SetPosition(0);
        // Loading with *this makes the copies belong to this frame rather than the source.
        extensionBlocks_.LoadEntries(written, *this);
    }
    TGIFCacheLock sourceLock(frame->OwnerImage());
    // Only an existing bitmap is copied; without one, this frame builds its own on first use.
    if (frame->HasBitmap()) {
        frameBitmap_ = std::make_unique<TBitmap>();
        frameBitmap_->CopyFrom(const_cast<TGIFSubImage*>(frame)->EnsureBitmap());
    }
}

void TGIFSubImage::LoadFromStream(TStream& stream)
{
    // Resetting first keeps a reload from mixing in the previous extensions or table.
    ResetFrame();
    extensionBlocks_.LoadEntries(stream, *this);
    std::uint8_t next = 0;
    // An end of stream after the extensions leaves a frame of extensions only.
    if (!TryReadByte(stream, next))
        return;
    StepBack(stream);
    // A trailer or zero filler means no image follows. It stays unread for the frame loop, which
    // skips fillers.
    if (next == 0x3B || next == 0x00)
        return;
    ReadDescriptor(stream);
    TakeScreenSizeIfEmpty();
    if (Descriptor.FrameFlags & 0x80)
        localColors_.ReadTable(stream, 2 << (Descriptor.FrameFlags & 7));
    DecodePixels(stream);
}

void TGIFSubImage::ReadDescriptor(TStream& stream)
{
    std::uint8_t d[10];
    ReadExact(stream, d, 10);
    // Little-endian: bytes 0x40, 0x01 give 0x0140 = 320.
    auto word = [&d](int at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); };
    Descriptor = {d[0], word(1), word(3), word(5), word(7), d[9]};
}

void TGIFSubImage::TakeScreenSizeIfEmpty()
{
    // Only a frame with a zero dimension takes the logical screen size, and it warns even without
    // an owner to take it from.
    if (FrameHeight() != 0 && FrameWidth() != 0)
        return;
    if (TGIFImage* image = OwnerImage()) {
        Descriptor.FrameHeight = image->ScreenHeader().ScreenDescriptor.LogicalHeight;
        Descriptor.FrameWidth = image->ScreenHeader().ScreenDescriptor.LogicalWidth;
    }
    Warn(GifWarningSeverity, "Image exceeds Logical Screen size");
}

std::uint8_t TGIFSubImage::FillIndex() const
{
    // The transparent index needs both the transparency bit and a control extension; otherwise the
    // fill is 0.
    if (IsTransparent && ControlExtension != nullptr)
        return static_cast<std::uint8_t>(ControlExtension->TransparentIndex());
    return 0;
}

void TGIFSubImage::DecodePixels(TStream& stream)
{
    ReleasePixels();
    const std::int64_t count = std::int64_t{FrameWidth()} * FrameHeight();
    CheckFrameSize(FrameWidth(), FrameHeight());
    // A few header bytes may declare far more pixels than the data fills;
    // the picture refuses to hold more than one frame's worth of such fill.
    TGIFImage* image = OwnerImage();
    if (image != nullptr)
        image->AdmitFramePixels(count, stream.Remaining());
    // A zero count leaves the buffer null; the fills below then write nothing.
    if (count > 0) {
        // Zeroed pages that nobody writes take no memory: a frame filled
        // with index 0 only costs what its data decodes to.
        pixels_ = AllocateFramePixels(count);
        pixelBytes_ = static_cast<std::int32_t>(count);
    }
    std::uint8_t* pixels = pixels_.get();
    const std::uint8_t fill = FillIndex();
    std::uint8_t minCodeSize = 0;
    if (!TryReadByte(stream, minCodeSize) || minCodeSize > GifLzwDecoder::MaxMinCodeSize) {
        // Codes of more than 12 bits would index beyond the string table:
        // such a frame keeps its fill, and its data is passed over.
        FillPixels(pixels, count, fill);
        // Skipping runs only when a byte was read and rejected. A failed read leaves minCodeSize
        // at 0, with nothing left to skip.
        if (minCodeSize > GifLzwDecoder::MaxMinCodeSize)
            SkipSubBlocks(stream);
        // A frame without decoding counts every pixel as unfilled.
        if (image != nullptr)
            image->CountUnfilledPixels(count);
        return;
    }
    GifLzwDecoder decoder(stream, minCodeSize, *this);
    std::size_t decoded = 0;
    if (!IsInterlaced()) {
        // A contiguous buffer lets the decoder copy strings from its earlier output. Its word
        // copies may write up to FillOvershoot bytes past what it decoded, which the following
        // fill rewrites even for index 0.
        decoded = decoder.Fill(pixels, static_cast<std::size_t>(count), true);
        FillPixels(pixels + decoded, count - static_cast<std::int64_t>(decoded), fill,
                   GifLzwDecoder::FillOvershoot);
    } else {
        // Interlaced rows arrive out of order, so the unwritten bytes are not one tail and the
        // whole buffer is filled first.
        FillPixels(pixels, count, fill);
        decoded = DecodeInterlaced(decoder);
    }
    if (image != nullptr)
        image->CountUnfilledPixels(count - static_cast<std::int64_t>(decoded));
    // One more value: normally the end code, which passes over the rest of
    // the data up to the terminator.
    decoder.PullValue();
}

std::size_t TGIFSubImage::DecodeInterlaced(GifLzwDecoder& decoder)
{
    const int width = FrameWidth();
    const int height = FrameHeight();
    int row = 0;
    int pass = 0;
    int step = 8;
    // Rows go in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from
    // 1. For height 5 the order is 0, 4, 2, 1, 3.
    for (int done = 0; done < height; ++done) {
        std::uint8_t* target = pixels_.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        // Not contiguous, since rows written out of order are no stretch of earlier output.
        const std::size_t got = decoder.Fill(target, static_cast<std::size_t>(width), false);
        if (got < static_cast<std::size_t>(width))
            return static_cast<std::size_t>(done) * static_cast<std::size_t>(width) + got;
        row += step;
        // A loop rather than one test, because small heights leave whole passes empty: height 1
        // runs through every pass back to row 0.
        while (row >= height) {
            if (pass > 0)
                step /= 2;
            ++pass;
            row = step / 2;
        }
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}
