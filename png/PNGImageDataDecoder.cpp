#include "png/PNGImageDataDecoder.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Stream.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGFilters.h"
#include "png/PNGCrc.h"
#include "png/PNGErrors.h"

#include <libdeflate.h>
#include <zlib.h>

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

[[noreturn]] void FailInflate(int result)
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

// Every step-th of size rows or columns from first on.
PassSpan Spread(std::uint32_t size, std::uint32_t first, std::uint32_t step)
{
    return {first, step, size > first ? (size - first + step - 1) / step : 0};
}

struct Adam7Pass {
    std::uint32_t firstRow, firstColumn, rowStep, columnStep;

    PassSpan Rows(std::uint32_t height) const { return Spread(height, firstRow, rowStep); }
    PassSpan Columns(std::uint32_t width) const { return Spread(width, firstColumn, columnStep); }
};
constexpr Adam7Pass Adam7Passes[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};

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
std::uint64_t TotalLineBytes(const TChunkIHDR& header, bool interlaced)
{
    if (!interlaced)
        return static_cast<std::uint64_t>(header.Height) *
               (PngLineBytes(header.ColorType, header.BitDepth, header.Width) + 1);
    std::uint64_t total = 0;
    for (const Adam7Pass& pass : Adam7Passes) {
        std::size_t lineBytes = PngLineBytes(header.ColorType, header.BitDepth, pass.Columns(header.Width).count);
        if (lineBytes > 0)
            total += static_cast<std::uint64_t>(pass.Rows(header.Height).count) * (lineBytes + 1);
    }
    return total;
}

// Large blocks keep the decompressor on its fast path and spare it
// copying every small output into its window.
constexpr std::size_t StagingBlock = 1 << 18;

// Rows inflated at once take a buffer of their full size beside the bitmap
// (large ones as mapped huge pages, which cost little to fault in): past
// this they go block by block, which needs no more than the bitmap.
constexpr std::uint64_t AtOnceLimit = std::uint64_t{256} << 20;

// Data chunks that hold what the rows need take at most this much of a
// stream read for them: deflate's stored blocks add 5 bytes in 65,535, and
// chunks of any sensible size a few per cent more. Data spread thinner goes
// the streaming way.
std::uint64_t ChunkBytesBound(std::uint64_t rowBytes) { return rowBytes + rowBytes / 16 + (1 << 16); }

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

} // namespace

ImageDataDecoder::ImageDataDecoder(TStream& stream, TChunkIHDR& header,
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
    position_ = stream_.Position();
    ChunkEnd = position_ + length;
    stillNeeded_ = TotalLineBytes(HeaderChunk, interlaced);
    zeroLine_.assign(LineBytes + 1, 0);
    if (InflateAtOnce())
        return;

    if (memory_ == nullptr)
        InputBuffer.resize(InputBlockSize);
    // A failed start shows up as the error of the first inflate call. The
    // chunk checksums already guard the data, so the decompressor's own
    // checksum is not computed.
    inflating_ = inflateInit(zlib_.get()) == Z_OK;
    if (inflating_)
        inflateValidate(zlib_.get(), 0);
    stagingSize_ = static_cast<std::size_t>(std::min<std::uint64_t>(stillNeeded_, StagingBlock)) + 2 * (LineBytes + 1);
    staging_ = AllocateZeroedOrFail(stagingSize_);
}

// The fast way: when the data chunks all lie in the stream whole, with their
// right checksums, and the data inflates to exactly the bytes the rows need,
// every data chunk in a row is taken and the rows are inflated in one call
// into one buffer. Anything else (a damaged or cut file, data that inflates
// to more or less, a picture larger than AtOnceLimit) goes the streaming way
// from the start, which reports it as it always has.
bool ImageDataDecoder::InflateAtOnce()
{
    if (stillNeeded_ == 0 || stillNeeded_ > AtOnceLimit)
        return false;
    // The rest of the stream from the first data byte: where it lies for a
    // stream in memory, else read (and the stream put back on failure).
    ZeroedBytes read;
    const std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    if (memory_ != nullptr) {
        bytes = memory_->Memory() + position_;
        size = memory_->Size() - position_;
    } else {
        size = std::min<std::int64_t>(stream_.Size() - position_,
                                      static_cast<std::int64_t>(ChunkBytesBound(stillNeeded_)));
        if (size <= 0 || !(read = AllocateUncleared(static_cast<std::size_t>(size))))
            return false;
        size = std::max<std::int64_t>(stream_.Read(read.get(), size), 0);
        bytes = read.get();
    }
    std::int64_t end = 0;
    ZeroedBytes rows = InflateChunksAt(bytes, size, read.get(), end);
    if (!rows) {
        if (memory_ == nullptr)
            stream_.Seek(position_, SeekOrigin::Beginning);
        return false;
    }
    // The rows are all there; the stream stands at the last data chunk's
    // checksum, which FinishChunk reads as the streaming way would.
    staging_ = std::move(rows);
    stagingSize_ = filled_ = static_cast<std::size_t>(stillNeeded_);
    stillNeeded_ = 0;
    position_ = ChunkEnd = position_ + end;
    stream_.Seek(position_, SeekOrigin::Beginning);
    return true;
}

// The data chunks from bytes on (size bytes, the first chunk's data first)
// inflated into the rows, or nothing. end is then where the last chunk's
// checksum starts, and RunningCrc that chunk's checksum. When bytes are
// the caller's own (ownBytes, the same memory), chunks are joined in place.
ZeroedBytes ImageDataDecoder::InflateChunksAt(const std::uint8_t* bytes, std::int64_t size, std::uint8_t* ownBytes,
                                              std::int64_t& end)
{
    const std::uint8_t idat[4] = {'I', 'D', 'A', 'T'};
    // The data chunks in a row, each with its checksum tested.
    struct Span {
        std::int64_t start, end;
    };
    std::vector<Span> chunks;
    std::int64_t start = 0;
    end = ChunkEnd - position_;
    std::uint32_t crc = RunningCrc;
    for (;;) {
        if (end + 4 > size)
            return nullptr;
        crc = png::CrcUpdate(crc, bytes + start, static_cast<std::size_t>(end - start));
        if (ReadBigEndian32(bytes + end) != ~crc)
            return nullptr;
        chunks.push_back({start, end});
        const std::int64_t next = end + 4;
        if (next + 8 > size || std::memcmp(bytes + next + 4, idat, 4) != 0)
            break;
        start = next + 8;
        end = start + ReadBigEndian32(bytes + next);
        crc = png::CrcUpdate(png::CrcStart, idat, 4);
    }
    // The compressed data: where it lies when it is one chunk, else moved
    // together (each chunk lies after the ones before it, so moving them
    // forward in order never overwrites one still to move).
    std::size_t compressedSize = 0;
    for (const Span& chunk : chunks)
        compressedSize += static_cast<std::size_t>(chunk.end - chunk.start);
    // Deflate makes at most 258 bytes of two bits: data too short to fill
    // the rows is left to the streaming way, which reports it, before the
    // memory for it is taken.
    const std::size_t total = static_cast<std::size_t>(stillNeeded_);
    if (compressedSize < total / 1032)
        return nullptr;
    ZeroedBytes joined;
    const std::uint8_t* compressed = bytes;
    if (chunks.size() > 1) {
        std::uint8_t* into = ownBytes;
        if (into == nullptr) {
            if (!(joined = AllocateUncleared(compressedSize)))
                return nullptr;
            into = joined.get();
        }
        std::size_t at = 0;
        for (const Span& chunk : chunks) {
            std::memmove(into + at, bytes + chunk.start, static_cast<std::size_t>(chunk.end - chunk.start));
            at += static_cast<std::size_t>(chunk.end - chunk.start);
        }
        compressed = into;
    }
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return nullptr;
    ZeroedBytes rows = AllocateUncleared(total);
    std::size_t inflated = 0;
    if (!rows)
        return nullptr;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), compressed, compressedSize, rows.get(), total, nullptr,
                                      &inflated) != LIBDEFLATE_SUCCESS ||
        inflated != total)
        return nullptr;
    RunningCrc = crc;
    return rows;
}

ImageDataDecoder::~ImageDataDecoder()
{
    if (inflating_)
        inflateEnd(zlib_.get());
}

void ImageDataDecoder::ReadStoredCrc()
{
    std::uint8_t stored[4] = {};
    std::int64_t got = stream_.Read(stored, 4);
    position_ += std::max<std::int64_t>(got, 0);
    if (got != 4 || ReadBigEndian32(stored) != ~RunningCrc)
        throw EPngInvalidCRC(png_messages::InvalidCRC);
}

// The current data chunk is used up: test it and step into the next one,
// which must carry image data too.
void ImageDataDecoder::EnterNextChunk()
{
    ReadStoredCrc();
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
std::size_t ImageDataDecoder::ReadCompressed(std::size_t wanted)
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

std::size_t ImageDataDecoder::ReadInflated(std::uint8_t* buffer, std::size_t count)
{
    z_stream& z = *zlib_;
    z.next_out = buffer;
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && position_ == ChunkEnd)
            EnterNextChunk();
        if (z.avail_in == 0 &&
            ReadCompressed(static_cast<std::size_t>(std::min<std::int64_t>(ChunkEnd - position_, InputBlockSize))) == 0)
            return count - z.avail_out;
        int result = inflate(&z, Z_NO_FLUSH);
        // Anything but progress is a failure: a stream wanting a preset
        // dictionary would otherwise be asked again for ever.
        if (result != Z_OK && result != Z_STREAM_END)
            FailInflate(result);
        // The compressed stream has ended while rows are still missing.
        if (result == Z_STREAM_END && z.avail_out > 0)
            throw EPNGMissingMultipleIDAT(png_messages::MissingMultipleIDAT);
    }
    return count;
}

void ImageDataDecoder::Refill()
{
    // Keep the previous line and the bytes not yet taken, at the front.
    std::size_t keepFrom = taken_ - previousSize_;
    std::memmove(staging_.get(), staging_.get() + keepFrom, filled_ - keepFrom);
    taken_ -= keepFrom;
    filled_ -= keepFrom;
    // The staging buffer holds a block and two lines, and the rows never ask
    // for more than they need, so the room always suffices for a line.
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(stagingSize_ - filled_, stillNeeded_));
    std::size_t got = ReadInflated(staging_.get() + filled_, room);
    filled_ += got;
    stillNeeded_ -= got;
}

std::uint8_t* ImageDataDecoder::NextLine(std::size_t count, std::size_t& got)
{
    if (filled_ - taken_ < count)
        Refill();
    got = std::min(count, filled_ - taken_);
    std::uint8_t* line = staging_.get() + taken_;
    // A line cut short by the end of the data is decoded as if zeros
    // followed, never from bytes left over in the buffer.
    if (got < count)
        std::memset(line + got, 0, count - got);
    taken_ += got;
    previousSize_ = got;
    return line;
}

void ImageDataDecoder::UndoFilter(std::uint8_t* line, const std::uint8_t* previous) const
{
    UndoFilterFor(PixelStep)(line[0], line + 1, previous + 1, LineBytes);
}

void ImageDataDecoder::TellProgress(LoadProgress& progress, bool interlaced)
{
    std::uint64_t rows = HeaderChunk.Height;
    if (interlaced) {
        rows = 0;
        for (const Adam7Pass& pass : Adam7Passes)
            if (pass.Columns(HeaderChunk.Width).count > 0)
                rows += pass.Rows(HeaderChunk.Height).count;
    }
    rows_.emplace(progress, rows);
}

// Lines lie one after the other in the staging buffer, so the previous
// line is the one right in front (refilling moves both together).
void ImageDataDecoder::DecodePlainRows()
{
    for (std::uint32_t y = 0; y < HeaderChunk.Height; ++y) {
        std::size_t got = 0;
        std::uint8_t* line = NextLine(LineBytes + 1, got);
        if (got == 0)
            return;
        UndoFilter(line, y == 0 ? zeroLine_.data() : line - (LineBytes + 1));
        converter_.ConvertRow(line + 1, LineBytes, y);
        if (rows_)
            rows_->Done();
    }
}

void ImageDataDecoder::DecodeAdam7()
{
    for (const Adam7Pass& pass : Adam7Passes) {
        const PassSpan columns = pass.Columns(HeaderChunk.Width);
        LineBytes = PngLineBytes(HeaderChunk.ColorType, HeaderChunk.BitDepth, columns.count);
        if (LineBytes == 0)
            continue;
        for (std::uint32_t y = pass.firstRow; y < HeaderChunk.Height; y += pass.rowStep) {
            std::size_t got = 0;
            std::uint8_t* line = NextLine(LineBytes + 1, got);
            if (got == 0)
                break;
            // The first line of each pass is filtered against a line of zeros.
            UndoFilter(line, y == pass.firstRow ? zeroLine_.data() : line - (LineBytes + 1));
            converter_.ConvertPassRow(line + 1, y, columns);
            if (rows_)
                rows_->Done();
        }
    }
}

void ImageDataDecoder::FinishChunk()
{
    if (inflating_) {
        inflateEnd(zlib_.get());
        inflating_ = false;
    }
    staging_.reset();
    stagingSize_ = 0;
    zeroLine_ = {};
    zlib_->avail_in = 0;
    while (position_ < ChunkEnd &&
           ReadCompressed(static_cast<std::size_t>(std::min<std::int64_t>(ChunkEnd - position_, InputBlockSize))) > 0) {
    }
    InputBuffer = {};
    ReadStoredCrc();
}
