// The AVI file services: which files open, stream choice, stream headers and
// formats, and frames as packed bitmaps in the stream's own layout.

#include "tests/avifile/AviFixtures.h"

#include "platform/avifile/AviFile.h"
#include "platform/graphics/BitmapFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

using namespace avifile;
using avitest::Fixture;

namespace {

// Every test built on this fixture holds an AviServices object while it runs; without the
// services, opening answers AviNotInitialised, as the first test shows.
class AviServicesTest : public ::testing::Test {
protected:
    AviServices services;

    // A failed open records a test failure and, since a failed open sets file to null, returns an
    // empty wrapper.
    UniqueAviFile Open(const std::string& path)
    {
        AviFile* file = nullptr;
        EXPECT_EQ(AVIFileOpenA(file, path, OpenRead), AviOk) << path;
        return UniqueAviFile(file);
    }

    // The file wrapper is released when this returns; the stream stays usable, as
    // HandlesOutliveTheHandlesTheyCameFrom checks.
    UniqueAviStream Video(const std::string& name)
    {
        UniqueAviFile file = Open(Fixture(name));
        AviStream* stream = nullptr;
        EXPECT_EQ(AVIFileGetStream(file.get(), stream, StreamTypeVideo, 0), AviOk) << name;
        return UniqueAviStream(stream);
    }
};

// Copies instead of casting, since bytes in a span need not be aligned for the header type.
gdi::BITMAPINFOHEADER HeaderOf(std::span<const std::uint8_t> bytes)
{
    gdi::BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// Two calls: the null buffer asks only for the size, then a buffer of that size receives the
// format; for pal8.avi that is 40 + 4 * 256 = 1064 bytes.
std::vector<std::uint8_t> FormatOf(AviStream* stream)
{
    std::int32_t size = 0;
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, nullptr, size), AviOk);
    std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, format.data(), size), AviOk);
    return format;
}

// Returned for a frame too short to hold a header; no 0xRRGGBB colour has its top byte set, so it
// cannot be mistaken for one.
constexpr std::uint32_t NoFrame = 0xFFFFFFFF;

// The colour (0xRRGGBB) of the top-left pixel of a packed bitmap; NoFrame
// for none.
std::uint32_t TopLeftColor(std::span<const std::uint8_t> frame)
{
    if (frame.size() < sizeof(gdi::BITMAPINFOHEADER))
        return NoFrame;
    const gdi::BITMAPINFOHEADER header = HeaderOf(frame);
    // Only 8-bit frames carry a palette in front of the pixels, and its length comes from
    // biClrUsed.
    const std::size_t table = header.biBitCount == 8 ? 4 * header.biClrUsed : 0;
    // Rows are stored bottom-up, so the top row starts biHeight - 1 strides after the first pixel
    // byte.
    const std::uint8_t* topRow = frame.data() + sizeof header + table +
                                 DibStride(header.biWidth, header.biBitCount) * (header.biHeight - 1);
    switch (header.biBitCount) {
    case 8: {
        // The 8-bit pixel indexes the palette, whose 4-byte entries hold blue, green, red, then a
        // spare byte.
        const std::uint8_t* entry = frame.data() + sizeof header + 4 * topRow[0];
        return entry[2] << 16 | entry[1] << 8 | entry[0];
    }
    case 16: {
        // Little-endian 5-5-5 pixel; widen copies the top bits into the low ones, so 31 becomes
        // 248 | 7 = 255 and 0 stays 0.
        const int pixel = topRow[0] | topRow[1] << 8;
        const auto widen = [](int five) { return five << 3 | five >> 2; };
        return widen(pixel >> 10 & 31) << 16 | widen(pixel >> 5 & 31) << 8 | widen(pixel & 31);
    }
    // 24- and 32-bit pixels both start with blue, green, red.
    default: return topRow[2] << 16 | topRow[1] << 8 | topRow[0];
    }
}

} // namespace

// The services count their users: two inits and one exit leave them running, and the second exit
// stops them, so the last open reports AviNotInitialised again.
TEST(AviServices, OpeningNeedsTheServicesWhichCountTheirUsers)
{
    const std::string path = Fixture("pal8.avi");
    AviFile* file = nullptr;
    EXPECT_EQ(AVIFileOpenA(file, path, OpenRead), AviNotInitialised);
    EXPECT_EQ(file, nullptr);

    AVIFileInit();
    AVIFileInit();
    AVIFileExit();
    EXPECT_EQ(AVIFileOpenA(file, path, OpenRead), AviOk);
    AVIFileRelease(file);
    AVIFileExit();
    EXPECT_EQ(AVIFileOpenA(file, path, OpenRead), AviNotInitialised);
}

TEST_F(AviServicesTest, OnlyReadableAviContainersOpenWhateverTheirName)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "glintara-avi-open";
    std::filesystem::remove_all(folder);
    // A directory named like an AVI file must fail to open as well.
    std::filesystem::create_directories(folder / "folder.avi");
    // Opening a pipe must not wait for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.avi").c_str(), 0600), 0);

    for (const std::string& path : {Fixture("text.avi"), Fixture("wave.avi"), Fixture("mp4.avi"),
                                   (folder / "missing.avi").string(), (folder / "folder.avi").string(),
                                   (folder / "pipe.avi").string()}) {
        // A non-null start value shows that a failed open writes null back to file.
        AviFile* file = reinterpret_cast<AviFile*>(1);
        EXPECT_EQ(AVIFileOpenA(file, path, OpenRead), AviCannotOpen) << path;
        EXPECT_EQ(file, nullptr);
    }
    AviFile* file = nullptr;
    // Mode 1, not OpenRead, is refused with AviUnsupported.
    EXPECT_EQ(AVIFileOpenA(file, Fixture("pal8.avi"), 1), AviUnsupported);
    std::filesystem::remove_all(folder);
}

TEST_F(AviServicesTest, StreamsAreChosenByTypeAndIndex)
{
    UniqueAviFile sound = Open(Fixture("audio.avi"));
    struct Case {
        std::uint32_t type;
        int index;
        AviResult result;
    };
    // Type 0 matches a stream of any type, a negative index is a bad parameter, and only an AviOk
    // result hands back a stream.
    for (const Case& c : {Case{StreamTypeVideo, 0, AviNoStream}, Case{StreamTypeAudio, 0, AviOk},
                          Case{StreamTypeAudio, 1, AviNoStream}, Case{0, 0, AviOk}, Case{0, -1, AviBadParameter}}) {
        AviStream* stream = nullptr;
        EXPECT_EQ(AVIFileGetStream(sound.get(), stream, c.type, c.index), c.result) << c.type << " " << c.index;
        EXPECT_EQ(stream != nullptr, c.result == AviOk);
        // Called in every case, with stream still null when the lookup failed.
        AVIStreamRelease(stream);
    }
}

TEST_F(AviServicesTest, StreamInformationAndFormatDescribeTheVideo)
{
    struct Case {
        const char* name;
        std::uint32_t frames;
        int width, height, bits;
        std::uint32_t compression;
        std::uint32_t colors;
    };
    const Case cases[] = {
        {"pal8.avi", 2, 30, 20, 8, 0, 256},
        {"rgb555.avi", 2, 30, 20, 16, 0, 0},
        {"bgr24.avi", 2, 30, 20, 24, 0, 0},  // stored bottom-up
        {"bgra.avi", 2, 30, 20, 32, 0, 0},
        {"mjpeg.avi", 120, 320, 240, 24, MakeFourCC('M', 'J', 'P', 'G'), 0},
        {"mpeg4.avi", 8, 64, 48, 24, MakeFourCC('F', 'M', 'P', '4'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueAviStream stream = Video(c.name);
        AviStreamInfo info;
        ASSERT_EQ(AVIStreamInfo(stream.get(), info, sizeof info), AviOk);
        EXPECT_EQ(info.fccType, StreamTypeVideo);
        EXPECT_EQ(info.dwLength, c.frames);

        const std::vector<std::uint8_t> format = FormatOf(stream.get());
        // The format is the 40-byte header followed by biClrUsed palette entries of 4 bytes, so
        // only pal8.avi's format is longer than 40 bytes.
        ASSERT_EQ(format.size(), sizeof(gdi::BITMAPINFOHEADER) + 4 * c.colors);
        const gdi::BITMAPINFOHEADER header = HeaderOf(format);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(header.biCompression, c.compression);
        EXPECT_EQ(header.biClrUsed, c.colors);
        // Only uncompressed streams have an image size that follows from their dimensions.
        if (c.compression == 0) {
            EXPECT_EQ(header.biSizeImage, DibStride(c.width, c.bits) * c.height);
        }
    }
}

TEST_F(AviServicesTest, AFormatLargerThanTheBufferIsCutAndTheWholeSizeAnswered)
{
    UniqueAviStream stream = Video("mjpeg.avi");
    // The buffer is larger than the size passed in, so byte 8 shows whether anything beyond the 8
    // bytes asked for was written.
    std::uint8_t buffer[12] = {};
    std::int32_t size = 8;
    EXPECT_EQ(AVIStreamReadFormat(stream.get(), 0, buffer, size), AviBufferTooSmall);
    // size is overwritten with the length of the whole format.
    EXPECT_EQ(size, 40);
    EXPECT_EQ(buffer[4] | buffer[5] << 8, 320);  // the width, within the 8 bytes asked for
    EXPECT_EQ(buffer[8], 0);
}

TEST_F(AviServicesTest, FramesAreBottomUpPackedBitmapsInTheStreamsLayoutOrTwentyFourBits)
{
    struct Case {
        const char* name;
        int bits;
        std::uint32_t topLeft;  // 0xRRGGBB
    };
    const Case cases[] = {
        {"pal8.avi", 8, 0xFF0000}, {"rgb555.avi", 16, 0xFF0000}, {"bgr24.avi", 24, 0xFF0000},
        {"bgra.avi", 32, 0xFF0000}, {"mjpeg.avi", 24, 0}, {"mpeg4.avi", 24, 0},
        {"msvideo1.avi", 24, 0}, {"cinepak.avi", 24, 0}, {"h264-bt709.avi", 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniqueAviStream stream = Video(c.name);
        const gdi::BITMAPINFOHEADER format = HeaderOf(FormatOf(stream.get()));
        // The frame comes back as one packed bitmap: the header, a palette for 8-bit frames, then
        // the pixels.
        UniqueFrameDecoder decoder(AVIStreamGetFrameOpen(stream.get()));
        ASSERT_NE(decoder, nullptr);
        const std::span<const std::uint8_t> frame = AVIStreamGetFrame(decoder.get(), 0);
        ASSERT_GE(frame.size(), 40u);
        const gdi::BITMAPINFOHEADER header = HeaderOf(frame);
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, format.biWidth);
        EXPECT_EQ(header.biHeight, format.biHeight);
        EXPECT_EQ(header.biBitCount, c.bits);
        EXPECT_EQ(header.biCompression, gdi::BI_RGB);
        // Uncompressed layouts are kept as they are and compressed streams come out as 24-bit;
        // only 8-bit frames carry a 256-entry palette.
        EXPECT_EQ(header.biClrUsed, c.bits == 8 ? 256u : 0u);
        EXPECT_EQ(header.biSizeImage, DibStride(header.biWidth, c.bits) * header.biHeight);
        EXPECT_EQ(frame.size(), 40 + 4 * header.biClrUsed + header.biSizeImage);
        // Compressed streams have topLeft 0 and skip the colour check.
        if (c.topLeft != 0) {
            EXPECT_EQ(TopLeftColor(frame), c.topLeft);
        }
    }
}

TEST_F(AviServicesTest, FramesAreHadInAnyOrderUntilTheEndOfTheStream)
{
    UniqueAviStream stream = Video("pal8.avi");
    UniqueFrameDecoder decoder(AVIStreamGetFrameOpen(stream.get()));
    ASSERT_NE(decoder, nullptr);
    // Frame 1 is frame 0 turned upside down: white where frame 0 is red.
    EXPECT_EQ(TopLeftColor(AVIStreamGetFrame(decoder.get(), 1)), 0xFFFFFFu);
    EXPECT_EQ(TopLeftColor(AVIStreamGetFrame(decoder.get(), 0)), 0xFF0000u);
    EXPECT_EQ(TopLeftColor(AVIStreamGetFrame(decoder.get(), 0)), 0xFF0000u);
    // Frame 2 is past the end and -1 is before the start; both give an empty span, and the decoder
    // still works afterwards, as the last read shows.
    EXPECT_TRUE(AVIStreamGetFrame(decoder.get(), 2).empty());
    EXPECT_TRUE(AVIStreamGetFrame(decoder.get(), -1).empty());
    EXPECT_EQ(TopLeftColor(AVIStreamGetFrame(decoder.get(), 1)), 0xFFFFFFu);
}

TEST_F(AviServicesTest, HandlesOutliveTheHandlesTheyCameFrom)
{
    UniqueAviFile file = Open(Fixture("mpeg4.avi"));
    AviStream* stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file.get(), stream, StreamTypeVideo, 0), AviOk);
    // The file is released before the decoder is opened and the stream before the frame is read;
    // the decoder must still produce frame 0 at the stream's width.
    file.reset();
    UniqueFrameDecoder decoder(AVIStreamGetFrameOpen(stream));
    AVIStreamRelease(stream);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(HeaderOf(AVIStreamGetFrame(decoder.get(), 0)).biWidth, 64);
}

TEST_F(AviServicesTest, OnlyVideoStreamsHaveAFormatAndADecompressor)
{
    UniqueAviFile sound = Open(Fixture("audio.avi"));
    AviStream* stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(sound.get(), stream, StreamTypeAudio, 0), AviOk);
    UniqueAviStream owned(stream);
    std::int32_t size = 0;
    // An audio stream answers AviUnsupported when asked for its format size, and no decoder can be
    // opened on it.
    EXPECT_EQ(AVIStreamReadFormat(stream, 0, nullptr, size), AviUnsupported);
    EXPECT_EQ(AVIStreamGetFrameOpen(stream), nullptr);
}
