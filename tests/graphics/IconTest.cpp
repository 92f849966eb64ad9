// Icons: which image a 32 x 32 request picks, transparency through the AND
// mask at every bit depth, alpha, PNG images and damaged files.

#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

namespace {

// Describes one image of an ICO file in the form ImageBytes writes it.
struct IconImage {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<gdi::RGBQUAD> colors;
    std::vector<std::uint32_t> pixels;  // indices, or 0xAARRGGBB for 24/32 bits; top row first
    std::vector<int> mask;              // 1 = transparent; empty: all opaque
};

std::vector<std::uint8_t> ImageBytes(const IconImage& image)
{
    ByteWriter w;
    // The 40-byte info header gives twice the height, because the colour image and the AND mask
    // are stored one after the other. Compression and size fields are left 0.
    w.u32(40).u32(image.width).u32(2 * image.height).u16(1).u16(image.bits).u32(0).u32(0).u32(0).u32(0);
    // The colours-used field equals the palette length, and the entries follow as blue, green,
    // red, 0.
    w.u32(static_cast<std::uint32_t>(image.colors.size())).u32(0);
    for (const auto& c : image.colors)
        w.u8(c.rgbBlue).u8(c.rgbGreen).u8(c.rgbRed).u8(0);
    const std::size_t stride = DibStride(image.width, image.bits);
    // Rows are written bottom-up, as in a DIB.
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[y * image.width + x];
            if (image.bits <= 8) {
                // Indices are packed from the high bits, and x * image.bits % 8 means (x * bits) %
                // 8. With 4 bits, pixel 0 shifts by 4 and pixel 1 by 0 in byte 0; with 1 bit,
                // pixel 3 shifts by 4.
                row[x * image.bits / 8] |= static_cast<std::uint8_t>(p << (8 - image.bits - x * image.bits % 8));
            } else {
                // Deeper pixels are written low byte first, so 0xFF0000 becomes 0, 0, 255, which
                // is red in blue-green-red order. A 32-bit value's alpha lands in the fourth byte.
                const int bytes = image.bits / 8;
                for (int b = 0; b < bytes; ++b)
                    row[x * bytes + b] = static_cast<std::uint8_t>(p >> (8 * b));
            }
        }
        w.raw(row);
    }
    // The AND mask has 1 bit per pixel and its own padded stride, and is also written bottom-up.
    const std::size_t maskStride = DibStride(image.width, 1);
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        // An empty mask writes all-zero rows, which leaves every pixel opaque.
        for (int x = 0; x < image.width && !image.mask.empty(); ++x)
            if (image.mask[y * image.width + x])
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        w.raw(row);
    }
    return w.bytes;
}

std::vector<std::uint8_t> IcoFile(const std::vector<IconImage>& images)
{
    ByteWriter w;
    // The directory is reserved 0, type 1 and the image count, followed by one 16-byte entry per
    // image.
    w.u16(0).u16(1).u16(static_cast<unsigned>(images.size()));
    std::vector<std::vector<std::uint8_t>> bodies;
    // Image data starts after the 6-byte directory and all the entries; with one image that is
    // offset 22.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& image : images) {
        bodies.push_back(ImageBytes(image));
        // Width and height get one byte each, so a width of 256 would be written as 0. The colour
        // count and reserved bytes are 0 and planes is 1.
        w.u8(image.width & 0xFF).u8(image.height & 0xFF).u8(0).u8(0).u16(1).u16(image.bits);
        // Each entry records its body's size and offset, and the offset advances so the bodies lie
        // back to back in entry order.
        w.u32(static_cast<std::uint32_t>(bodies.back().size())).u32(offset);
        offset += static_cast<std::uint32_t>(bodies.back().size());
    }
    for (const auto& body : bodies)
        w.raw(body);
    return w.bytes;
}

void Load(TIcon& icon, const std::vector<std::uint8_t>& bytes)
{
    TMemoryViewStream stream(bytes.data(), bytes.size());
    icon.LoadFromStream(stream);
}

// A square image with every pixel 0, a zero-filled palette of 2^bits entries when bits is at most
// 8, and no mask.
IconImage Blank(int size, int bits)
{
    IconImage image{size, size, bits, {}, std::vector<std::uint32_t>(size * size, 0), {}};
    if (bits <= 8)
        image.colors.resize(std::size_t{1} << bits);
    return image;
}

constexpr gdi::COLORREF Grey = gdi::RGB(128, 128, 128);
constexpr gdi::COLORREF Red = gdi::RGB(255, 0, 0);

} // namespace

TEST(Icon, PicksClosestSizeThenMostColours)
{
    TIcon icon;
    // Two images are 32 wide; of those, the 8-bit one at index 2 wins over the 4-bit one.
    Load(icon, IcoFile({Blank(16, 8), Blank(32, 4), Blank(32, 8), Blank(48, 32)}));
    EXPECT_EQ(icon.ImageCount(), 4);
    EXPECT_EQ(icon.ChosenImage(), 2);
    EXPECT_EQ(icon.BitsPerPixel(), 8);
    EXPECT_EQ(icon.PixelWidth(), 32);

    Load(icon, IcoFile({Blank(16, 32), Blank(48, 4)}));
    // 16 and 48 both differ from 32 by 16, so the 32-bit image at index 0 wins over the 4-bit one.
    EXPECT_EQ(icon.ChosenImage(), 0);  // equally far: more colours
}

// The same picture at every depth: red, masked, red, masked-and-white.
// Masked black pixels show the background; a masked white pixel inverts it.
TEST(Icon, MaskShowsTheBackgroundAtEveryDepth)
{
    const gdi::RGBQUAD black{0, 0, 0, 0}, red{0, 0, 255, 0}, white{255, 255, 255, 0};
    // Each image is 4 x 1 with mask 0, 1, 0, 1. In the 1-bit case pixel 3 is index 0, black; in
    // the others it is index 2 or 0xFFFFFF, white.
    const IconImage images[] = {
        {4, 1, 1, {black, red}, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {4, 1, 4, {black, red, white}, {1, 0, 1, 2}, {0, 1, 0, 1}},
        {4, 1, 8, {black, red, white}, {1, 0, 1, 2}, {0, 1, 0, 1}},
        {4, 1, 24, {}, {0xFF0000, 0, 0xFF0000, 0xFFFFFF}, {0, 1, 0, 1}},
    };
    for (const IconImage& image : images) {
        SCOPED_TRACE(image.bits);
        TIcon icon;
        Load(icon, IcoFile({image}));
        EXPECT_TRUE(icon.HasTransparency());
        TestSurface surface(4, 1, Grey);
        TCanvas canvas(surface.dc.get());
        canvas.Draw(0, 0, &icon);
        EXPECT_EQ(surface.Pixel(0, 0), Red);
        EXPECT_EQ(surface.Pixel(1, 0), Grey);
        EXPECT_EQ(surface.Pixel(2, 0), Red);
        // A masked black pixel leaves the grey 128, while a masked white one inverts it to 255 -
        // 128 = 127.
        EXPECT_EQ(surface.Pixel(3, 0), image.bits == 1 ? Grey : gdi::RGB(127, 127, 127));
    }
}

TEST(Icon, AlphaBlendsOverTheBackground)
{
    // Alpha is the top byte: opaque red, red at 0x80, and fully transparent white.
    IconImage image{3, 1, 32, {}, {0xFFFF0000, 0x80FF0000, 0x00FFFFFF}, {}};
    TIcon icon;
    Load(icon, IcoFile({image}));
    EXPECT_TRUE(icon.HasAlpha());
    TestSurface surface(6, 1, gdi::RGB(255, 255, 255));
    TCanvas canvas(surface.dc.get());
    // Stretching 3 pixels over 6 gives each source pixel two columns.
    canvas.StretchDraw(TRect{0, 0, 6, 1}, &icon);
    // Red at alpha 128 over white keeps red at 255 and gives green and blue 255 x 127 / 255 = 127.
    const gdi::COLORREF half = gdi::RGB(255, 127, 127), white = gdi::RGB(255, 255, 255);
    const gdi::COLORREF expected[] = {Red, Red, half, half, white, white};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(surface.Pixel(x, 0), expected[x]) << x;
}

namespace {

// Stands in for the PNG picture class: takes any data as a 7 x 5 picture.
class TPngStandIn : public TGraphic {
public:
    GLINTARA_GRAPHIC_CLASS(TPngStandIn)
    void LoadFromStream(TStream& stream) override { loadedBytes = stream.Size(); }
    bool IsEmpty() const override { return false; }
    int PixelWidth() const override { return 7; }
    int PixelHeight() const override { return 5; }
    std::int64_t loadedBytes = 0;
};
GLINTARA_DEFINE_GRAPHIC_CLASS(TPngStandIn, TGraphic)

std::vector<std::uint8_t> IcoWithPng()
{
    ByteWriter file;
    // One entry, 32 x 32 at 32 bits, whose 16 data bytes start at 22, right after the 6-byte
    // directory and the 16-byte entry.
    file.u16(0).u16(1).u16(1).u8(32).u8(32).u8(0).u8(0).u16(1).u16(32).u32(16).u32(22);
    // The 8-byte PNG signature followed by an IHDR chunk's length and type, exactly the entry's 16
    // bytes.
    file.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    return file.bytes;
}

} // namespace

TEST(Icon, PngImagesGoToTheClassRegisteredForPng)
{
    TIcon icon;
    try {
        // With no class registered for png, loading must throw.
        Load(icon, IcoWithPng());
        ADD_FAILURE() << "loaded without a PNG class";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Icon image stored as PNG needs the PNG picture format");
    }
    RegisterPictureFormat("png", "Stand-in", TPngStandIn::ClassInfo());
    Load(icon, IcoWithPng());
    UnregisterPictureClass(TPngStandIn::ClassInfo());
    EXPECT_TRUE(icon.StoredAsPng());
    EXPECT_EQ(icon.PixelWidth(), 7);
    EXPECT_EQ(icon.PixelHeight(), 5);
}

TEST(Icon, DamagedFilesFailCleanly)
{
    // The valid file is the 22-byte directory, then from offset 22 the 40-byte header, the
    // 256-entry palette and the pixel and mask rows.
    const std::vector<std::uint8_t> good = IcoFile({Blank(32, 8)});
    std::vector<std::vector<std::uint8_t>> damaged;
    damaged.push_back({0, 0, 1, 0});                                 // short directory
    damaged.push_back({0, 0, 2, 0, 1, 0});                          // a cursor, no entries
    damaged.push_back({0, 0, 1, 0, 0xFF, 0xFF});                    // entries past the end
    auto offsetPastEnd = good;
    // Byte 18 is the low byte of the first entry's image offset, so 0xFF turns 22 into 255.
    offsetPastEnd[18] = 0xFF;                                        // image offset
    damaged.push_back(offsetPastEnd);
    auto hugeWidth = good;
    // The header starts at 22 and its width field at 26, so these set the width's low two bytes to
    // 0xFF.
    hugeWidth[22 + 4] = 0xFF, hugeWidth[22 + 5] = 0xFF;             // header width 65535+
    damaged.push_back(hugeWidth);
    // 80 bytes stop 18 bytes into the colour table, after the 62 bytes of directory and header.
    damaged.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 80));  // truncated image
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        TIcon icon;
        try {
            Load(icon, damaged[i]);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Icon image is not valid");
        }
        // A failed load must leave the icon empty.
        EXPECT_TRUE(icon.IsEmpty());
    }
}
