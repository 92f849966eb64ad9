/*
 * Creates font objects, and draws and measures text with a context's selected font through
 * WalkText. WalkText fills TextMetrics and, when given a callback, passes it each glyph's bits.
 * TextOutA walks the string twice: first only to measure it, so the opaque background box can be
 * filled, then again with a callback that plots each glyph over that box. GetTextMetrics measures
 * "x" and "W" for the average and maximum widths. A null text or a length of 0 or less is treated
 * as an empty string.
 */
#include "platform/gdi/Text.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ContextAccess.h"
#include "platform/gdi/detail/FontCache.h"

#include <algorithm>

namespace gdi {

using namespace detail;

namespace {

std::string_view TextOf(const char* text, int length)
{
    if (!text || length <= 0)
        return {};
    return std::string_view(text, static_cast<std::size_t>(length));
}

// Sets the glyph's pixels that fall inside the surface.
void PlotGlyph(const Surface& s, const GlyphBits& glyph, int originX, int baseline, std::uint32_t value)
{
    // The glyph's left column is the call's x plus its pen advance and bearing. Its top row lies
    // glyph.top rows above the baseline.
    int left = originX + glyph.penX + glyph.left;
    int top = baseline - glyph.top;
    for (int row = 0; row < glyph.height; ++row) {
        int y = top + row;
        if (y < 0 || y >= s.height)
            continue;
        const std::uint8_t* bits = glyph.rows + static_cast<std::ptrdiff_t>(row) * glyph.pitch;
        for (int col = 0; col < glyph.width; ++col) {
            int x = left + col;
            // Rows hold 1 bit per pixel, high bit first: column 10 reads byte 1 and shifts it by
            // 5. Only set bits are written, so unset pixels keep the background.
            if (x < 0 || x >= s.width || !((bits[col >> 3] >> (7 - (col & 7))) & 1))
                continue;
            WriteNative(s, y, x, 1, &value);
        }
    }
}

} // namespace

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    auto object = std::make_shared<FontObject>();
    object->font = *font;
    // The face name is forced to end within LF_FACESIZE characters, whatever the caller supplied.
    object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return Register<HFONT>(object);
}

bool TextOutA(HDC dc, int x, int y, const char* text, int length)
{
    auto context = FindDC(dc);
    if (!context) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    Surface* s = context->Pixels();
    std::string_view string = TextOf(text, length);
    TextMetrics metrics;
    // Measuring comes first because the opaque box needs the width. A font the walk rejects fails
    // the call, even for a context without pixels.
    if (!WalkText(context->font->font, string, metrics, nullptr))
        return false;
    if (!s)
        return true;
    if (context->bkMode == OPAQUE) {
        std::uint32_t bk = BrushValue(*s, PixelFromColorref(context->bkColor));
        // The box edges are computed in 64 bits so that a large x or y plus the text size cannot
        // wrap before clipping. The box spans the text's width and its ascent plus descent.
        std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + metrics.width, s->width);
        std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + metrics.ascent + metrics.descent, s->height);
        int left = std::max(x, 0);
        for (std::int64_t row = std::max(y, 0); row < bottom && left < right; ++row)
            FillNative(*s, static_cast<int>(row), left, static_cast<int>(right - left), bk);
    }
    std::uint32_t ink = BrushValue(*s, PixelFromColorref(context->textColor));
    int baseline = y + metrics.ascent;
    std::function<void(const GlyphBits&)> plot = [&](const GlyphBits& glyph) { PlotGlyph(*s, glyph, x, baseline, ink); };
    return WalkText(context->font->font, string, metrics, &plot);
}

bool GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size)
{
    auto context = FindDC(dc);
    if (!context || !size) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    TextMetrics metrics;
    if (!WalkText(context->font->font, TextOf(text, length), metrics, nullptr))
        return false;
    size->cx = metrics.width;
    size->cy = metrics.ascent + metrics.descent;
    return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* out)
{
    auto context = FindDC(dc);
    if (!context || !out) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    TextMetrics metrics;
    TextMetrics average;
    // Both walks must succeed: "x" supplies the average width and "W" supplies the ascent, descent
    // and maximum width.
    if (!WalkText(context->font->font, "x", average, nullptr) ||
        !WalkText(context->font->font, "W", metrics, nullptr))
        return false;
    out->tmAscent = metrics.ascent;
    out->tmDescent = metrics.descent;
    out->tmHeight = metrics.ascent + metrics.descent;
    out->tmAveCharWidth = average.width;
    out->tmMaxCharWidth = metrics.width;
    out->tmWeight = context->font->font.lfWeight;
    // Example: lfHeight -12 with ascent 11 and descent 3 gives height 14 and internal leading 2. A
    // positive or zero lfHeight uses the full height as the em, so the leading is 0.
    int em = context->font->font.lfHeight < 0 ? -context->font->font.lfHeight : out->tmHeight;
    out->tmInternalLeading = std::max(0, out->tmHeight - em);
    return true;
}

} // namespace gdi
