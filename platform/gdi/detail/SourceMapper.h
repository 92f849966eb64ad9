#pragma once
// Internal: turns source pixels of a transfer into native values of the
// destination, by the conversion rules between monochrome and colour.

#include "platform/gdi/detail/Surface.h"
#include "platform/gdi/detail/Transfer.h"

#include <cstdint>
#include <vector>

namespace gdi::detail {

class SourceMapper {
public:
    SourceMapper(const Surface& source, const Surface& dest, const ConversionRules& rules);

    // How a source row becomes destination values.
    enum class Mode {
        Identity,          // the values are the same
        Lut,               // an indexed source through a table
        Direct,            // a direct source through its colour
        DirectToIndexed,   // a direct source through the nearest entry
    };
    Mode mode() const { return mode_; }
    // The table of Mode::Lut: destination value per source index.
    const std::uint32_t* lut() const { return lut_; }

    // Destination values of n source pixels from (x, y) on.
    void Row(int y, int x, int n, std::uint32_t* out);
    // Colours of n source pixels from (x, y) on.
    void Colors(int y, int x, int n, Pixel* out);

    // The destination value of a colour.
    std::uint32_t FromColor(Pixel p)
    {
        if (destRgb_)
            return p;
        if (monoByBk_)
            return p == sourceBk_ ? 1u : 0u;
        if (dest_.Indexed())
            return cache_.Find(p);
        return DirectFromPixel(dest_, p);
    }

private:
    const std::vector<RGBQUAD>& DestTable() const;
    Pixel SourceIndexColor(std::uint32_t index) const;
    Pixel RoundToSource(Pixel p) const;
    Mode ChooseMode() const;

    const Surface& source_;
    const Surface& dest_;
    ConversionRules rules_;
    NearestCache cache_;
    bool monoByBk_ = false;
    bool destRgb_ = false;
    Pixel sourceBk_ = 0;
    Mode mode_ = Mode::Identity;
    std::uint32_t lut_[256] = {};
    Pixel colorLut_[256] = {};
};

} // namespace gdi::detail
