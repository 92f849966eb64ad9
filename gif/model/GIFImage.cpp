/*
 * Holds a GIF picture as a header plus a frame list and keeps both in step with the painters that
 * draw it. Loading resets the picture, then reads the header, frames and trailer, through a
 * buffering wrapper unless the stream is a memory stream, and reports progress. Copying takes
 * either a whole picture, frame by frame, or any graphic that a frame can copy. Resizing and
 * adding frames drop the paint cache and raise the change notification. While loading, frames are
 * admitted against a budget of pixels left unfilled by short data.
 */
#include "gif/model/GIFImage.h"

#include "gif/drawing/GIFPainter.h"
#include "gif/reading/GIFBufferedStream.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/ImageSize.h"
#include "platform/core/MulDiv.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <vector>

GLINTARA_DEFINE_GRAPHIC_CLASS(TGIFImage, TGraphic)

TGIFImage::TGIFImage()
    : DrawOptions(DefaultGifDrawOptions), ReductionMethod(DefaultReductionMethod),
      ReductionBits(DefaultReductionBits), DitherMode(DefaultDitherMode), EncoderKind(DefaultEncoderKind),
      PainterPriority(DefaultPainterPriority), AnimationSpeed(DefaultAnimationSpeed), frames_(this),
      header_(this)
{
    // Members start empty: no frames, colors, size or palette.
}

TGIFImage::~TGIFImage()
{
    // Expiring the lifetime token first lets a draw still on the stack see that the picture is
    // gone before painters are stopped.
    lifetime_.reset();
    StopAllPainters();
    // Skips the painter list and its lock when no painter was ever listed.
    if (hadPainters_.load(std::memory_order_acquire)) {
        // Painters still listed run on this very thread (a synchronous run
        // whose handler destroys the picture): they must not come back.
        TThreadListOf<TGIFPainter>::Locked painters(painterList_);
        const std::vector<TGIFPainter*> listed = painters.Items();
        for (TGIFPainter* painter : listed)
            painter->LetGoOfPicture();
    }
    // Runs last, after the painters are stopped and released from the picture, because clearing
    // destroys the frames.
    ClearPicture();
}

void TGIFImage::Warn(TObject* sender, int severity, const std::string& message)
{
    if (WarningHandler)
        WarningHandler(sender, severity, message);
}

void TGIFImage::ResetPicture()
{
    StopAllPainters();  // drops the paint cache too
    ClearPicture();
}

void TGIFImage::ClearPicture()
{
    frames_.DestroyAll();
    header_.GlobalColors().RemoveAll();
    header_.ScreenDescriptor.LogicalHeight = 0;
    header_.ScreenDescriptor.LogicalWidth = 0;
    DropGlobalPalette();
    unfilledPixels_ = 0;
}

void TGIFImage::SetPixelWidth(int width)
{
    // Every frame must still fit: a frame at left 10 with width 100 rejects a width of 109 and
    // accepts 110.
    for (int i = 0; i < frames_.EntryCount(); ++i) {
        TGIFSubImage* frame = frames_.Frame(i);
        if (width < frame->FrameLeft() + frame->FrameWidth())
            throw GIFException("Image width too small for contained frames");
    }
    // An unchanged width raises no notification and keeps the cache.
    if (width != PixelWidth()) {
        header_.ScreenDescriptor.LogicalWidth = static_cast<std::uint16_t>(width);
        DropPaintCache();
        NotifyChanged(this);
    }
}

void TGIFImage::SetPixelHeight(int height)
{
    for (int i = 0; i < frames_.EntryCount(); ++i) {
        TGIFSubImage* frame = frames_.Frame(i);
        if (height < frame->FrameTop() + frame->FrameHeight())
            throw GIFException("Image height too small for contained frames");
    }
    if (height != PixelHeight()) {
        header_.ScreenDescriptor.LogicalHeight = static_cast<std::uint16_t>(height);
        DropPaintCache();
        NotifyChanged(this);
    }
}

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame)
{
    int index = frames_.Append(std::move(frame));
    DropPaintCache();
    NotifyChanged(this);
    return index;
}

int TGIFImage::AddFrame(const TPersistent& object)
{
    if (dynamic_cast<const TGraphic*>(&object) == nullptr)
        throw GIFException("Object type not supported for operation");
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->CopyFrom(&object);
    return AddFrame(std::move(frame));
}

gdi::COLORREF TGIFImage::ScreenBackgroundColor()
{
    return header_.GlobalColors().ColorAt(header_.ScreenDescriptor.BackgroundIndex);
}

void TGIFImage::AdmitFramePixels(std::int64_t count, std::int64_t remainingBytes)
{
    // A negative remaining count is clamped to zero, so with no bytes left the whole frame counts.
    const std::int64_t fillable = std::max<std::int64_t>(remainingBytes, 0) * limits::MaxLzwPixelsPerByte;
    // Only pixels beyond what the remaining bytes could fill count against the limit: a 5000-pixel
    // frame with 3000 fillable tests unfilledPixels_ + 2000, and the total itself grows only
    // through CountUnfilledPixels.
    if (unfilledPixels_ + std::max<std::int64_t>(count - fillable, 0) > limits::CurrentImageLimits().pixels)
        throw GIFException("Image data too short for the declared frames");
}

void TGIFImage::CountUnfilledPixels(std::int64_t count)
{
    unfilledPixels_ += count;
}

void TGIFImage::CopyFrom(const TPersistent* source)
{
    if (source == this)
        return;
    if (source == nullptr) {
        // A null source empties the picture and stops its painters.
        ResetPicture();
        return;
    }
    if (auto* picture = dynamic_cast<const TGIFImage*>(source)) {
        CopyPicture(*picture);
        return;
    }
    ResetPicture();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->CopyFrom(source);
    } catch (const EConvertError&) {
        frame.reset();
        TGraphic::CopyFrom(source);
        return;
    }
    AddFrame(std::move(frame));
}

void TGIFImage::CopyPicture(const TGIFImage& source)
{
    ResetPicture();
    // The source's handlers serve during the copy only.
    OnProgress = source.OnProgress;
    WarningHandler = source.WarningHandler;
    // Runs on success and on failure, so the borrowed handlers never outlive the copy; failure
    // ends progress at 0 and success at 100.
    auto endCopy = [this](int percent) {
        Progress(this, TProgressStage::Ending, percent, false, {}, "Copying...");
        OnProgress = nullptr;
        WarningHandler = nullptr;
    };
    try {
        Progress(this, TProgressStage::Starting, 0, false, {}, "Copying...");
        header_.CopyFrom(&source.header_);
        PainterPriority = source.PainterPriority;
        BackgroundColor = source.BackgroundColor;
        DrawOptions = source.DrawOptions.load();
        ReductionMethod = source.ReductionMethod;
        DitherMode = source.DitherMode;
        CopyFrames(source);
    } catch (...) {
        endCopy(0);
        throw;
    }
    endCopy(100);
}

void TGIFImage::CopyFrames(const TGIFImage& source)
{
    const int count = source.frames_.EntryCount();
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(this);
        frame->CopyFrom(source.Frame(i));
        AddFrame(std::move(frame));
        // Reports the percentage after each frame: with 3 frames this gives 33, 66 and 100, and
        // with no frames there is no division.
        Progress(this, TProgressStage::Running, MulDiv(i + 1, 100, count), false, {}, "Copying...");
    }
}

void TGIFImage::ReadBlocks(TStream& stream)
{
    header_.LoadFromStream(stream);
    frames_.LoadEntries(stream, *this);
    // The trailer is checked and then discarded; it is not kept as an item.
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(stream);
}

void TGIFImage::LoadFromStream(TStream& stream)
{
    Progress(this, TProgressStage::Starting, 0, false, {}, "Loading...");
    try {
        ResetPicture();
        const std::int64_t start = stream.Position();
        try {
            // Memory streams are read as they are; any other stream goes through
            // GifBufferedStream.
            if (dynamic_cast<TCustomMemoryStream*>(&stream) != nullptr) {
                ReadBlocks(stream);
            } else {
                GifBufferedStream buffered(stream);
                ReadBlocks(buffered);
            }
        } catch (...) {
            // The position is restored before the error leaves, so the caller can retry from the
            // same point.
            stream.SetPosition(start);
            throw;
        }
    } catch (...) {
        // Ending progress is still reported, at 0, before rethrowing.
        Progress(this, TProgressStage::Ending, 0, true, {}, "Loading...");
        throw;
    }
    Progress(this, TProgressStage::Ending, 100, true, {}, "Loading...");
}
