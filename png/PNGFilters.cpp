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

#if defined(__x86_64__)
// The Paeth predictor for whole pixels of 3 or 4 bytes at once, in 16-bit
// lanes: the smallest of the three distances picks left, then up, then
// up-left, as the scalar rule does on ties.
template <std::size_t Step>
void UndoPaethPixels(std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    static_assert(Step == 3 || Step == 4);
    auto load = [](const std::uint8_t* p) {
        std::uint32_t bytes = 0;
        std::memcpy(&bytes, p, Step);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
    };
    auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
    for (std::size_t i = 0; i + Step <= size; i += Step) {
        __m128i up = load(prev + i);
        __m128i upMinusUpLeft = _mm_sub_epi16(up, upLeft);
        __m128i leftMinusUpLeft = _mm_sub_epi16(left, upLeft);
        __m128i pa = absolute(upMinusUpLeft);
        __m128i pb = absolute(leftMinusUpLeft);
        __m128i pc = absolute(_mm_add_epi16(upMinusUpLeft, leftMinusUpLeft));
        __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        __m128i takeLeft = _mm_cmpeq_epi16(pa, smallest);
        __m128i takeUp = _mm_andnot_si128(takeLeft, _mm_cmpeq_epi16(pb, smallest));
        __m128i takeUpLeft = _mm_andnot_si128(_mm_or_si128(takeLeft, takeUp), _mm_set1_epi16(-1));
        __m128i predictor = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeLeft, left), _mm_and_si128(takeUp, up)),
                                         _mm_and_si128(takeUpLeft, upLeft));
        __m128i value = _mm_and_si128(_mm_add_epi16(load(cur + i), predictor), _mm_set1_epi16(0xFF));
        std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, value)));
        std::memcpy(cur + i, &bytes, Step);
        left = value;
        upLeft = up;
    }
}
#endif

// The line filters, reversed in place over the line's data bytes (without
// the filter-type byte). Step is the bytes per complete pixel.
template <std::size_t Step>
void UndoFilterOfStep(std::uint8_t type, std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    const std::size_t head = std::min(Step, size);
    switch (static_cast<FilterType>(type)) {
    case FilterType::Sub:
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - Step]);
        break;
    case FilterType::Up:
        for (std::size_t i = 0; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        break;
    case FilterType::Average:
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + (prev[i] >> 1));
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - Step] + prev[i]) >> 1));
        break;
    case FilterType::Paeth:
#if defined(__x86_64__)
        if constexpr (Step == 3 || Step == 4) {
            if (size % Step == 0) {
                UndoPaethPixels<Step>(cur, prev, size);
                break;
            }
        }
#endif
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + PaethPredictor(cur[i - Step], prev[i], prev[i - Step]));
        break;
    case FilterType::None:
    default:
        // Every unknown type, too, leaves the line as read.
        break;
    }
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
