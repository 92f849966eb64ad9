/*
 * The functions build and split numbers one byte at a time with shifts, so the results do not
 * depend on the host's byte order and p needs no alignment. Each reader takes 2 or 4 bytes from p
 * and each writer stores as many; the caller makes sure the bytes are there.
 */
#pragma once
// Numbers stored in the bytes of a file format: little-endian (BMP, icons,
// GIF) and big-endian (PNG), read from and written to byte arrays.

#include <cstdint>

inline std::uint16_t ReadLittleEndian16(const std::uint8_t* p)
{
    // The bytes are promoted to int before the shift, so p[1] << 8 loses no bits: bytes 0x34 0x12
    // give 0x1234.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t ReadLittleEndian32(const std::uint8_t* p)
{
    // Each byte is widened to 32 bits first, because a promoted int shifted left by 24 would
    // overflow for bytes of 0x80 and above.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint16_t ReadBigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline void WriteBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    // i = 0 takes bits 24 to 31, so 0x11223344 is stored as 0x11 0x22 0x33 0x44.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline void WriteLittleEndian16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLittleEndian32(std::uint8_t* p, std::uint32_t value)
{
    // Lowest byte first: 0x11223344 is stored as 0x44 0x33 0x22 0x11.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
