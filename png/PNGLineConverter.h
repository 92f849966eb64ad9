#pragma once
// Turns unfiltered PNG lines into bitmap pixels and alpha bytes: indices
// and grey values into colour-table cells, colour samples through the gamma
// table into blue, green, red bytes, 16-bit samples by their high byte.

#include <array>
#include <cstddef>
#include <cstdint>

class TChunkIHDR;

// The 4-bit cell of a 2-bit grey sample v is TwoBitGreyScale * v.
inline constexpr int TwoBitGreyScale = 5;

class LineConverter {
public:
    LineConverter(const TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable);

    // A line of the plain image: all columns of row y (counted from the top).
    void ConvertRow(const std::uint8_t* line, std::size_t lineBytes, std::uint32_t y) const;
    // A line of an Adam7 pass: pixel k goes to column firstColumn + k * columnStep.
    void ConvertPassRow(const std::uint8_t* line, std::uint32_t y, std::uint32_t firstColumn,
                        std::uint32_t columnStep, std::uint32_t pixels) const;

private:
    void ConvertPixels(const std::uint8_t* line, std::uint8_t* row, std::uint8_t* alpha, std::uint32_t first,
                       std::uint32_t step, std::uint32_t pixels) const;

    const TChunkIHDR& header_;
    const std::uint8_t* gamma_;
    bool gammaIsIdentity_;
};
