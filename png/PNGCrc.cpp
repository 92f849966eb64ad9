#include "png/PNGCrc.h"

#include <libdeflate.h>

#include <cstring>

namespace png {

// libdeflate carries the same checksum, folded with carry-less multiplies:
// twice as fast as zlib's on large blocks (image data chunks make it a
// visible share of the load time). It takes and gives the complemented
// register.
std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return crc;
    return ~libdeflate_crc32(~crc, data, size);
}

std::uint32_t ChunkCrc(const char type[4], const std::uint8_t* data, std::size_t size)
{
    std::uint8_t typeBytes[4];
    std::memcpy(typeBytes, type, 4);
    return ~CrcUpdate(CrcUpdate(CrcStart, typeBytes, 4), data, size);
}

} // namespace png
