#include "png/PNGCrc.h"

#include "platform/core/ByteOrder.h"

#include <array>
#include <cstring>

namespace png {
namespace {

// Eight tables let the loop take eight bytes per step; image data chunks
// make the checksum a visible share of the load time otherwise.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables BuildTables()
{
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}

const CrcTables& Tables()
{
    static const CrcTables built = BuildTables();
    return built;
}

} // namespace

std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    const CrcTables& t = Tables();
    while (size >= 8) {
        std::uint32_t low = ReadLittleEndian32(data) ^ crc;
        std::uint32_t high = ReadLittleEndian32(data + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t ChunkCrc(const char type[4], const std::uint8_t* data, std::size_t size)
{
    std::uint8_t typeBytes[4];
    std::memcpy(typeBytes, type, 4);
    return ~CrcUpdate(CrcUpdate(CrcStart, typeBytes, 4), data, size);
}

} // namespace png
