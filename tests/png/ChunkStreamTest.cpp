// The chunk loop, the header chunks and their failures.

#include "PngTestSupport.h"

#include "platform/core/Stream.h"
#include "png/PNGChunkIDAT.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGErrors.h"
#include "png/PNGUnit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pngtest;

namespace {

// A 2 x 2 8-bit grey image's filtered rows.
const Bytes TinyRows = {0, 10, 20, 0, 30, 40};

// Builds the 13-byte IHDR body: width and height big-endian, then five single bytes. Used where a
// case needs a compression, filter or interlace value, which Header does not take; headerData(2,
// 2, 8, 0, 1) gives compression method 1.
Bytes headerData(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                 std::uint8_t compression = 0, std::uint8_t filter = 0, std::uint8_t interlace = 0)
{
    Bytes data;
    PutBigEndian32(data, width);
    PutBigEndian32(data, height);
    data.insert(data.end(), {depth, colorType, compression, filter, interlace});
    return data;
}

// Builds a 2 x 2 8-bit grey picture of TinyRows, each row a filter byte and two grey bytes. The
// hook adds chunks between the header and the image data.
Bytes tinyImage(const std::function<void(PngBuilder&)>& beforeData = {})
{
    PngBuilder png;
    png.Header(2, 2, 8, 0);
    if (beforeData)
        beforeData(png);
    return png.ImageData(TinyRows).End().Get();
}

// Writes only the length, type and tail, with no data to match the length and no checksum, so a
// chunk can claim more bytes than the stream holds.
Bytes withLength(const std::string& type, std::uint32_t length, const Bytes& tail = {})
{
    Bytes out;
    PutBigEndian32(out, length);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// exceptionClass is compared with the class name that LoadFailure returns; a null message means
// only the class is checked.
struct FailureCase {
    const char* what;
    Bytes stream;
    const char* exceptionClass;
    const char* message;
};

// These texts are shared by several cases and compared with the raised message character for
// character.
const char* const InvalidHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
    "header. This file may be corruped, try obtaining it again.";
const char* const InvalidCrcText =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
const char* const InvalidPaletteText = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const MissingPartsText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
const char* const InvalidIhdrText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
    "might be corrupted";
const char* const UnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";

std::vector<FailureCase> failureCases()
{
    const Bytes signature = PngBuilder().Get();
    Bytes compressed = Deflate(TinyRows);
    // Half of a complete compressed stream: inflating it runs out before the 6 bytes of the rows.
    Bytes firstHalf(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(compressed.size() / 2));
    Bytes badBlockType = {0x78, 0x9C, 0x07, 0x00};  // final block of the reserved type 3
    Bytes presetDictionary = {0x78, 0xBB, 0, 0, 0, 1, 0x63, 0, 0};
    // A complete compressed stream of the first 3 bytes, which is one row, followed by 4 other
    // bytes. The stream ends cleanly before the second row, even though data follows it.
    Bytes earlyEnd = Deflate(Bytes(TinyRows.begin(), TinyRows.begin() + 3));
    earlyEnd.insert(earlyEnd.end(), {1, 2, 3, 4});
    // Chunks whose stated length runs past the stream fail by kind: a stored tEXt fails on its
    // checksum and a skipped cHRM on the unexpected end. A 60000 x 60000 header of 16-bit colour
    // with alpha, over 5000 zero bytes, fails as missing image parts. The case with height 2^32 -
    // 1 checks the class alone.
    return {
        {"fewer than 8 bytes", {137, 80, 78, 71}, "EPNGInvalidFileHeader", InvalidHeaderText},
        {"text signature without byte 137", {'P', 'N', 'G', 13, 10, 26, 10, 0, 0}, "EPNGInvalidFileHeader",
         InvalidHeaderText},
        {"first chunk is cHRM", PngBuilder().Chunk("cHRM", Bytes(32)).Header(2, 2, 8, 0).Get(), "EPNGIHDRNotFirst",
         "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
         "(IHDR chunk is not the first)"},
        {"ancillary chunk with a wrong checksum",
         tinyImage([](PngBuilder& png) { png.ChunkWithCrc("pHYs", Bytes(9), 1234); }), "EPngInvalidCRC",
         InvalidCrcText},
        {"unknown critical chunk", tinyImage([](PngBuilder& png) { png.Chunk("AbCD", {1}); }),
         "EPNGUnknownCriticalChunk",
         "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded."},
        {"header of 12 bytes", PngBuilder().Chunk("IHDR", Bytes(12)).Get(), "EPngInvalidIHDR", InvalidIhdrText},
        {"width 65536", PngBuilder().Header(65536, 1, 8, 0).Get(), "EPNGSizeExceeds",
         "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds "
         "the maximum size, which is 65535 pixels length."},
        {"height 2^32 - 1", PngBuilder().Header(1, 0xFFFFFFFF, 8, 0).Get(), "EPNGSizeExceeds", nullptr},
        {"compression method 1", PngBuilder().Chunk("IHDR", headerData(2, 2, 8, 0, 1)).Get(),
         "EPNGUnknownCompression",
         "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not "
         "be decoded."},
        {"interlace method 2", PngBuilder().Chunk("IHDR", headerData(2, 2, 8, 0, 0, 0, 2)).Get(),
         "EPNGUnknownInterlace",
         "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded."},
        {"true colour of 4 bits", PngBuilder().Header(2, 2, 4, 2).Get(), "EPngInvalidIHDR", InvalidIhdrText},
        {"colour type 1", PngBuilder().Header(2, 2, 8, 1).Get(), "EPngInvalidIHDR", InvalidIhdrText},
        {"palette of 771 bytes", tinyImage([](PngBuilder& png) { png.Chunk("PLTE", Bytes(771)); }),
         "EPNGInvalidPalette", InvalidPaletteText},
        {"palette of 4 bytes", tinyImage([](PngBuilder& png) { png.Chunk("PLTE", Bytes(4)); }), "EPNGInvalidPalette",
         InvalidPaletteText},
        {"transparency of 257 bytes", tinyImage([](PngBuilder& png) { png.Chunk("tRNS", Bytes(257)); }),
         "EPNGInvalidPalette", InvalidPaletteText},
        {"no image data", PngBuilder().Header(2, 2, 8, 0).End().Get(), "EPNGNoImageData",
         "This \"Portable Network Graphics\" image contains no data."},
        {"no end chunk", PngBuilder().Header(2, 2, 8, 0).ImageData(TinyRows).Get(), "EPngUnexpectedEnd",
         UnexpectedEndText},
        {"cut inside a length", PngBuilder().Header(2, 2, 8, 0).ImageData(TinyRows).Raw({0, 0}).Get(),
         "EPngUnexpectedEnd", UnexpectedEndText},
        {"file cut inside the image data",
         [] {
             Bytes whole = PngBuilder().Header(2, 2, 8, 0).ImageData(TinyRows).End().Get();
             // Drop the end chunk (12 bytes), the data chunk's checksum and two data bytes.
             return Bytes(whole.begin(), whole.end() - 18);
         }(),
         "EPngInvalidCRC", InvalidCrcText},
        {"image data ends before the rows",
         PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", firstHalf).End().Get(),
         "EPNGMissingMultipleIDAT", MissingPartsText},
        {"compressed stream ends before the rows, data follows",
         PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", earlyEnd).End().Get(), "EPNGMissingMultipleIDAT",
         MissingPartsText},
        {"invalid block type", PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", badBlockType).End().Get(),
         "EPNGZLIBError",
         "Could not decompress the image because it contains invalid compressed data.\r\n Description: data error (-3)"},
        {"preset dictionary", PngBuilder().Header(2, 2, 8, 0).Chunk("IDAT", presetDictionary).End().Get(),
         "EPNGZLIBError",
         "Could not decompress the image because it contains invalid compressed data.\r\n Description: need "
         "dictionary (2)"},
        {"wrong checksum on one of several data chunks",
         [] {
             // The two halves together inflate to the rows. The first chunk's checksum is right
             // and the second's is 0, so the failure comes from a later data chunk.
             Bytes compressed = Deflate(TinyRows);
             return PngBuilder()
                 .Header(2, 2, 8, 0)
                 .Chunk("IDAT", Bytes(compressed.begin(), compressed.begin() + 3))
                 .ChunkWithCrc("IDAT", Bytes(compressed.begin() + 3, compressed.end()), 0)
                 .End()
                 .Get();
         }(),
         "EPngInvalidCRC", InvalidCrcText},
        {"stored chunk longer than the stream", PngBuilder().Header(2, 2, 8, 0).Raw(withLength("tEXt", 0xFFFFFFF0)).Get(),
         "EPngInvalidCRC", InvalidCrcText},
        {"skipped chunk longer than the stream", PngBuilder().Header(2, 2, 8, 0).Raw(withLength("cHRM", 0xFFFFFFF0)).Get(),
         "EPngUnexpectedEnd", UnexpectedEndText},
        {"60000 x 60000 over a few bytes",
         PngBuilder().Header(60000, 60000, 16, 6).Chunk("IDAT", Deflate(Bytes(5000))).End().Get(),
         "EPNGMissingMultipleIDAT", MissingPartsText},
    };
}

} // namespace

TEST(PngChunkStream, FailuresRaiseTheirClassAndText)
{
    // LoadFailure returns the raised class's name and fills in its message; c.what labels any
    // mismatch.
    for (const FailureCase& c : failureCases()) {
        std::string message;
        EXPECT_EQ(LoadFailure(c.stream, &message), c.exceptionClass) << c.what;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        }
    }
}

TEST(PngChunkStream, KeepsChunksInOrderSkippingChromaticityAndLaterImageData)
{
    Bytes compressed = Deflate(TinyRows);
    Bytes text = {'T', 'i', 't', 'l', 'e', 0, 'S', 't', 'a', 'r'};
    // Both cHRM and the second IDAT carry checksum 0, yet the load succeeds and neither appears in
    // the lists below. The unknown abCD and the lower-case ihdr are kept as plain TChunk, in file
    // order.
    auto picture = Load(PngBuilder()
                            .Header(2, 2, 8, 0)
                            .ChunkWithCrc("cHRM", Bytes(32), 0)
                            .Chunk("abCD", {1, 2})
                            .Chunk("ihdr", Bytes(13))
                            .Chunk("tEXt", text)
                            .Chunk("IDAT", compressed)
                            .ChunkWithCrc("IDAT", {1, 2, 3}, 0)
                            .End()
                            .Get());
    std::vector<std::string> names, classes;
    for (std::size_t i = 0; i < picture->Chunks.Count(); ++i) {
        names.push_back(picture->Chunks.Item(i)->Name());
        classes.push_back(picture->Chunks.Item(i)->ClassName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "abCD", "ihdr", "tEXt", "IDAT", "IEND"}));
    EXPECT_EQ(classes, (std::vector<std::string>{"TChunkIHDR", "TChunk", "TChunk", "TChunktEXt", "TChunkIDAT",
                                                 "TChunkIEND"}));
    // The tEXt data is split at its zero byte into keyword and text.
    auto* textChunk = picture->Chunks.FindChunk<TChunktEXt>();
    EXPECT_EQ(textChunk->Keyword, "Title");
    EXPECT_EQ(textChunk->Text, "Star");
    EXPECT_EQ(picture->Chunks.Item(1)->ChunkData, (Bytes{1, 2, 0}));  // one spare byte
    // Six chunks make indices 0 to 5, and Item past the end gives nullptr.
    EXPECT_EQ(picture->Chunks.Item(6), nullptr);
}

TEST(PngChunkStream, FailedLoadKeepsTheChunksReadSoFar)
{
    // The chunk classes are registered before LoadFromStream is called directly on a picture.
    RegisterPngChunkClasses();
    Bytes bytes = tinyImage([](PngBuilder& png) { png.ChunkWithCrc("pHYs", Bytes(9), 1); });
    TPNGObject picture;
    TMemoryViewStream stream(bytes.data(), bytes.size());
    EXPECT_THROW(picture.LoadFromStream(stream), EPngInvalidCRC);
    // The load stops at pHYs, whose checksum is wrong. IHDR and pHYs are kept, and the image data
    // after them is never read.
    ASSERT_EQ(picture.Chunks.Count(), 2u);
    EXPECT_EQ(picture.Chunks.Item(1)->Name(), "pHYs");
}

TEST(PngChunkStream, HeaderLimitsAndUnusedFieldsAreAccepted)
{
    // Width 65535 in one 1-bit row; filter method 5 is not looked at.
    Bytes row(1 + 8192, 0);
    // 65535 1-bit pixels fill 8192 bytes (65535 / 8 rounded up), which follow the row's filter
    // byte.
    auto wide = Load(PngBuilder().Header(65535, 1, 1, 0).ImageData(row).End().Get());
    EXPECT_EQ(wide->PixelWidth(), 65535);
    auto filtered = Load(PngBuilder().Chunk("IHDR", headerData(2, 2, 8, 0, 0, 5)).ImageData(TinyRows).End().Get());
    // The filter method is kept as read, even though 5 is not a known method.
    EXPECT_EQ(filtered->GetHeaderChunk().FilterMethod, 5);
    // Zero rows or columns: the picture loads and holds nothing to draw.
    auto empty = Load(PngBuilder().Header(0, 3, 8, 0).ImageData({0, 0, 0}).End().Get());
    // With width 0, each of the 3 rows is only its filter byte, hence 3 zero bytes of image data.
    EXPECT_EQ(empty->PixelWidth(), 0);
    EXPECT_EQ(empty->PixelHeight(), 3);
}

TEST(PngChunkStream, PaletteSizesAndEntries)
{
    // 768 bytes make 256 entries of 3 bytes, and entry 255 starts at byte 765. PaletteEntry packs
    // the bytes with the first one highest, so 0x12 0x34 0x56 gives 0x123456.
    Bytes colors(768);
    colors[3 * 255] = 0x12, colors[3 * 255 + 1] = 0x34, colors[3 * 255 + 2] = 0x56;
    auto full = Load(PngBuilder().Header(2, 2, 8, 3).Chunk("PLTE", colors).ImageData(TinyRows).End().Get());
    auto* palette = full->Chunks.FindChunk<TChunkPLTE>();
    EXPECT_EQ(palette->PaletteCount, 256u);
    EXPECT_EQ(palette->PaletteEntry(255), 0x123456u);

    // An empty palette still loads; only asking it for an entry fails.
    auto none = Load(tinyImage([](PngBuilder& png) { png.Chunk("PLTE", {}); }));
    try {
        none->Chunks.FindChunk<TChunkPLTE>()->PaletteEntry(0);
        ADD_FAILURE() << "an empty palette has an entry";
    } catch (const EPngError& error) {
        EXPECT_EQ(error.Message(), "There is no such palette entry.");
    }
}

TEST(PngChunkStream, PaletteTransparencyMakesAKeyColourOnlyForOneClearEntry)
{
    struct Case {
        Bytes alphas;
        bool singleColorKey;
        TTransparencyMode mode;
    };
    // The palette has three entries, and the image data uses indices 0, 1 and 2. Only exactly one
    // clear entry, with every other listed entry opaque, gives a key colour. {0, 255, 0} has two
    // clear entries, {255, 128} has one partly clear entry, and 256 opaque entries have none.
    const Case cases[] = {
        {{255, 0, 255}, true, KeyColorTransparency},
        {{0, 255, 0}, false, AlphaTransparency},
        {{255, 128}, false, AlphaTransparency},  // one partly clear entry must blend
        {Bytes(256, 255), false, AlphaTransparency},
    };
    for (const Case& c : cases) {
        auto picture = Load(PngBuilder()
                                .Header(2, 2, 8, 3)
                                .Chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9})
                                .Chunk("tRNS", c.alphas)
                                .ImageData({0, 0, 1, 0, 2, 0})
                                .End()
                                .Get());
        auto* transparency = picture->Chunks.FindChunk<TChunktRNS>();
        EXPECT_EQ(transparency->SingleColorKey, c.singleColorKey) << c.alphas.size();
        EXPECT_EQ(picture->TransparencyMode(), c.mode) << c.alphas.size();
    }
}

TEST(PngChunkStream, KeyColourFollowsTheStoredPixelValue)
{
    struct Case {
        const char* what;
        std::uint8_t depth, colorType;
        Bytes palette, transparency;
        gdi::COLORREF key;
    };
    // Key colours come from the tRNS values. 16-bit samples keep their high byte: 0x40 from 0x40
    // 0x99, and 1, 2, 3 from the true-colour pairs. 2-bit grey 1 scales to 85, which is 255 / 3,
    // and 1-bit grey 1 to 255. The palette case takes entry 1, the one with alpha 0.
    const Case cases[] = {
        {"8-bit grey", 8, 0, {}, {0, 0x40}, gdi::RGB(0x40, 0x40, 0x40)},
        {"16-bit grey keeps the high byte", 16, 0, {}, {0x40, 0x99}, gdi::RGB(0x40, 0x40, 0x40)},
        {"2-bit grey", 2, 0, {}, {0, 1}, gdi::RGB(85, 85, 85)},
        {"1-bit grey", 1, 0, {}, {0, 1}, gdi::RGB(255, 255, 255)},
        {"true colour", 8, 2, {}, {0, 1, 0, 2, 0, 3}, gdi::RGB(1, 2, 3)},
        {"16-bit true colour", 16, 2, {}, {1, 9, 2, 9, 3, 9}, gdi::RGB(1, 2, 3)},
        {"palette entry with alpha 0", 8, 3, {1, 2, 3, 4, 5, 6}, {255, 0}, gdi::RGB(4, 5, 6)},
    };
    for (const Case& c : cases) {
        // Each of the two rows is a filter byte followed by PngLineBytes of zero pixels.
        Bytes rows(2 * (1 + PngLineBytes(c.colorType, c.depth, 2)), 0);
        PngBuilder png;
        png.Header(2, 2, c.depth, c.colorType);
        if (!c.palette.empty())
            png.Chunk("PLTE", c.palette);
        auto picture = Load(png.Chunk("tRNS", c.transparency).ImageData(rows).End().Get());
        // For every case the picture also switches to key-colour transparency.
        EXPECT_EQ(picture->Chunks.FindChunk<TChunktRNS>()->KeyColor(), c.key) << c.what;
        EXPECT_EQ(picture->TransparencyMode(), KeyColorTransparency) << c.what;
    }
}

TEST(PngChunkStream, GammaTableFromGamaChunk)
{
    auto gammaTableFor = [](const Bytes& data) {
        return Load(tinyImage([&](PngBuilder& png) { png.Chunk("gAMA", data); }))->GammaTable;
    };
    std::array<std::uint8_t, 256> identity{};
    for (int i = 0; i < 256; ++i)
        identity[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);

    // Both 45455 and 0 give the identity table. 100000 lifts dark values, 1 to 21 and 100 to 167,
    // and keeps both ends.
    EXPECT_EQ(gammaTableFor({0, 0, 0xB1, 0x8F}), identity);  // 45455
    EXPECT_EQ(gammaTableFor({0, 0, 0, 0}), identity);
    auto linear = gammaTableFor({0, 1, 0x86, 0xA0});  // 100000
    EXPECT_EQ(linear[1], 21);
    EXPECT_EQ(linear[100], 167);
    EXPECT_EQ(linear[0], 0);
    EXPECT_EQ(linear[255], 255);
    auto shortChunk = gammaTableFor({1, 2, 3});  // taken as the value 1
    // A gamma value of 1 sends 254 to 0 but keeps 255.
    EXPECT_EQ(shortChunk[254], 0);
    EXPECT_EQ(shortChunk[255], 255);
}

TEST(PngChunkStream, ChunkClassesAndTheirCopies)
{
    RegisterPngChunkClasses();
    TPNGObject picture;
    // ChunkTypeName gives the four-letter type of a registered class, and "" for the generic
    // TChunk.
    EXPECT_EQ(TChunkIHDR::ClassInfo().ChunkTypeName(), "IHDR");
    EXPECT_EQ(TChunk::ClassInfo().ChunkTypeName(), "");
    EXPECT_EQ(CreateChunk(picture, {'I', 'E', 'N', 'D'})->ClassName(), std::string("TChunkIEND"));
    // CreateChunk matches the type letter by letter with case, so "iEND" gets the generic class.
    EXPECT_EQ(CreateChunk(picture, {'i', 'E', 'N', 'D'})->ClassName(), std::string("TChunk"));

    TChunkPLTE palette(picture);
    TChunkgAMA gamma(picture);
    TChunkIHDR header(picture);
    // Each of the three classes refuses a copy from a chunk of another class, raising EPngError.
    for (TChunk* target : std::initializer_list<TChunk*>{&palette, &gamma, &header}) {
        try {
            target->CopyFrom(TChunkIEND(picture));
            ADD_FAILURE() << target->ClassName() << " copied from another class";
        } catch (const EPngError& error) {
            EXPECT_EQ(error.Message(), "The chunks must be compatible to be assigned.");
        }
    }
}

TEST(PngChunkStream, EmptyPictureHasNoHeader)
{
    TPNGObject picture;
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(picture.PixelWidth(), 0);
    EXPECT_EQ(picture.PixelHeight(), 0);
    EXPECT_FALSE(picture.HasHeader());
    try {
        // HasTransparency needs the header, and without one it raises EPNGHeaderNotPresent.
        picture.HasTransparency();
        ADD_FAILURE() << "an empty picture answered its transparency";
    } catch (const EPNGHeaderNotPresent& error) {
        EXPECT_EQ(error.Message(), "This operation is not valid because the current image contains no valid header.");
    }
    // Pointers to members put both setters through the same check; on this picture, setting 10
    // through either raises EPngError.
    for (auto resize : {&TPNGObject::SetPixelWidth, &TPNGObject::SetPixelHeight}) {
        try {
            (picture.*resize)(10);
            ADD_FAILURE() << "a PNG picture was resized";
        } catch (const EPngError& error) {
            EXPECT_EQ(error.Message(),
                      "The \"Portable Network Graphics\" image can not be resize by changing width and height "
                      "properties. Try assigning the image from a bitmap.");
        }
    }
}
