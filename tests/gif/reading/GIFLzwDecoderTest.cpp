// Decoding of image data: LZW behaviours, interlacing, data that ends early
// or goes on, and hostile tables.

#include "tests/gif/GifTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace gifbuild;

namespace {

// Gives count pseudo-random colour indices from 0 to colors - 1. colors must not be zero, because
// it is the modulus, and the fixed seed makes a case give the same bytes on every run.
Bytes Noise(std::size_t count, int colors, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(count);
    for (auto& value : out)
        value = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colors));
    return out;
}

// Long runs and repeats: exercises long strings and the KwKwK case.
Bytes Runs(std::size_t count, int colors)
{
    Bytes out(count);
    // The value steps up once every 37 pixels and is bumped by one at each multiple of 11, so runs
    // break at uneven points. With 16 colours, i = 0 gives 1, i = 1 to 10 give 0, i = 37 gives 1
    // and i = 44 gives 2.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((i / 37 + (i % 11 == 0)) % static_cast<std::size_t>(colors));
    return out;
}

// A one-frame GIF whose image data is the given sub-block bytes.
Bytes WithData(int width, int height, int minCodeSize, const Bytes& subBlocks, std::uint8_t flags = 0,
               const Bytes& before = {})
{
    // The optional before bytes sit between the header and the descriptor, which is where the
    // decoding tests put a control extension. The single minimum-code-size byte comes right after
    // the descriptor, ahead of the sub-blocks.
    return Concat({Header(width, height, 2), before, Descriptor(0, 0, width, height, flags),
                   {static_cast<std::uint8_t>(minCodeSize)}, subBlocks, Trailer});
}

} // namespace

TEST(GifDecoder, EncodedDataComesBackUnchanged)
{
    // One round trip: the pixels are encoded at minCodeSize with the given options, then handed to
    // SubBlocks with blockSize as its chunk size.
    struct Case {
        const char* name;
        int width, height, minCodeSize;
        Bytes pixels;
        LzwOptions options;
        std::size_t blockSize;
    };
    // Each case has exactly width times height pixels, for example 200 x 50 = 10000 for the runs
    // case, so the frame is filled exactly. Block sizes 1 and 7 make codes cross sub-block
    // boundaries, and code size 10 is wider than 256 colours need.
    const std::vector<Case> cases = {
        {"two colours", 13, 7, 2, Noise(91, 2, 1), {}, 255},
        {"runs, 16 colours", 200, 50, 4, Runs(10000, 16), {}, 255},
        {"noise with clears, 256 colours", 120, 100, 8, Noise(12000, 256, 3), {}, 255},
        {"full table without clear", 150, 150, 8, Noise(22500, 256, 4), {false, true}, 255},
        {"full table, long runs", 300, 100, 3, Runs(30000, 8), {false, true}, 255},
        {"tiny sub-blocks", 40, 30, 8, Noise(1200, 200, 5), {}, 1},
        {"odd sub-blocks", 40, 30, 5, Noise(1200, 32, 6), {}, 7},
        {"code size 10", 30, 30, 10, Noise(900, 256, 7), {}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = SubBlocks(LzwEncode(c.pixels, c.minCodeSize, c.options), c.blockSize);
        LoadResult loaded = LoadGif(WithData(c.width, c.height, c.minCodeSize, data));
        // ASSERT stops the case before Frame(0) is read, since a failed load can leave no frame,
        // as the hostile-table test shows.
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(loaded.warnings, std::vector<std::string>{});
        EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), c.pixels);
        // The end code passed over the terminator; only the trailer is left.
        EXPECT_EQ(loaded.positionAfter, static_cast<std::int64_t>(WithData(c.width, c.height, c.minCodeSize, data).size()));
    }
}

TEST(GifDecoder, InterlacedRowsLandInPassOrder)
{
    struct Case {
        int height;
        Bytes rowOrder;  // the row that receives each row of the data
    };
    // Rows follow the GIF interlace passes: every eighth row from 0, every eighth from 4, every
    // fourth from 2, then the odd rows. For height 10 that gives 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9.
    const std::vector<Case> cases = {
        {1, {0}},
        {2, {0, 1}},
        {5, {0, 4, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const int width = 3;
        Bytes data;
        // Each data row is filled with r + 1, so the value found in an output row tells which data
        // row landed there. The largest value, 10, still fits the 16 values of code size 4.
        for (int r = 0; r < c.height; ++r)
            data.insert(data.end(), width, static_cast<std::uint8_t>(r + 1));
        // Flag 0x40 in the descriptor marks the frame as interlaced, which is the only layout
        // change from the round-trip test.
        LoadResult loaded = LoadGif(WithData(width, c.height, 4, SubBlocks(LzwEncode(data, 4)), 0x40));
        ASSERT_EQ(loaded.error, "");
        TGIFSubImage* frame = loaded.image->Frame(0);
        // Checking only the last column is enough, because every pixel of a data row holds the
        // same value.
        for (int r = 0; r < c.height; ++r)
            EXPECT_EQ(frame->PixelAt(width - 1, c.rowOrder[static_cast<std::size_t>(r)]), r + 1) << "data row " << r;
    }
}

TEST(GifDecoder, DataEndingEarlyLeavesTheFill)
{
    // These are the first six of the 4 x 3 = 12 pixels, which every case except the missing code
    // size expects to be decoded.
    const Bytes half{1, 2, 3, 1, 2, 3};
    // Literal codes that end on a byte boundary, so no padding bits remain.
    const Bytes codes = Codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}});
    // With code size 2, 4 is the clear code and 5 the end code. The width rises from 3 to 4 bits
    // once entries 6 and 7 exist after the literals 2 and 3. That makes the plain list 4 x 3 + 3 x
    // 4 = 24 bits, and the end code adds four more.
    const Bytes ended = Codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {5, 4}});
    struct Case {
        const char* name;
        Bytes gif;
        // This value is expected in every pixel the data does not reach.
        std::uint8_t fill;
        std::vector<std::string> warnings;
    };
    // The transparent case puts a control extension before the descriptor and expects unreached
    // pixels to take 3, its last argument, instead of 0. The over-long sub-block claims
    // codes.size() + 5 = 8 bytes while only the 3 code bytes follow.
    const std::vector<Case> cases = {
        {"terminator after half the pixels", WithData(4, 3, 2, SubBlocks(codes)), 0,
         {"Decoder bit buffer under-run", "Decoder bit buffer under-run"}},
        {"transparent frame", WithData(4, 3, 2, SubBlocks(codes), 0, ControlExtension(1, 0, 3)), 3,
         {"Decoder bit buffer under-run", "Decoder bit buffer under-run"}},
        {"end code after half the pixels", WithData(4, 3, 2, SubBlocks(ended)), 0, {}},
        {"stream ends inside the data", Concat({Header(4, 3, 2), Descriptor(0, 0, 4, 3), {2}, SubBlocks(codes, 255, false)}),
         0, {}},
        {"sub-block longer than the stream",
         Concat({Header(4, 3, 2), Descriptor(0, 0, 4, 3), {2, static_cast<std::uint8_t>(codes.size() + 5)}, codes}), 0,
         {"Premature end of data"}},
        {"minimum code size missing", Concat({Header(4, 3, 2), Descriptor(0, 0, 4, 3)}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadGif(c.gif);
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(loaded.warnings, c.warnings);
        Bytes expected(12, c.fill);
        // Without the code-size byte no pixel is decoded, so that case expects all twelve pixels
        // to keep the fill.
        if (std::string(c.name) != "minimum code size missing")
            std::copy(half.begin(), half.end(), expected.begin());
        EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), expected);
    }
}

TEST(GifDecoder, CodeAfterClearIsTakenAsAValue)
{
    // With code size 8, 300 names no string yet: it is stored as 300 mod 256.
    Bytes data = Codes({{256, 9}, {300, 9}, {65, 9}, {257, 9}});
    // With code size 8, the clear code is 256, the end code is 257 and every code is 9 bits wide.
    // The 2 x 1 frame takes exactly the two values before the end code.
    LoadResult loaded = LoadGif(WithData(2, 1, 8, SubBlocks(data)));
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), (Bytes{44, 65}));
}

TEST(GifDecoder, OnlyOneValueIsTakenAfterTheLastPixel)
{
    // Two pixels, one extra code, then more sub-blocks: the block loop meets
    // their count byte as the next block.
    Bytes first = Codes({{4, 3}, {1, 3}, {2, 3}, {0, 3}, {0, 3}});
    // The first sub-blocks are built with false as the last SubBlocks argument. They are followed
    // by a further two-byte sub-block, a zero byte and the trailer, so what the decoder reads
    // after the second pixel decides which of these bytes are taken as blocks.
    Bytes gif = Concat({Header(2, 1, 2), Descriptor(0, 0, 2, 1), {2}, SubBlocks(first, 255, false),
                        {2, 0xAA, 0xBB, 0}, Trailer});
    LoadResult loaded = LoadGif(gif);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), (Bytes{1, 2}));
    // The expected outcome is no error, just these two warnings from the later bytes being parsed
    // as blocks.
    EXPECT_EQ(loaded.warnings, (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
}

TEST(GifDecoder, HostileTablesFailCleanly)
{
    struct Case {
        const char* name;
        int minCodeSize;
        Bytes data;
    };
    // Both tables start with the clear code 4 of code size 2, so any code above 5 can only name an
    // entry made since that clear.
    const std::vector<Case> cases = {
        // The entry made right after the first code names itself.
        {"entry names itself", 2, Codes({{4, 3}, {6, 3}, {6, 3}, {6, 3}})},
        // Entries 6 and 7 name each other: the expansion stack fills up.
        {"two entries in a cycle", 2, Codes({{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 x 8 frame asks for 64 pixels, far more than these few codes give, so the pixel
        // count cannot end decoding before the bad code is reached.
        LoadResult loaded = LoadGif(WithData(8, 8, c.minCodeSize, SubBlocks(c.data)));
        EXPECT_EQ(loaded.error, "Circular decoder table entry");
        // On this error the image keeps no frame at all.
        EXPECT_EQ(loaded.image->Frames().EntryCount(), 0);
    }
}

TEST(GifDecoder, CodeSizeBeyondTheTableKeepsTheFillAndSkipsTheData)
{
    // GIF codes are at most 12 bits wide, so code size 12 leaves no room for its own table. The
    // control extension makes this frame's fill 2. The ordinary frame that follows decodes only if
    // the 300 data bytes were skipped as sub-blocks.
    Bytes gif = Concat({Header(2, 2, 2), ControlExtension(1, 0, 2), Descriptor(0, 0, 2, 2), {12},
                        SubBlocks(Bytes(300, 0xFF)), Frame(2, 2, Bytes{3, 2, 1, 0}), Trailer});
    LoadResult loaded = LoadGif(gif);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{});
    // ASSERT keeps Frame(1) from being read when the second frame is missing.
    ASSERT_EQ(loaded.image->Frames().EntryCount(), 2);
    EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), Bytes(4, 2));
    EXPECT_EQ(FramePixels(*loaded.image->Frame(1)), (Bytes{3, 2, 1, 0}));
}

TEST(GifDecoder, CopyingPathAgreesWithTheGeneralPathOnDamagedData)
{
    // A frame of one row decodes through the string-copying path when not
    // interlaced and through the general path when interlaced; on damaged
    // data both must give the same pixels, warnings and errors.
    const Bytes pixels = Runs(3000, 64);
    const Bytes clean = LzwEncode(pixels, 7);
    // The fixed seed makes every round's damage the same on each run, so a failing round number
    // can be replayed.
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        Bytes data = clean;
        // Flips between 1 and 5 single bits, chosen by round % 5.
        for (int flips = 0; flips < 1 + round % 5; ++flips)
            data[random() % data.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        // One round in four also truncates the stream to a random length below its size, possibly
        // zero.
        if (round % 4 == 3)
            data.resize(random() % data.size());
        // Every seventh round reads the data with code size 8 although it was encoded with 7, so
        // codes are misread from the start.
        const int minCodeSize = round % 7 == 6 ? 8 : 7;
        LoadResult copying = LoadGif(WithData(3000, 1, minCodeSize, SubBlocks(data)));
        // The same bytes with the interlace flag 0x40 set, which is the only difference between
        // the two loads.
        LoadResult general = LoadGif(WithData(3000, 1, minCodeSize, SubBlocks(data), 0x40));
        SCOPED_TRACE(round);
        ASSERT_EQ(copying.error, general.error);
        ASSERT_EQ(copying.warnings, general.warnings);
        ASSERT_EQ(copying.positionAfter, general.positionAfter);
        // Pixels are compared only when both loads succeeded, since an error can leave no frame.
        if (copying.error.empty()) {
            ASSERT_EQ(FramePixels(*copying.image->Frame(0)), FramePixels(*general.image->Frame(0)));
        }
    }
}
