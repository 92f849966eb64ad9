#pragma once
// One frame: image descriptor, local colour table, pixel buffer (one colour
// index per pixel, rows top to bottom) and the extensions in front of it.

#include "gif/model/GIFColorMap.h"
#include "gif/model/GIFItem.h"
#include "gif/model/GIFLists.h"
#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Handles.h"
#include "platform/gdi/Unique.h"

#include <cstdint>
#include <memory>

class TBitmap;
class TCanvas;
class TGIFGraphicControlExtension;
class GifLzwDecoder;

// The 10 bytes of the image descriptor, as read.
struct TGIFImageDescriptor {
    std::uint8_t SeparatorByte = 0x2C;
    std::uint16_t FrameLeft = 0;
    std::uint16_t FrameTop = 0;
    std::uint16_t FrameWidth = 0;
    std::uint16_t FrameHeight = 0;
    std::uint8_t FrameFlags = 0;
};

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* owner);
    // Leaves its picture's frame list first.
    ~TGIFSubImage() override;
    GLINTARA_CLASS_NAME(TGIFSubImage)

    GifVersion RequiredVersion() const override;
    void CopyFrom(const TPersistent* source) override;
    // Extensions, descriptor, local table and image data of one frame.
    void LoadFromStream(TStream& stream) override;
    // Minimum code size and image data into the pixel buffer.
    void DecodePixels(TStream& stream);

    void ResetFrame();
    bool IsEmpty() const;
    void AllocatePixels();
    void ReleasePixels();
    void EnsurePixels();
    TGIFColorMap& ActiveColors();
    bool IsInterlaced() const { return Descriptor.FrameFlags & 0x40; }
    int IndexBits() const { return localColors_.IndexBits(); }

    int FrameLeft() const { return Descriptor.FrameLeft; }
    int FrameTop() const { return Descriptor.FrameTop; }
    int FrameWidth() const { return Descriptor.FrameWidth; }
    int FrameHeight() const { return Descriptor.FrameHeight; }
    void SetFrameLeft(int value) { ResizeFrame(value, FrameTop(), FrameWidth(), FrameHeight()); }
    void SetFrameTop(int value) { ResizeFrame(FrameLeft(), value, FrameWidth(), FrameHeight()); }
    void SetFrameWidth(int value) { ResizeFrame(FrameLeft(), FrameTop(), value, FrameHeight()); }
    void SetFrameHeight(int value) { ResizeFrame(FrameLeft(), FrameTop(), FrameWidth(), value); }
    gdi::RECT BoundsRect() const;
    void ResizeFrame(int left, int top, int width, int height);

    // "Invalid pixel coordinates" outside the frame, "Image is empty" on a
    // frame without area.
    std::uint8_t* RowAt(int y);
    std::uint8_t PixelAt(int x, int y);

    std::uint8_t* Pixels() { return pixels_.get(); }
    const std::uint8_t* Pixels() const { return pixels_.get(); }
    std::int32_t PixelBytes() const { return pixelBytes_; }
    TGIFLocalColorMap& LocalColors() { return localColors_; }
    TGIFExtensionList& ExtensionBlocks() { return extensionBlocks_; }

    // Caches of the drawing side; released whenever they go stale.
    bool HasBitmap() const;
    void ReleaseBitmap();
    // Drops the mask and marks it stale.
    void ReleaseMask();
    // The frame's transparency mask: none until built, and none when no
    // pixel holds the transparent index.
    gdi::HBITMAP MaskHandle() const { return mask_.get(); }
    // The mask must be built again before it is used.
    bool MaskStale() const { return maskStale_; }
    // The frame keeps the palette (none drops its own); a bitmap built with
    // another palette is released and the picture told.
    void SetFramePalette(gdi::UniquePalette palette);

    // The frame as a bitmap with its palette (and its transparency mask),
    // built on first use; none for an empty frame or an aborted build.
    TBitmap* EnsureBitmap();
    // Rebuilds a stale mask of a transparent frame; answers whether the
    // frame has a mask.
    bool MaskAvailable();
    // "No global or local color table defined" when nothing supplies one.
    gdi::HPALETTE FramePalette();
    // The frame's place in area, which stands for the whole logical screen.
    gdi::RECT FrameRectIn(const gdi::RECT& area) const;
    void DrawFrame(TCanvas& canvas, const gdi::RECT& area, bool transparent, bool tile);
    // A monochrome mask selected in its context, and its point that lines
    // up with the copy's top-left corner.
    struct MaskSource {
        gdi::HDC dc{};
        int x = 0, y = 0;
    };
    // Copies source to the destination where the mask's bits are 0 and
    // keeps the destination where they are 1.
    bool MaskedCopy(gdi::HDC dest, const gdi::TransferRects& rects, gdi::HDC source, const MaskSource& mask);
    // Into a platform bitmap: a copy of EnsureBitmap().
    void CopyInto(TPersistent& target) const override;

private:
    // Declared before the local colour table: the table's destructor tells
    // the frame that its palette is stale, so these must still exist then.
    std::unique_ptr<TBitmap> frameBitmap_;
    gdi::UniqueBitmap mask_;
    bool maskStale_ = true;
    gdi::UniquePalette palette_;
    ZeroedBytes pixels_;
    std::int32_t pixelBytes_ = 0;
    TGIFLocalColorMap localColors_;

public:
    TGIFImageDescriptor Descriptor;

private:
    TGIFExtensionList extensionBlocks_;

public:
    bool IsTransparent = false;
    // The graphic control extension that governs the frame: the last one in
    // front of its image (not owned). IsTransparent is its transparency bit.
    TGIFGraphicControlExtension* ControlExtension = nullptr;

private:
    // The dithering builder makes the mask as the plain builder does.
    friend std::unique_ptr<TBitmap> BuildDitheredBitmap(TGIFSubImage& frame);

    void TakeScreenSizeIfEmpty();
    void ReadDescriptor(TStream& stream);
    // Answers the number of pixels decoded.
    std::size_t DecodeInterlaced(GifLzwDecoder& decoder);
    std::uint8_t FillIndex() const;
    std::unique_ptr<TBitmap> BuildPlainBitmap();
    void EndRendering(int percent);
    TBitmap* DrawingBitmap(TCanvas& canvas);

    // The frame bitmap converted to 32 bits, for pictures of one frame drawn
    // again and again onto true-colour canvases; valid while the frame
    // bitmap's handle is the one it was made from.
    std::unique_ptr<TBitmap> displayCopy_;
    std::uint32_t displayCopyOf_ = 0;
    std::uint32_t drawnOnce_ = 0;
};
