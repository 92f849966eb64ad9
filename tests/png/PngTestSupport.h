#pragma once
// Building small PNG streams for tests, and loading them.

#include "png/PNGObject.h"
#include "tests/support/TestFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflate(const Bytes& raw, int level = 6);
void PutBigEndian32(Bytes& out, std::uint32_t value);

// A PNG stream assembled chunk by chunk; every chunk gets its right
// checksum unless told otherwise.
class PngBuilder {
public:
    PngBuilder();
    PngBuilder& Chunk(const std::string& type, const Bytes& data);
    PngBuilder& ChunkWithCrc(const std::string& type, const Bytes& data, std::uint32_t crc);
    PngBuilder& Header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                       std::uint8_t interlace = 0);
    // The compressed rows, split into data chunks of at most pieceSize bytes.
    PngBuilder& ImageData(const Bytes& filteredRows, std::size_t pieceSize = 0);
    PngBuilder& End() { return Chunk("IEND", {}); }
    PngBuilder& Raw(const Bytes& bytes);
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

std::uint32_t Crc(const std::string& type, const Bytes& data);

// Loads a stream into a new picture; throws what the load throws.
std::unique_ptr<TPNGObject> Load(const Bytes& bytes);
using testfiles::ReadFile;
std::string SuitePath(const std::string& name);

// The class name of what loading throws, "" when it loads.
std::string LoadFailure(const Bytes& bytes, std::string* message = nullptr);

} // namespace pngtest
