#pragma once
// AVI videos as pictures. Loading opens the first video stream of the file
// through the AVI file services, decodes frame 0 into a bitmap and closes
// the file again; the picture then draws that frame stretched to its
// rectangle and reports the stream's width, height and frame count.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TBitmap;

namespace avifile {
struct AviFrameDecoder;
}

class TQxAVIImage : public TGraphic {
public:
    TQxAVIImage();
    ~TQxAVIImage() override;
    GLINTARA_GRAPHIC_CLASS(TQxAVIImage)

    // From another AVI picture: its bitmap, width and height (not its frame
    // count). From nothing: an empty bitmap and a size of 0 x 0.
    void CopyFrom(const TPersistent* source) override;
    // A fresh, empty frame bitmap.
    void Construct() override;
    // Stretches frame 0 into rect; nothing when it could not be decoded.
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    // True only when there is a frame bitmap and it is empty.
    bool IsEmpty() const override;
    int PixelHeight() const override { return FFrameHeight; }
    int PixelWidth() const override { return FFrameWidth; }
    // Fails with Exception and one message per step that failed. A frame
    // that decodes but cannot be read as a bitmap is no failure: the picture
    // then keeps the stream's size and frame count and draws nothing.
    void LoadFromFilePath(const std::string& path) override;
    // An AVI picture loads only from a file path: this does nothing.
    void LoadFromStream(TStream& stream) override;

    // The length of the video stream in frames.
    std::uint32_t FrameCount() const { return FFrameCount; }

private:
    struct AviHandles;
    void DecodeFrame(avifile::AviFrameDecoder* decoder, std::int32_t position, std::span<const std::uint8_t> format);

    int FFrameWidth = 0;
    int FFrameHeight = 0;
    std::uint32_t FFrameCount = 0;
    std::unique_ptr<TBitmap> FFrameBitmap;
};
