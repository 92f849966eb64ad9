#include "png/ImageDataDecoder.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Stream.h"
#include "png/ChunkIHDR.h"
#include "png/PngCrc.h"
#include "png/PngErrors.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t InputBlockSize = 65535;

const char* const ZlibErrorTexts[9] = {
    "incompatible version (-6)", "buffer error (-5)", "insufficient memory (-4)",
    "data error (-3)",           "stream error (-2)", "file error (-1)",
    "(0)",                       "stream end (1)",    "need dictionary (2)",
};

[[noreturn]] void failInflate(int result)
{
    std::string message = png_messages::ZLIBError;
    if (result >= -6 && result <= 2) {
        message += ZlibErrorTexts[result + 6];
    } else {
        message += '(';
        message += std::to_string(result);
        message += ')';
    }
    throw EPNGZLIBError(message);
}

struct Adam7Pass {
    std::uint32_t firstRow, firstColumn, rowStep, columnStep;
};
constexpr Adam7Pass Adam7Passes[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};

std::uint32_t passCount(std::uint32_t size, std::uint32_t first, std::uint32_t step)
{
    return size > first ? (size - first + step - 1) / step : 0;
}

inline std::uint8_t paeth(int left, int up, int upLeft)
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
void undoPaethPixels(std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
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
void undoFilter(int type, std::uint8_t* cur, const std::uint8_t* prev, std::size_t size)
{
    const std::size_t head = std::min(Step, size);
    switch (type) {
    case 1:
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + cur[i - Step]);
        break;
    case 2:
        for (std::size_t i = 0; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + (prev[i] >> 1));
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + ((cur[i - Step] + prev[i]) >> 1));
        break;
    case 4:
#if defined(__x86_64__)
        if constexpr (Step == 3 || Step == 4) {
            if (size % Step == 0) {
                undoPaethPixels<Step>(cur, prev, size);
                break;
            }
        }
#endif
        for (std::size_t i = 0; i < head; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + prev[i]);
        for (std::size_t i = Step; i < size; ++i)
            cur[i] = static_cast<std::uint8_t>(cur[i] + paeth(cur[i - Step], prev[i], prev[i - Step]));
        break;
    default:
        // Type 0, and every unknown type, leaves the line as read.
        break;
    }
}

using FilterFunction = void (*)(int, std::uint8_t*, const std::uint8_t*, std::size_t);

FilterFunction filterFor(std::size_t step)
{
    switch (step) {
    case 2: return undoFilter<2>;
    case 3: return undoFilter<3>;
    case 4: return undoFilter<4>;
    case 6: return undoFilter<6>;
    case 8: return undoFilter<8>;
    default: return undoFilter<1>;
    }
}

} // namespace

void BuildGrayRamp(TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable)
{
    if (header.ColorType != 0 && header.ColorType != 4)
        return;
    const unsigned n = 1u << header.BitsPerPixel();
    for (unsigned i = 0; i < n && i < 256; ++i) {
        std::uint8_t grey = gammaTable[i * 255 / (n - 1)];
        header.DibInfo.bmiColors[i] = gdi::RGBQUAD{grey, grey, grey, 0};
    }
}

namespace {

// Bytes of all lines the row loops will ask for, filter bytes included.
std::uint64_t totalLineBytes(const TChunkIHDR& header, bool interlaced)
{
    if (!interlaced)
        return static_cast<std::uint64_t>(header.Height) *
               (PngLineBytes(header.ColorType, header.BitDepth, header.Width) + 1);
    std::uint64_t total = 0;
    for (const Adam7Pass& pass : Adam7Passes) {
        std::size_t lineBytes = PngLineBytes(header.ColorType, header.BitDepth,
                                             passCount(header.Width, pass.firstColumn, pass.columnStep));
        if (lineBytes > 0)
            total += static_cast<std::uint64_t>(passCount(header.Height, pass.firstRow, pass.rowStep)) * (lineBytes + 1);
    }
    return total;
}

// Large blocks keep the decompressor on its fast path and spare it
// copying every small output into its window.
constexpr std::size_t StagingBlock = 1 << 18;

} // namespace

TImageDataDecoder::TImageDataDecoder(TStream& stream, TChunkIHDR& header,
                                     const std::array<std::uint8_t, 256>& gammaTable, std::uint32_t length,
                                     bool interlaced)
    : stream_(stream), memory_(dynamic_cast<TCustomMemoryStream*>(&stream)), HeaderChunk(header),
      converter_(header, gammaTable)
{
    if (HeaderChunk.UsesColorTable)
        BuildGrayRamp(HeaderChunk, gammaTable);
    const std::uint8_t idat[4] = {'I', 'D', 'A', 'T'};
    RunningCrc = png::CrcUpdate(png::CrcStart, idat, 4);
    LineBytes = PngLineBytes(HeaderChunk.ColorType, HeaderChunk.BitDepth, HeaderChunk.Width);
    PixelStep = PngPixelStep(HeaderChunk.ColorType, HeaderChunk.BitDepth);

    zlib_ = std::make_unique<z_stream>();
    if (memory_ == nullptr)
        InputBuffer.resize(InputBlockSize);
    // A failed start shows up as the error of the first inflate call. The
    // chunk checksums already guard the data, so the decompressor's own
    // checksum is not computed.
    inflating_ = inflateInit(zlib_.get()) == Z_OK;
    if (inflating_)
        inflateValidate(zlib_.get(), 0);
    position_ = stream_.Position();
    ChunkEnd = position_ + length;

    stillNeeded_ = totalLineBytes(HeaderChunk, interlaced);
    staging_.assign(static_cast<std::size_t>(std::min<std::uint64_t>(stillNeeded_, StagingBlock)) + 2 * (LineBytes + 1), 0);
    zeroLine_.assign(LineBytes + 1, 0);
}

TImageDataDecoder::~TImageDataDecoder()
{
    if (inflating_)
        inflateEnd(zlib_.get());
}

void TImageDataDecoder::readStoredCrc()
{
    std::uint8_t stored[4] = {};
    std::int64_t got = stream_.Read(stored, 4);
    position_ += std::max<std::int64_t>(got, 0);
    if (got != 4 || ReadBigEndian32(stored) != ~RunningCrc)
        throw EPngInvalidCRC(png_messages::InvalidCRC);
}

// The current data chunk is used up: test it and step into the next one,
// which must carry image data too.
void TImageDataDecoder::enterNextChunk()
{
    readStoredCrc();
    std::uint8_t header[8] = {};
    std::int64_t got = stream_.Read(header, 8);
    position_ += std::max<std::int64_t>(got, 0);
    if (got != 8 || std::memcmp(header + 4, "IDAT", 4) != 0)
        throw EPNGMissingMultipleIDAT(png_messages::MissingMultipleIDAT);
    RunningCrc = png::CrcUpdate(png::CrcStart, header + 4, 4);
    ChunkEnd = position_ + ReadBigEndian32(header);
}

// Makes up to wanted compressed bytes of the current chunk the
// decompressor's input, read into the input buffer or, for a stream in
// memory, taken where they lie. Answers how many there are.
std::size_t TImageDataDecoder::readCompressed(std::size_t wanted)
{
    z_stream& z = *zlib_;
    std::int64_t got = 0;
    if (memory_ != nullptr) {
        got = std::clamp<std::int64_t>(memory_->Size() - position_, 0, static_cast<std::int64_t>(wanted));
        z.next_in = const_cast<Bytef*>(memory_->Memory() + position_);
        memory_->Seek(got, SeekOrigin::Current);
    } else {
        got = std::max<std::int64_t>(stream_.Read(InputBuffer.data(), static_cast<std::int64_t>(wanted)), 0);
        z.next_in = InputBuffer.data();
    }
    position_ += got;
    RunningCrc = png::CrcUpdate(RunningCrc, z.next_in, static_cast<std::size_t>(got));
    z.avail_in = static_cast<uInt>(got);
    return static_cast<std::size_t>(got);
}

std::size_t TImageDataDecoder::ReadInflated(std::uint8_t* buffer, std::size_t count)
{
    z_stream& z = *zlib_;
    z.next_out = buffer;
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && position_ == ChunkEnd)
            enterNextChunk();
        if (z.avail_in == 0 &&
            readCompressed(static_cast<std::size_t>(std::min<std::int64_t>(ChunkEnd - position_, InputBlockSize))) == 0)
            return count - z.avail_out;
        int result = inflate(&z, Z_NO_FLUSH);
        // Anything but progress is a failure: a stream wanting a preset
        // dictionary would otherwise be asked again for ever.
        if (result != Z_OK && result != Z_STREAM_END)
            failInflate(result);
        // The compressed stream has ended while rows are still missing.
        if (result == Z_STREAM_END && z.avail_out > 0)
            throw EPNGMissingMultipleIDAT(png_messages::MissingMultipleIDAT);
    }
    return count;
}

void TImageDataDecoder::refill()
{
    // Keep the previous line and the bytes not yet taken, at the front.
    std::size_t keepFrom = taken_ - previousSize_;
    std::memmove(staging_.data(), staging_.data() + keepFrom, filled_ - keepFrom);
    taken_ -= keepFrom;
    filled_ -= keepFrom;
    // The staging buffer holds a block and two lines, and the rows never ask
    // for more than they need, so the room always suffices for a line.
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(staging_.size() - filled_, stillNeeded_));
    std::size_t got = ReadInflated(staging_.data() + filled_, room);
    filled_ += got;
    stillNeeded_ -= got;
}

std::uint8_t* TImageDataDecoder::nextLine(std::size_t count, std::size_t& got)
{
    if (filled_ - taken_ < count)
        refill();
    got = std::min(count, filled_ - taken_);
    std::uint8_t* line = staging_.data() + taken_;
    taken_ += got;
    previousSize_ = got;
    return line;
}

void TImageDataDecoder::UndoFilter(std::uint8_t* line, const std::uint8_t* previous) const
{
    filterFor(PixelStep)(line[0], line + 1, previous + 1, LineBytes);
}

// Lines lie one after the other in the staging buffer, so the previous
// line is the one right in front (refilling moves both together).
void TImageDataDecoder::DecodePlainRows()
{
    for (std::uint32_t y = 0; y < HeaderChunk.Height; ++y) {
        std::size_t got = 0;
        std::uint8_t* line = nextLine(LineBytes + 1, got);
        if (got == 0)
            return;
        UndoFilter(line, y == 0 ? zeroLine_.data() : line - (LineBytes + 1));
        converter_.ConvertRow(line + 1, LineBytes, y);
    }
}

void TImageDataDecoder::DecodeAdam7()
{
    for (const Adam7Pass& pass : Adam7Passes) {
        std::uint32_t columns = passCount(HeaderChunk.Width, pass.firstColumn, pass.columnStep);
        LineBytes = PngLineBytes(HeaderChunk.ColorType, HeaderChunk.BitDepth, columns);
        if (LineBytes == 0)
            continue;
        for (std::uint32_t y = pass.firstRow; y < HeaderChunk.Height; y += pass.rowStep) {
            std::size_t got = 0;
            std::uint8_t* line = nextLine(LineBytes + 1, got);
            if (got == 0)
                break;
            // The first line of each pass is filtered against a line of zeros.
            UndoFilter(line, y == pass.firstRow ? zeroLine_.data() : line - (LineBytes + 1));
            converter_.ConvertPassRow(line + 1, y, pass.firstColumn, pass.columnStep, columns);
        }
    }
}

void TImageDataDecoder::FinishChunk()
{
    if (inflating_) {
        inflateEnd(zlib_.get());
        inflating_ = false;
    }
    staging_ = {};
    zeroLine_ = {};
    zlib_->avail_in = 0;
    while (position_ < ChunkEnd &&
           readCompressed(static_cast<std::size_t>(std::min<std::int64_t>(ChunkEnd - position_, InputBlockSize))) > 0) {
    }
    InputBuffer = {};
    readStoredCrc();
}
