#include "gif/drawing/GIFDither.h"

#include "gif/drawing/DIBWriter.h"
#include "gif/drawing/GIFFrameBuild.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFControlExtension.h"
#include "platform/core/MulDiv.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

TDitherEngine::TDitherEngine(int width, const TColorLookup& lookup)
    : colorLookup_(lookup), lineWidth_(std::max(width, 0))
{
}

void TDitherEngine::EndRow()
{
    direction_ = -direction_;
    column_ = direction_ > 0 ? 0 : lineWidth_ - 1;
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, const TColorLookup& lookup)
    : TDitherEngine(width, lookup)
{
    for (std::vector<std::int32_t>& row : errorRows_)
        row.assign(static_cast<std::size_t>(LineWidth()) + 2, 0);
}

void TFloydSteinbergDitherer::EndRow()
{
    for (int c = 0; c < 3; ++c) {
        errorRows_[c][errorCell_] = channels_[c].PendingHere;
        channels_[c] = {};
    }
    TDitherEngine::EndRow();
    errorCell_ = Direction() > 0 ? 0 : LineWidth() + 1;
}

namespace {

using namespace framebuild;

// The colour of every index a pixel can hold: the table's entries, black
// beyond them.
std::array<TRGB, 256> IndexColours(const TGIFColorMap& table)
{
    std::array<TRGB, 256> colours{};
    const std::uint8_t* entry = table.Table();
    const int count = entry != nullptr ? std::min(table.ColorCount(), 256) : 0;
    for (int i = 0; i < count; ++i, entry += 3)
        colours[i] = {entry[0], entry[1], entry[2]};
    return colours;
}

// The index transparent pixels keep in the bitmap, which only an opaque
// draw shows. Worked out from the transparent colour: for a cube colour it
// is the entry after the colour's own, so white gives 216, beyond the cube
// and black in the colour table.
std::uint8_t TransparentFill(const TRGB& colour)
{
    const int index = MulDiv(36, colour[0], 51) + MulDiv(6, colour[1], 51) + colour[2] / 51 + 1;
    return static_cast<std::uint8_t>(index);
}

// The transparency mask being built, one bit per pixel set where the frame
// holds the transparent index; rows padded to 2 bytes, the leftmost pixel in
// the top bit.
class DitherMask {
public:
    DitherMask(int width, int height, std::uint8_t transparentIndex, std::uint8_t fill)
        : rowBytes_(MaskRowBytes(width)),
          bits_(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(rowBytes_) * height]()),
          transparentIndex_(transparentIndex), fill_(fill)
    {
    }

    bool Allocated() const { return bits_ != nullptr; }
    bool AnyBitSet() const { return anySet_; }
    std::uint8_t TransparentIndex() const { return transparentIndex_; }
    std::uint8_t Fill() const { return fill_; }

    void Set(int x, int y)
    {
        bits_[static_cast<std::size_t>(y) * rowBytes_ + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        anySet_ = true;
    }

    gdi::UniqueBitmap CreateBitmap(int width, int height) const
    {
        return gdi::UniqueBitmap(gdi::GDICheck(gdi::CreateBitmap(width, height, 1, 1, bits_.get())));
    }

private:
    int rowBytes_;
    std::unique_ptr<std::uint8_t[]> bits_;
    std::uint8_t transparentIndex_;
    std::uint8_t fill_;
    bool anySet_ = false;
};

// The mask a build makes, or none: only a stale mask of a transparent frame
// that has none is made again.
std::unique_ptr<DitherMask> WantedMask(const TGIFSubImage& frame, const std::array<TRGB, 256>& colours)
{
    if (!frame.MaskStale() || !frame.IsTransparent || frame.MaskHandle() || frame.ControlExtension == nullptr)
        return nullptr;
    const auto index = static_cast<std::uint8_t>(frame.ControlExtension->TransparentIndex());
    auto mask = std::make_unique<DitherMask>(frame.FrameWidth(), frame.FrameHeight(), index,
                                             TransparentFill(colours[index]));
    if (!mask->Allocated())
        return nullptr;
    return mask;
}

// Row y in the ditherer's direction. Transparent pixels of a mask being
// built keep the fill and step the column without being dithered, so the
// error waits for the next opaque pixel.
void DitherRow(TFloydSteinbergDitherer& ditherer, const TNetscapeColorLookup& lookup,
               const std::array<TRGB, 256>& colours, const std::uint8_t* indices, std::uint8_t* row, int width,
               int y, DitherMask* mask)
{
    if (mask)
        std::memset(row, mask->Fill(), static_cast<std::size_t>(width));
    ditherer.DitherRow(
        lookup,
        [&](int x) -> const TRGB* {
            const std::uint8_t index = indices[x];
            if (mask && index == mask->TransparentIndex()) {
                mask->Set(x, y);
                return nullptr;
            }
            return &colours[index];
        },
        [row](int x, int entry) { row[x] = static_cast<std::uint8_t>(entry); });
}

} // namespace

std::unique_ptr<TBitmap> BuildDitheredBitmap(TGIFSubImage& frame)
{
    const int width = frame.FrameWidth();
    const int height = frame.FrameHeight();
    auto bitmap = std::make_unique<TBitmap>();
    if (std::int64_t{width} * height > LargeFramePixels)
        bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    const TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(width, lookup);
    TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, frame.FramePalette());
    const std::array<TRGB, 256> colours = IndexColours(frame.ActiveColors());

    const bool wasStale = frame.maskStale_;
    const std::unique_ptr<DitherMask> mask = WantedMask(frame, colours);
    frame.maskStale_ = false;
    try {
        TGIFImage* image = frame.OwnerImage();
        for (int y = 0; y < height; ++y) {
            if (y % ProgressRowStep == 0 && image != nullptr)
                image->Progress(&frame, TProgressStage::Running, MulDiv(y, 100, height), false, {},
                                RenderingMessage);
            DitherRow(ditherer, lookup, colours, frame.Pixels() + static_cast<std::size_t>(y) * width, writer.ScanLine(y),
                      width, y, mask.get());
        }
        writer.Finish();
    } catch (...) {
        // The mask was not made: a later build must try again.
        frame.maskStale_ = wasStale;
        throw;
    }
    if (mask && mask->AnyBitSet())
        frame.mask_ = mask->CreateBitmap(width, height);
    return bitmap;
}
