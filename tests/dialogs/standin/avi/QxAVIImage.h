#pragma once
// Test-only stand-in for the AVI picture while it is not on main: the class
// of that name, its size and frame count read from the file's main header.

#include "platform/graphics/Graphic.h"

#include <cstdint>
#include <string>

class TQxAVIImage : public TGraphic {
public:
    GLINTARA_GRAPHIC_CLASS(TQxAVIImage)
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override { return false; }
    int PixelHeight() const override { return height_; }
    int PixelWidth() const override { return width_; }
    void LoadFromFilePath(const std::string& path) override;
    void LoadFromStream(TStream&) override {}
    std::uint32_t FrameCount() const { return frames_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::uint32_t frames_ = 0;
};
