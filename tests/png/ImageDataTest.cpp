// Decoding the image data: inflating across chunks, the line filters,
// Adam7, the line conversions into the bitmap, and the progress the rows tell.

#include "PngTestSupport.h"

#include "platform/core/Stream.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGErrors.h"
#include "png/PNGUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace pngtest;

namespace {

// Copies PixelBytes() bytes starting at PixelMemory. These are the decoded bitmap with its row
// layout and padding, not the raw PNG samples.
Bytes bitmapBytes(const TPNGObject& picture)
{
    const TChunkIHDR& header = picture.GetHeaderChunk();
    return Bytes(header.PixelMemory.get(), header.PixelMemory.get() + header.PixelBytes());
}

// Copies AlphaBytes() bytes of the separate alpha plane. The callers use it only for pictures with
// an alpha channel.
Bytes alphaBytes(const TPNGObject& picture)
{
    const TChunkIHDR& header = picture.GetHeaderChunk();
    return Bytes(header.AlphaPlane.get(), header.AlphaPlane.get() + header.AlphaBytes());
}

// The filter of the PNG format, applied the encoding way.
Bytes filterLine(int type, const Bytes& line, const Bytes& previous, std::size_t step)
{
    // The result is the filter-type byte followed by the filtered line. step is the distance in
    // bytes from a sample to the same sample of the previous pixel, and bytes before the first
    // pixel predict from 0. Storing line minus predictor in a byte wraps modulo 256, which the
    // decoder's addition undoes.
    Bytes out(line.size() + 1);
    out[0] = static_cast<std::uint8_t>(type);
    for (std::size_t i = 0; i < line.size(); ++i) {
        int left = i >= step ? line[i - step] : 0;
        int up = previous[i];
        int upLeft = i >= step ? previous[i - step] : 0;
        int predictor = 0;
        switch (type) {
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        // The average is taken on the full int sum before any wrap: left 255 and up 1 give 128,
        // not 0.
        case 3: predictor = (left + up) / 2; break;
        case 4: {
            // Paeth worked through: left 10, up 20, upLeft 15 give p = 15, pa = 5, pb = 5 and pc =
            // 0. pa is not at most pc, and pb is not at most pc, so upLeft (15) is chosen; ties
            // prefer left, then up.
            int p = left + up - upLeft;
            int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
            predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            break;
        }
        }
        out[i + 1] = static_cast<std::uint8_t>(line[i] - predictor);
    }
    return out;
}

std::uint8_t gammaOf(const TPNGObject& picture, std::uint8_t value)
{
    // Reads the picture's own gamma lookup entry for a sample value.
    return picture.GammaTable[value];
}

// The 1-bit rows of an interlaced image of width 13: every pixel set.
Bytes allSetAdam7(std::uint32_t width, std::uint32_t height)
{
    // Each pass entry is first row, first column, row step and column step.
    static const std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                               {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    Bytes rows;
    for (const auto& pass : passes) {
        // Column count is ceil((width - first column) / column step): width 13 gives pass 0 (13 +
        // 7) / 8 = 2 and pass 1 (9 + 7) / 8 = 2. A pass whose first column lies past the width has
        // no lines at all.
        std::uint32_t columns = width > pass[1] ? (width - pass[1] + pass[3] - 1) / pass[3] : 0;
        if (columns == 0)
            continue;
        for (std::uint32_t y = pass[0]; y < height; y += pass[2]) {
            // Each line is filter byte 0 and then whole bytes of 0xFF, so the bits past the pass's
            // last column are set too.
            rows.push_back(0);
            for (std::uint32_t b = 0; b < (columns + 7) / 8; ++b)
                rows.push_back(0xFF);
        }
    }
    return rows;
}

} // namespace

TEST(PngImageData, EveryFilterReversesForEveryPixelStep)
{
    struct Format {
        std::uint8_t depth, colorType;
    };
    // Depth and colour type pairs cover grey, grey with alpha, true colour and RGBA at 8 and 16
    // bits, plus a 4-bit palette where one byte holds two pixels.
    const Format formats[] = {{8, 0}, {16, 0}, {8, 4}, {8, 2}, {8, 6}, {16, 2}, {16, 6}, {4, 3}};
    std::mt19937 random(7);
    const std::uint32_t height = 12;
    // One pixel takes only a line's last-pixel path; nine take the loop too.
    for (const std::uint32_t width : {1u, 9u})
        for (const Format& f : formats) {
            SCOPED_TRACE(std::to_string(f.depth) + "-bit colour type " + std::to_string(f.colorType) + ", width " +
                         std::to_string(width));
            // lineBytes is the row length without its filter byte. step is what filterLine uses
            // for left and upLeft; both come from the shared test helpers.
            const std::size_t lineBytes = PngLineBytes(f.colorType, f.depth, width);
            const std::size_t step = PngPixelStep(f.colorType, f.depth);
            std::vector<Bytes> lines(height, Bytes(lineBytes));
            Bytes plainRows, filteredRows, previous(lineBytes, 0);
            for (std::uint32_t y = 0; y < height; ++y) {
                for (auto& byte : lines[y])
                    byte = static_cast<std::uint8_t>(random());
                plainRows.push_back(0);
                plainRows.insert(plainRows.end(), lines[y].begin(), lines[y].end());
                // Filter types 0 to 4 cycle with y % 5. previous starts as zeros, so the first
                // line predicts from an all-zero line above it, as a decoder does.
                Bytes filtered = filterLine(static_cast<int>(y % 5), lines[y], previous, step);
                filteredRows.insert(filteredRows.end(), filtered.begin(), filtered.end());
                previous = lines[y];
            }
            PngBuilder header;
            header.Header(width, height, f.depth, f.colorType);
            if (f.colorType == 3)
                header.Chunk("PLTE", Bytes(48));
            // The builder is copied after the header so the same header chunks can carry two
            // different data streams: plain rows with filter 0 as the reference, and the filtered
            // rows.
            PngBuilder plainHeader = header;
            auto expected = Load(plainHeader.ImageData(plainRows).End().Get());
            auto actual = Load(header.ImageData(filteredRows).End().Get());
            EXPECT_EQ(bitmapBytes(*actual), bitmapBytes(*expected));
            // Only colour types 4 and 6 produce an alpha plane, and only then are the planes
            // compared.
            if (actual->GetHeaderChunk().AlphaPlane) {
                EXPECT_EQ(alphaBytes(*actual), alphaBytes(*expected));
            }
        }
}

TEST(PngImageData, LineConversionsPerFormat)
{
    struct Case {
        const char* what;
        std::uint8_t depth, colorType, interlace;
        Bytes rows;           // one row of 2 pixels (with filter bytes for each Adam7 line)
        Bytes bitmapRow;      // the bitmap's first bytes of that row
        Bytes alpha;          // the alpha plane, when there is one
    };
    // 2-bit grey 0b11100100 gives samples 3 and 2 for the two pixels, stored as 4-bit cells 3 * 5
    // = 0xF and 2 * 5 = 0xA. A palette keeps the indices as they are, giving 0x32. Sixteen-bit
    // samples keep their high bytes: 0x12FF becomes 0x12. Colour rows come out in blue, green, red
    // order. In the interlaced grey case, pass 0 gives column 0 the value 1 (cell 5) and pass 5
    // gives column 1 the value 3 (cell 0xF), which makes 0x5F.
    const Case cases[] = {
        {"16-bit grey keeps the high byte", 16, 0, 0, {0, 0x12, 0xFF, 0x34, 0x00}, {0x12, 0x34}, {}},
        {"2-bit grey in 4-bit cells", 2, 0, 0, {0, 0b11100100}, {0xFA}, {}},
        {"2-bit palette in 4-bit cells", 2, 3, 0, {0, 0b11100100}, {0x32}, {}},
        {"4-bit grey copied", 4, 0, 0, {0, 0x9A}, {0x9A}, {}},
        {"8-bit true colour as blue, green, red", 8, 2, 0, {0, 1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {}},
        {"16-bit true colour", 16, 2, 0, {0, 1, 9, 2, 9, 3, 9, 4, 9, 5, 9, 6, 9}, {3, 2, 1, 6, 5, 4}, {}},
        {"grey with alpha", 8, 4, 0, {0, 7, 200, 8, 100}, {7, 8}, {200, 100}},
        {"16-bit grey with alpha", 16, 4, 0, {0, 7, 1, 200, 2, 8, 3, 100, 4}, {7, 8}, {200, 100}},
        {"true colour with alpha", 8, 6, 0, {0, 1, 2, 3, 40, 4, 5, 6, 50}, {3, 2, 1, 6, 5, 4}, {40, 50}},
        {"16-bit true colour with alpha", 16, 6, 0,
         {0, 1, 0, 2, 0, 3, 0, 40, 0, 4, 0, 5, 0, 6, 0, 50, 0},
         {3, 2, 1, 6, 5, 4},
         {40, 50}},
        // Adam7 with one row: pass 0 holds column 0, pass 5 column 1.
        {"interlaced 2-bit grey", 2, 0, 1, {0, 0b01000000, 0, 0b11000000}, {0x5F}, {}},
        {"interlaced true colour with alpha", 8, 6, 1, {0, 1, 2, 3, 40, 0, 4, 5, 6, 50}, {3, 2, 1, 6, 5, 4}, {40, 50}},
    };
    for (const Case& c : cases) {
        auto picture = Load(PngBuilder().Header(2, 1, c.depth, c.colorType, c.interlace).ImageData(c.rows).End().Get());
        Bytes bitmap = bitmapBytes(*picture);
        // Only the leading bytes are compared, because the rest of the bitmap row is padding.
        EXPECT_EQ(Bytes(bitmap.begin(), bitmap.begin() + static_cast<std::ptrdiff_t>(c.bitmapRow.size())), c.bitmapRow)
            << c.what;
        if (!c.alpha.empty()) {
            EXPECT_EQ(alphaBytes(*picture), c.alpha) << c.what;
        }
    }
}

TEST(PngImageData, GreyRampSpansTheFullRange)
{
    for (std::uint8_t interlace : {0, 1}) {
        // Interlaced: 0x00 sets column 0 to 0, 0x80 (binary 10) sets column 2 to 2, and 0x70
        // (binary 01 11) sets columns 1 and 3 to 1 and 3. Plain: 0b00011011 gives 0, 1, 2 and 3.
        auto picture = Load(PngBuilder().Header(4, 1, 2, 0, interlace).ImageData(
            // Adam7 lines: pass 0 holds column 0, pass 3 column 2, pass 5 columns 1 and 3.
            interlace ? Bytes{0, 0x00, 0, 0x80, 0, 0x70} : Bytes{0, 0b00011011}).End().Get());
        const TChunkIHDR& header = picture->GetHeaderChunk();
        Bytes bitmap = bitmapBytes(*picture);
        std::vector<int> shown;
        for (int x = 0; x < 4; ++x) {
            // Two 4-bit cells share a byte, with the even column in the high nibble. Grey v lands
            // in cell 5 * v, and palette entries 0, 5, 10 and 15 must read 0, 85, 170 and 255.
            int cell = (bitmap[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
            shown.push_back(header.DibInfo.bmiColors[cell].rgbRed);
        }
        EXPECT_EQ(shown, (std::vector<int>{0, 85, 170, 255})) << int(interlace);
    }
}

TEST(PngImageData, GammaMapsColourSamplesButNotAlpha)
{
    const Bytes gamma = {0, 1, 0x86, 0xA0};  // 100000
    auto rgb = Load(PngBuilder().Header(1, 1, 8, 2).Chunk("gAMA", gamma).ImageData({0, 1, 100, 255}).End().Get());
    // The pixel is red 1, green 100, blue 255, stored blue first: 255 stays 255, 100 becomes 167
    // and 1 becomes 21, and the fourth byte is the row's padding.
    EXPECT_EQ(bitmapBytes(*rgb), (Bytes{255, 167, 21, 0}));
    auto rgba = Load(PngBuilder().Header(1, 1, 8, 6).Chunk("gAMA", gamma).ImageData({0, 1, 1, 1, 1}).End().Get());
    // The alpha sample 1 is stored unchanged while the same value through the gamma table gives
    // 21; palette grey entry 1 is mapped the same way.
    EXPECT_EQ(alphaBytes(*rgba), (Bytes{1}));
    EXPECT_EQ(gammaOf(*rgba, 1), 21);
    auto grey = Load(PngBuilder().Header(1, 1, 8, 0).Chunk("gAMA", gamma).ImageData({0, 1}).End().Get());
    EXPECT_EQ(grey->GetHeaderChunk().DibInfo.bmiColors[1].rgbGreen, 21);
}

namespace {

// Loaded from a file, through the file stream, instead of from memory.
std::unique_ptr<TPNGObject> LoadFromFile(const Bytes& bytes)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "image-data.png";
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the picture reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto picture = std::make_unique<TPNGObject>();
    picture->LoadFromFilePath(path.string());
    std::filesystem::remove(path);
    return picture;
}

} // namespace

// Data in memory or in a file, in one chunk or many, inflating to exactly
// the rows or to more: each way of reading it (all at once, or block by
// block when at once does not fit) gives the same pixels, and a damaged
// checksum in the last data chunk is found either way.
TEST(PngImageData, SplitDataDecodesLikeOneChunk)
{
    Bytes rows;
    // There are 16 rows of 48 bytes (16 RGB pixels). Filter bytes cycle 0 to 4 and the samples are
    // x * y + 3, truncated to a byte.
    for (int y = 0; y < 16; ++y) {
        rows.push_back(static_cast<std::uint8_t>(y % 5));
        for (int x = 0; x < 48; ++x)
            rows.push_back(static_cast<std::uint8_t>(x * y + 3));
    }
    Bytes rowsAndMore = rows;
    // 49 extra bytes are exactly one more row: a filter byte and 48 samples.
    rowsAndMore.insert(rowsAndMore.end(), 49, 7);
    const Bytes whole = bitmapBytes(*Load(PngBuilder().Header(16, 16, 8, 2).ImageData(rows).End().Get()));
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"one chunk", PngBuilder().Header(16, 16, 8, 2).ImageData(rows).End().Get()},
        {"one-byte chunks", PngBuilder().Header(16, 16, 8, 2).ImageData(rows, 1).End().Get()},
        {"seven-byte chunks", PngBuilder().Header(16, 16, 8, 2).ImageData(rows, 7).End().Get()},
        {"a row too many", PngBuilder().Header(16, 16, 8, 2).ImageData(rowsAndMore, 100).End().Get()},
        {"data chunks after another chunk",
         PngBuilder().Header(16, 16, 8, 2).ImageData(rows, 50).Chunk("tEXt", {'a', 0, 'b'}).ImageData(rows).End().Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fromMemory = Load(c.file);
        EXPECT_EQ(bitmapBytes(*fromMemory), whole);
        // The loaded chunk list holds three entries however many data chunks carry the rows, and
        // four when a text chunk sits between data chunks.
        EXPECT_EQ(fromMemory->Chunks.Count(), std::string(c.name).find("after") != std::string::npos ? 4u : 3u);
        EXPECT_EQ(bitmapBytes(*LoadFromFile(c.file)), whole);
    }

    Bytes damaged = PngBuilder().Header(16, 16, 8, 2).ImageData(rows, 100).End().Get();
    // End appends the 12-byte end chunk (length, type and checksum, with no data), so size - 13 is
    // the last byte of the last data chunk's checksum, and one of its bits is flipped.
    damaged[damaged.size() - 12 - 1] ^= 1;  // the last data chunk's checksum
    EXPECT_EQ(LoadFailure(damaged), "EPngInvalidCRC");
    EXPECT_THROW(LoadFromFile(damaged), EPngInvalidCRC);
}

TEST(PngImageData, UnknownFilterTypeLeavesTheLine)
{
    // Row 0 is filter 0 with 5 and 6. Row 1 has filter byte 7, which is no defined filter, and
    // samples 9 and 9.
    auto picture = Load(PngBuilder().Header(2, 2, 8, 0).ImageData({0, 5, 6, 7, 9, 9}).End().Get());
    Bytes bitmap = bitmapBytes(*picture);  // bottom row first, rows 4 bytes apart
    // The bottom row is stored first, so the first two bytes are row 1; its samples 9, 9 must be
    // kept as they were, with no filter applied.
    EXPECT_EQ(Bytes(bitmap.begin(), bitmap.begin() + 2), (Bytes{9, 9}));
}

TEST(PngImageData, AdamSevenEdgeSizes)
{
    // In a 1 x 1 interlaced picture only pass 0 has a pixel, so the data is a single line: filter
    // 0 and 77.
    auto single = Load(PngBuilder().Header(1, 1, 8, 0, 1).ImageData({0, 77}).End().Get());
    EXPECT_EQ(bitmapBytes(*single)[0], 77);

    // Width 13, 1 bit: the bits past column 12 and the row padding stay 0.
    auto narrow = Load(PngBuilder().Header(13, 9, 1, 0, 1).ImageData(allSetAdam7(13, 9)).End().Get());
    const TChunkIHDR& header = narrow->GetHeaderChunk();
    ASSERT_EQ(header.RowStride, 4u);
    for (std::uint32_t y = 0; y < 9; ++y) {
        const std::uint8_t* row = header.RowFromTop(y);
        EXPECT_EQ((Bytes{row[0], row[1], row[2], row[3]}), (Bytes{0xFF, 0xF8, 0, 0})) << y;
    }
}

TEST(PngImageData, LongColourRowsBecomeBlueGreenRed)
{
    std::mt19937 random(11);
    for (std::uint8_t colorType : {2, 6}) {
        const std::size_t channels = colorType == 6 ? 4 : 3;
        // Widths range from a single pixel to 37, so rows of several lengths go through the
        // blue-green-red reordering.
        for (std::uint32_t width : {1u, 5u, 6u, 37u}) {
            Bytes samples(width * channels);
            for (auto& sample : samples)
                sample = static_cast<std::uint8_t>(random());
            Bytes rows{0};
            rows.insert(rows.end(), samples.begin(), samples.end());
            auto picture = Load(PngBuilder().Header(width, 1, 8, colorType).ImageData(rows).End().Get());
            Bytes bitmap = bitmapBytes(*picture), expected, expectedAlpha;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = &samples[x * channels];
                // The expected bitmap swaps the first and third sample of each pixel; the fourth,
                // when present, belongs to the alpha plane.
                expected.insert(expected.end(), {p[2], p[1], p[0]});
                if (channels == 4)
                    expectedAlpha.push_back(p[3]);
            }
            EXPECT_EQ(Bytes(bitmap.begin(), bitmap.begin() + 3 * width), expected) << width;
            if (channels == 4) {
                EXPECT_EQ(alphaBytes(*picture), expectedAlpha) << width;
            }
        }
    }
}

TEST(PngImageData, LargePicturesDecodeAndCopyWhole)
{
    // 12 MB of bitmap: large enough for the mapped allocation.
    const std::uint32_t width = 4096, height = 1024;
    Bytes rows;
    rows.reserve((3 * width + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        // Each row is filter 0 and then 3 * width bytes of y * 7 truncated to a byte: row 500
        // holds 172 and row 1023 holds 249.
        rows.insert(rows.end(), 3 * width, static_cast<std::uint8_t>(y * 7));
    }
    auto picture = Load(PngBuilder().Header(width, height, 8, 2).ImageData(rows).End().Get());
    TPNGObject copy;
    copy.CopyFrom(picture.get());
    for (const TPNGObject* p : std::initializer_list<const TPNGObject*>{picture.get(), &copy}) {
        const TChunkIHDR& header = p->GetHeaderChunk();
        // The first and last sample of the top, second, middle and bottom rows are checked in both
        // the loaded picture and its copy.
        for (std::uint32_t y : {0u, 1u, 500u, height - 1}) {
            EXPECT_EQ(header.RowFromTop(y)[0], static_cast<std::uint8_t>(y * 7)) << y;
            EXPECT_EQ(header.RowFromTop(y)[3 * width - 1], static_cast<std::uint8_t>(y * 7)) << y;
        }
    }
}

namespace {

struct Notice {
    TProgressStage stage;
    int percent;
    // The defaulted comparison lets whole notice sequences be compared with EXPECT_EQ.
    bool operator==(const Notice&) const = default;
};

// Loads the stream into a picture that records its progress notifications.
std::vector<Notice> LoadRecordingProgress(const Bytes& bytes, bool* failed = nullptr)
{
    RegisterPngChunkClasses();
    TPNGObject picture;
    std::vector<Notice> notices;
    // Every notification must come from this picture with the message "Loading...". Only its stage
    // and percent are kept; the bool and rectangle arguments are ignored.
    picture.OnProgress = [&](TObject* sender, TProgressStage stage, int percent, bool, const TRect&,
                             const std::string& message) {
        EXPECT_EQ(sender, &picture);
        EXPECT_EQ(message, "Loading...");
        notices.push_back({stage, percent});
    };
    TMemoryViewStream stream(bytes.data(), bytes.size());
    // Without a failed flag, any exception fails the test. With one, the flag is set and the
    // notices recorded so far are still returned for checking.
    try {
        picture.LoadFromStream(stream);
    } catch (const std::exception& error) {
        if (failed == nullptr)
            ADD_FAILURE() << error.what();
        else
            *failed = true;
    }
    return notices;
}

} // namespace

// Each of the 250 rows adds 0.4 percent, so row 3 completes percent 1 and row 250 completes
// percent 100.
TEST(PngImageData, RowsTellTheLoadsProgressOncePerPercent)
{
    // 250 rows: each row is 0.4 percent, so every whole percent is told once,
    // as plain rows and as the 250 rows of the seven interlace passes alike.
    const std::uint32_t width = 9, height = 250;
    Bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), width, static_cast<std::uint8_t>(y));
    }
    // A complete load tells Starting 0, Running 1 through 100 in order, and then Ending 100.
    std::vector<Notice> expected{{TProgressStage::Starting, 0}};
    for (int percent = 1; percent <= 100; ++percent)
        expected.push_back({TProgressStage::Running, percent});
    expected.push_back({TProgressStage::Ending, 100});
    EXPECT_EQ(LoadRecordingProgress(PngBuilder().Header(width, height, 8, 0).ImageData(rows).End().Get()), expected);

    // Each pass's rows hold only the pass's columns.
    Bytes interlaced;
    const struct { std::uint32_t row0, col0, rowStep, colStep; } passes[7] = {
        {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    std::uint32_t passRows = 0;
    for (const auto& pass : passes) {
        // For width 9 the passes hold 2, 1, 3, 2, 5, 4 and 9 columns. Every pass has columns, so
        // no pass is skipped.
        const std::uint32_t columns = (width - pass.col0 + pass.colStep - 1) / pass.colStep;
        for (std::uint32_t y = pass.row0; y < height; y += pass.rowStep, ++passRows) {
            interlaced.push_back(0);
            interlaced.insert(interlaced.end(), columns, 9);
        }
    }
    // 470 rows in all, each under a percent again.
    EXPECT_EQ(passRows, 470u);
    EXPECT_EQ(LoadRecordingProgress(PngBuilder().Header(width, height, 8, 0, 1).ImageData(interlaced).End().Get()),
              expected);

    // Data cut short: the load fails and the end tells 0 percent.
    rows.resize(rows.size() / 2);
    bool failed = false;
    std::vector<Notice> cut =
        LoadRecordingProgress(PngBuilder().Header(width, height, 8, 0).ImageData(rows).End().Get(), &failed);
    EXPECT_TRUE(failed);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), (Notice{TProgressStage::Ending, 0}));
}
