// Drawing a GIF picture: the draw operation, the picture's own bitmap, its
// palette and the decision to dither.

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFDisplayState.h"
#include "gif/drawing/GIFPainter.h"
#include "gif/drawing/GIFPalettes.h"
#include "platform/core/ImageSize.h"
#include "platform/core/MainThread.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace {

// Sets a flag for a scope and clears it on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// Holds for a draw what a painter's handler can take away: a handler of a
// synchronous painter may destroy the picture while the draw runs it, and
// then the draw must leave the picture's flag and list alone.
class DrawingFlag {
public:
    DrawingFlag(bool& flag, std::weak_ptr<const bool> lifetime) : flag_(flag), lifetime_(std::move(lifetime))
    {
        flag_ = true;
    }
    ~DrawingFlag()
    {
        if (!lifetime_.expired())
            flag_ = false;
    }
    DrawingFlag(const DrawingFlag&) = delete;
    DrawingFlag& operator=(const DrawingFlag&) = delete;

private:
    bool& flag_;
    std::weak_ptr<const bool> lifetime_;
};

class PainterListHold {
public:
    PainterListHold(TThreadListOf<TGIFPainter>& list, std::weak_ptr<const bool> lifetime)
        : list_(list), lifetime_(std::move(lifetime))
    {
        list_.LockList();
    }
    ~PainterListHold()
    {
        if (!lifetime_.expired())
            list_.UnlockList();
    }
    PainterListHold(const PainterListHold&) = delete;
    PainterListHold& operator=(const PainterListHold&) = delete;

private:
    TThreadListOf<TGIFPainter>& list_;
    std::weak_ptr<const bool> lifetime_;
};

// A bitmap of the logical screen is as large as the frames may be together:
// a few header bytes must not make the picture allocate gigabytes its data
// never fills.
void CheckScreenSize(const TGIFImage& image)
{
    CheckImageSize<GIFException>(image.PixelWidth(), image.PixelHeight(), 32, "Image is too large");
}

} // namespace

void TGIFImage::DrawInto(TCanvas& canvas, const TRect& rect)
{
    if (inDraw_ || Frames().EntryCount() == 0)
        return;
    DrawingFlag drawing(inDraw_, lifetime_);
    if (Frames().EntryCount() == 1 || !(DrawOptions & doAnimate)) {
        Frame(0)->DrawFrame(canvas, rect, DrawOptions & doTransparent, DrawOptions & doTile);
        return;
    }
    DrawAnimated(canvas, rect);
}

// A picture of several frames is played by the draw painter. Drawing it
// again on the same canvas and rectangle leaves that painter alone; another
// place ends it before the next one starts, so a picture has at most one.
void TGIFImage::DrawAnimated(TCanvas& canvas, const TRect& area)
{
    if (cachedBitmap_ && !(DrawOptions & doDirectDraw)) {
        PaintPictureBitmap(canvas, area, PictureBitmap());
        return;
    }
    const std::weak_ptr<const bool> alive = lifetime_;
    PainterListHold painters(painterList_, alive);
    if (drawPainter_ != nullptr && drawPainter_->TargetCanvas() == &canvas && drawPainter_->TargetRect() == area)
        return;
    StopDrawPainter();
    if (alive.expired())
        return;

    TCanvas* target = &canvas;
    TRect targetRect = area;
    if (!(DrawOptions & doDirectDraw)) {
        // The painter starts from what the destination shows.
        target = &EnsureCachedBitmap().Canvas();
        targetRect = TRect{0, 0, PixelWidth(), PixelHeight()};
        target->CopyRect(targetRect, canvas, area);
    }
    TGIFPainter* painter = CreatePainter(&drawPainter_, *target, DrawOptions, targetRect);
    if (painter == nullptr)
        return;
    StartPainter(*painter);
    if (DrawOptions & doDirectDraw)
        return;

    int quitCode = 0;
    const bool painted = ServeCallsUntil(
        [this, &alive] {
            return alive.expired() || drawPainter_ == nullptr || drawPainter_->Terminated() ||
                   drawPainter_->HasPainted();
        },
        &quitCode);
    if (!painted) {
        PostQuitRequest(quitCode);
        return;
    }
    if (alive.expired())
        return;
    PaintPictureBitmap(canvas, area, PictureBitmap());
}

void TGIFImage::DropPaintCache()
{
    if (drawPainter_ != nullptr)
        StopPainter(*drawPainter_);
    TGIFCacheLock lock(this);
    cachedBitmap_.reset();
}

bool TGIFImage::ShouldDither() const
{
    return (DrawOptions & doDither) && (!(DrawOptions & doAutoDither) || DisplayUsesPalette);
}

bool TGIFImage::DithersFrames() const
{
    return GifDitheringBuilder != nullptr && ShouldDither();
}

std::unique_ptr<TBitmap> TGIFImage::NewCachedBitmap()
{
    auto bitmap = std::make_unique<TBitmap>();
    // Every drawing onto the cache tells the picture's owner to repaint.
    bitmap->OnChange = [this](TObject*) { NotifyChanged(this); };
    return bitmap;
}

TBitmap* TGIFImage::PictureBitmap()
{
    if (Frames().EntryCount() == 0)
        return nullptr;
    if (cachedBitmap_)
        return cachedBitmap_.get();
    CheckScreenSize(*this);
    std::unique_ptr<TBitmap> bitmap = NewCachedBitmap();
    TGIFSubImage* first = Frame(0);
    if (first->FrameWidth() == PixelWidth() && first->FrameHeight() == PixelHeight()) {
        bitmap->CopyFrom(first->EnsureBitmap());
    } else {
        bitmap->SetGraphicPalette(CopyPaletteHandle(GraphicPalette()));
        bitmap->SetPixelHeight(PixelHeight());
        bitmap->SetPixelWidth(PixelWidth());
        first->DrawFrame(bitmap->Canvas(), TRect{0, 0, PixelWidth(), PixelHeight()}, false, false);
    }
    TGIFCacheLock lock(this);
    cachedBitmap_ = std::move(bitmap);
    return cachedBitmap_.get();
}

TBitmap& TGIFImage::EnsureCachedBitmap()
{
    if (!cachedBitmap_) {
        CheckScreenSize(*this);
        std::unique_ptr<TBitmap> bitmap = NewCachedBitmap();
        bitmap->SetGraphicPalette(CopyPaletteHandle(GraphicPalette()));
        bitmap->SetPixelHeight(PixelHeight());
        bitmap->SetPixelWidth(PixelWidth());
        TGIFCacheLock lock(this);
        cachedBitmap_ = std::move(bitmap);
    }
    return *cachedBitmap_;
}

void TGIFImage::PaintPictureBitmap(TCanvas& canvas, const TRect& area, TBitmap* bitmap)
{
    if (!(DrawOptions & doTile)) {
        canvas.StretchDraw(area, bitmap);
        return;
    }
    const int width = PixelWidth();
    const int height = PixelHeight();
    if (width <= 0 || height <= 0)
        return;
    for (std::int64_t left = area.left; left < area.right; left += width)
        for (std::int64_t top = area.top; top < area.bottom; top += height)
            canvas.StretchDraw(TRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
                                     static_cast<int>(top + height)},
                               bitmap);
}

gdi::HPALETTE TGIFImage::GraphicPalette()
{
    TGIFCacheLock lock(this);
    if (inPaletteQuery_)
        throw GIFException("No global or local color table defined");
    FlagScope asking(inPaletteQuery_);
    if (cachedBitmap_ && cachedBitmap_->GraphicPalette())
        return cachedBitmap_->GraphicPalette();
    if (globalPalette_)
        return globalPalette_.get();
    if (DithersFrames()) {
        globalPalette_ = MakeCubePalette();
        return globalPalette_.get();
    }
    if (ScreenHeader().GlobalColors().ColorCount() > 0) {
        globalPalette_ = ScreenHeader().GlobalColors().MakePaletteHandle();
        return globalPalette_.get();
    }
    if (Frames().EntryCount() > 0)
        return Frame(0)->FramePalette();
    return {};
}

void TGIFImage::SetGraphicPalette(gdi::UniquePalette palette)
{
    bool changed = false;
    {
        TGIFCacheLock lock(this);
        if (palette.get() == globalPalette_.get()) {
            palette.release();  // none again, or the picture's own palette handed back
            return;
        }
        const gdi::HPALETTE value = palette.get();
        globalPalette_ = std::move(palette);
        changed = cachedBitmap_ && !(cachedBitmap_->GraphicPalette() == value);
    }
    // Outside the lock: a handler that redraws must not find it held.
    if (changed) {
        DropPaintCache();
        SetPaletteModified(true);
        NotifyChanged(this);
    }
}

// A painter's thread builds frames, and a build may tell the owner that the
// palette changed: that handler runs on the main thread, as every handler
// does, while the painter waits for it.
void TGIFImage::NotifyChanged(TObject* sender)
{
    if (IsMainThread()) {
        TGraphic::NotifyChanged(sender);
        return;
    }
    // A picture being destroyed serves its painters' calls while it waits
    // for them; its owner hears of it no more.
    TThreadCallQueue::Instance().Call([this, sender] {
        if (lifetime_)
            TGraphic::NotifyChanged(sender);
    });
}

TGIFCacheLock::TGIFCacheLock(const TGIFImage* image) : image_(image)
{
    if (image_ != nullptr)
        image_->CacheLock().Lock();
}

TGIFCacheLock::~TGIFCacheLock()
{
    if (image_ != nullptr)
        image_->CacheLock().Unlock();
}

int TGIFImage::PainterCount()
{
    TThreadListOf<TGIFPainter>::Locked painters(painterList_);
    return static_cast<int>(painters.Items().size());
}

void TGIFImage::CopyInto(TPersistent& target) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        bitmap->CopyFrom(const_cast<TGIFImage*>(this)->PictureBitmap());
        return;
    }
    TGraphic::CopyInto(target);
}
