#pragma once
// A memory context with a bitmap selected, for pixel checks.

#include "platform/gdi/Gdi.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace gditest {

using namespace gdi;

class Canvas {
public:
    // A DIB section of bits per pixel (32 by default), top-down, with an
    // optional colour table.
    Canvas(int width, int height, int bitsPerPixel = 32, std::vector<COLORREF> table = {});
    // A monochrome device bitmap.
    static Canvas Monochrome(int width, int height);
    Canvas(Canvas&&) = default;
    ~Canvas();

    HDC dc() const { return dc_.get(); }
    HBITMAP bitmap() const { return bitmap_.get(); }
    COLORREF At(int x, int y) const { return GetPixel(dc(), x, y); }
    void Fill(COLORREF color) const { Fill(RECT{0, 0, width_, height_}, color); }
    void Fill(RECT rect, COLORREF color) const;
    // Rows of characters, each mapped to a colour by legend.
    void Paint(std::initializer_list<const char*> rows, const std::string& legend,
               const std::vector<COLORREF>& colors) const;
    // The pixels as rows of legend characters ('?' for a colour not in it).
    std::vector<std::string> Picture(const std::string& legend, const std::vector<COLORREF>& colors) const;

private:
    Canvas(UniqueDC dc, UniqueBitmap bitmap, int width, int height);
    UniqueDC dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_{};
    int width_ = 0, height_ = 0;
};

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Green = RGB(0, 255, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);

} // namespace gditest
