// The image limits in the platform's decoders: a picture at the pixel limit
// loads, one column more fails with the decoder's own error. The limits are
// lowered for the test, so that the pictures stay small.

#include "JpegEncode.h"
#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit bitmap of grey 0, or the same without its file header and with
// the doubled height of an icon image (the AND mask follows).
Bytes BitmapBody(int width, int height, bool icon)
{
    ByteWriter w;
    w.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(icon ? 2 * height : height));
    w.u16(1).u16(8).u32(0).u32(0).u32(0).u32(0).u32(1).u32(0);
    w.u32(0);   // one colour
    w.raw(Bytes(DibStride(width, 8) * height, 0));
    if (icon)
        w.raw(Bytes(DibStride(width, 1) * height, 0));
    return w.bytes;
}

Bytes BmpFile(int width, int height)
{
    ByteWriter w;
    w.u8('B').u8('M').u32(0).u32(0).u32(14 + 40 + 4);
    w.raw(BitmapBody(width, height, false));
    return w.bytes;
}

Bytes IcoFile(int width, int height)
{
    const Bytes body = BitmapBody(width, height, true);
    ByteWriter w;
    w.u16(0).u16(1).u16(1);
    w.u8(0).u8(0).u8(0).u8(0).u16(1).u16(8).u32(static_cast<std::uint32_t>(body.size())).u32(6 + 16);
    w.raw(body);
    return w.bytes;
}

Bytes JpegFile(int width, int height)
{
    return EncodeJpeg(Bytes(static_cast<std::size_t>(width) * height, 128), width, height,
                      {"grey", 1, JCS_GRAYSCALE, false});
}

// "" when it loads, else the class and message of the error.
std::string LoadError(TGraphic& graphic, const Bytes& bytes)
{
    TMemoryViewStream stream(bytes.data(), bytes.size());
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception& error) {
        return std::string(error.ClassName()) + ": " + error.Message();
    }
    return graphic.PixelWidth() == 0 ? "empty" : "";
}

} // namespace

TEST(ImageLimit, EachDecoderLoadsUpToTheLimitAndRefusesPastIt)
{
    const limits::ScopedImageLimits small(100 * 100);
    struct Case {
        const char* name;
        std::function<Bytes(int, int)> file;
        std::function<std::unique_ptr<TGraphic>()> graphic;
        const char* pastTheLimit;
    };
    const Case cases[] = {
        {"bmp", BmpFile, [] { return std::make_unique<TBitmap>(); }, "EInvalidGraphic: Bitmap image is not valid"},
        {"ico", IcoFile, [] { return std::make_unique<TIcon>(); }, "EInvalidGraphic: Icon image is not valid"},
        {"jpeg", JpegFile, [] { return std::make_unique<TJPEGImage>(); }, "EOutOfMemory: Out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(*c.graphic(), c.file(100, 100)), "");
        EXPECT_EQ(LoadError(*c.graphic(), c.file(101, 100)), c.pastTheLimit);
        EXPECT_EQ(LoadError(*c.graphic(), c.file(100, 101)), c.pastTheLimit);
    }
}
