#pragma once
// Decodes a PNG image's compressed data into the header chunk's bitmap:
// reads the data chunks with their running checksum, inflates in large
// blocks, reverses the line filters in place, walks the Adam7 passes and
// converts each line into bitmap pixels and alpha bytes.

#include "platform/core/ZeroedBytes.h"
#include "platform/graphics/LoadProgress.h"
#include "png/PNGLineConverter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TStream;
class TCustomMemoryStream;
class TChunkIHDR;
struct z_stream_s;

class ImageDataDecoder {
public:
    // The stream stands at the first data byte of the first data chunk.
    ImageDataDecoder(TStream& stream, TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable,
                      std::uint32_t length, bool interlaced);
    ~ImageDataDecoder();
    ImageDataDecoder(const ImageDataDecoder&) = delete;
    ImageDataDecoder& operator=(const ImageDataDecoder&) = delete;

    // Counts the rows of the decoding to come into progress.
    void TellProgress(LoadProgress& progress, bool interlaced);
    void DecodePlainRows();
    void DecodeAdam7();
    // Ends inflating, reads what is left of the current data chunk into the
    // checksum, then tests its stored checksum.
    void FinishChunk();

private:
    // Inflates all the rows at once into one buffer: see the definition for
    // when it does. False leaves everything as it was.
    bool InflateAtOnce();
    ZeroedBytes InflateChunksAt(const std::uint8_t* bytes, std::int64_t size, std::uint8_t* ownBytes,
                                std::int64_t& end);
    // Inflates up to count bytes into buffer; fewer only when the stream
    // itself has ended.
    std::size_t ReadInflated(std::uint8_t* buffer, std::size_t count);
    // The next line of count bytes (filter type first) inside the staging
    // buffer; got is count, less when the stream ended inside it, 0 after.
    std::uint8_t* NextLine(std::size_t count, std::size_t& got);
    void Refill();
    void EnterNextChunk();
    std::size_t ReadCompressed(std::size_t wanted);
    void ReadStoredCrc();
    void UndoFilter(std::uint8_t* line, const std::uint8_t* previous) const;

    TStream& stream_;
    TCustomMemoryStream* memory_;  // the same stream when it lies in memory
    TChunkIHDR& HeaderChunk;
    LineConverter converter_;
    std::size_t LineBytes = 0;
    std::size_t PixelStep = 1;
    std::int64_t position_ = 0;
    std::int64_t ChunkEnd = 0;
    std::uint32_t RunningCrc = 0;
    std::vector<std::uint8_t> InputBuffer;
    std::unique_ptr<z_stream_s> zlib_;
    bool inflating_ = false;

    // Inflated bytes wait here until the row loops take them as lines; the
    // line before the one being decoded stays in front of it.
    ZeroedBytes staging_;
    std::size_t stagingSize_ = 0;
    std::size_t taken_ = 0;
    std::size_t filled_ = 0;
    std::size_t previousSize_ = 0;
    std::uint64_t stillNeeded_ = 0;  // bytes the rows need beyond those inflated
    std::vector<std::uint8_t> zeroLine_;
    std::optional<LoadProgress::Rows> rows_;
};

// Fills the colour table of a grey image with the ramp for its bitmap depth.
void BuildGrayRamp(TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable);
