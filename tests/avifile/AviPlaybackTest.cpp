// Playing sources of AVI files: video frames in any order of access, and
// sound samples, each against the ffmpeg tool's own decoding.

#include "tests/avifile/AviFixtures.h"

#include "platform/avifile/AviPlayback.h"
#include "platform/gdi/Types.h"
#include "platform/graphics/BitmapFile.h"
#include "tests/support/FfmpegReference.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace avifile;

namespace {

std::string Player(const std::string& name)
{
    const std::filesystem::path path = testfiles::SourcePath("tests/ui/data/" + name);
    testfiles::ReadFile(path);
    return path.string();
}

// The largest difference of a colour channel between a packed 24-bit
// bitmap and RGB rows, top row first; -1 when their sizes differ.
int LargestDifference(std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& rgb)
{
    if (frame.size() < sizeof(gdi::BITMAPINFOHEADER))
        return -1;
    gdi::BITMAPINFOHEADER header;
    std::memcpy(&header, frame.data(), sizeof header);
    const int width = header.biWidth, height = header.biHeight;
    if (header.biBitCount != 24 || static_cast<std::size_t>(width) * height * 3 != rgb.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.data() + sizeof header + DibStride(width, 24) * (height - 1 - y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(row[x * 3 + 2 - c] - rgb[(y * width + x) * 3 + c]));
    }
    return largest;
}

} // namespace

// Codecs whose frames depend on the frames before (B-frames, delta frames,
// predicted frames) must come out right in whatever order they are asked for.
TEST(VideoFrames, FramesInAnyOrderAreTheOnesFfmpegDecodes)
{
    for (const char* name : {"play-mpeg4.avi", "play-msrle.avi", "play-h264.avi", "play-msvideo1.avi"}) {
        const std::string path = Player(name);
        std::unique_ptr<VideoFrames> video = VideoFrames::Open(path);
        ASSERT_TRUE(video) << name;
        const auto expected = testfiles::FfmpegFramesRgb(path, 32, 24);
        ASSERT_EQ(expected.size(), 6u) << name;
        for (int index : {0, 1, 2, 5, 3, 1, 4}) {
            // The same scaler settings as ffmpeg's own conversion give the same pixels.
            EXPECT_LE(LargestDifference(video->Frame(index), expected[index]), 1) << name << " frame " << index;
        }
        EXPECT_TRUE(video->Frame(6).empty()) << name << ": a frame after the last";
        EXPECT_TRUE(video->Frame(-1).empty()) << name;
    }
}

TEST(VideoFrames, StreamDescriptionAndFilesWithoutVideo)
{
    std::unique_ptr<VideoFrames> video = VideoFrames::Open(Player("play-mpeg4.avi"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->Width(), 32);
    EXPECT_EQ(video->Height(), 24);
    EXPECT_EQ(video->FrameCount(), 6);
    EXPECT_EQ(static_cast<double>(video->Rate()) / video->Scale(), 10.0);

    for (const std::string& path : {avitest::Fixture("text.avi"), avitest::Fixture("audio.avi"),
                                   avitest::Fixture("mp4.avi"), std::string("/no/such/file.avi")})
        EXPECT_FALSE(VideoFrames::Open(path)) << path;
}

TEST(SoundSamples, SamplesAreTheOnesFfmpegDecodesAlsoAfterASeek)
{
    struct Case {
        std::string path;
        int rate;
    };
    // 16-bit signed and 8-bit unsigned sound; one beside a video, one alone.
    for (const Case& c : {Case{Player("play-mjpeg.avi"), 8000}, Case{avitest::Fixture("audio.avi"), 8000}}) {
        std::unique_ptr<SoundSamples> sound = SoundSamples::Open(c.path);
        ASSERT_TRUE(sound) << c.path;
        EXPECT_EQ(sound->SampleRate(), c.rate);
        EXPECT_EQ(sound->Channels(), 1);
        const std::vector<std::int16_t> expected = testfiles::FfmpegSamples(c.path);
        std::vector<std::int16_t> decoded;
        for (auto block = sound->Next(); !block.empty(); block = sound->Next())
            decoded.insert(decoded.end(), block.begin(), block.end());
        EXPECT_EQ(decoded, expected) << c.path;

        // 30 ms in: the samples from 240 on.
        ASSERT_TRUE(sound->SeekTo(30)) << c.path;
        decoded.clear();
        for (auto block = sound->Next(); !block.empty(); block = sound->Next())
            decoded.insert(decoded.end(), block.begin(), block.end());
        ASSERT_GT(expected.size(), 240u);
        EXPECT_EQ(decoded, std::vector<std::int16_t>(expected.begin() + 240, expected.end())) << c.path;
    }
    EXPECT_FALSE(SoundSamples::Open(Player("play-mpeg4.avi"))) << "a video without sound";
    EXPECT_FALSE(SoundSamples::Open(avitest::Fixture("text.avi")));
}
