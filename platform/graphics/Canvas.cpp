/*
 * Draws on a device context that the canvas does not own. It asks the virtual CreateHandle for a
 * context on first use and throws when none is available. Each drawing call builds its pen, brush
 * or font from the current Brush, Pen and Font settings and selects them only for that call. After
 * drawing, it calls Changed, which raises OnChange; measuring text does not.
 */
#include "platform/graphics/Canvas.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <cstring>

TCanvas::TCanvas(gdi::HDC dc) : dc_(dc) {}

gdi::HDC TCanvas::Handle()
{
    // Derived canvases make their context in CreateHandle. The base makes none, so a canvas built
    // without a context throws here.
    if (!dc_)
        dc_ = CreateHandle();
    if (!dc_)
        throw EInvalidGraphicOperation("Canvas does not allow drawing");
    return dc_;
}

void TCanvas::SetHandle(gdi::HDC dc) { dc_ = dc; }

gdi::HDC TCanvas::CreateHandle() { return {}; }

void TCanvas::Changed()
{
    if (OnChange)
        OnChange(this);
}

gdi::UniqueFont TCanvas::MakeFont() const
{
    gdi::LOGFONT font;
    font.lfHeight = Font.Height;
    font.lfWeight = Font.Bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    // At most all but the last byte of lfFaceName is copied, so a long name is cut short rather
    // than overrunning the field.
    const std::size_t length = std::min(Font.Name.size(), sizeof font.lfFaceName - 1);
    std::memcpy(font.lfFaceName, Font.Name.data(), length);
    return gdi::UniqueFont(gdi::CreateFontIndirect(&font));
}

void TCanvas::FillRect(const TRect& rect)
{
    const gdi::HDC dc = Handle();
    // The context is requested before the clear-brush check, so a canvas without one still throws.
    // A clear brush draws nothing and raises no change.
    if (Brush.Style == TBrushStyle::bsClear)
        return;
    gdi::UniqueBrush brush(gdi::GDICheck(gdi::CreateSolidBrush(Brush.Color)));
    gdi::FillRect(dc, &rect, brush.get());
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    const gdi::HDC dc = Handle();
    gdi::UniquePen pen(gdi::GDICheck(gdi::CreatePen(gdi::PS_SOLID, Pen.Width, Pen.Color)));
    gdi::UniqueBrush brush(Brush.Style == TBrushStyle::bsClear
                               ? gdi::UniqueBrush()
                               : gdi::UniqueBrush(gdi::GDICheck(gdi::CreateSolidBrush(Brush.Color))));
    // A clear brush selects the stock null brush, so only the outline is drawn. The pen and brush
    // are declared before the selections, so they are destroyed only after the inner block ends.
    const gdi::HGDIOBJ fill = brush ? gdi::HGDIOBJ(brush.get()) : gdi::GetStockObject(gdi::NULL_BRUSH);
    {
        gdi::ScopedSelect usePen(dc, pen.get());
        gdi::ScopedSelect useBrush(dc, fill);
        gdi::Rectangle(dc, x1, y1, x2, y2);
    }
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const gdi::HDC dc = Handle();
    gdi::UniqueFont font(gdi::GDICheck(MakeFont().release()));
    {
        gdi::ScopedSelect useFont(dc, font.get());
        gdi::SetTextColor(dc, Font.Color);
        // A clear brush leaves the background behind the text untouched; otherwise the background
        // is filled with the brush colour.
        if (Brush.Style == TBrushStyle::bsClear) {
            gdi::SetBkMode(dc, gdi::TRANSPARENT);
        } else {
            gdi::SetBkMode(dc, gdi::OPAQUE);
            gdi::SetBkColor(dc, Brush.Color);
        }
        gdi::TextOut(dc, x, y, text);
    }
    Changed();
}

gdi::SIZE TCanvas::TextExtent(const std::string& text)
{
    const gdi::HDC dc = Handle();
    gdi::UniqueFont font(gdi::GDICheck(MakeFont().release()));
    // The font stays selected only while measuring; nothing is drawn, so Changed is not called.
    gdi::ScopedSelect useFont(dc, font.get());
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic == nullptr || graphic->IsEmpty())
        return;
    const gdi::HDC dc = Handle();
    gdi::SetBkColor(dc, Brush.Color);
    gdi::SetTextColor(dc, Font.Color);
    graphic->DrawInto(*this, TRect{x, y, x + graphic->PixelWidth(), y + graphic->PixelHeight()});
    Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    if (graphic == nullptr || graphic->IsEmpty())
        return;
    // Unlike Draw, no colours are set here; this call only makes sure a context exists, or throws,
    // before the graphic draws.
    Handle();
    graphic->DrawInto(*this, rect);
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    // The source canvas's context is requested too, so a source without one throws before anything
    // is copied.
    gdi::StretchBlt(Handle(), dest.left, dest.top, dest.Width(), dest.Height(), source.Handle(),
                    sourceRect.left, sourceRect.top, sourceRect.Width(), sourceRect.Height(), CopyMode);
    Changed();
}

gdi::COLORREF ColorToRGB(std::uint32_t color)
{
    // Example: 0x80000005 becomes the system colour with index 5. Any value without the high bit
    // is returned unchanged.
    if (color & 0x80000000u)
        return gdi::GetSysColor(static_cast<int>(color & 0xFF));
    return color;
}
