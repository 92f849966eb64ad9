// The block-level reader: signatures, fillers, trailers, unknown blocks,
// rewinding on failure and progress.

#include "tests/gif/GifTestSupport.h"

#include "gif/model/GIFTextExtension.h"
#include "platform/core/ImageSize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace gifbuild;

namespace {

// The four indices of a 2 x 2 frame in row order.
const Bytes Pixels4{0, 1, 1, 0};
Bytes SmallFrame() { return Frame(2, 2, Pixels4); }

// One reader case. frames is the expected frame count, warnings are expected in order, and an
// empty error means the load must succeed.
struct ReaderCase {
    const char* name;
    Bytes bytes;
    int frames;
    std::vector<std::string> warnings;
    std::string error;
};

// Puts count junk 'x' bytes before the picture. The cases show that four such bytes are skipped
// but five make the signature fail.
Bytes WithPrefix(int count, Bytes gif)
{
    Bytes out(static_cast<std::size_t>(count), 'x');
    Append(out, gif);
    return out;
}

// Drops the last count bytes to make the data end early.
Bytes Cut(Bytes bytes, std::size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

} // namespace

TEST(GifReader, BlockLevelCases)
{
    const Bytes header = Header(2, 2);
    const Bytes gce = ControlExtension(0, 0, 0);
    // The signature letters match in either case and the version bytes may be anything. A header
    // with nothing after it loads with no frames and no error. Zero bytes between blocks are
    // skipped. A zero right after an extension instead closes a frame with no image and warns. An
    // unknown block type stops the load with warnings only, while an unknown extension label is an
    // error.
    const std::vector<ReaderCase> cases = {
        {"well formed", Concat({header, SmallFrame(), Trailer}), 1, {}, ""},
        {"lower-case signature", Concat({Header(2, 2, 1, "gif89a"), SmallFrame(), Trailer}), 1, {}, ""},
        {"any version bytes", Concat({Header(2, 2, 1, "GIF12z"), SmallFrame(), Trailer}), 1, {}, ""},
        {"four-byte prefix", WithPrefix(4, Concat({header, SmallFrame(), Trailer})), 1, {}, ""},
        {"five-byte prefix", WithPrefix(5, Concat({header, SmallFrame(), Trailer})), 0, {}, "Invalid GIF signature"},
        {"too short for a signature", Bytes{'G', 'I', 'F'}, 0, {}, "Premature end of data"},
        {"ends after the global table", header, 0, {}, ""},
        {"no trailer", Concat({header, SmallFrame()}), 1, {}, ""},
        {"zero fillers between blocks", Concat({header, {0, 0}, SmallFrame(), {0}, SmallFrame(), {0, 0}, Trailer}), 2, {}, ""},
        {"zero between extension and image", Concat({header, gce, {0}, SmallFrame(), Trailer}), 2,
         {"Invalid extension introducer"}, ""},
        {"comment after the last image", Concat({header, SmallFrame(), Comment({"bye"}), Trailer}), 2, {}, ""},
        {"unknown block after a frame", Concat({header, SmallFrame(), {0x42}, SmallFrame(), Trailer}), 1,
         {"Unknown GIF block type", "Invalid Image trailer"}, ""},
        {"cut inside the global table", Cut(header, 2), 0, {}, "Premature end of data"},
        {"cut inside a descriptor keeps earlier frames", Cut(Concat({header, SmallFrame(), Descriptor(0, 0, 2, 2)}), 3),
         1, {}, "Premature end of data"},
        {"cut inside a local table", Concat({header, Descriptor(0, 0, 2, 2, 0x81), {1, 2, 3}}), 0, {},
         "Premature end of data"},
        {"unknown extension label", Concat({header, {0x21, 0x02, 0}, SmallFrame(), Trailer}), 0, {},
         "Unknown extension type"},
        {"0 x 0 descriptor takes the screen size", Concat({header, Frame(0, 0, Pixels4), Trailer}), 1,
         {"Image exceeds Logical Screen size"}, ""},
        {"huge declared frames", Concat({Header(65535, 65535), Descriptor(0, 0, 65535, 65535), {2, 0}, Trailer}), 0,
         {}, "Image is too large"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadGif(c.bytes);
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.image->Frames().EntryCount(), c.frames);
        EXPECT_EQ(loaded.warnings, c.warnings);
        // Every failing case rewinds the stream to where loading began, which is 0 here.
        if (!c.error.empty()) {
            EXPECT_EQ(loaded.positionAfter, 0);
        }
    }
}

// The frame-size limit applies to each frame; frames whose data ends early
// may leave one frame's worth of pixels to their fill value altogether.
TEST(GifReader, PixelLimitAppliesPerFrameAndBoundsTheUnfilledPixels)
{
    // For this test a frame may hold at most 100 pixels: 10 x 10 = 100 is allowed, and 11 x 10 =
    // 110 is not.
    const limits::ScopedImageLimits smallPictures(100);
    Bytes filled = Header(10, 10);
    Bytes empty = Header(10, 10);
    for (int i = 0; i < 20; ++i) {
        Append(filled, Frame(10, 10, Bytes(100, 1)));
        // Each empty frame is a descriptor followed by a code size of 2 and a zero-length
        // sub-block, so it has no pixel data.
        Append(empty, Concat({Descriptor(0, 0, 10, 10), {2, 0}}));
    }
    Append(filled, Trailer);
    Append(empty, Trailer);
    LoadResult manyFrames = LoadGif(filled);
    LoadResult unfilled = LoadGif(empty);
    LoadResult tooLarge = LoadGif(Concat({Header(11, 10), Frame(11, 10, Bytes(110, 1)), Trailer}));

    // Twenty full 10 x 10 frames load because the limit counts each frame, not their total.
    EXPECT_EQ(manyFrames.error, "");
    EXPECT_EQ(manyFrames.image->Frames().EntryCount(), 20);
    EXPECT_EQ(unfilled.error, "Image data too short for the declared frames");
    // The run of empty frames ends with an error, and two of them stay in the picture while the
    // stream is rewound.
    EXPECT_EQ(unfilled.image->Frames().EntryCount(), 2);
    EXPECT_EQ(unfilled.positionAfter, 0);
    EXPECT_EQ(tooLarge.error, "Image is too large");
}

namespace {

// A figure of /proc/self/status, in bytes.
std::int64_t StatusBytes(const std::string& key)
{
    // Lines look like "VmRSS:   12345 kB". stoll skips the leading blanks and stops before " kB",
    // and the result is multiplied by 1024. If the key is not found or the file cannot be opened,
    // the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    return 0;
}

// Measures how far the resident memory of the process grows from now on.
class ResidentGrowth {
public:
    ResidentGrowth()
    {
        std::ofstream("/proc/self/clear_refs") << "5";   // restarts the peak
        // The starting size is read after the peak has been reset, so Peak measures growth from
        // here.
        start_ = StatusBytes("VmRSS");
    }
    // The resident high-water mark since construction, minus the resident size at construction.
    std::int64_t Peak() const { return StatusBytes("VmHWM") - start_; }

private:
    std::int64_t start_ = 0;
};

} // namespace

// ThreadSanitizer keeps several bytes of shadow for every byte the program
// touches, so resident memory tells nothing about the program there.
#ifdef __SANITIZE_THREAD__
constexpr bool ResidentMemoryMeansSomething = false;
#else
constexpr bool ResidentMemoryMeansSomething = true;
#endif

// 131 frames of 1920 x 1080 take about 272 MB of frame pixels; loading them
// grows the process by less than 400 MB, AddressSanitizer's shadow included.
TEST(GifReader, AnAnimationOfManyFullScreenFramesLoads)
{
    // One frame is built and appended 131 times; each frame holds 1920 * 1080 = 2,073,600 index
    // bytes.
    const Bytes frame = Frame(1920, 1080, Bytes(std::size_t{1920} * 1080, 1));
    Bytes gif = Header(1920, 1080);
    for (int i = 0; i < 131; ++i)
        Append(gif, frame);
    Append(gif, Trailer);
    // The growth is measured only after the input is built, so the input bytes themselves are not
    // counted.
    const ResidentGrowth growth;
    LoadResult loaded = LoadGif(gif);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.image->Frames().EntryCount(), 131);
    if (ResidentMemoryMeansSomething)
        EXPECT_LT(growth.Peak(), std::int64_t{400} << 20);
}

// A file of 30 kB declares 2000 frames of 16000 x 16000 with no data: the
// load ends at the second frame instead of filling 500 GB, and the first,
// left at index 0, takes next to no memory.
TEST(GifReader, ATinyFileDeclaringHugeFramesEndsQuickly)
{
    Bytes gif = Header(16000, 16000);
    for (int i = 0; i < 2000; ++i)
        Append(gif, Concat({Descriptor(0, 0, 16000, 16000), {2, 0}}));
    Append(gif, Trailer);
    const ResidentGrowth growth;
    LoadResult loaded = LoadGif(gif);
    // Frames without data end the load at the second frame, and only the first is kept.
    EXPECT_EQ(loaded.error, "Image data too short for the declared frames");
    EXPECT_EQ(loaded.image->Frames().EntryCount(), 1);
    // 64 << 20 bytes is 64 MiB.
    EXPECT_LT(growth.Peak(), std::int64_t{64} << 20);
}

TEST(GifReader, ExtensionsBeforeAZeroByteFormAnEmptyFrame)
{
    // The zero byte after the control extension closes a frame with no image. The extension
    // therefore belongs to the empty first frame, and the following image starts a second frame
    // with no extensions.
    LoadResult loaded = LoadGif(Concat({Header(2, 2), ControlExtension(1, 0, 1), {0}, SmallFrame(), Trailer}));
    TGIFSubImage* first = loaded.image->Frame(0);
    TGIFSubImage* second = loaded.image->Frame(1);
    EXPECT_TRUE(first->IsEmpty());
    EXPECT_EQ(first->ExtensionBlocks().EntryCount(), 1);
    EXPECT_EQ(second->ExtensionBlocks().EntryCount(), 0);
    EXPECT_EQ(FramePixels(*second), Pixels4);
}

TEST(GifReader, CommentAfterLastImageIsKeptInAnEmptyFrame)
{
    LoadResult loaded = LoadGif(Concat({Header(2, 2), SmallFrame(), Comment({"bye"}), Trailer}));
    TGIFSubImage* last = loaded.image->Frame(1);
    EXPECT_TRUE(last->IsEmpty());
    // The trailing comment is kept as the first extension of the empty last frame.
    auto* comment = dynamic_cast<TGIFCommentExtension*>(last->ExtensionBlocks().Extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->CommentLines, std::vector<std::string>{"bye"});
}

TEST(GifReader, SuccessLeavesTheStreamAfterTheTrailerAndFailureRewinds)
{
    Bytes good = Concat({Header(2, 2), SmallFrame(), Trailer, {'m', 'o', 'r', 'e'}});
    // good.size() - 4 is the offset just after the trailer, before the four extra bytes.
    EXPECT_EQ(LoadGif(good).positionAfter, static_cast<std::int64_t>(good.size() - 4));

    Bytes bad = WithPrefix(3, Bytes{'G', 'I', 'F', '8', '9', 'a', 1});
    // Loading starts at offset 3, past the junk. The data stops one byte into the screen
    // descriptor, and the stream goes back to 3, not to 0.
    LoadResult loaded = LoadGif(bad, 3);
    EXPECT_EQ(loaded.error, "Premature end of data");
    EXPECT_EQ(loaded.positionAfter, 3);
}

TEST(GifReader, LoadingResetsThePictureFirst)
{
    LoadResult loaded = LoadGif(Concat({Header(2, 2), SmallFrame(), SmallFrame(), Trailer}));
    // This picture has no global table; reloading replaces the earlier frames and the old table
    // rather than adding to them.
    Bytes other = Concat({Header(5, 1, 0), Frame(5, 1, Bytes(5, 1)), Trailer});
    TMemoryViewStream stream(other.data(), other.size());
    loaded.image->LoadFromStream(stream);
    EXPECT_EQ(loaded.image->Frames().EntryCount(), 1);
    EXPECT_EQ(loaded.image->PixelWidth(), 5);
    EXPECT_EQ(loaded.image->ScreenHeader().GlobalColors().ColorCount(), 0);
}

TEST(GifReader, ProgressNotifications)
{
    struct Step {
        TProgressStage stage;
        int percent;
        bool redraw;
        std::string message;
        bool operator==(const Step&) const = default;
    };
    auto record = [](const Bytes& bytes) {
        std::vector<Step> steps;
        TGIFImage image;
        image.OnProgress = [&steps](TObject*, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                                    const std::string& message) {
            // The rectangle is empty in every loading notification.
            EXPECT_EQ(rect, TRect{});
            steps.push_back({stage, percent, redraw, message});
        };
        TMemoryViewStream stream(bytes.data(), bytes.size());
        try {
            image.LoadFromStream(stream);
        } catch (const GIFException&) {
        }
        return steps;
    };
    Bytes twoFrames = Concat({Header(2, 2), SmallFrame(), SmallFrame(), Trailer});
    std::vector<Step> steps = record(twoFrames);
    // Two frames give four notifications: Starting, one Running per frame, and Ending.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps.front(), (Step{TProgressStage::Starting, 0, false, "Loading..."}));
    EXPECT_EQ(steps[1].stage, TProgressStage::Running);
    EXPECT_LT(steps[1].percent, steps[2].percent);
    // After the last frame only the trailer byte is unread.
    const auto size = static_cast<double>(twoFrames.size());
    // Percent is bytes read * 100 / size, rounded to the nearest integer. For a 50-byte file, 49
    // bytes read gives 98.
    EXPECT_EQ(steps[2].percent, static_cast<int>((size - 1) * 100 / size + 0.5));
    EXPECT_EQ(steps.back(), (Step{TProgressStage::Ending, 100, true, "Loading..."}));

    // Three bytes fail before any frame, so only Starting and an Ending at 0 with redraw are sent.
    std::vector<Step> failed = record(Bytes{'G', 'I', 'F'});
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed.back(), (Step{TProgressStage::Ending, 0, true, "Loading..."}));
}

TEST(GifReader, FileStreamsLoadLikeMemory)
{
    // Files are read through a buffer; positions must come out as if read
    // byte by byte. A large frame makes the buffer refill several times.
    Bytes pixels(300 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 300) % 251);
    const Bytes gif = Concat({Header(300, 200, 8), Comment({"c"}), Frame(300, 200, pixels, 8), Trailer});
    const Bytes prefix{'x', 'y', 'z'};
    const Bytes junk{'j', 'u', 'n', 'k'};
    // The process id in the name keeps test processes running in parallel from sharing the file.
    const auto path = std::filesystem::temp_directory_path() / ("gif_reader_" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary);
        for (const Bytes& part : {prefix, gif, junk})
            out.write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
    }
    {
        TFileStream file(path.string(), FileMode::OpenRead);
        // The load starts after the three-byte prefix.
        file.SetPosition(static_cast<std::int64_t>(prefix.size()));
        TGIFImage image;
        image.LoadFromStream(file);
        // After success the file stands just after the trailer, before the junk.
        EXPECT_EQ(file.Position(), static_cast<std::int64_t>(prefix.size() + gif.size()));
        ASSERT_EQ(image.Frames().EntryCount(), 1);
        EXPECT_EQ(FramePixels(*image.Frame(0)), pixels);

        // Starting inside the picture fails; the file goes back to where the load began.
        file.SetPosition(static_cast<std::int64_t>(prefix.size() + 7));
        EXPECT_THROW(image.LoadFromStream(file), GIFException);
        EXPECT_EQ(file.Position(), static_cast<std::int64_t>(prefix.size() + 7));
    }
    // The temporary file is removed once both streams are closed.
    std::filesystem::remove(path);
}
