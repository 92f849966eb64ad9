// Pictures made by other encoders (ImageMagick, giflib) decode to the same
// indices as a reference decoder; the built-in star loads as documented.

#include "tests/support/TestFiles.h"
#include "tests/gif/GifTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string DataDir = testfiles::SourcePath("tests/gif/data/").string();

// Hashes bytes with 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by
// the prime. A whole frame's indices can then be checked against one number from expected.txt. An
// empty vector yields the starting value unchanged.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// One line of expected.txt: the fixture file, which image-bearing frame it describes, that frame's
// placement and size, and the hash of its indices.
struct Expected {
    std::string file;
    int frame, left, top, width, height;
    std::uint64_t hash;
};

// Reads expected.txt line by line, skipping blank lines and lines that begin with '#'. The
// whitespace-separated fields follow the order of Expected.
std::vector<Expected> ReadExpected()
{
    std::vector<Expected> all;
    std::istringstream in(testfiles::ReadText(DataDir + "expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Expected e;
        // std::hex is inserted just before the hash, so the integer fields before it are still
        // read as decimal.
        fields >> e.file >> e.frame >> e.left >> e.top >> e.width >> e.height >> std::hex >> e.hash;
        all.push_back(e);
    }
    return all;
}

} // namespace

TEST(GifFixtures, IndicesMatchTheReferenceDecoder)
{
    std::vector<Expected> expected = ReadExpected();
    // Guards against an empty or truncated expected.txt letting the loop below pass without
    // checking anything.
    ASSERT_GE(expected.size(), 10u);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file + " frame " + std::to_string(e.frame));
        TGIFImage image;
        std::vector<std::string> warnings;
        // Any warning during the load fails the case. The list is compared with an empty one so
        // the messages show up in the failure output.
        image.WarningHandler = [&warnings](TObject*, int, const std::string& m) { warnings.push_back(m); };
        image.LoadFromFilePath(DataDir + e.file);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        // Frames without images (a trailing comment, say) are not counted by the reference.
        std::vector<TGIFSubImage*> withImage;
        // e.frame counts only frames that carry pixels, so frame 1 means the second non-empty
        // frame even when an empty one lies between them.
        for (int i = 0; i < image.Frames().EntryCount(); ++i)
            if (!image.Frame(i)->IsEmpty())
                withImage.push_back(image.Frame(i));
        ASSERT_LT(e.frame, static_cast<int>(withImage.size()));
        TGIFSubImage& frame = *withImage[static_cast<std::size_t>(e.frame)];
        // RECT is left, top, right, bottom, so the far edges are derived from the size: left 2
        // with width 5 gives right 7.
        EXPECT_EQ(frame.BoundsRect(), (gdi::RECT{e.left, e.top, e.left + e.width, e.top + e.height}));
        EXPECT_EQ(Fnv1a(FramePixels(frame)), e.hash);
    }
}

TEST(GifFixtures, BuiltInStar)
{
    // The star is read into memory and loaded through a memory stream, not from a path.
    const std::vector<std::uint8_t> star = testfiles::ReadFile(testfiles::SourcePath("app/resources/star.gif"));
    TGIFImage image;
    std::vector<std::string> warnings;
    image.WarningHandler = [&warnings](TObject*, int, const std::string& m) { warnings.push_back(m); };
    TMemoryViewStream stream(star.data(), star.size());
    image.LoadFromStream(stream);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(image.Frames().EntryCount(), 1);
    EXPECT_EQ(image.PixelWidth(), 64);
    EXPECT_EQ(image.PixelHeight(), 64);
    EXPECT_EQ(image.ScreenHeader().GlobalColors().ColorCount(), 256);
    TGIFSubImage& frame = *image.Frame(0);
    EXPECT_EQ(frame.BoundsRect(), (gdi::RECT{0, 0, 64, 64}));
    std::vector<std::uint8_t> pixels = FramePixels(frame);
    // Index 255 appears exactly once, at row 32 and column 32, which is offset 32 * 64 + 32 = 2080
    // in the row-major pixel vector.
    auto brightest = std::max_element(pixels.begin(), pixels.end());
    EXPECT_EQ(*brightest, 255);
    EXPECT_EQ(brightest - pixels.begin(), 32 * 64 + 32);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 1);
}
