#pragma once
// The PNG line filters, reversed in place. Each line of image data starts
// with its filter type; the filters predict a byte from the byte one pixel
// to the left, the byte above and the byte above-left, all taken as 0 off
// the image.

#include <cstddef>
#include <cstdint>

enum class FilterType : std::uint8_t {
    None = 0,
    Sub = 1,       // the left byte
    Up = 2,        // the byte above
    Average = 3,   // the mean of left and above
    Paeth = 4,     // whichever of the three lies nearest left + above - above-left
};

// Reverses the filter of one line: type is the line's filter type (types
// above Paeth leave the line as read), line and previous the data bytes of
// this line and the one above (zeros for the first), size their length.
using UndoFilterFunction = void (*)(std::uint8_t type, std::uint8_t* line, const std::uint8_t* previous,
                                    std::size_t size);

// The filter reverser for pixels of pixelStep bytes (1 to 8; below 8 bits a
// byte is filtered against the previous byte).
UndoFilterFunction UndoFilterFor(std::size_t pixelStep);
