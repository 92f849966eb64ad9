#pragma once
// Fonts and text. Glyphs come from FreeType through fontconfig; face names
// that the system lacks ("MS Sans Serif" included) are served by its
// sans-serif font. Glyphs are drawn without anti-aliasing in the text
// colour, so a label has exactly the colours asked for.

#include "platform/gdi/Types.h"

#include <string_view>

namespace gdi {

HFONT CreateFontIndirect(const LOGFONT* font);

// Starts reading the system's font configuration on a thread of its own,
// so that a program's first text need not wait for all of it; text drawn
// before it is done waits for the rest. Once per process; any thread.
void LoadFontConfigurationAhead();

// Draws text (UTF-8) with its cell's top-left corner at (x, y). With OPAQUE
// background mode the cell (x, y, x + extent.cx, y + extent.cy) is first
// filled with the background colour.
bool TextOutA(HDC dc, int x, int y, const char* text, int length);
inline bool TextOut(HDC dc, int x, int y, std::string_view text)
{
    return TextOutA(dc, x, y, text.data(), static_cast<int>(text.size()));
}

// Width (advances) and height (ascent + descent) of text in dc's font.
bool GetTextExtentPoint32(HDC dc, const char* text, int length, SIZE* size);
inline bool GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size)
{
    return GetTextExtentPoint32(dc, text, length, size);
}
bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);

} // namespace gdi
