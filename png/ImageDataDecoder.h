#pragma once
// Decodes a PNG image's compressed data into the header chunk's bitmap:
// reads the data chunks with their running checksum, inflates one line at
// a time, reverses the line filters, walks the Adam7 passes and converts
// each line into bitmap pixels and alpha bytes.

#include "png/LineConverter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TChunkIHDR;
struct z_stream_s;

class TImageDataDecoder {
public:
    // The stream stands at the first data byte of the first data chunk.
    TImageDataDecoder(TStream& stream, TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable,
                      std::uint32_t length);
    ~TImageDataDecoder();
    TImageDataDecoder(const TImageDataDecoder&) = delete;
    TImageDataDecoder& operator=(const TImageDataDecoder&) = delete;

    void DecodePlainRows();
    void DecodeAdam7();
    // Reads what is left of the current data chunk into the checksum, then
    // tests its stored checksum.
    void FinishChunk();

private:
    std::size_t ReadInflated(std::uint8_t* buffer, std::size_t count);
    void enterNextChunk();
    void UndoFilter();
    std::uint8_t* currentLine() { return LineBuffers[CurrentLine].data(); }
    std::uint8_t* previousLine() { return LineBuffers[1 - CurrentLine].data(); }
    void readStoredCrc();

    TStream& stream_;
    TChunkIHDR& HeaderChunk;
    TLineConverter converter_;
    std::size_t LineBytes = 0;
    std::size_t PixelStep = 1;
    std::array<std::vector<std::uint8_t>, 2> LineBuffers;
    int CurrentLine = 1;
    std::int64_t position_ = 0;
    std::int64_t ChunkEnd = 0;
    std::uint32_t RunningCrc = 0;
    std::vector<std::uint8_t> InputBuffer;
    std::unique_ptr<z_stream_s> zlib_;
    bool inflating_ = false;
};

// Fills the colour table of a grey image with the ramp for its bitmap depth.
void BuildGrayRamp(TChunkIHDR& header, const std::array<std::uint8_t, 256>& gammaTable);
