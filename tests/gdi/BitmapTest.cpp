// Bitmap formats, memory layout, DIB transfers and packed DIBs.

#include "Canvas.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gditest;

namespace {

// Sets only width, height, bit count and compression. Every other field stays zero from the
// value-initialisation, including biSize, biPlanes, biClrUsed and the colour table. A positive
// height gives a bottom-up DIB and a negative one a top-down DIB.
BITMAPINFO Info(int width, int height, int bits, DWORD compression = BI_RGB)
{
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = compression;
    return info;
}

// A packed DIB: header, table and pixel bytes one after another.
std::vector<BYTE> Packed(const BITMAPINFOHEADER& header, std::vector<RGBQUAD> table, std::vector<BYTE> pixels)
{
    // The header's raw bytes come first, whatever its biSize says. Each table entry is appended as
    // blue, green, red and a zero reserved byte, ignoring q.rgbReserved. The pixels follow. For
    // two entries and 20 run bytes the result is sizeof header + 8 + 20 bytes.
    std::vector<BYTE> data(sizeof header);
    std::memcpy(data.data(), &header, sizeof header);
    for (const RGBQUAD& q : table)
        data.insert(data.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    data.insert(data.end(), pixels.begin(), pixels.end());
    return data;
}

} // namespace

// Two 32-bit pixels make 8-byte rows. For height 3 (bottom-up) the top row is the last of the
// three in memory, at offset 2 × 8 = 16, and the view walks upward with stride -8. For height -3
// the top row is first in memory and the stride is +8.
TEST(GdiBitmaps, DibSectionLayoutFollowsHeightSign)
{
    for (int height : {3, -3}) {
        BITMAPINFO info = Info(2, height, 32);
        void* bits = nullptr;
        UniqueBitmap bitmap(CreateDIBSection({}, &info, DIB_RGB_COLORS, &bits));
        ASSERT_TRUE(bitmap);
        BitmapView view;
        ASSERT_TRUE(GetBitmapView(bitmap.get(), view));
        EXPECT_EQ(view.stride, height > 0 ? -8 : 8);
        // Bottom-up memory starts with the bottom row.
        EXPECT_EQ(view.top, static_cast<BYTE*>(bits) + (height > 0 ? 16 : 0));
        // GetObject must fill a whole DIBSECTION, which proves this is a DIB section. The header
        // keeps the height sign as given, while bmWidthBytes is always the positive row size.
        DIBSECTION ds;
        ASSERT_EQ(GetObject(bitmap.get(), sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBmih.biHeight, height);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    }
}

// Three 32-bit pixels give 12-byte rows with a positive stride because the bitmap is top-down.
// top[3] is the fourth byte of pixel 0, which the test expects to be 0xFF.
TEST(GdiBitmaps, ScreenCompatibleBitmapIsTopDownOpaqueRgb32)
{
    HDC screen = GetDC(nullptr);
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen, 3, 2));
    ReleaseDC(nullptr, screen);
    BitmapView view;
    ASSERT_TRUE(GetBitmapView(bitmap.get(), view));
    EXPECT_EQ(view.bitsPerPixel, 32);
    EXPECT_EQ(view.stride, 12);
    EXPECT_EQ(view.top[3], 0xFF);

    UniqueDC dc(CreateCompatibleDC({}));
    ScopedSelect select(dc.get(), bitmap.get());
    SetPixel(dc.get(), 1, 1, RGB(1, 2, 3));
    // The view was taken before selection and is still expected to show the write, so it points at
    // the live pixels. Pixel (1,1) is one stride down and 4 bytes in, stored blue, green, red,
    // then 0xFF.
    const BYTE* pixel = view.top + view.stride + 4;
    EXPECT_EQ((std::vector<int>(pixel, pixel + 4)), (std::vector<int>{3, 2, 1, 0xFF}));
}

// CreateCompatibleBitmap follows the bitmap currently selected into the context, not the screen. A
// fresh context yields monochrome, and the indexed canvas yields 8 bits with its own two-entry
// table.
TEST(GdiBitmaps, MemoryContextMakesBitmapsLikeItsSelection)
{
    UniqueDC dc(CreateCompatibleDC({}));
    // A fresh context holds a 1 x 1 monochrome bitmap.
    UniqueBitmap first(CreateCompatibleBitmap(dc.get(), 4, 4));
    BitmapView view;
    ASSERT_TRUE(GetBitmapView(first.get(), view));
    EXPECT_TRUE(view.monochrome);

    Canvas indexed(2, 2, 8, {Red, Green});
    UniqueBitmap second(CreateCompatibleBitmap(indexed.dc(), 4, 4));
    ASSERT_TRUE(GetBitmapView(second.get(), view));
    EXPECT_EQ(view.bitsPerPixel, 8);
    ASSERT_EQ(view.colorCount, 2);
    // RGBQUAD order is blue, green, red, so {0, 255, 0, 0} is Green, table entry 1.
    EXPECT_EQ(view.colors[1], (RGBQUAD{0, 255, 0, 0}));
}

TEST(GdiBitmaps, MonochromeFromWordAlignedRows)
{
    // Width 17: rows of 4 bytes; pixel 16 is bit 0x80 of the third byte.
    const BYTE bits[] = {0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00};
    UniqueBitmap mask(CreateBitmap(17, 2, 1, 1, bits));
    UniqueDC dc(CreateCompatibleDC({}));
    ScopedSelect select(dc.get(), mask.get());
    // Rows run top-down here. Set bits read as White and clear bits as Black. The second row's
    // 0x01 in byte 1 is pixel 8 + 7 = 15.
    EXPECT_EQ(GetPixel(dc.get(), 0, 0), White);
    EXPECT_EQ(GetPixel(dc.get(), 16, 0), White);
    EXPECT_EQ(GetPixel(dc.get(), 15, 1), White);
    EXPECT_EQ(GetPixel(dc.get(), 1, 0), Black);
    BITMAP bm;
    ASSERT_EQ(GetObject(mask.get(), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmBitsPixel, 1);
}

// The 5-5-5 BI_RGB case ignores the top bit. The masks give 5-6-5. The 0x8410 case takes red 16 of
// 31, green 32 of 63 and blue 16 of 31. These become 132, 130 and 132, which fits expansion to the
// 0 to 255 scale.
TEST(GdiBitmaps, SixteenBitFormatsExpandToFullScale)
{
    struct Case {
        DWORD compression;
        DWORD masks[3];
        WORD value;
        COLORREF expected;
    };
    const Case cases[] = {
        {BI_RGB, {0, 0, 0}, 0x7FFF, White},
        {BI_RGB, {0, 0, 0}, 0x7C00, Red},
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x07E0, Green},
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x8410, RGB(132, 130, 132)},
    };
    for (const Case& c : cases) {
        BITMAPINFO info = Info(1, 1, 16, c.compression);
        // The three masks fill the first 12 bytes of the colour table. For BI_RGB they are zero.
        std::memcpy(info.bmiColors, c.masks, sizeof c.masks);
        void* bits = nullptr;
        UniqueBitmap bitmap(CreateDIBSection({}, &info, DIB_RGB_COLORS, &bits));
        ASSERT_TRUE(bitmap);
        // Copies the single 16-bit pixel in host byte order.
        std::memcpy(bits, &c.value, 2);
        UniqueDC dc(CreateCompatibleDC({}));
        ScopedSelect select(dc.get(), bitmap.get());
        EXPECT_EQ(GetPixel(dc.get(), 0, 0), c.expected) << std::hex << c.value;
    }
}

TEST(GdiBitmaps, DibBitsRoundTripThroughIndexedBitmap)
{
    // 8-bit bottom-up rows written with SetDIBits, read back as 24 bits.
    BITMAPINFO in = Info(3, 2, 8);
    in.bmiHeader.biClrUsed = 3;
    in.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
    in.bmiColors[1] = RGBQUAD{0, 255, 0, 0};
    in.bmiColors[2] = RGBQUAD{255, 0, 0, 0};
    // The table entries in blue, green, red order are Red, Green and Blue. The bottom row 0 1 2 is
    // therefore "rgb" and the top row 2 2 1 is "bbg", each padded to 4 bytes.
    const BYTE indices[] = {0, 1, 2, 0, 2, 2, 1, 0};   // bottom row first, rows of 4 bytes
    Canvas target(3, 2, 8, {Black, Red, Green, Blue});
    // The return value is the number of rows written. The target's own table {Black, Red, Green,
    // Blue} receives the colours.
    ASSERT_EQ(SetDIBits(target.dc(), target.bitmap(), 0, 2, indices, &in, DIB_RGB_COLORS), 2);
    EXPECT_EQ(target.Picture("rgb", {Red, Green, Blue}), (std::vector<std::string>{"bbg", "rgb"}));

    // A top-down 24-bit request uses 3 × 3 = 9 bytes per row, padded to 12. The expected bytes are
    // top row Blue Blue Green, then Red Green Blue, each pixel in blue, green, red order.
    BITMAPINFO out = Info(3, -2, 24);
    BYTE pixels[2 * 12] = {};
    ASSERT_EQ(GetDIBits(target.dc(), target.bitmap(), 0, 2, pixels, &out, DIB_RGB_COLORS), 2);
    const BYTE expected[] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof expected), 0);

    // With no bits buffer and a zero bit count, GetDIBits is expected to fill the header with the
    // bitmap's own format: width 3 at 8 bits.
    BITMAPINFO query{};
    query.bmiHeader.biBitCount = 0;
    ASSERT_NE(GetDIBits(target.dc(), target.bitmap(), 0, 2, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 3);
    EXPECT_EQ(query.bmiHeader.biBitCount, 8);
}

TEST(GdiPackedDIB, RunLengthImagesDecode)
{
    BITMAPINFOHEADER header;
    header.biWidth = 4;
    header.biHeight = 3;
    header.biBitCount = 8;
    header.biCompression = BI_RLE8;
    // Two table entries follow the header: index 0 Black and index 1 White. biSizeImage is the run
    // byte count.
    header.biClrUsed = 2;
    // Bottom row: 3 x index 1, end of line; next: absolute 0 1 1 then end
    // of line; then a delta to column 2 of the top row, one index 1, end.
    std::vector<BYTE> runs = {3, 1, 0, 0, 0, 3, 0, 1, 1, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1};
    header.biSizeImage = static_cast<DWORD>(runs.size());
    std::vector<BYTE> data = Packed(header, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}, runs);
    UniqueBitmap bitmap(CreateDIBSectionFromPacked(data.data(), data.size()));
    ASSERT_TRUE(bitmap);
    UniqueDC dc(CreateCompatibleDC({}));
    ScopedSelect select(dc.get(), bitmap.get());
    std::vector<std::string> rows;
    // y = 0 is the top row, so the expected strings read top-down. The bottom row comes last. The
    // trailing 0 after the absolute "0 1 1" pads that run to an even byte count.
    for (int y = 0; y < 3; ++y) {
        std::string row;
        for (int x = 0; x < 4; ++x)
            row += GetPixel(dc.get(), x, y) == White ? '#' : '.';
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"..#.", ".##.", "###."}));
}

// The base header is 4 × 4 at 24 bits: rows of 12 bytes, 48 pixel bytes in all. Each case changes
// one field or shortens the data, for example 47 bytes for "pixels missing".
TEST(GdiPackedDIB, HostileHeadersAreRefused)
{
    auto header = [] {
        BITMAPINFOHEADER h;
        h.biWidth = 4;
        h.biHeight = 4;
        h.biBitCount = 24;
        return h;
    };
    struct Case {
        const char* what;
        BITMAPINFOHEADER h;
        std::size_t pixelBytes;
    };
    std::vector<Case> cases;
    cases.push_back({"pixels missing", header(), 47});
    BITMAPINFOHEADER h = header();
    // Widths and heights near the int limits make row-size and negation arithmetic overflow 32
    // bits if done naively. INT_MIN in particular cannot be negated.
    h.biWidth = 0x7FFFFFFF;
    cases.push_back({"absurd width", h, 48});
    h = header();
    h.biHeight = -0x7FFFFFFF - 1;
    cases.push_back({"lowest height", h, 48});
    h = header();
    h.biWidth = 65535;
    h.biHeight = 65535;
    cases.push_back({"more pixels than allowed", h, 48});
    h = header();
    h.biBitCount = 7;
    cases.push_back({"odd bit count", h, 48});
    h = header();
    h.biSize = 12;
    cases.push_back({"short header", h, 48});
    h = header();
    h.biCompression = BI_RLE8;
    cases.push_back({"run length with 24 bits", h, 48});
    h = header();
    h.biBitCount = 8;
    // An 8-bit 4 × 4 image needs only 16 pixel bytes, but this table count multiplied by 4 bytes
    // per entry runs far past the block.
    h.biClrUsed = 0xFFFFFFFF;
    cases.push_back({"table past the data", h, 16});
    h = header();
    h.biSize = 44;
    h.biBitCount = 32;
    h.biCompression = BI_BITFIELDS;
    cases.push_back({"bit-field masks over a header too short for them", h, 4});
    for (const Case& c : cases) {
        // Copied to a block of exactly its size, so that reading past it is caught.
        const std::vector<BYTE> built = Packed(c.h, {}, std::vector<BYTE>(c.pixelBytes));
        const std::vector<BYTE> data(built);
        PackedDIB packed;
        // Both the parser and the creating call must refuse each case. c.what names the failing
        // one.
        EXPECT_FALSE(ParsePackedDIB(data.data(), data.size(), packed)) << c.what;
        EXPECT_FALSE(CreateDIBSectionFromPacked(data.data(), data.size())) << c.what;
    }
    // The unaltered header with exactly 48 bytes parses, and bitsSize reports the 4 rows of 12
    // bytes.
    std::vector<BYTE> good = Packed(header(), {}, std::vector<BYTE>(48));
    PackedDIB packed;
    ASSERT_TRUE(ParsePackedDIB(good.data(), good.size(), packed));
    EXPECT_EQ(packed.bitsSize, 48u);
}

// Only AddressSanitizer (scripts/test) sees a write outside the pixels;
// without it this test shows only that the bitmap is made.
TEST(GdiPackedDIB, CorruptRunLengthDataStaysInBounds)
{
    BITMAPINFOHEADER header;
    header.biWidth = 3;
    header.biHeight = 2;
    header.biBitCount = 4;
    header.biCompression = BI_RLE4;
    // Runs longer than a row, a delta far outside, an absolute run past the end.
    const std::vector<std::vector<BYTE>> streams = {
        {255, 0x12, 255, 0x34},
        {0, 2, 200, 200, 4, 0x11},
        {0, 9, 0x12},
        {0},
    };
    // The last stream is a lone escape byte with nothing after it. A 16-entry all-zero table is
    // added, since only bounds matter here.
    for (const auto& runs : streams) {
        header.biSizeImage = static_cast<DWORD>(runs.size());
        std::vector<BYTE> data = Packed(header, std::vector<RGBQUAD>(16), runs);
        UniqueBitmap bitmap(CreateDIBSectionFromPacked(data.data(), data.size()));
        // Corrupt streams are not rejected; the bitmap is still expected to be made.
        EXPECT_TRUE(bitmap);
    }
}

TEST(GdiBitmaps, NonsenseSizesFailCleanly)
{
    HDC screen = GetDC(nullptr);
    struct Case {
        int width, height;
        const char* message;
    };
    const char* tooBig = "Not enough memory resources are available to process this command.";
    const Case cases[] = {{-1, 5, "The parameter is incorrect."}, {5, -1, "The parameter is incorrect."},
                          {1 << 30, 1 << 30, tooBig}, {0x7FFFFFFF, 2, tooBig}, {100000, 100000, tooBig}};
    for (const Case& c : cases) {
        for (bool compatible : {true, false}) {
            // The last error is cleared before each call so that the message checked below comes
            // from this call alone. Negative sizes map to the parameter message and huge ones to
            // the memory message.
            SetLastError(0);
            HBITMAP made = compatible ? CreateCompatibleBitmap(screen, c.width, c.height)
                                      : CreateBitmap(c.width, c.height, 1, 32, nullptr);
            EXPECT_FALSE(made) << c.width << "x" << c.height;
            try {
                OutOfResources();
            } catch (const EOutOfResources& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // 100000 × 100000 at 32 bits is too large for a DIB section as well.
    BITMAPINFO info = Info(100000, 100000, 32);
    EXPECT_FALSE(CreateDIBSection({}, &info, DIB_RGB_COLORS, nullptr));
    ReleaseDC(nullptr, screen);

    // With the last error cleared, the expected message is the generic one.
    SetLastError(0);
    try {
        OutOfResources();
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "Out of system resources");
    }
}

TEST(GdiScreen, EmulatesAPaletteDisplay)
{
    // The format chosen here is expected to stay in force until ResetScreenFormat. The screen
    // context is then fetched again to see the default 32 bits with no palette.
    SetScreenFormat(8, 1);
    HDC screen = GetDC(nullptr);
    UniqueDC memory(CreateCompatibleDC(screen));
    // 8 bits times 1 plane. A memory context made from this screen inherits the 8 bits.
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES), 8);
    EXPECT_EQ(GetDeviceCaps(memory.get(), BITSPIXEL), 8);
    EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen, 2, 2));
    BitmapView view;
    ASSERT_TRUE(GetBitmapView(bitmap.get(), view));
    EXPECT_EQ(view.bitsPerPixel, 8);
    ReleaseDC(nullptr, screen);
    ResetScreenFormat();
    screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    ReleaseDC(nullptr, screen);
}
