#pragma once
// Internal: evaluation of ternary raster operations on rows of native values.
// The operation code is the result table: bit (p << 2 | s << 1 | d) of the
// code is the result for pattern bit p, source bit s and destination bit d.

#include <cstdint>

namespace gdi::detail {

constexpr std::uint8_t RopCode(std::uint32_t rop) { return static_cast<std::uint8_t>(rop >> 16); }
constexpr std::uint8_t BackRopCode(std::uint32_t rop) { return static_cast<std::uint8_t>(rop >> 24); }

constexpr bool RopUsesSource(std::uint8_t code) { return (((code >> 2) ^ code) & 0x33) != 0; }
constexpr bool RopUsesDest(std::uint8_t code) { return (((code >> 1) ^ code) & 0x55) != 0; }
constexpr bool RopUsesPattern(std::uint8_t code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

// dest[i] = op(pattern, source[i], dest[i]) for n values; source may be null
// when the operation does not use it.
void ApplyRop(std::uint8_t code, std::uint32_t pattern, const std::uint32_t* source, std::uint32_t* dest, int n);

} // namespace gdi::detail
