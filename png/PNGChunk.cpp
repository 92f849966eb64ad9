/*
 * Gives every chunk its raw read and write in the PNG layout (big-endian length, four-byte type,
 * data, then a big-endian checksum over type and data), and keeps one process-wide list of chunk
 * classes. CreateChunk looks a type up in that list to choose which subclass to build, so classes
 * must be registered before a stream is read. A type with no registered class becomes a plain
 * TChunk that keeps its bytes.
 */
#include "png/PNGChunk.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Stream.h"
#include "png/PNGCrc.h"
#include "png/PNGErrors.h"

#include <algorithm>
#include <cstring>

std::string ChunkClass::ChunkTypeName() const
{
    std::string full = name;
    return full.size() > 6 ? full.substr(6) : std::string();
}

bool ChunkClass::IsForType(const TChunkType& type) const
{
    // Only ten-character names such as TChunkIHDR can match; the comparison covers the four bytes
    // after the sixth character.
    return std::strlen(name) == 10 && std::memcmp(name + 6, type.data(), 4) == 0;
}

const ChunkClass& TChunk::ClassInfo()
{
    static const ChunkClass info{"TChunk", [](TPNGObject& owner) -> std::unique_ptr<TChunk> {
        return std::make_unique<TChunk>(owner); }};
    return info;
}

TChunk::TChunk(TPNGObject& owner, const ChunkClass& kind) : OwnerPicture(&owner)
{
    std::string typeName = kind.ChunkTypeName();
    // TChunk's own class name gives an empty type, so its ChunkName stays all zero until
    // CreateChunk sets it.
    if (typeName.size() == 4)
        std::copy(typeName.begin(), typeName.end(), ChunkName.begin());
}

void TChunk::ResizeData(std::uint32_t size)
{
    // The extra byte is zero and keeps the buffer non-empty, so data() points at storage even for
    // a zero-length chunk.
    ChunkData.assign(static_cast<std::size_t>(size) + 1, 0);
    ChunkSize = size;
}

void TChunk::CopyFrom(const TChunk& source)
{
    ChunkName = source.ChunkName;
    ChunkData = source.ChunkData;
    ChunkSize = source.ChunkSize;
}

bool TChunk::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    // Data that the stream cannot hold would only fail the checksum after
    // a useless allocation of the claimed size.
    if (length > stream.Remaining())
        throw EPngInvalidCRC(png_messages::InvalidCRC);
    ResizeData(length);
    if (length > 0)
        stream.Read(ChunkData.data(), length);
    std::uint8_t stored[4] = {};
    // The checksum covers the type bytes followed by the data, and the stored value is compared as
    // a big-endian number.
    if (stream.Read(stored, 4) != 4 || ReadBigEndian32(stored) != png::ChunkCrc(type.data(), ChunkData.data(), length))
        throw EPngInvalidCRC(png_messages::InvalidCRC);
    return true;
}

void TChunk::SaveToStream(TStream& stream) const
{
    std::uint8_t number[4];
    WriteBigEndian32(number, ChunkSize);
    stream.WriteBuffer(number, 4);
    stream.WriteBuffer(ChunkName.data(), 4);
    stream.WriteBuffer(ChunkData.data(), ChunkSize);
    WriteBigEndian32(number, png::ChunkCrc(ChunkName.data(), ChunkData.data(), ChunkSize));
    stream.WriteBuffer(number, 4);
}

namespace {
std::vector<const ChunkClass*>& ChunkClasses()
{
    // A function-local static is built on first use, so registrations made from other files'
    // static initialisers find it ready.
    static std::vector<const ChunkClass*> classes;
    return classes;
}
} // namespace

void RegisterChunkClass(const ChunkClass& kind)
{
    ChunkClasses().push_back(&kind);
}

void ReleaseChunkClasses()
{
    // Only the pointers are dropped; the ChunkClass objects are the statics inside each ClassInfo.
    ChunkClasses().clear();
}

std::unique_ptr<TChunk> CreateChunk(TPNGObject& picture, const TChunkType& type)
{
    const ChunkClass* kind = &TChunk::ClassInfo();
    // The first match wins, so a later registration of the same type is never chosen.
    for (const ChunkClass* candidate : ChunkClasses()) {
        if (candidate->IsForType(type)) {
            kind = candidate;
            break;
        }
    }
    std::unique_ptr<TChunk> chunk = kind->create(picture);
    // Set from the type that was read, so an unregistered type keeps its own name.
    chunk->ChunkName = type;
    return chunk;
}
