#pragma once
// Handles of the graphics device layer. A handle is a number that names an
// object in the layer's handle table; 0 is no object. A released handle's
// number is never reused while the process runs, so asking after it
// answers "none".

#include <cstdint>

namespace gdi {

struct HGDIOBJ {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(HGDIOBJ a, HGDIOBJ b) { return a.id == b.id; }
};

// Typed handles convert to HGDIOBJ implicitly; back with handle_cast.
struct HBITMAP : HGDIOBJ {};
struct HPALETTE : HGDIOBJ {};
struct HBRUSH : HGDIOBJ {};
struct HPEN : HGDIOBJ {};
struct HFONT : HGDIOBJ {};

struct HDC {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(HDC a, HDC b) { return a.id == b.id; }
};

template <typename Handle>
Handle handle_cast(HGDIOBJ object)
{
    Handle result;
    result.id = object.id;
    return result;
}

// Colours: red in bits 0-7, green 8-15, blue 16-23.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 16); }

// Rectangles: left, top, right, bottom; right and bottom exclusive.
struct RECT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    std::int32_t cx = 0, cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

} // namespace gdi
