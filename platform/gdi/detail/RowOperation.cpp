/*
 * The constructor decodes the request's raster operation into a foreground code and, with a mask,
 * a background code, and works out which inputs the row needs. Write runs one row of n reserved
 * values through ApplyRop and picks each value by the mask.
 */
#include "platform/gdi/detail/RowOperation.h"

#include "platform/gdi/detail/RasterOp.h"

#include <algorithm>

namespace gdi::detail {

RowOperation::RowOperation(const TransferRequest& request) : dest_(*request.dest), mask_(request.mask)
{
    fore_ = RopCode(request.rop);
    // Without a mask back_ equals fore_, so the or-tests below depend on the foreground code only.
    back_ = mask_ ? BackRopCode(request.rop) : fore_;
    const bool usesPattern = RopUsesPattern(fore_) || RopUsesPattern(back_);
    // An operation that needs a pattern the request lacks draws nothing.
    draws_ = !usesPattern || request.hasPattern;
    pattern_ = usesPattern && request.hasPattern ? BrushValue(dest_, request.pattern) : 0;
    usesSource_ = (RopUsesSource(fore_) || RopUsesSource(back_)) && request.source;
    usesDest_ = RopUsesDest(fore_) || RopUsesDest(back_) || mask_;
}

void RowOperation::Reserve(int n)
{
    auto size = static_cast<std::size_t>(n);
    source_.resize(size);
    result_.resize(size);
    if (mask_) {
        backResult_.resize(size);
        maskBits_.resize(size);
    }
}

void RowOperation::Write(int dy, int dx, int n)
{
    if (IsCopy()) {
        WriteNative(dest_, dy, dx, n, source_.data());
        return;
    }
    if (usesDest_)
        ReadNative(dest_, dy, dx, n, result_.data());
    const std::uint32_t* s = usesSource_ ? source_.data() : nullptr;
    if (!mask_) {
        ApplyRop(fore_, pattern_, s, result_.data(), n);
    } else {
        // ApplyRop works in place, so the destination values are copied before the foreground pass
        // overwrites them.
        std::copy(result_.begin(), result_.begin() + n, backResult_.begin());
        ApplyRop(fore_, pattern_, s, result_.data(), n);
        ApplyRop(back_, pattern_, s, backResult_.data(), n);
        ReadNative(*mask_, dy + maskDy_, dx + maskDx_, n, maskBits_.data());
        // A zero mask value keeps the background result; any other value keeps the foreground
        // result.
        for (int i = 0; i < n; ++i)
            if (!maskBits_[i])
                result_[i] = backResult_[i];
    }
    WriteNative(dest_, dy, dx, n, result_.data());
}

} // namespace gdi::detail
