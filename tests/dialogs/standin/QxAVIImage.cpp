/*
 * Reads just enough of an AVI file to know its frame count and pixel size, and draws itself as a
 * flat grey fill. The size and frame getters give zero until LoadFromFilePath succeeds. A short
 * file or a wrong RIFF/AVI signature throws instead.
 */
#include "avi/QxAVIImage.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"

#include <fstream>

GLINTARA_DEFINE_GRAPHIC_CLASS(TQxAVIImage, TGraphic)

void TQxAVIImage::DrawInto(TCanvas& canvas, const TRect& rect)
{
    canvas.Brush.Color = gdi::RGB(128, 128, 128);
    canvas.FillRect(rect);
}

void TQxAVIImage::LoadFromFilePath(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[72] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::string(reinterpret_cast<char*>(header), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(header) + 8, 4) != "AVI ")
        throw Exception("Failed to open AVI file");
    // Little-endian 32-bit field at byte offset at.
    auto u32 = [&](int at) {
        return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 | header[at + 3] << 24);
    };
    frames_ = u32(48);
    width_ = static_cast<int>(u32(64));
    height_ = static_cast<int>(u32(68));
}
