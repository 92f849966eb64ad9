#include "png/PNGLineConverter.h"

#include "png/PNGChunkIHDR.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define GLINTARA_PNG_SHUFFLE 1
#endif

namespace {

struct Identity {
    std::uint8_t operator()(std::uint8_t value) const { return value; }
};

struct GammaLookup {
    const std::uint8_t* table;
    std::uint8_t operator()(std::uint8_t value) const { return table[value]; }
};

// Colour pixels (colour types 2 and 6): blue, green, red bytes from the
// high bytes of the samples, alpha unchanged.
template <int SampleBytes, bool HasAlpha, typename Map>
void ConvertColor(const std::uint8_t* line, std::uint8_t* row, std::uint8_t* alpha, PassSpan columns, Map map)
{
    constexpr std::size_t PixelBytes = SampleBytes * (HasAlpha ? 4 : 3);
    std::size_t x = columns.first;
    for (std::uint32_t k = 0; k < columns.count; ++k, x += columns.step, line += PixelBytes) {
        std::uint8_t* out = row + 3 * x;
        out[0] = map(line[2 * SampleBytes]);
        out[1] = map(line[SampleBytes]);
        out[2] = map(line[0]);
        if constexpr (HasAlpha)
            alpha[x] = line[3 * SampleBytes];
    }
}

#ifdef GLINTARA_PNG_SHUFFLE
// Whole rows of 8-bit colour with the identity gamma table are byte
// shuffles, sixteen bytes at a time where the processor has the shuffle.
// Each store writes a byte or four past the pixels it finishes, which the
// next step writes again; the loops stop while the last store stays inside
// the row. They answer the pixels done; the caller converts the rest.
__attribute__((target("ssse3"))) std::uint32_t ShuffleRgbRow(const std::uint8_t* line, std::uint8_t* row,
                                                            std::uint32_t pixels)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    std::uint32_t k = 0;
    for (; k + 6 <= pixels; k += 5) {
        __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 3 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * k), _mm_shuffle_epi8(rgb, order));
    }
    return k;
}

__attribute__((target("ssse3"))) std::uint32_t ShuffleRgbaRow(const std::uint8_t* line, std::uint8_t* row,
                                                             std::uint8_t* alpha, std::uint32_t pixels)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
    std::uint32_t k = 0;
    // Sixteen pixels: four shuffled blocks of twelve colour bytes joined
    // into three whole stores, their alpha dwords gathered into a fourth.
    for (; k + 16 <= pixels; k += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(line + 4 * k);
        __m128i b0 = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
        __m128i b1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
        __m128i b2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
        __m128i b3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
        auto* out = reinterpret_cast<__m128i*>(row + 3 * k);
        _mm_storeu_si128(out, _mm_alignr_epi8(b1, _mm_slli_si128(b0, 4), 4));
        _mm_storeu_si128(out + 1, _mm_alignr_epi8(b2, _mm_slli_si128(b1, 4), 8));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(_mm_slli_si128(b2, 4), 12), _mm_slli_si128(b3, 4)));
        __m128i alphas = _mm_unpackhi_epi64(_mm_unpackhi_epi32(b0, b1), _mm_unpackhi_epi32(b2, b3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(alpha + k), alphas);
    }
    for (; k + 6 <= pixels; k += 4) {
        __m128i rgba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * k));
        __m128i bgr = _mm_shuffle_epi8(rgba, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 3 * k), bgr);
        std::uint32_t alphas = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bgr, 12)));
        std::memcpy(alpha + k, &alphas, 4);
    }
    return k;
}

bool CanShuffle()
{
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}
#else
std::uint32_t ShuffleRgbRow(const std::uint8_t*, std::uint8_t*, std::uint32_t) { return 0; }
std::uint32_t ShuffleRgbaRow(const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint32_t) { return 0; }
bool CanShuffle() { return false; }
#endif

// Grey with alpha (colour type 4): the grey byte is the colour-table index.
template <int SampleBytes>
void ConvertGreyAlpha(const std::uint8_t* line, std::uint8_t* row, std::uint8_t* alpha, PassSpan columns)
{
    std::size_t x = columns.first;
    for (std::uint32_t k = 0; k < columns.count; ++k, x += columns.step, line += 2 * SampleBytes) {
        row[x] = line[0];
        alpha[x] = line[SampleBytes];
    }
}

// Samples of 1, 2 or 4 bits (first sample in the high bits) into cells of
// cellBits bits, merged into the zeroed row. Two-bit grey values v become
// 5 * v, so that the 16-entry grey ramp gives them 0, 85, 170 and 255: the
// full range that two bits stand for.
void ConvertPacked(const std::uint8_t* line, std::uint8_t* row, int sampleBits, int cellBits, int scale,
                   PassSpan columns)
{
    const unsigned mask = (1u << sampleBits) - 1;
    std::size_t x = columns.first;
    for (std::uint32_t k = 0; k < columns.count; ++k, x += columns.step) {
        std::size_t bit = static_cast<std::size_t>(k) * sampleBits;
        unsigned value = (line[bit >> 3] >> (8 - sampleBits - (bit & 7))) & mask;
        std::size_t cell = x * cellBits;
        row[cell >> 3] |= static_cast<std::uint8_t>((value * scale) << (8 - cellBits - (cell & 7)));
    }
}

// Eight-bit grey or index samples, spread over the pass's columns. The
// interlace steps are constants in the loops, which then unroll to plain
// stores; a full row is one copy.
template <std::uint32_t Step>
void ScatterBytes(const std::uint8_t* line, std::uint8_t* out, std::uint32_t pixels)
{
    for (std::uint32_t k = 0; k < pixels; ++k)
        out[static_cast<std::size_t>(k) * Step] = line[k];
}

void ConvertIndexBytes(const std::uint8_t* line, std::uint8_t* row, PassSpan columns)
{
    std::uint8_t* out = row + columns.first;
    const std::uint32_t pixels = columns.count;
    switch (columns.step) {
    case 1: std::memcpy(out, line, pixels); break;
    case 2: ScatterBytes<2>(line, out, pixels); break;
    case 4: ScatterBytes<4>(line, out, pixels); break;
    case 8: ScatterBytes<8>(line, out, pixels); break;
    default:
        for (std::uint32_t k = 0; k < pixels; ++k)
            out[static_cast<std::size_t>(k) * columns.step] = line[k];
    }
}

// Sixteen-bit grey or index samples: their high byte.
void ConvertHighBytes(const std::uint8_t* line, std::uint8_t* row, PassSpan columns)
{
    std::size_t x = columns.first;
    for (std::uint32_t k = 0; k < columns.count; ++k, x += columns.step)
        row[x] = line[2 * k];
}

// The columns of a whole row left after its first `done` pixels.
PassSpan Rest(PassSpan row, std::uint32_t done) { return {row.first + done, 1, row.count - done}; }

// Whole bytes of 2-bit samples into pairs of 4-bit cells.
struct TwoBitExpansion {
    std::array<std::uint16_t, 256> cells{};
    explicit TwoBitExpansion(int scale)
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned v[4] = {byte >> 6, (byte >> 4) & 3, (byte >> 2) & 3, byte & 3};
            std::uint8_t high = static_cast<std::uint8_t>((v[0] * scale) << 4 | (v[1] * scale));
            std::uint8_t low = static_cast<std::uint8_t>((v[2] * scale) << 4 | (v[3] * scale));
            cells[byte] = static_cast<std::uint16_t>(high | low << 8);
        }
    }
};

void ExpandTwoBitRow(const std::uint8_t* line, std::uint8_t* row, std::uint32_t width, int scale)
{
    static const TwoBitExpansion palette(1), grey(TwoBitGreyScale);
    const auto& cells = scale == 1 ? palette.cells : grey.cells;
    std::uint32_t wholeBytes = width / 4;
    for (std::uint32_t i = 0; i < wholeBytes; ++i) {
        std::uint16_t pair = cells[line[i]];
        row[2 * i] = static_cast<std::uint8_t>(pair);
        row[2 * i + 1] = static_cast<std::uint8_t>(pair >> 8);
    }
    std::uint32_t done = wholeBytes * 4;
    ConvertPacked(line + wholeBytes, row, 2, 4, scale, {done, 1, width - done});
}

} // namespace

LineConverter::LineConverter(const TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable)
    : header_(header), gamma_(gammaTable.data()), gammaIsIdentity_(true)
{
    for (std::size_t i = 0; i < gammaTable.size(); ++i)
        gammaIsIdentity_ = gammaIsIdentity_ && gammaTable[i] == i;
}

void LineConverter::ConvertRow(const std::uint8_t* line, std::size_t lineBytes, std::uint32_t y) const
{
    std::uint8_t* row = header_.RowFromTop(y);
    const std::uint8_t colorType = header_.ColorType;
    const std::uint8_t depth = header_.BitDepth;
    if ((colorType == 0 || colorType == 3) && depth <= 8) {
        if (depth == 2) {
            ExpandTwoBitRow(line, row, header_.Width, colorType == 0 ? TwoBitGreyScale : 1);
        } else {
            std::memcpy(row, line, lineBytes);
        }
        return;
    }
    ConvertPixels(line, row, header_.AlphaRow(y), {0, 1, header_.Width});
}

void LineConverter::ConvertPassRow(const std::uint8_t* line, std::uint32_t y, PassSpan columns) const
{
    ConvertPixels(line, header_.RowFromTop(y), header_.AlphaRow(y), columns);
}

void LineConverter::ConvertPixels(const std::uint8_t* line, std::uint8_t* row, std::uint8_t* alpha,
                                   PassSpan columns) const
{
    const GammaLookup gamma{gamma_};
    switch (header_.ColorType * 100 + header_.BitDepth) {
    case 1: case 301: ConvertPacked(line, row, 1, 1, 1, columns); break;
    case 2: ConvertPacked(line, row, 2, 4, TwoBitGreyScale, columns); break;
    case 302: ConvertPacked(line, row, 2, 4, 1, columns); break;
    case 4: case 304: ConvertPacked(line, row, 4, 4, 1, columns); break;
    case 8: case 308: ConvertIndexBytes(line, row, columns); break;
    case 16: case 316: ConvertHighBytes(line, row, columns); break;
    case 208:
        if (gammaIsIdentity_ && columns.step == 1 && CanShuffle()) {
            std::uint32_t done = ShuffleRgbRow(line, row + 3 * columns.first, columns.count);
            ConvertColor<1, false>(line + 3 * done, row, alpha, Rest(columns, done), Identity{});
        } else if (gammaIsIdentity_)
            ConvertColor<1, false>(line, row, alpha, columns, Identity{});
        else
            ConvertColor<1, false>(line, row, alpha, columns, gamma);
        break;
    case 216: ConvertColor<2, false>(line, row, alpha, columns, gamma); break;
    case 408: ConvertGreyAlpha<1>(line, row, alpha, columns); break;
    case 416: ConvertGreyAlpha<2>(line, row, alpha, columns); break;
    case 608:
        if (gammaIsIdentity_ && columns.step == 1 && CanShuffle()) {
            std::uint32_t done = ShuffleRgbaRow(line, row + 3 * columns.first, alpha + columns.first, columns.count);
            ConvertColor<1, true>(line + 4 * done, row, alpha, Rest(columns, done), Identity{});
        } else if (gammaIsIdentity_)
            ConvertColor<1, true>(line, row, alpha, columns, Identity{});
        else
            ConvertColor<1, true>(line, row, alpha, columns, gamma);
        break;
    case 616: ConvertColor<2, true>(line, row, alpha, columns, gamma); break;
    default: break;
    }
}
