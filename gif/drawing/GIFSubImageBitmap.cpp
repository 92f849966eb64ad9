// A frame as a platform bitmap: building it with its transparency mask,
// choosing its palette, placing it and drawing it.

#include "gif/drawing/DIBWriter.h"
#include "gif/drawing/GIFFrameBuild.h"
#include "gif/model/GIFControlExtension.h"
#include "gif/drawing/GIFDisplayState.h"
#include "gif/model/GIFImage.h"
#include "gif/drawing/GIFPalettes.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/MulDiv.h"
#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

using namespace framebuild;

// Frames up to this many pixels get a 32-bit copy when drawn repeatedly;
// larger ones (a 4096 x 4096 copy already takes 64 MiB) convert on every
// draw instead.
constexpr std::int64_t DisplayCopyPixels = std::int64_t{1} << 24;

// The monochrome transparency mask of a frame, one row at a time: a bit is
// set where the pixel holds the transparent index.
class MaskBuilder {
public:
    MaskBuilder(int width, int height, std::uint8_t transparentIndex)
        : rowBytes_(MaskRowBytes(width)), index_(transparentIndex),
          bits_(AllocateZeroed(static_cast<std::size_t>(rowBytes_) * height))
    {
    }

    bool Allocated() const { return bits_ != nullptr; }
    bool AnyBitSet() const { return anySet_; }

    void AddRow(int y, const std::uint8_t* pixels, int width)
    {
        std::uint8_t* out = bits_.get() + static_cast<std::size_t>(y) * rowBytes_;
        std::uint8_t seen = 0;
        int x = 0;
        // Eight pixels make one byte, the leftmost in the top bit.
        for (; x + 8 <= width; x += 8) {
            std::uint8_t byte = 0;
            for (int i = 0; i < 8; ++i)
                byte = static_cast<std::uint8_t>(byte << 1 | (pixels[x + i] == index_));
            *out++ = byte;
            seen |= byte;
        }
        if (x < width) {
            std::uint8_t byte = 0;
            for (int i = 0; x + i < width; ++i)
                byte |= static_cast<std::uint8_t>((pixels[x + i] == index_) << (7 - i));
            *out = byte;
            seen |= byte;
        }
        anySet_ = anySet_ || seen != 0;
    }

    gdi::UniqueBitmap CreateBitmap(int width, int height) const
    {
        return gdi::UniqueBitmap(gdi::GDICheck(gdi::CreateBitmap(width, height, 1, 1, bits_.get())));
    }

private:
    int rowBytes_;
    std::uint8_t index_;
    ZeroedBytes bits_;
    bool anySet_ = false;
};

// The tiles of a frame laid over area: the frame's own size, repeated every
// logical screen width and height, starting at the frame's place.
template <class Fn>
void ForEachTile(const gdi::RECT& area, const TGIFSubImage& frame, int stepX, int stepY, Fn&& fn)
{
    auto tileAt = [&](std::int64_t left, std::int64_t top) {
        fn(gdi::RECT{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + frame.FrameWidth()),
                     static_cast<int>(top + frame.FrameHeight())});
    };
    const std::int64_t firstLeft = std::int64_t{area.left} + frame.FrameLeft();
    const std::int64_t firstTop = std::int64_t{area.top} + frame.FrameTop();
    // A screen without width or height gives no step to repeat by.
    if (stepX <= 0 || stepY <= 0) {
        if (firstLeft < area.right && firstTop < area.bottom)
            tileAt(firstLeft, firstTop);
        return;
    }
    for (std::int64_t left = firstLeft; left < area.right; left += stepX)
        for (std::int64_t top = firstTop; top < area.bottom; top += stepY)
            tileAt(left, top);
}

// A 24- or 32-bit bitmap is selected in the context: colours copied into it
// from a 32-bit copy come out exactly as from the indexed original.
bool IsTrueColour(gdi::HDC dc)
{
    gdi::BitmapView view;
    const auto selected = gdi::handle_cast<gdi::HBITMAP>(gdi::GetCurrentObject(dc, gdi::OBJ_BITMAP));
    return gdi::GetBitmapView(selected, view) && !view.monochrome &&
           (view.bitsPerPixel == 24 || view.bitsPerPixel == 32);
}

} // namespace

// The lazily built state below is guarded by the picture's cache lock: a
// painter's thread builds the next frame while the main thread may read the
// same frame (a copy of the picture asks whether it has a bitmap).

bool TGIFSubImage::HasBitmap() const
{
    TGIFCacheLock lock(OwnerImage());
    return frameBitmap_ != nullptr;
}

void TGIFSubImage::ReleaseBitmap()
{
    TGIFCacheLock lock(OwnerImage());
    frameBitmap_.reset();
    displayCopy_.reset();
}

void TGIFSubImage::ReleaseMask()
{
    TGIFCacheLock lock(OwnerImage());
    mask_.reset();
    maskStale_ = true;
}

void TGIFSubImage::SetFramePalette(gdi::UniquePalette palette)
{
    bool changed = false;
    {
        TGIFCacheLock lock(OwnerImage());
        if (palette.get() == palette_.get()) {
            palette.release();  // none again, or the frame's own palette handed back
            return;
        }
        const gdi::HPALETTE value = palette.get();
        palette_ = std::move(palette);
        changed = HasBitmap() && !(frameBitmap_->GraphicPalette() == value);
        if (changed)
            ReleaseBitmap();
    }
    TGIFImage* image = OwnerImage();
    if (changed && image != nullptr) {
        image->SetPaletteModified(true);
        image->NotifyChanged(this);
    }
}

gdi::HPALETTE TGIFSubImage::FramePalette()
{
    TGIFCacheLock lock(OwnerImage());
    if (frameBitmap_ && frameBitmap_->GraphicPalette())
        return frameBitmap_->GraphicPalette();
    if (palette_)
        return palette_.get();
    TGIFImage* image = OwnerImage();
    if (image != nullptr && image->DithersFrames()) {
        palette_ = MakeCubePalette();
        return palette_.get();
    }
    if (localColors_.ColorCount() > 0) {
        palette_ = localColors_.MakePaletteHandle();
        return palette_.get();
    }
    if (image == nullptr)
        throw GIFException("No global or local color table defined");
    return image->GraphicPalette();
}

TBitmap* TGIFSubImage::EnsureBitmap()
{
    TGIFImage* image = OwnerImage();
    std::exception_ptr failure;
    int percent = 100;
    TBitmap* bitmap = nullptr;
    {
        TGIFCacheLock lock(image);
        if (frameBitmap_ || IsEmpty())
            return frameBitmap_.get();
        try {
            if (image != nullptr)
                image->Progress(this, TProgressStage::Starting, 0, false, {}, RenderingMessage);
            std::unique_ptr<TBitmap> built = image != nullptr && image->DithersFrames() ? GifDitheringBuilder(*this)
                                                                                      : BuildPlainBitmap();
            frameBitmap_ = std::move(built);
        } catch (const EAbort&) {
            percent = 0;
        } catch (...) {
            percent = 0;
            failure = std::current_exception();
        }
        bitmap = frameBitmap_.get();
    }
    // Told once the lock is free: a handler that redraws must not find it
    // held, nor wait for a painter that waits for the lock.
    EndRendering(percent);
    if (failure)
        std::rethrow_exception(failure);
    return bitmap;
}

void TGIFSubImage::EndRendering(int percent)
{
    TGIFImage* image = OwnerImage();
    if (image == nullptr)
        return;
    image->Progress(this, TProgressStage::Ending, percent, image->PaletteModified(), {}, RenderingMessage);
    if (image->PaletteModified())
        image->NotifyChanged(this);
}

std::unique_ptr<TBitmap> TGIFSubImage::BuildPlainBitmap()
{
    const int width = FrameWidth();
    const int height = FrameHeight();
    auto bitmap = std::make_unique<TBitmap>();
    if (std::int64_t{width} * height > LargeFramePixels)
        bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, FramePalette());

    const bool wasStale = maskStale_;
    const bool maskWanted = maskStale_ && IsTransparent && !mask_ && ControlExtension != nullptr;
    maskStale_ = false;
    std::unique_ptr<MaskBuilder> mask;
    if (maskWanted) {
        const auto index = static_cast<std::uint8_t>(ControlExtension->TransparentIndex());
        mask = std::make_unique<MaskBuilder>(width, height, index);
        if (!mask->Allocated())
            mask.reset();
    }
    try {
        TGIFImage* image = OwnerImage();
        for (int y = 0; y < height; ++y) {
            if (y % ProgressRowStep == 0 && image != nullptr)
                image->Progress(this, TProgressStage::Running, MulDiv(y, 100, height), false, {},
                                RenderingMessage);
            const std::uint8_t* row = Pixels() + static_cast<std::size_t>(y) * width;
            std::memcpy(writer.ScanLine(y), row, static_cast<std::size_t>(width));
            if (mask)
                mask->AddRow(y, row, width);
        }
        writer.Finish();
    } catch (...) {
        // The mask was not made: a later build must try again.
        maskStale_ = wasStale;
        throw;
    }
    if (mask && mask->AnyBitSet())
        mask_ = mask->CreateBitmap(width, height);
    return bitmap;
}

bool TGIFSubImage::MaskAvailable()
{
    TGIFCacheLock lock(OwnerImage());
    if (maskStale_ && IsTransparent) {
        ReleaseBitmap();
        EnsureBitmap();
    }
    return static_cast<bool>(mask_);
}

gdi::RECT TGIFSubImage::FrameRectIn(const gdi::RECT& area) const
{
    const TGIFImage* image = OwnerImage();
    const int screenWidth = image != nullptr ? image->PixelWidth() : FrameWidth();
    const int screenHeight = image != nullptr ? image->PixelHeight() : FrameHeight();
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    return {area.left + MulDiv(FrameLeft(), areaWidth, screenWidth),
            area.top + MulDiv(FrameTop(), areaHeight, screenHeight),
            area.left + MulDiv(FrameLeft() + FrameWidth(), areaWidth, screenWidth),
            area.top + MulDiv(FrameTop() + FrameHeight(), areaHeight, screenHeight)};
}

void TGIFSubImage::DrawFrame(TCanvas& canvas, const gdi::RECT& area, bool transparent, bool tile)
{
    const TGIFImage* image = OwnerImage();
    const int stepX = image != nullptr ? image->PixelWidth() : FrameWidth();
    const int stepY = image != nullptr ? image->PixelHeight() : FrameHeight();
    if (!(transparent && IsTransparent && MaskAvailable())) {
        TBitmap* bitmap = DrawingBitmap(canvas);
        if (!tile)
            canvas.StretchDraw(FrameRectIn(area), bitmap);
        else
            ForEachTile(area, *this, stepX, stepY, [&](const gdi::RECT& t) { canvas.StretchDraw(t, bitmap); });
        return;
    }
    TBitmap* bitmap = DrawingBitmap(canvas);
    if (bitmap == nullptr)
        return;
    const gdi::HDC dest = canvas.Handle();
    const gdi::HDC source = bitmap->Canvas().Handle();
    gdi::UniqueDC maskContext(gdi::GDICheck(gdi::CreateCompatibleDC({})));
    gdi::ScopedSelect selectMask(maskContext.get(), mask_.get());
    auto copyTo = [&](const gdi::RECT& t) {
        MaskedCopy(dest, {{t.left, t.top, t.right - t.left, t.bottom - t.top}, {0, 0, FrameWidth(), FrameHeight()}},
                   source, {maskContext.get(), 0, 0});
    };
    if (!tile)
        copyTo(FrameRectIn(area));
    else
        ForEachTile(area, *this, stepX, stepY, copyTo);
    canvas.Changed();
}

TBitmap* TGIFSubImage::DrawingBitmap(TCanvas& canvas)
{
    TBitmap* bitmap = EnsureBitmap();
    const TGIFImage* image = OwnerImage();
    if (bitmap == nullptr || image == nullptr || image->Frames().EntryCount() != 1 ||
        std::int64_t{FrameWidth()} * FrameHeight() > DisplayCopyPixels || !IsTrueColour(canvas.Handle()))
        return bitmap;
    const std::uint32_t source = bitmap->Handle().id;
    if (displayCopy_ && displayCopyOf_ == source)
        return displayCopy_.get();
    // The first draw converts straight from the indices; a picture drawn a
    // second time is worth a copy that later draws only have to move.
    if (drawnOnce_ != source) {
        drawnOnce_ = source;
        return bitmap;
    }
    auto copy = std::make_unique<TBitmap>();
    copy->SetPixelFormat(TPixelFormat::pf32bit);
    copy->SetSize(bitmap->PixelWidth(), bitmap->PixelHeight());
    copy->Canvas().Draw(0, 0, bitmap);
    displayCopy_ = std::move(copy);
    displayCopyOf_ = source;
    return displayCopy_.get();
}

void TGIFSubImage::CopyInto(TPersistent& target) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        bitmap->CopyFrom(const_cast<TGIFSubImage*>(this)->EnsureBitmap());
        return;
    }
    TGIFItem::CopyInto(target);
}
