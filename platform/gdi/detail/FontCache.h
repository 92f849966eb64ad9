#pragma once
// Internal: FreeType faces found through fontconfig, shared by all fonts,
// and the glyph walk that text output and text extents share.

#include "platform/gdi/Types.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace gdi::detail {

struct TextMetrics {
    int ascent = 0;
    int descent = 0;
    int width = 0;   // sum of advances
};

// A rendered glyph: one bit per pixel, most significant bit leftmost.
struct GlyphBits {
    const std::uint8_t* rows = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int left = 0;    // from the pen position
    int top = 0;     // from the baseline, upwards
    int penX = 0;    // pen position of this glyph from the text's start
};

// Measures text (UTF-8) in font; when visit is given, also renders each
// glyph and hands it over. False when no face can be had. Callers get the
// glyphs under a process-wide lock.
bool WalkText(const LOGFONT& font, std::string_view text, TextMetrics& metrics,
              const std::function<void(const GlyphBits&)>* visit);

} // namespace gdi::detail
