/*
 * Builds GDI palette handles: a fixed 6 x 6 x 6 colour cube, a copy of an existing palette, and
 * one from a GIF colour map's RGB table. Each fills a LOGPALETTE from NewLogPalette, creates the
 * palette through GDICheck and returns it owned by a UniquePalette.
 */
#include "gif/drawing/GIFPalettes.h"

#include "gif/model/GIFColorMap.h"
#include "platform/gdi/Gdi.h"

#include <memory>

namespace {

std::unique_ptr<gdi::LOGPALETTE> NewLogPalette(int count)
{
    auto palette = std::make_unique<gdi::LOGPALETTE>();
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<gdi::WORD>(count);
    return palette;
}

} // namespace

gdi::UniquePalette MakeCubePalette()
{
    // 51 * 5 = 255, so each channel steps 0, 51, ..., 255; r=1, g=2, b=3 lands at entry 36 + 12 +
    // 3 = 51 as (51, 102, 153).
    auto palette = NewLogPalette(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette->palPalEntry[r * 36 + g * 6 + b] = {static_cast<gdi::BYTE>(51 * r),
                                                            static_cast<gdi::BYTE>(51 * g),
                                                            static_cast<gdi::BYTE>(51 * b), 0};
    return gdi::UniquePalette(gdi::GDICheck(gdi::CreatePalette(palette.get())));
}

gdi::UniquePalette CopyPaletteHandle(gdi::HPALETTE source)
{
    if (!source)
        return {};
    // Called with no buffer, GetPaletteEntries only reports the entry count; the second call
    // copies that many.
    const gdi::UINT count = gdi::GetPaletteEntries(source, 0, 0, nullptr);
    auto palette = NewLogPalette(static_cast<int>(count));
    gdi::GetPaletteEntries(source, 0, count, palette->palPalEntry);
    return gdi::UniquePalette(gdi::GDICheck(gdi::CreatePalette(palette.get())));
}

gdi::UniquePalette TGIFColorMap::MakePaletteHandle() const
{
    // An empty map yields no palette at all rather than one with zero entries.
    if (colorCount_ == 0)
        return {};
    auto palette = NewLogPalette(colorCount_);
    for (int i = 0; i < colorCount_; ++i) {
        // The table holds three bytes per colour, taken as red, green, blue; colour i starts at
        // byte 3i.
        const std::uint8_t* entry = &table_[static_cast<std::size_t>(i) * 3];
        palette->palPalEntry[i] = {entry[0], entry[1], entry[2], gdi::PC_NOCOLLAPSE};
    }
    return gdi::UniquePalette(gdi::GDICheck(gdi::CreatePalette(palette.get())));
}
