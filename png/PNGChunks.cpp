/*
 * Loads the palette, transparency, gamma and text chunks, and writes what they read straight into
 * the owning picture. Palette colours go into the header's colour table, and the gamma curve goes
 * into the picture's gamma table. Palette colours pass through that gamma table as they are read,
 * so a gamma chunk changes the colours only if it is loaded before the palette. The transparency
 * chunk keeps 256 alpha bytes and works out whether one key colour can stand for it. Gamma tables
 * are cached per thread by gamma value.
 */
#include "png/PNGChunks.h"

#include "platform/core/ByteOrder.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGLineConverter.h"
#include "png/PNGObject.h"
#include "png/PNGErrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GLINTARA_DEFINE_CHUNK_CLASS(TChunkPLTE)
GLINTARA_DEFINE_CHUNK_CLASS(TChunktRNS)
GLINTARA_DEFINE_CHUNK_CLASS(TChunkgAMA)
GLINTARA_DEFINE_CHUNK_CLASS(TChunktEXt)
GLINTARA_DEFINE_CHUNK_CLASS(TChunktIME)
GLINTARA_DEFINE_CHUNK_CLASS(TChunkIEND)

// ---- PLTE ----

void TChunkPLTE::CopyFrom(const TChunk& source)
{
    auto* palette = dynamic_cast<const TChunkPLTE*>(&source);
    if (palette == nullptr)
        throw EPngError(png_messages::ChunksNotCompatible);
    PaletteCount = palette->PaletteCount;
}

bool TChunkPLTE::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    TChunk::LoadFromStream(stream, type, length);
    // A palette of 0 to 256 whole RGB triples is accepted: 768 bytes give 256 entries, while 769
    // or 771 bytes throw.
    if (ChunkSize % 3 != 0 || ChunkSize / 3 > 256)
        throw EPNGInvalidPalette(png_messages::InvalidPalette);
    PaletteCount = ChunkSize / 3;
    const auto& gamma = OwnerPicture->GammaTable;
    gdi::RGBQUAD* colors = OwnerPicture->GetHeaderChunk().DibInfo.bmiColors;
    for (std::uint32_t i = 0; i < PaletteCount; ++i) {
        const std::uint8_t* rgb = ChunkData.data() + 3 * i;
        // RGBQUAD stores blue, green, red, then a reserved byte, so the three bytes are taken in
        // reverse, each through the gamma table.
        colors[i] = gdi::RGBQUAD{gamma[rgb[2]], gamma[rgb[1]], gamma[rgb[0]], 0};
    }
    return true;
}

std::uint32_t TChunkPLTE::PaletteEntry(std::uint32_t index) const
{
    if (index >= PaletteCount)
        throw EPngError(png_messages::NoSuchPaletteEntry);
    const gdi::RGBQUAD& c = OwnerPicture->GetHeaderChunk().DibInfo.bmiColors[index];
    // Packs 0xRRGGBB from the gamma-corrected colour table rather than from the raw chunk bytes,
    // and throws for an index past the loaded count.
    return static_cast<std::uint32_t>(c.rgbRed) << 16 | static_cast<std::uint32_t>(c.rgbGreen) << 8 | c.rgbBlue;
}

// ---- tRNS ----

void TChunktRNS::CopyFrom(const TChunk& source)
{
    if (auto* other = dynamic_cast<const TChunktRNS*>(&source)) {
        AlphaTable = other->AlphaTable;
        SingleColorKey = other->SingleColorKey;
    }
    // A source of another chunk class still passes its type and data through the base copy.
    TChunk::CopyFrom(source);
}

bool TChunktRNS::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    TChunk::LoadFromStream(stream, type, length);
    if (ChunkSize > 256)
        throw EPNGInvalidPalette(png_messages::InvalidPalette);
    // Entries past the chunk's data stay fully opaque.
    AlphaTable.fill(255);
    std::copy_n(ChunkData.begin(), ChunkSize, AlphaTable.begin());
    switch (OwnerPicture->GetHeaderChunk().ColorType) {
    case 0:
    case 2:
        SingleColorKey = true;
        break;
    case 3: {
        // A key colour can only stand for a fully transparent entry; one
        // partly transparent entry needs blending like several do.
        auto begin = AlphaTable.begin();
        auto end = begin + ChunkSize;
        // For example, alpha bytes 255, 0, 255 give a key. The bytes 0, 0 have two non-opaque
        // entries, and 128 alone has no zero, so neither of those gives a key.
        SingleColorKey = std::count_if(begin, end, [](std::uint8_t a) { return a != 255; }) == 1 &&
                         std::count(begin, end, std::uint8_t{0}) == 1;
        break;
    }
    default:
        SingleColorKey = false;
    }
    return true;
}

std::uint16_t TChunktRNS::SampleAt(std::size_t offset) const
{
    // Bytes past the data read as 255, so a missing sample reads as 0xFFFF; data bytes 01 02 read
    // as 0x0102 at offset 0.
    auto byteAt = [this](std::size_t i) -> std::uint8_t { return i < ChunkSize ? ChunkData[i] : 255; };
    return static_cast<std::uint16_t>(byteAt(offset) << 8 | byteAt(offset + 1));
}

gdi::COLORREF TChunktRNS::KeyColor() const
{
    const TChunkIHDR& header = OwnerPicture->GetHeaderChunk();
    switch (header.ColorType) {
    case 0: {
        std::uint16_t sample = SampleAt(0);
        // Sixteen-bit keys use their high byte. Other depths use the sample itself as the
        // colour-table index, scaled first when the depth is 2.
        std::uint32_t index = header.BitDepth == 16 ? sample >> 8 : header.BitDepth == 2 ? TwoBitGreyScale * sample : sample;
        // Pictures with a key beyond the bit depth draw opaque (KeyInRange);
        // the low byte only keeps a stray call inside the colour table.
        const gdi::RGBQUAD& c = header.DibInfo.bmiColors[index & 0xFF];
        return gdi::RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    case 2: {
        const auto& gamma = OwnerPicture->GammaTable;
        // Samples sit at offsets 0, 2 and 4 for red, green and blue. A 16-bit sample keeps its
        // high byte and any other keeps its low byte, before passing through the gamma table.
        auto channel = [&](std::size_t offset) {
            std::uint16_t sample = SampleAt(offset);
            return gamma[header.BitDepth == 16 ? sample >> 8 : sample & 0xFF];
        };
        return gdi::RGB(channel(0), channel(2), channel(4));
    }
    case 3: {
        // The first fully transparent palette entry gives the key; when there is none, or no
        // palette chunk, black is returned.
        for (std::uint32_t i = 0; i < ChunkSize && i < AlphaTable.size(); ++i) {
            if (AlphaTable[i] != 0)
                continue;
            auto* palette = OwnerPicture->Chunks.FindChunk<TChunkPLTE>();
            if (palette == nullptr)
                return gdi::RGB(0, 0, 0);
            std::uint32_t rgb = palette->PaletteEntry(i);
            return gdi::RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                            static_cast<std::uint8_t>(rgb));
        }
        return gdi::RGB(0, 0, 0);
    }
    default:
        return gdi::RGB(0, 0, 0);
    }
}

bool TChunktRNS::KeyInRange() const
{
    const TChunkIHDR& header = OwnerPicture->GetHeaderChunk();
    if (header.BitDepth >= 16)
        return true;
    // For depth 4 the limit is 16, so a grey key of 0x0010 is out of range; palette and alpha
    // colour types always answer true.
    const std::uint32_t limit = 1u << header.BitDepth;
    switch (header.ColorType) {
    case 0: return SampleAt(0) < limit;
    case 2: return SampleAt(0) < limit && SampleAt(2) < limit && SampleAt(4) < limit;
    default: return true;
    }
}

// ---- gAMA ----

namespace {

std::array<std::uint8_t, 256> computeGammaTable(std::uint32_t gammaValue)
{
    std::array<std::uint8_t, 256> table{};
    // The gamma value is scaled by 100000, and the exponent inverts its product with 2.2. With a
    // value of 100000 the exponent is 1/2.2, so input 128 maps to round(255 × 0.502^0.4545) = 186.
    long double exponent = 1.0L / (2.2L * gammaValue / 100000.0L);
    for (int i = 0; i < 256; ++i) {
        long double base = i / 255.0L;
        long double value = base == 0 ? 0.0L : 255.0L * std::pow(base, exponent);
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::nearbyint(value));
    }
    return table;
}

} // namespace

void BuildGammaTable(std::array<std::uint8_t, 256>& table, std::uint32_t gammaValue)
{
    // Zero leaves the caller's table untouched, which also keeps the zero-valued empty cache slots
    // from ever matching.
    if (gammaValue == 0)
        return;
    // A session's files share a few gamma values, and the powers cost more
    // than decoding a small picture; the last few tables are kept.
    struct Remembered {
        std::uint32_t value = 0;
        std::array<std::uint8_t, 256> table{};
    };
    thread_local std::array<Remembered, 8> remembered{};
    // The eight slots are overwritten round robin, oldest first, and each thread has its own
    // slots, so threads never share entries.
    thread_local std::size_t next = 0;
    for (const Remembered& entry : remembered) {
        if (entry.value == gammaValue) {
            table = entry.table;
            return;
        }
    }
    table = computeGammaTable(gammaValue);
    remembered[next] = {gammaValue, table};
    next = (next + 1) % remembered.size();
}

void TChunkgAMA::CopyFrom(const TChunk& source)
{
    auto* gamma = dynamic_cast<const TChunkgAMA*>(&source);
    if (gamma == nullptr)
        throw EPngError(png_messages::ChunksNotCompatible);
    GammaValue = gamma->GammaValue;
}

bool TChunkgAMA::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    TChunk::LoadFromStream(stream, type, length);
    if (ChunkSize == 4) {
        GammaValue = ReadBigEndian32(ChunkData.data());
    } else {
        // Any other length is replaced by four zero bytes and a gamma value of 1.
        ResizeData(4);
        GammaValue = 1;
    }
    BuildGammaTable(OwnerPicture->GammaTable, GammaValue);
    return true;
}

// ---- tEXt ----

void TChunktEXt::CopyFrom(const TChunk& source)
{
    if (auto* other = dynamic_cast<const TChunktEXt*>(&source)) {
        Keyword = other->Keyword;
        Text = other->Text;
    }
}

bool TChunktEXt::LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length)
{
    TChunk::LoadFromStream(stream, type, length);
    // Shorter chunks leave Keyword and Text as they were.
    if (ChunkSize >= 3) {
        auto begin = ChunkData.begin();
        auto end = begin + ChunkSize;
        auto zero = std::find(begin, end, std::uint8_t{0});
        Keyword.assign(begin, zero);
        // Without a zero byte, the whole data becomes the keyword and the text is empty.
        Text.assign(zero == end ? end : zero + 1, end);
    }
    return true;
}
