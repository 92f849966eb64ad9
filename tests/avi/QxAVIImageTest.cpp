// The AVI picture: frame 0 of every kind of stream, the errors of files that
// are no video, copying, and registration by extension.

#include "tests/avifile/AviFixtures.h"

#include "avi/AviUnit.h"
#include "avi/QxAVIImage.h"
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

using avitest::DrawnChecksum;
using avitest::ExpectedFrameChecksum;
using avitest::Fixture;

namespace {

// Loads the file and returns the message of the exception it throws, checking on the way that its
// class name is plain Exception; "no error" marks a load that went through.
std::string LoadError(const std::string& path)
{
    TQxAVIImage image;
    try {
        image.LoadFromFilePath(path);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST(QxAVIImage, FrameZeroShowsWhatFfmpegDecodesWithTheStreamsSizeAndLength)
{
    struct Case {
        const char* name;
        int width, height;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {"pal8.avi", 30, 20, 2},     {"rgb555.avi", 30, 20, 2}, {"bgr24.avi", 30, 20, 2},
        {"mjpeg.avi", 320, 240, 120}, {"mpeg4.avi", 64, 48, 8},  {"msvideo1.avi", 64, 48, 3},
        {"cinepak.avi", 64, 48, 3},   {"h264-bt709.avi", 64, 48, 3},
    };
    // Each fixture must report its stream's size and frame count and draw a frame 0 whose checksum
    // matches the one the fixtures expect for that file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQxAVIImage image;
        image.LoadFromFilePath(Fixture(c.name));
        EXPECT_EQ(image.PixelWidth(), c.width);
        EXPECT_EQ(image.PixelHeight(), c.height);
        EXPECT_EQ(image.FrameCount(), c.frames);
        EXPECT_FALSE(image.IsEmpty());
        EXPECT_EQ(DrawnChecksum(image), ExpectedFrameChecksum(c.name));
    }
}

TEST(QxAVIImage, FilesThatAreNoVideoFailWithTheMessageOfTheirStep)
{
    // A path in the temporary folder that nothing in this test creates, so it fails at the same
    // step as files that are no AVI container.
    const std::string missing = (std::filesystem::temp_directory_path() / "glintara-no-such-video.avi").string();
    struct Case {
        std::string path;
        const char* message;
    };
    // Files that are no AVI container fail when opened; audio.avi opens but fails one step later,
    // when its stream is sought.
    const Case cases[] = {
        {Fixture("text.avi"), "Failed to open AVI file"},
        {Fixture("wave.avi"), "Failed to open AVI file"},
        {Fixture("mp4.avi"), "Failed to open AVI file"},
        {missing, "Failed to open AVI file"},
        {Fixture("audio.avi"), "Failed to open AVI stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.path), c.message) << c.path;
}

TEST(QxAVIImage, ThirtyTwoBitFramesFailAfterTheStreamsSizeAndLengthAreTaken)
{
    // The message is taken from a separate image first, so that this image's own load can swallow
    // the exception and the test can see what the failed load left behind.
    TQxAVIImage image;
    EXPECT_EQ(LoadError(Fixture("bgra.avi")), "Cannot process AVI with bmih.biBitCount = 32");
    try {
        image.LoadFromFilePath(Fixture("bgra.avi"));
    } catch (const Exception&) {
    }
    // Size and length are already set when the 32-bit frame is refused.
    EXPECT_EQ(image.PixelWidth(), 30);
    EXPECT_EQ(image.PixelHeight(), 20);
    EXPECT_EQ(image.FrameCount(), 2u);
}

TEST(QxAVIImage, LoadingFromAStreamChangesNothing)
{
    TQxAVIImage image;
    image.LoadFromFilePath(Fixture("pal8.avi"));
    // After LoadFromStream the image must still report pal8.avi's width, length and frame, so
    // nothing from the mjpeg stream is taken.
    TMemoryStream other(testfiles::ReadFile(Fixture("mjpeg.avi")));
    image.LoadFromStream(other);
    EXPECT_EQ(image.PixelWidth(), 30);
    EXPECT_EQ(image.FrameCount(), 2u);
    EXPECT_EQ(DrawnChecksum(image), ExpectedFrameChecksum("pal8.avi"));
}

TEST(QxAVIImage, CopiesTakeTheFrameAndSizeButNotTheLength)
{
    TQxAVIImage source;
    source.LoadFromFilePath(Fixture("mpeg4.avi"));
    TQxAVIImage copy;
    // The copy gets the drawn frame and the pixel size, but its frame count stays 0.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.PixelWidth(), 64);
    EXPECT_EQ(copy.PixelHeight(), 48);
    EXPECT_EQ(copy.FrameCount(), 0u);
    EXPECT_EQ(DrawnChecksum(copy), ExpectedFrameChecksum("mpeg4.avi"));

    // A null source empties the copy instead of throwing.
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.PixelWidth(), 0);
    EXPECT_EQ(copy.PixelHeight(), 0);
    EXPECT_TRUE(copy.IsEmpty());

    // A graphic of another class cannot be copied in and raises EConvertError.
    TBitmap bitmap;
    EXPECT_THROW(copy.CopyFrom(&bitmap), EConvertError);
}

TEST(QxAVIImage, ResizingAndSavingAreNotOffered)
{
    TQxAVIImage image;
    image.LoadFromFilePath(Fixture("pal8.avi"));
    TMemoryStream stream;
    // Each operation must throw EAbstractError with its stock message; reaching ADD_FAILURE means
    // it returned normally.
    for (const auto& operation : std::initializer_list<std::function<void()>>{
             [&] { image.SetPixelWidth(10); }, [&] { image.SetPixelHeight(10); },
             [&] { image.SaveToStream(stream); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const EAbstractError& e) {
            EXPECT_EQ(e.Message(), "Abstract Error");
        }
    }
    // The refused setters left the loaded width untouched.
    EXPECT_EQ(image.PixelWidth(), 30);
}

TEST(QxAVIImage, PicturesLoadAviFilesByTheirExtension)
{
    // Registration appends the avi format at the end of the registry, which is how TPicture finds
    // the class from the file's extension below.
    RegisterAviUnit();
    const std::vector<TPictureFormat> formats = PictureFormats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().extension, "avi");
    EXPECT_EQ(formats.back().description, "AVI Video");

    TPicture picture;
    picture.LoadFromFile(Fixture("mjpeg.avi"));
    auto* image = dynamic_cast<TQxAVIImage*>(picture.Graphic());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FrameCount(), 120u);
    EXPECT_EQ(picture.Width(), 320);
    EXPECT_EQ(picture.Height(), 240);

    TPicture copy;
    // Copying a picture keeps the graphic's class, its size and its drawn frame.
    copy.CopyFrom(&picture);
    ASSERT_NE(dynamic_cast<TQxAVIImage*>(copy.Graphic()), nullptr);
    EXPECT_EQ(copy.Width(), 320);
    EXPECT_EQ(DrawnChecksum(*copy.Graphic()), ExpectedFrameChecksum("mjpeg.avi"));

    UnregisterAviUnit();
    // Once unregistered, the extension no longer resolves to any class.
    EXPECT_EQ(FindPictureClass("avi"), nullptr);
}
