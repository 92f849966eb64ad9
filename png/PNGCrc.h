#pragma once
// The chunk checksum: CRC-32 with the reflected polynomial 0xEDB88320. The
// register starts at all ones and is complemented at the end, so a running
// check keeps the raw register and compares its complement.

#include <cstddef>
#include <cstdint>

namespace png {

constexpr std::uint32_t CrcStart = 0xFFFFFFFFu;

// Feeds bytes into a running register (not complemented).
std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The finished checksum of a chunk's type and data.
std::uint32_t ChunkCrc(const char type[4], const std::uint8_t* data, std::size_t size);

} // namespace png
