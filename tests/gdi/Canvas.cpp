/*
 * Wraps a memory device context with a bitmap selected into it so that tests can paint and read
 * pixels. Both constructors take ownership of the context and bitmap, throw if either is missing,
 * and remember the object the selection displaced. The destructor puts that object back before the
 * members free the bitmap and then the context. Fill, Paint, Picture and At all work through the
 * selected context, so they see whatever bitmap the constructor chose.
 */
#include "Canvas.h"

#include <stdexcept>

namespace gditest {

Canvas::Canvas(UniqueDC dc, UniqueBitmap bitmap, int width, int height)
    : dc_(std::move(dc)), bitmap_(std::move(bitmap)), width_(width), height_(height)
{
    if (!dc_ || !bitmap_)
        throw std::runtime_error("canvas not created");
    previous_ = SelectObject(dc_.get(), bitmap_.get());
}

Canvas::Canvas(int width, int height, int bitsPerPixel, std::vector<COLORREF> table)
    : width_(width), height_(height)
{
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the top row in memory.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biClrUsed = static_cast<DWORD>(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        info.bmiColors[i] = RGBQUAD{GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i]), 0};
    void* bits = nullptr;
    dc_ = UniqueDC(CreateCompatibleDC({}));
    bitmap_ = UniqueBitmap(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits));
    if (!dc_ || !bitmap_)
        throw std::runtime_error("canvas not created");
    previous_ = SelectObject(dc_.get(), bitmap_.get());
}

Canvas Canvas::Monochrome(int width, int height)
{
    return Canvas(UniqueDC(CreateCompatibleDC({})), UniqueBitmap(CreateBitmap(width, height, 1, 1, nullptr)), width,
                  height);
}

Canvas::~Canvas()
{
    // A canvas that has been moved from has no context, so nothing is reselected.
    if (dc_ && previous_)
        SelectObject(dc_.get(), previous_);
}

void Canvas::Fill(RECT rect, COLORREF color) const
{
    UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc(), &rect, brush.get());
}

void Canvas::Paint(std::initializer_list<const char*> rows, const std::string& legend,
                   const std::vector<COLORREF>& colors) const
{
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; row[x] != '\0'; ++x)
            SetPixel(dc(), x, y, colors.at(legend.find(row[x])));
        ++y;
    }
}

std::vector<std::string> Canvas::Picture(const std::string& legend, const std::vector<COLORREF>& colors) const
{
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
        std::string row;
        for (int x = 0; x < width_; ++x) {
            char c = '?';
            // Every colour is checked, so if colours repeat, the last matching legend character
            // wins.
            for (std::size_t i = 0; i < colors.size(); ++i)
                if (colors[i] == At(x, y))
                    c = legend[i];
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace gditest
