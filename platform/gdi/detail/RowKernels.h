#pragma once
// Internal: inner loops of the plain and the transparent copy onto 32-bit
// rows that gain from wider steps. Each is built twice, for the baseline
// processor and for AVX2, and the program takes the one its processor runs
// (AVX2 moves 24-bit rows 2.5 times as fast). Table lookups stay scalar:
// gathered loads are slower than four plain ones.

#include "platform/gdi/Types.h"

#include <cstdint>

namespace gdi::detail {

// out[i] = the 32-bit value at in + 4 i with the X byte set.
void CopyOpaque32(std::uint32_t* out, const BYTE* in, int n);
// out[i] = the 24-bit value at in + 3 i with the X byte set.
void Expand24To32(std::uint32_t* out, const BYTE* in, int n);

} // namespace gdi::detail
