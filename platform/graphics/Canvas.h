#pragma once
// A drawing surface over a device context: brush, pen and font settings,
// the few shapes and text operations the windows use, and drawing of
// graphics at a point or stretched into a rectangle.

#include "platform/core/Object.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Graphic.h"

#include <string>

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    gdi::COLORREF Color = gdi::RGB(255, 255, 255);
    TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TPen {
    gdi::COLORREF Color = gdi::RGB(0, 0, 0);
    int Width = 1;
};

struct TFont {
    gdi::COLORREF Color = gdi::RGB(0, 0, 0);
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels
    bool Bold = false;
};

// A colour as plain red, green and blue: a system colour (high bit set, its
// index in the low byte) becomes the theme's colour; others stay as they are.
gdi::COLORREF ColorToRGB(std::uint32_t color);

class TCanvas : public TPersistent {
public:
    // A canvas over a context that someone else owns; the canvas never
    // releases it.
    explicit TCanvas(gdi::HDC dc);
    ~TCanvas() override = default;
    GLINTARA_CLASS_NAME(TCanvas)

    // The device context; a canvas that makes its own creates it here.
    gdi::HDC Handle();
    bool HandleAllocated() const { return static_cast<bool>(dc_); }
    void SetHandle(gdi::HDC dc);

    TBrush Brush;
    TPen Pen;
    TFont Font;
    gdi::DWORD CopyMode = gdi::SRCCOPY;
    TNotifyEvent OnChange;

    void FillRect(const TRect& rect);
    // Pen outline, brush fill; right and bottom exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);
    void TextOut(int x, int y, const std::string& text);
    gdi::SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    // Nothing for an absent or empty graphic; otherwise background colour :=
    // brush colour and text colour := font colour, then the graphic draws
    // itself at its own size with its top-left corner at (x, y).
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    // Stretches source's rectangle onto dest with CopyMode.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // Raises OnChange.
    virtual void Changed();

protected:
    TCanvas() = default;
    // Makes the context on first use; the base has none to make.
    virtual gdi::HDC CreateHandle();

private:
    gdi::UniqueFont MakeFont() const;
    gdi::HDC dc_{};
};
