#pragma once
// Turns unfiltered PNG lines into bitmap pixels and alpha bytes: indices
// and grey values into colour-table cells, colour samples through the gamma
// table into blue, green, red bytes, 16-bit samples by their high byte.

#include <array>
#include <cstddef>
#include <cstdint>

class TChunkIHDR;

// The columns a line fills: its pixel k goes to column first + k * step,
// for count pixels. A whole row is {0, 1, width}; an Adam7 pass line starts
// at the pass's first column and steps by its column step.
struct PassSpan {
    std::uint32_t first;
    std::uint32_t step;
    std::uint32_t count;
};

// The 4-bit cell of a 2-bit grey sample v is TwoBitGreyScale * v.
inline constexpr int TwoBitGreyScale = 5;

class LineConverter {
public:
    LineConverter(const TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable);

    // A line of the plain image: all columns of row y (counted from the top).
    void ConvertRow(const std::uint8_t* line, std::size_t lineBytes, std::uint32_t y) const;
    // A line of an Adam7 pass, spread over the pass's columns of row y.
    void ConvertPassRow(const std::uint8_t* line, std::uint32_t y, PassSpan columns) const;

private:
    void ConvertPixels(const std::uint8_t* line, std::uint8_t* row, std::uint8_t* alpha, PassSpan columns) const;

    const TChunkIHDR& header_;
    const std::uint8_t* gamma_;
    bool gammaIsIdentity_;
};
