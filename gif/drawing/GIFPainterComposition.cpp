// Frame composition and disposal: the painter's background colour, its
// off-screen buffers, and the plain and buffered ways of drawing a frame.
//
// Disposal methods: 0 (unspecified) and 1 leave the frame in place; 2
// restores its area to the background after it has been shown; 3 restores
// what was shown before it; 4 to 7 have no meaning, and buffered drawing
// skips such frames.

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFPainter.h"
#include "gif/model/GIFControlExtension.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <bitset>

namespace {

constexpr int LeaveInPlace = 1;
constexpr int RestoreBackground = 2;
constexpr int RestorePrevious = 3;

bool LeavesInPlace(int disposal) { return disposal == 0 || disposal == LeaveInPlace; }
bool Restores(int disposal) { return disposal == RestoreBackground || disposal == RestorePrevious; }

// Puts the frame's palette into a context as its foreground palette and the
// replaced one back at the end.
class SelectedFramePalette {
public:
    SelectedFramePalette(gdi::HDC dc, gdi::HPALETTE palette) : dc_(dc)
    {
        if (!palette)
            palette = gdi::handle_cast<gdi::HPALETTE>(gdi::GetStockObject(gdi::DEFAULT_PALETTE));
        previous_ = gdi::SelectPalette(dc_, palette, false);
        gdi::RealizePalette(dc_);
    }
    ~SelectedFramePalette()
    {
        if (previous_)
            gdi::SelectPalette(dc_, previous_, false);
    }
    SelectedFramePalette(const SelectedFramePalette&) = delete;
    SelectedFramePalette& operator=(const SelectedFramePalette&) = delete;

private:
    gdi::HDC dc_;
    gdi::HPALETTE previous_;
};

// Every tile of a frame repeated across a w x h buffer at the logical
// screen's steps, starting at the frame's place.
template <class Fn>
void ForEachFrameTile(const TGIFSubImage& frame, int screenWidth, int screenHeight, int w, int h, Fn&& fn)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    for (std::int64_t left = frame.FrameLeft(); left < w; left += screenWidth)
        for (std::int64_t top = frame.FrameTop(); top < h; top += screenHeight)
            fn(TRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + frame.FrameWidth()),
                     static_cast<int>(top + frame.FrameHeight())});
}

} // namespace

gdi::COLORREF TGIFPainter::ResolveBackground() const
{
    if (picture_->BackgroundColor != GifNoBackground)
        return ColorToRGB(picture_->BackgroundColor);
    if (picture_->ScreenHeader().GlobalColors().ColorCount() > 0)
        return picture_->ScreenBackgroundColor();
    return gdi::GetSysColor(gdi::COLOR_WINDOW);
}

std::unique_ptr<TBitmap> TGIFPainter::NewBuffer(bool withBrush) const
{
    auto buffer = std::make_unique<TBitmap>();
    buffer->SetPixelHeight(targetRect_.Height());
    buffer->SetPixelWidth(targetRect_.Width());
    TCanvas& canvas = buffer->Canvas();
    canvas.CopyMode = gdi::SRCCOPY;
    if (withBrush) {
        canvas.Brush.Color = background_;
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    return buffer;
}

// A painter whose frames all leave themselves in place (and that does not
// clear on loop) needs no buffers at all.
void TGIFPainter::PrepareBuffers()
{
    std::bitset<8> disposals;
    if (options_ & doClearOnLoop)
        disposals.set(RestoreBackground);
    for (int i = 0; i < picture_->Frames().EntryCount(); ++i)
        disposals.set(static_cast<std::size_t>(FrameDisposalOf(*picture_->Frame(i))));
    const TRect whole{0, 0, targetRect_.Width(), targetRect_.Height()};
    if (disposals.test(RestoreBackground) && (options_ & doTransparent)) {
        backgroundSnapshot_ = NewBuffer(false);
        backgroundSnapshot_->Canvas().CopyRect(whole, *targetCanvas_, targetRect_);
    }
    if (disposals.test(RestoreBackground) || disposals.test(RestorePrevious)) {
        workBuffer_ = NewBuffer(true);
        workBuffer_->Canvas().CopyRect(whole, *targetCanvas_, targetRect_);
        saveBuffer_ = NewBuffer(true);
    }
}

// With doValidateCanvas: the context captured at the start of the run has
// been released (its owner freed or replaced it). Handles are never reused,
// so a released one never passes for a live context.
bool TGIFPainter::TargetReleased() const
{
    if (!(options_ & doValidateCanvas))
        return false;
    const gdi::DWORD type = gdi::GetObjectType(targetDC_);
    return type != gdi::OBJ_DC && type != gdi::OBJ_MEMDC;
}

void TGIFPainter::PaintFramePlain()
{
    if (TargetReleased()) {
        Terminate();
        return;
    }
    Frame()->DrawFrame(*targetCanvas_, targetRect_, options_ & doTransparent, options_ & doTile);
    hasPainted_ = true;
}

void TGIFPainter::PaintFrameBuffered()
{
    if (TargetReleased()) {
        Terminate();
        return;
    }
    TGIFSubImage& frame = *Frame();
    const bool clearFirst = (options_ & doClearOnLoop) && currentFrame_ == 0;
    const TRect whole{0, 0, targetRect_.Width(), targetRect_.Height()};

    // Where the frame is drawn, and from which buffer it is shown.
    TCanvas* canvas = nullptr;
    TRect area = whole;
    TBitmap* shownFrom = nullptr;
    bool composeOnSave = false;
    if (LeavesInPlace(disposal_) || disposal_ == RestoreBackground) {
        canvas = &workBuffer_->Canvas();
        shownFrom = workBuffer_.get();
    } else if (disposal_ == RestorePrevious && LeavesInPlace(previousDisposal_)) {
        // Straight onto the target: the next frame, composed on WorkBuffer
        // and shown, brings back what was there before.
        canvas = targetCanvas_;
        area = targetRect_;
    } else if (disposal_ == RestorePrevious && Restores(previousDisposal_)) {
        canvas = &saveBuffer_->Canvas();
        shownFrom = saveBuffer_.get();
        composeOnSave = true;
    }
    if (canvas != nullptr) {
        SelectedFramePalette palette(canvas->Handle(), frame.FramePalette());
        if (clearFirst)
            RestoreFrameArea();
        if (composeOnSave)
            saveBuffer_->Canvas().CopyRect(whole, workBuffer_->Canvas(), whole);
        frame.DrawFrame(*canvas, area, options_ & doTransparent, options_ & doTile);
        if (shownFrom != nullptr) {
            targetCanvas_->CopyMode = gdi::SRCCOPY;
            targetCanvas_->CopyRect(targetRect_, shownFrom->Canvas(), whole);
        }
    }
    if (canvas != nullptr && disposal_ == RestoreBackground)
        RestoreFrameArea();
    hasPainted_ = true;
}

// Frames can change while a painter plays (a frame added, another file
// loaded by a handler), so the buffers made at the start need not be the
// ones the frame would call for: without a snapshot the area is filled with
// the background colour.
void TGIFPainter::RestoreFrameArea()
{
    if (!workBuffer_)
        return;
    TGIFSubImage& frame = *Frame();
    const int w = targetRect_.Width();
    const int h = targetRect_.Height();
    const int screenWidth = picture_->PixelWidth();
    const int screenHeight = picture_->PixelHeight();
    TCanvas& work = workBuffer_->Canvas();
    const bool tile = options_ & doTile;
    if ((options_ & doTransparent) && backgroundSnapshot_) {
        auto copyBack = [&](const TRect& rect) { work.CopyRect(rect, backgroundSnapshot_->Canvas(), rect); };
        if (tile)
            ForEachFrameTile(frame, screenWidth, screenHeight, w, h, copyBack);
        else
            copyBack(frame.FrameRectIn(TRect{0, 0, w, h}));
        return;
    }
    auto fill = [&](const TRect& rect) { work.FillRect(rect); };
    if (tile && frame.FrameWidth() != screenWidth && frame.FrameHeight() != screenHeight)
        ForEachFrameTile(frame, screenWidth, screenHeight, w, h, fill);
    else
        fill(frame.FrameRectIn(TRect{0, 0, w, h}));
}
