#pragma once
// Helpers shared by the picture tests: reading pixels back as RGB and
// building small files in memory.

#include "platform/gdi/Gdi.h"
#include "tests/support/TestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// A file of the public suites under tests/data/, as a path string.
inline std::string DataFile(const std::string& relative) { return testfiles::DataPath(relative).string(); }
using testfiles::ReadFile;

// The bitmap's pixels as 8-bit red, green, blue triples, top row first.
std::vector<std::uint8_t> RgbPixels(gdi::HBITMAP bitmap);
std::vector<std::uint8_t> RgbPixels(const TBitmap& bitmap);
std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes);

// A 32-bit top-down memory surface to draw on, filled with one colour.
struct TestSurface {
    TestSurface(int width, int height, gdi::COLORREF fill);
    gdi::COLORREF Pixel(int x, int y) const;
    gdi::UniqueDC dc;
    gdi::UniqueBitmap bitmap;
    gdi::HGDIOBJ previous;
    ~TestSurface();
};

// Little-endian byte writer for hand-made files.
struct ByteWriter {
    std::vector<std::uint8_t> bytes;
    ByteWriter& u8(unsigned v);
    ByteWriter& u16(unsigned v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& raw(const std::vector<std::uint8_t>& more);
};
