/*
 * Loads a PNG picture by checking the eight-byte signature, then reading chunks in stream order
 * into the chunk list, each made by its type and left to read its own data. The first chunk must
 * be the header, and size and transparency queries read it from list slot 0. Copying between two
 * pictures clones each chunk by its class and copies its contents, while other targets and sources
 * fall back to the base graphic. Loading and copying both reset first, which clears the chunks and
 * restores the identity gamma table.
 */
#include "png/PNGObject.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Stream.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGErrors.h"

#include <algorithm>
#include <cstring>

GLINTARA_DEFINE_GRAPHIC_CLASS(TPNGObject, TGraphic)

namespace {

constexpr std::uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Compares the four type bytes with the first four characters of name, so name must hold at least
// four.
bool IsType(const TChunkType& type, const char* name)
{
    return std::memcmp(type.data(), name, 4) == 0;
}

} // namespace

// Takes ownership and answers the stored chunk, whose object does not move when the vector grows.
TChunk* TPNGList::Add(std::unique_ptr<TChunk> chunk)
{
    chunks_.push_back(std::move(chunk));
    return chunks_.back().get();
}

TPNGObject::TPNGObject()
{
    ResetChunks();
}

TPNGObject::~TPNGObject()
{
    ResetChunks();
}

void TPNGObject::ResetChunks()
{
    Chunks.Clear();
    for (std::size_t i = 0; i < GammaTable.size(); ++i)
        GammaTable[i] = static_cast<std::uint8_t>(i);
}

bool TPNGObject::HasHeader() const
{
    // Only slot 0 counts, so a header elsewhere in the list is not found, and an empty list gives
    // a null item and false.
    return dynamic_cast<TChunkIHDR*>(Chunks.Item(0)) != nullptr;
}

TChunkIHDR& TPNGObject::GetHeaderChunk() const
{
    auto* header = dynamic_cast<TChunkIHDR*>(Chunks.Item(0));
    if (header == nullptr)
        throw EPNGHeaderNotPresent(png_messages::HeaderNotPresent);
    return *header;
}

int TPNGObject::PixelWidth() const
{
    return HasHeader() ? static_cast<int>(GetHeaderChunk().Width) : 0;
}

int TPNGObject::PixelHeight() const
{
    return HasHeader() ? static_cast<int>(GetHeaderChunk().Height) : 0;
}

// The size comes from the header chunk, so setting it always fails.
void TPNGObject::SetPixelWidth(int)
{
    throw EPngError(png_messages::CannotResize);
}

void TPNGObject::SetPixelHeight(int)
{
    throw EPngError(png_messages::CannotResize);
}

TTransparencyMode TPNGObject::TransparencyMode() const
{
    const TChunkIHDR& header = GetHeaderChunk();
    auto* transparency = Chunks.FindChunk<TChunktRNS>();
    // Grey and colour images use a key only when the transparency chunk's key is in range. Palette
    // images use one key colour or per-index alpha. Types with an alpha channel always blend.
    switch (header.ColorType) {
    case 0:
    case 2:
        return transparency && transparency->KeyInRange() ? KeyColorTransparency : NoTransparency;
    case 3:
        if (transparency == nullptr)
            return NoTransparency;
        return transparency->SingleColorKey ? KeyColorTransparency : AlphaTransparency;
    case 4:
    case 6:
        return AlphaTransparency;
    default:
        return NoTransparency;
    }
}

void TPNGObject::CopyInto(TPersistent& target) const
{
    if (auto* picture = dynamic_cast<TPNGObject*>(&target))
        picture->CopyChunksFrom(*this);
    else
        TGraphic::CopyInto(target);
}

void TPNGObject::CopyFrom(const TPersistent* source)
{
    if (auto* picture = dynamic_cast<const TPNGObject*>(source))
        CopyChunksFrom(*picture);
    else
        TGraphic::CopyFrom(source);
}

void TPNGObject::CopyChunksFrom(const TPNGObject& source)
{
    // Copying onto itself would reset the source's chunks before reading them.
    if (&source == this)
        return;
    InterlaceMethod = source.InterlaceMethod;
    ResetChunks();
    for (std::size_t i = 0; i < source.Chunks.Count(); ++i) {
        const TChunk& original = *source.Chunks.Item(i);
        // Each copy is made by the original's class for this picture before its contents are
        // copied.
        TChunk* copy = Chunks.Add(original.ClassType().create(*this));
        copy->CopyFrom(original);
    }
}

void TPNGObject::LoadFromStream(TStream& stream)
{
    ResetChunks();
    std::uint8_t signature[8] = {};
    if (stream.Read(signature, 8) != 8 || std::memcmp(signature, Signature, 8) != 0)
        throw EPNGInvalidFileHeader(png_messages::InvalidFileHeader);
    ReadChunks(stream);
}

void TPNGObject::ReadChunks(TStream& stream)
{
    bool imageDataLoaded = false;
    // Only kept chunks advance chunkNumber. The header test runs before the skip, so a skipped
    // chunk first in the stream still fails it.
    for (int chunkNumber = 1;;) {
        std::uint8_t lengthBytes[4];
        TChunkType type{};
        // A stream cut inside the length or the type ends as early as one
        // cut before them.
        if (stream.Read(lengthBytes, 4) != 4 || stream.Read(type.data(), 4) != 4)
            throw EPngUnexpectedEnd(png_messages::UnexpectedEnd);
        std::uint32_t length = ReadBigEndian32(lengthBytes);
        if (chunkNumber == 1 && !IsType(type, "IHDR"))
            throw EPNGIHDRNotFirst(png_messages::IHDRNotFirst);

        // Skips the chunk's data plus its four-byte checksum, for cHRM and for each data chunk
        // after the first.
        if (IsType(type, "cHRM") || (IsType(type, "IDAT") && imageDataLoaded)) {
            // Unsigned, so a length of 2^31 or more still moves forward.
            stream.Seek(static_cast<std::int64_t>(length) + 4, SeekOrigin::Current);
            continue;
        }
        ++chunkNumber;
        if (IsType(type, "IDAT"))
            imageDataLoaded = true;
        TChunk* chunk = Chunks.Add(CreateChunk(*this, type));
        // A chunk made as the base class has an unknown type. A clear bit 5 in its first type byte
        // marks it critical, so it cannot be ignored.
        if (&chunk->ClassType() == &TChunk::ClassInfo() && (type[0] & 0x20) == 0)
            throw EPNGUnknownCriticalChunk(png_messages::UnknownCriticalChunk);
        // A false answer ends reading without error and keeps the chunks read so far.
        if (!chunk->LoadFromStream(stream, type, length))
            break;
        if (IsType(type, "IEND"))
            break;
    }
    // Ending by IEND or by a false answer still requires a data chunk.
    if (!imageDataLoaded)
        throw EPNGNoImageData(png_messages::NoImageData);
}
