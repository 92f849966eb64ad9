// JPEG pictures: pixels identical to libjpeg's own decoding, CMYK colours,
// damaged data and libjpeg's fatal errors.

#include "JpegEncode.h"
#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/core/ZeroedBytes.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <jpeglib.h>

namespace {

using Encoding = JpegEncoding;

// A small picture with gradients and edges; samples per pixel as asked.
std::vector<std::uint8_t> Pattern(int width, int height, int components)
{
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples[(y * width + x) * components + c] =
                    static_cast<std::uint8_t>((x * 7 + y * 3 + c * 85 + ((x / 5 + y / 3) % 2) * 90) & 0xFF);
    return samples;
}

// libjpeg's own decoding to RGB.
std::vector<std::uint8_t> ReferenceRgb(const std::vector<std::uint8_t>& file)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &rgb[info.output_scanline * info.output_width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

void Load(TJPEGImage& image, const std::vector<std::uint8_t>& bytes)
{
    TMemoryViewStream stream(bytes.data(), bytes.size());
    image.LoadFromStream(stream);
}

void ExpectFailure(const std::vector<std::uint8_t>& bytes, const std::string& message)
{
    TJPEGImage image;
    try {
        Load(image, bytes);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), message);
    }
    EXPECT_TRUE(image.IsEmpty());
}

} // namespace

TEST(Jpeg, PixelsEqualLibjpegsOwnDecoding)
{
    const Encoding encodings[] = {
        {"baseline", 3, JCS_YCbCr, false},
        {"progressive", 3, JCS_YCbCr, true},
        {"greyscale", 1, JCS_GRAYSCALE, false},
        {"greyscale progressive", 1, JCS_GRAYSCALE, true},
    };
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        // An odd size exercises partial blocks and row padding.
        const auto file = EncodeJpeg(Pattern(37, 21, encoding.components), 37, 21, encoding);
        TJPEGImage image;
        Load(image, file);
        EXPECT_EQ(image.PixelWidth(), 37);
        EXPECT_EQ(image.PixelHeight(), 21);
        EXPECT_EQ(image.ProgressiveEncoding(), encoding.progressive);
        EXPECT_EQ(image.Grayscale(), encoding.components == 1);
        EXPECT_EQ(image.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(RgbPixels(image.Bitmap()), ReferenceRgb(file));
        EXPECT_TRUE(image.Warnings().empty());
    }
}

// Adobe stores CMYK inverted: 255 means no ink. Flat 8 x 8 blocks of known
// inks must come out as their colours.
// A large picture is decoded into memory that is not cleared first, often
// the memory of the picture shown before it: the padding at the end of its
// rows must not keep what that picture left there (it is saved with the
// bitmap).
TEST(Jpeg, RowPaddingIsClearedInReusedMemory)
{
    constexpr int Width = 2001, Height = 1400;  // 6003 bytes a row, 6004 stored
    const Encoding encodings[] = {
        {"baseline", 3, JCS_YCbCr, false},
        {"progressive", 3, JCS_YCbCr, true},
        {"greyscale", 1, JCS_GRAYSCALE, false},
        {"cmyk", 4, JCS_CMYK, false},
    };
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        const auto file = EncodeJpeg(Pattern(Width, Height, encoding.components), Width, Height, encoding);
        {
            const std::size_t bytes = std::size_t{6004} * Height;
            ZeroedBytes earlier = AllocateZeroed(bytes);
            ASSERT_TRUE(earlier);
            std::memset(earlier.get(), 0xA5, bytes);
        }
        TJPEGImage image;
        Load(image, file);
        gdi::BitmapView view;
        ASSERT_TRUE(gdi::GetBitmapView(image.Bitmap().Handle(), view));
        ASSERT_EQ(view.stride, 6004);
        for (int y = 0; y < Height; ++y)
            ASSERT_EQ(view.top[static_cast<std::ptrdiff_t>(y) * view.stride + 6003], 0) << "row " << y;
        // libjpeg gives no RGB for CMYK; its colours are tested below.
        if (encoding.components != 4)
            EXPECT_EQ(RgbPixels(image.Bitmap()), ReferenceRgb(file));
    }
}

TEST(Jpeg, CmykAndYcckShowTheirColours)
{
    const std::uint8_t inks[4][4] = {
        {255, 0, 0, 255},      // no cyan, full magenta and yellow: red
        {0, 255, 0, 255},      // green
        {255, 255, 255, 255},  // no ink: white
        {255, 255, 255, 0},    // full black
    };
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}};
    std::vector<std::uint8_t> samples(32 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
                samples[(y * 32 + x) * 4 + c] = inks[x / 8][c];
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored);
        TJPEGImage image;
        Load(image, EncodeJpeg(samples, 32, 8, {"cmyk", 4, stored, false}, 100));
        const auto rgb = RgbPixels(image.Bitmap());
        for (int block = 0; block < 4; ++block)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rgb[(4 * 32 + block * 8 + 4) * 3 + c], colours[block][c], 3) << block;
    }
}

TEST(Jpeg, TruncatedDataStillGivesAPictureWithAWarning)
{
    auto file = EncodeJpeg(Pattern(64, 64, 3), 64, 64, {"baseline", 3, JCS_YCbCr, false});
    file.resize(file.size() / 2);
    TJPEGImage image;
    Load(image, file);
    EXPECT_EQ(image.PixelWidth(), 64);
    ASSERT_FALSE(image.Warnings().empty());
    EXPECT_NE(image.Warnings().front().find("Premature end of JPEG file"), std::string::npos);
}

TEST(Jpeg, FatalErrorsCarryLibjpegsMessage)
{
    ExpectFailure({'G', 'I', 'F', '8', '9', 'a'}, "Not a JPEG file: starts with 0x47 0x49");
    ExpectFailure({}, "Empty input file");
    auto file = EncodeJpeg(Pattern(16, 16, 3), 16, 16, {"baseline", 3, JCS_YCbCr, false});
    // The frame header claims 60000 x 60000 pixels for a few hundred bytes.
    for (std::size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0xEA, file[i + 6] = 0x60, file[i + 7] = 0xEA, file[i + 8] = 0x60;
            break;
        }
    ExpectFailure(file, "JPEG image is larger than its data");
}

// libjpeg's progress monitor becomes "Loading..." notifications: from 0 up
// to about all of it while rows come out (a progressive file's scans are
// read first), and an end that tells whether the picture is complete.
TEST(Jpeg, TheLoadTellsItsProgress)
{
    struct Notice {
        TProgressStage stage;
        int percent;
    };
    auto record = [](TJPEGImage& image, std::vector<Notice>& notices) {
        image.OnProgress = [&notices, &image](TObject* sender, TProgressStage stage, int percent, bool, const TRect&,
                                              const std::string& message) {
            EXPECT_EQ(sender, &image);
            EXPECT_EQ(message, "Loading...");
            notices.push_back({stage, percent});
        };
    };
    for (const Encoding& encoding : {Encoding{"baseline", 3, JCS_YCbCr, false}, Encoding{"progressive", 3, JCS_YCbCr, true}}) {
        SCOPED_TRACE(encoding.name);
        TJPEGImage image;
        std::vector<Notice> notices;
        record(image, notices);
        Load(image, EncodeJpeg(Pattern(40, 400, 3), 40, 400, encoding));
        ASSERT_GE(notices.size(), 10u);
        EXPECT_EQ(notices.front().stage, TProgressStage::Starting);
        EXPECT_EQ(notices.back().stage, TProgressStage::Ending);
        EXPECT_EQ(notices.back().percent, 100);
        int last = 0;
        for (std::size_t i = 1; i + 1 < notices.size(); ++i) {
            EXPECT_EQ(notices[i].stage, TProgressStage::Running);
            EXPECT_GT(notices[i].percent, last) << i;
            last = notices[i].percent;
        }
        EXPECT_GE(last, 90);
        EXPECT_LE(last, 100);
    }

    TJPEGImage broken;
    std::vector<Notice> notices;
    record(broken, notices);
    EXPECT_THROW(Load(broken, {'G', 'I', 'F', '8', '9', 'a'}), EInvalidGraphic);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices.back().stage, TProgressStage::Ending);
    EXPECT_EQ(notices.back().percent, 0);
}
