#pragma once
// The attributes of a Windows metafile's device context that records set
// one by one: text and background colour, background mode, text
// alignment, polygon fill mode, drawing mode, character spacing.
//
// SaveDC keeps them for RestoreDC and leaves them as they are. libwmf's
// SaveDC starts them afresh at their defaults, so that whatever is drawn
// after it sees black text on an opaque white background, left-aligned,
// whatever the file set before; files that save the state around each
// shape draw nothing as it was meant. This plays those records as the
// format defines them, and sets the attributes on libwmf's device context
// before each primitive draws.

extern "C" {
#include <libwmf/ipa.h>
}

#include <cstdint>
#include <utility>
#include <vector>

class WmfDeviceAttributes {
public:
    explicit WmfDeviceAttributes(const std::vector<std::uint8_t>& data);

    // Sets the attributes in force when the record ending at `end` plays.
    void Apply(wmfDC* dc, long end) const;

    struct Attributes {
        wmfRGB text{0, 0, 0}, background{255, 255, 255};
        std::uint16_t backgroundMode = 2;  // opaque
        std::uint16_t textAlign = 0;
        std::uint16_t polyFillMode = 1;  // alternate
        std::uint16_t drawingMode = 13;  // copy the pen
        std::uint16_t charExtra = 0;
    };

private:
    // The attributes from the end of a record on, by that end, ascending;
    // one entry for each record that changes them.
    std::vector<std::pair<long, Attributes>> changes_;
};
