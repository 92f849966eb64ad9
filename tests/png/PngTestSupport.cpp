/*
 * Builds PNG streams for tests and loads them. The builder starts with the signature and appends
 * chunks framed as a big-endian length, four type bytes, the data and a CRC over type and data.
 * Load reads the stream through a memory view, and LoadFailure turns what it throws into a class
 * name.
 */
#include "PngTestSupport.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "png/PNGUnit.h"

#include <zlib.h>


namespace pngtest {

Bytes Deflate(const Bytes& raw, int level)
{
    // compressBound gives the worst-case size; compress2 then replaces size with the real length,
    // and resize trims the buffer to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

void PutBigEndian32(Bytes& out, std::uint32_t value)
{
    // Most significant byte first: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t Crc(const std::string& type, const Bytes& data)
{
    // The checksum covers the four type bytes and the data, not the length field.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // A null buffer would restart the checksum.
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<std::uint32_t>(crc);
}

// The fixed eight-byte PNG signature that every stream starts with.
PngBuilder::PngBuilder() : bytes_{137, 80, 78, 71, 13, 10, 26, 10} {}

PngBuilder& PngBuilder::Chunk(const std::string& type, const Bytes& data)
{
    return ChunkWithCrc(type, data, Crc(type, data));
}

PngBuilder& PngBuilder::ChunkWithCrc(const std::string& type, const Bytes& data, std::uint32_t crc)
{
    PutBigEndian32(bytes_, static_cast<std::uint32_t>(data.size()));
    // Only the first four characters of type are written, so type must hold at least four.
    bytes_.insert(bytes_.end(), type.begin(), type.begin() + 4);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    PutBigEndian32(bytes_, crc);
    return *this;
}

PngBuilder& PngBuilder::Header(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                               std::uint8_t colorType, std::uint8_t interlace)
{
    Bytes data;
    PutBigEndian32(data, width);
    PutBigEndian32(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, interlace});
    return Chunk("IHDR", data);
}

PngBuilder& PngBuilder::ImageData(const Bytes& filteredRows, std::size_t pieceSize)
{
    Bytes compressed = Deflate(filteredRows);
    // A piece size of 0 puts all the data in one chunk; with 2500 compressed bytes and pieceSize
    // 1000, the chunks hold 1000, 1000 and 500 bytes.
    if (pieceSize == 0)
        pieceSize = compressed.size();
    for (std::size_t at = 0; at < compressed.size(); at += pieceSize) {
        std::size_t end = std::min(compressed.size(), at + pieceSize);
        Chunk("IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                            compressed.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return *this;
}

PngBuilder& PngBuilder::Raw(const Bytes& bytes)
{
    // The bytes are appended without length or checksum, so tests can add arbitrary bytes between
    // chunks.
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::unique_ptr<TPNGObject> Load(const Bytes& bytes)
{
    // Chunk classes are registered before every load, not once per test program.
    RegisterPngChunkClasses();
    auto picture = std::make_unique<TPNGObject>();
    TMemoryViewStream stream(bytes.data(), bytes.size());
    picture->LoadFromStream(stream);
    return picture;
}

std::string LoadFailure(const Bytes& bytes, std::string* message)
{
    try {
        Load(bytes);
    } catch (const Exception& error) {
        if (message)
            *message = error.Message();
        return error.ClassName();
    }
    // An empty name means the stream loaded without throwing.
    return "";
}

std::string SuitePath(const std::string& name) { return testfiles::DataPath("pngsuite/" + name).string(); }

} // namespace pngtest
