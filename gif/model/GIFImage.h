#pragma once
// The GIF picture: a graphic holding the header, the frames and the
// painters that animate it.

#include "gif/GIFTypes.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFLists.h"
#include "platform/core/ThreadList.h"
#include "platform/graphics/Graphic.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap;
class TCanvas;
class TGIFPainter;
class TGIFSubImage;

// Holds a picture's cache lock for a scope; nothing for no picture.
class TGIFCacheLock {
public:
    explicit TGIFCacheLock(const TGIFImage* image);
    ~TGIFCacheLock();
    TGIFCacheLock(const TGIFCacheLock&) = delete;
    TGIFCacheLock& operator=(const TGIFCacheLock&) = delete;

private:
    const TGIFImage* image_;
};

using TGIFWarningEvent = std::function<void(TObject* sender, int severity, const std::string& message)>;

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    GLINTARA_GRAPHIC_CLASS(TGIFImage)

    void CopyFrom(const TPersistent* source) override;
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    // Raised on the main thread: called from another thread (a painter's,
    // building a frame) it waits there until the main thread has raised it.
    // Never called with the cache lock held.
    void NotifyChanged(TObject* sender) override;
    bool SameContent(TGraphic& other) override { return &other == this; }
    bool IsEmpty() const override { return frames_.EntryCount() == 0; }
    int PixelHeight() const override { return header_.ScreenDescriptor.LogicalHeight; }
    int PixelWidth() const override { return header_.ScreenDescriptor.LogicalWidth; }
    // "Image height too small for contained frames" below a frame's extent.
    void SetPixelHeight(int height) override;
    // "Image width too small for contained frames" below a frame's extent.
    void SetPixelWidth(int width) override;
    // Loads from the stream's position; on failure the position goes back
    // there and the frames read completely so far stay.
    void LoadFromStream(TStream& stream) override;

    // Passes a warning to WarningHandler; dropped when none is set.
    virtual void Warn(TObject* sender, int severity, const std::string& message);

    void ResetPicture();
    // Appends a frame of this picture; answers its index.
    int AddFrame(std::unique_ptr<TGIFSubImage> frame);
    // "Object type not supported for operation" for anything but a frame
    // or a graphic (conversion of other graphics belongs to the writer side).
    int AddFrame(const TPersistent& object);
    gdi::COLORREF ScreenBackgroundColor();

    TGIFImageList& Frames() { return frames_; }
    const TGIFImageList& Frames() const { return frames_; }
    TGIFSubImage* Frame(int index) const { return frames_.Frame(index); }
    TGIFHeader& ScreenHeader() { return header_; }
    const TGIFHeader& ScreenHeader() const { return header_; }

    // Painters. CreatePainter answers none for an empty picture or
    // rectangle, and when the painter ran to its end at once (without
    // doAsync); an asynchronous one still has to be started.
    TGIFPainter* CreatePainter(TGIFPainter** reference, TCanvas& canvas, GifDrawOptions options,
                               const TRect& rect);
    void StartPainter(TGIFPainter& painter);
    // Marks the painter terminated and wakes it out of its delay.
    void StopPainter(TGIFPainter& painter);
    // Stops the draw painter and waits until it has detached (main thread;
    // serves only the call queue meanwhile).
    void StopDrawPainter();
    // Stops every painter and waits until no asynchronous one is left
    // (main thread; serves only the call queue meanwhile).
    void StopAllPainters();
    // Ends every asynchronous painter at once: its pending call into the
    // main thread is withdrawn unrun, its thread joined and it is detached.
    void KillPainters();

    // Stops the draw painter (without waiting) and drops CachedBitmap.
    void DropPaintCache();
    void DropGlobalPalette() { SetGraphicPalette({}); }

    // The palette of the picture, kept by the picture; "No global or local
    // color table defined" when neither the picture nor its first frame has
    // one (and when asked again from within the question).
    gdi::HPALETTE GraphicPalette() override;
    // The picture keeps the palette (none drops its own).
    void SetGraphicPalette(gdi::UniquePalette palette) override;
    // Into a platform bitmap: a copy of PictureBitmap().
    void CopyInto(TPersistent& target) const override;
    bool ShouldDither() const;
    // ShouldDither() while a dithering builder is installed.
    bool DithersFrames() const;
    // The picture as one bitmap of its logical size; none when empty.
    TBitmap* PictureBitmap();
    TBitmap& EnsureCachedBitmap();
    void PaintPictureBitmap(TCanvas& canvas, const TRect& area, TBitmap* bitmap);

    // Loading: a frame of count pixels is about to be decoded from a stream
    // with remainingBytes left. The pixels that frames leave to their fill
    // value because their data ends early may add up to one full-sized
    // frame (the image pixel limit); this frame counts with at least those that
    // even all the remaining bytes could not fill.
    void AdmitFramePixels(std::int64_t count, std::int64_t remainingBytes);
    // Loading: a decoded frame left count pixels to its fill value.
    void CountUnfilledPixels(std::int64_t count);

    // Guards the lazily built state of the picture and its frames (frame
    // bitmaps, masks and palettes, the picture's palette and bitmap): a
    // painter's thread builds frames while the main thread may read them.
    // The palette query's guard against asking itself lives under it too,
    // so it is one thread's own.
    TReentrantLock& CacheLock() const { return cacheLock_; }

    // The painter of the draw operation; none when no animation is drawn.
    TGIFPainter* DrawPainter() const { return drawPainter_; }
    // How many painters of this picture are still listed.
    int PainterCount();

    // Atomic: the main thread may change it while a painter's thread
    // builds frames, which reads it for dithering.
    std::atomic<GifDrawOptions> DrawOptions;
    std::uint8_t ReductionMethod;
    std::int32_t ReductionBits;
    std::uint8_t DitherMode;
    std::uint8_t EncoderKind;
    TGIFWarningEvent WarningHandler;
    std::uint8_t PainterPriority;
    std::int32_t AnimationSpeed;
    gdi::COLORREF BackgroundColor = GifNoBackground;
    TNotifyEvent OnPaintingStart;
    TNotifyEvent OnBeforeFrame;
    TNotifyEvent OnAfterFrame;
    TNotifyEvent OnRepeat;
    TNotifyEvent OnPaintingEnd;

private:
    friend class TGIFPainter;

    // Header, frames and trailer check.
    void ReadBlocks(TStream& stream);
    // Frames, colors, screen size and palette gone; painters must be too.
    void ClearPicture();
    void CopyPicture(const TGIFImage& source);
    std::unique_ptr<TBitmap> NewCachedBitmap();
    void DrawAnimated(TCanvas& canvas, const TRect& area);
    // One round of stopping: answers whether there is nothing left to wait
    // for (no draw painter, or a synchronous one; no asynchronous painter).
    bool StopDrawPainterOnce();
    bool StopPaintersOnce();
    bool LetGoIfStoppedFromItsOwnCall(TGIFPainter& painter);
    void CopyFrames(const TGIFImage& source);

    // Expires when the picture is destroyed. A draw runs painters, and a
    // handler of a synchronous one may destroy the picture: the draw looks
    // at this before it touches the picture again.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
    mutable TReentrantLock cacheLock_;
    // Re-entrancy guards of drawing and of the palette query.
    bool inDraw_ = false;
    bool inPaletteQuery_ = false;
    gdi::UniquePalette globalPalette_;
    TThreadListOf<TGIFPainter> painterList_;
    // Set before the first painter is listed: until then stopping painters
    // need not look at the list (nor take its lock).
    std::atomic<bool> hadPainters_{false};
    // The picture as one bitmap, and the target of a painter that does not
    // draw directly.
    std::unique_ptr<TBitmap> cachedBitmap_;
    TGIFPainter* drawPainter_ = nullptr;
    std::int64_t unfilledPixels_ = 0;
    TGIFImageList frames_;
    TGIFHeader header_;
};
