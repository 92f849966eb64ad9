#include "png/PNGFilters.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::uint8_t PaethPredictor(int left, int up, int upLeft)
{
    int pa = std::abs(up - upLeft);
    int pb = std::abs(left - upLeft);
    int pc = std::abs(left + up - 2 * upLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(pb <= pc ? up : upLeft);
}

// The filters for single bytes, serial by nature: each byte needs the one
// Step bytes before it.
template <std::size_t Step>
void UndoBytes(FilterType type, std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    const std::size_t head = std::min(Step, size);
    switch (type) {
    case FilterType::Sub:
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - Step]);
        break;
    case FilterType::Average:
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + (prev[i] >> 1));
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - Step] + prev[i]) >> 1));
        break;
    case FilterType::Paeth:
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + PaethPredictor(cur[i - Step], prev[i], prev[i - Step]));
        break;
    default:
        break;
    }
}

#if defined(__x86_64__)
// Pixels of 3, 4, 6 or 8 bytes go a whole pixel at a time through the
// vector lanes (SSE2 is part of every x86-64 processor). A pixel is fetched
// as one 4- or 8-byte load straight from the line, which for 3 and 6 bytes
// takes in the first bytes of the next pixel: their lanes are computed and
// never stored. Only the line's last pixel, which may end the buffer, is
// fetched byte by byte.
template <std::size_t Step>
struct PixelLanes {
    static_assert(Step == 3 || Step == 4 || Step == 6 || Step == 8);
    static constexpr std::size_t LoadBytes = Step <= 4 ? 4 : 8;

    static __m128i Load(const std::uint8_t* p, bool last)
    {
        if constexpr (LoadBytes == 4) {
            std::uint32_t bytes = 0;
            if (last)
                std::memcpy(&bytes, p, Step);
            else
                std::memcpy(&bytes, p, LoadBytes);
            return _mm_cvtsi32_si128(static_cast<int>(bytes));
        } else {
            std::uint64_t bytes = 0;
            if (last)
                std::memcpy(&bytes, p, Step);
            else
                std::memcpy(&bytes, p, LoadBytes);
            return _mm_cvtsi64_si128(static_cast<long long>(bytes));
        }
    }
    static void Store(std::uint8_t* p, __m128i bytes)
    {
        if constexpr (LoadBytes == 4) {
            const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
            std::memcpy(p, &value, Step);
        } else {
            const auto value = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
            std::memcpy(p, &value, Step);
        }
    }
    // Calls step(i, last) for each pixel of the line, in order.
    template <typename Body>
    static void EachPixel(std::size_t size, Body step)
    {
        const std::size_t pixels = size / Step;
        for (std::size_t k = 0; k + 1 < pixels; ++k)
            step(k * Step, false);
        if (pixels > 0)
            step((pixels - 1) * Step, true);
    }
};

template <std::size_t Step>
void UndoSubPixels(std::uint8_t* cur, std::size_t size)
{
    using Lanes = PixelLanes<Step>;
    __m128i left = _mm_setzero_si128();
    Lanes::EachPixel(size, [&](std::size_t i, bool last) {
        left = _mm_add_epi8(Lanes::Load(cur + i, last), left);
        Lanes::Store(cur + i, left);
    });
}

// The mean rounded down: the processor's rounds up, so one is taken off
// where the two differ in their lowest bit.
template <std::size_t Step>
void UndoAveragePixels(std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    using Lanes = PixelLanes<Step>;
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    Lanes::EachPixel(size, [&](std::size_t i, bool last) {
        const __m128i up = Lanes::Load(prev + i, last);
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        left = _mm_add_epi8(Lanes::Load(cur + i, last), mean);
        Lanes::Store(cur + i, left);
    });
}

// The Paeth predictor in 16-bit lanes: the smallest of the three distances
// picks left, then up, then up-left, as the scalar rule does on ties.
template <std::size_t Step>
void UndoPaethPixels(std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    using Lanes = PixelLanes<Step>;
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](__m128i bytes) { return _mm_unpacklo_epi8(bytes, zero); };
    auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    __m128i left = zero, upLeft = zero;
    Lanes::EachPixel(size, [&](std::size_t i, bool last) {
        const __m128i up = widen(Lanes::Load(prev + i, last));
        const __m128i upMinusUpLeft = _mm_sub_epi16(up, upLeft);
        const __m128i leftMinusUpLeft = _mm_sub_epi16(left, upLeft);
        const __m128i pa = absolute(upMinusUpLeft);
        const __m128i pb = absolute(leftMinusUpLeft);
        const __m128i pc = absolute(_mm_add_epi16(upMinusUpLeft, leftMinusUpLeft));
        const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i takeLeft = _mm_cmpeq_epi16(pa, smallest);
        const __m128i takeUp = _mm_andnot_si128(takeLeft, _mm_cmpeq_epi16(pb, smallest));
        const __m128i takeUpLeft = _mm_andnot_si128(_mm_or_si128(takeLeft, takeUp), _mm_set1_epi16(-1));
        const __m128i predictor = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeLeft, left), _mm_and_si128(takeUp, up)),
                                               _mm_and_si128(takeUpLeft, upLeft));
        const __m128i value = _mm_and_si128(_mm_add_epi16(widen(Lanes::Load(cur + i, last)), predictor),
                                            _mm_set1_epi16(0xFF));
        Lanes::Store(cur + i, _mm_packus_epi16(value, value));
        left = value;
        upLeft = up;
    });
}

template <std::size_t Step>
constexpr bool HasPixelLanes = Step == 3 || Step == 4 || Step == 6 || Step == 8;
#else
template <std::size_t Step>
constexpr bool HasPixelLanes = false;
#endif

// The line filters, reversed in place over the line's data bytes (without
// the filter-type byte). Step is the bytes per complete pixel.
template <std::size_t Step>
void UndoFilterOfStep(std::uint8_t type, std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    const auto filter = static_cast<FilterType>(type);
    if (filter == FilterType::Up) {
        for (std::size_t i = 0; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        return;
    }
#if defined(__x86_64__)
    if constexpr (HasPixelLanes<Step>) {
        if (size % Step == 0) {
            switch (filter) {
            case FilterType::Sub: UndoSubPixels<Step>(cur, size); return;
            case FilterType::Average: UndoAveragePixels<Step>(cur, prev, size); return;
            case FilterType::Paeth: UndoPaethPixels<Step>(cur, prev, size); return;
            default: return;
            }
        }
    }
#endif
    // Every unknown type, too, leaves the line as read.
    UndoBytes<Step>(filter, cur, prev, size);
}

} // namespace

UndoFilterFunction UndoFilterFor(std::size_t pixelStep)
{
    switch (pixelStep) {
    case 2: return UndoFilterOfStep<2>;
    case 3: return UndoFilterOfStep<3>;
    case 4: return UndoFilterOfStep<4>;
    case 6: return UndoFilterOfStep<6>;
    case 8: return UndoFilterOfStep<8>;
    default: return UndoFilterOfStep<1>;
    }
}
