#pragma once
// Internal: the last stage of every transfer. A row of source values, already
// in the destination's native form, meets the pattern, the destination and,
// for masked transfers, the mask, and is written.

#include "platform/gdi/detail/Surface.h"
#include "platform/gdi/detail/Transfer.h"

#include <cstdint>
#include <vector>

namespace gdi::detail {

class RowOperation {
public:
    explicit RowOperation(const TransferRequest& request);

    // False when the operation paints with a pattern that the request lacks:
    // nothing is drawn then.
    bool Draws() const { return draws_; }
    // The operation reads the request's source.
    bool UsesSource() const { return usesSource_; }
    // The plain copy (SRCCOPY) without a mask.
    bool IsCopy() const { return fore_ == SourceCopyRop && !mask_; }
    // The transparent copy: mask bit 1 keeps the destination, 0 takes the
    // source.
    bool IsMaskedCopy() const { return mask_ && fore_ == DestinationRop && back_ == SourceCopyRop; }

    // Places the mask: destination (x, y) reads mask bit (x + dx, y + dy).
    void PlaceMask(int dx, int dy)
    {
        maskDx_ = dx;
        maskDy_ = dy;
    }
    int MaskDx() const { return maskDx_; }
    int MaskDy() const { return maskDy_; }

    // Room for the source values of rows up to n pixels long.
    void Reserve(int n);
    std::uint32_t* Source() { return source_.data(); }

    // Writes n pixels of destination row dy from dx on, from Source().
    void Write(int dy, int dx, int n);

private:
    static constexpr std::uint8_t SourceCopyRop = 0xCC;
    static constexpr std::uint8_t DestinationRop = 0xAA;

    const Surface& dest_;
    const Surface* mask_;
    std::uint8_t fore_ = 0, back_ = 0;
    std::uint32_t pattern_ = 0;
    bool draws_ = true;
    bool usesSource_ = false, usesDest_ = false;
    int maskDx_ = 0, maskDy_ = 0;
    std::vector<std::uint32_t> source_, result_, backResult_, maskBits_;
};

} // namespace gdi::detail
