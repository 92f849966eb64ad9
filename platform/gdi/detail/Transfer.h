#pragma once
// Internal: the one block-transfer engine behind BitBlt, StretchBlt, MaskBlt,
// PatBlt, the DIB transfers and the fills. It works a row at a time on
// native values of the destination.

#include "platform/gdi/detail/Surface.h"

#include <cstdint>

namespace gdi::detail {

// How colours cross between monochrome and colour.
struct ConversionRules {
    // True for transfers between contexts: colour -> monochrome by the
    // source background colour, monochrome -> colour by the destination's
    // text and background colours. False for transfers from or to packed
    // DIB memory, which use colour tables and nearest entries only.
    bool byContext = true;
    Pixel sourceBk = 0xFFFFFF;
    Pixel destText = 0x000000;
    Pixel destBk = 0xFFFFFF;
};

struct TransferRequest {
    const Surface* dest = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    const Surface* source = nullptr;     // null for pattern-only operations
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    std::uint32_t rop = 0;               // four-operand when mask is set
    const Surface* mask = nullptr;
    int maskX = 0, maskY = 0;
    bool hasPattern = false;             // a brush that paints
    Pixel pattern = 0;
    int stretchMode = 0;
    ConversionRules rules;
};

// Carries out the transfer; pixels outside the destination, the source or
// the mask are left alone. Sizes of zero do nothing.
void Transfer(const TransferRequest& request);

// A native value of dest for a colour, as a solid brush paints it.
std::uint32_t BrushValue(const Surface& dest, Pixel color);

} // namespace gdi::detail
