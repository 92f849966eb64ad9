// Reading a metafile's structure in process: the size each header kind
// gives, the kind told from the content, and the damaged files refused
// before any record interpreter sees them.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace metafile_test;
using metafile_render::Kind;

// Expected header-derived values for one fixture; unitsPerInch is 0 in every non-placeable case
// listed.
struct SizeCase {
    const char* file;
    Kind kind;
    int width;
    int height;
    bool placeable;
    int unitsPerInch;
};

class MetafileSize : public testing::TestWithParam<SizeCase> {};

TEST_P(MetafileSize, ComesFromTheHeaderKind)
{
    const SizeCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = Fixture(c.file);
    const MetafileStructure structure = ReadMetafileStructure(bytes.data(), bytes.size());
    EXPECT_EQ(structure.kind, c.kind);
    EXPECT_EQ(structure.width, c.width);
    EXPECT_EQ(structure.height, c.height);
    EXPECT_EQ(structure.placeable, c.placeable);
    EXPECT_EQ(structure.unitsPerInch, c.unitsPerInch);
}

// For placeable files the width is the box width times 96 over unitsPerInch: rect_placeable.wmf at
// 1440 units per inch needs a box 1440 units wide for 96 pixels and 960 high for 64.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, MetafileSize,
    testing::Values(
        // Placeable: the box in units per inch, at 96 pixels per inch.
        SizeCase{"rect_placeable.wmf", Kind::Wmf, 96, 64, true, 1440},
        SizeCase{"rect_placeable_window.wmf", Kind::Wmf, 96, 64, true, 1440},
        SizeCase{"shapes.wmf", Kind::Wmf, 96, 64, true, 1200},
        SizeCase{"clipart.wmf", Kind::Wmf, 640, 480, true, 1200},
        // Standard: the window extent, the viewport extent over it, or 256.
        SizeCase{"rect_standard.wmf", Kind::Wmf, 96, 64, false, 0},
        SizeCase{"rect_viewport.wmf", Kind::Wmf, 96, 64, false, 0},
        SizeCase{"rect_default.wmf", Kind::Wmf, 256, 256, false, 0},
        // Enhanced: the frame in hundredths of a millimetre.
        SizeCase{"rect.emf", Kind::Emf, 96, 48, false, 0},
        SizeCase{"shapes.emf", Kind::Emf, 98, 64, false, 0},
        SizeCase{"clipart.emf", Kind::Emf, 642, 480, false, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) {
        // Test names may hold only letters, digits and underscores, so "rect.emf" becomes
        // "rect_emf".
        std::string name = info.param.file;
        for (char& c : name)
            if (c == '.')
                c = '_';
        return name;
    });

TEST(MetafileStructure, DualFilesAreToldByTheirEmfPlusComments)
{
    // Only the dual file carries EMF+ comments, so emfPlus must be set for it and clear for the
    // plain enhanced file.
    const std::vector<std::uint8_t> dual = Fixture("dual.emf"), plain = Fixture("rect.emf");
    EXPECT_TRUE(ReadMetafileStructure(dual.data(), dual.size()).emfPlus);
    EXPECT_FALSE(ReadMetafileStructure(plain.data(), plain.size()).emfPlus);
}

TEST(MetafileStructure, EnhancedFrameBecomesReferenceDevicePixels)
{
    // rect.emf: 960 pixels over 254 mm, frame 2540 x 1270 hundredths of a mm.
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    // The frame width of 2540 hundredths is 25.4 mm, and 25.4 times 960 over 254 gives 96; 1270
    // gives 48 the same way.
    const metafile_render::Frame frame = ReadMetafileStructure(bytes.data(), bytes.size()).frame;
    EXPECT_DOUBLE_EQ(frame.left, 0);
    EXPECT_DOUBLE_EQ(frame.top, 0);
    EXPECT_DOUBLE_EQ(frame.right, 96);
    EXPECT_DOUBLE_EQ(frame.bottom, 48);
}

// rect.emf with the header's two extensions: the device's size in whole
// millimetres, here too small (250 of 254), and exact in micrometres. The
// micrometres count unless the description starts inside the extension.
TEST(MetafileStructure, EnhancedFrameUsesTheDevicesMicrometresWhereTheHeaderHasThem)
{
    // descriptionAt is the description offset written into the header, with 0 leaving none; right
    // and bottom are the expected frame edges.
    struct Case {
        const char* name;
        std::uint32_t descriptionAt;
        double right, bottom;
    };
    for (const Case& c : {Case{"extended", 0, 96, 48}, Case{"description inside", 100, 97.536, 48.768}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = Fixture("rect.emf");
        // Twenty zero bytes at offset 88 open room for the two extensions after the base header.
        bytes.insert(bytes.begin() + 88, 20, 0);
        // The header record's size at offset 4 and the file size at offset 48 must both grow by
        // the 20 inserted bytes, or the file would be refused as damaged.
        PutU32(bytes, 4, 108);
        PutU32(bytes, 48, U32(bytes, 48) + 20);
        // With 250 mm as the device width, the frame becomes 25.4 times 960 over 250, which is
        // 97.536, and 12.7 times 960 over 250, which is 48.768. These are the expected values when
        // the micrometres are ignored.
        PutU32(bytes, 80, 250), PutU32(bytes, 84, 250);
        PutU32(bytes, 100, 254000), PutU32(bytes, 104, 254000);
        // A description starting at offset 100 lies inside the 88 to 108 extension, so the
        // micrometre fields cannot be trusted and the millimetres are used.
        if (c.descriptionAt != 0)
            PutU32(bytes, 60, 2), PutU32(bytes, 64, c.descriptionAt);
        const metafile_render::Frame frame = ReadMetafileStructure(bytes.data(), bytes.size()).frame;
        EXPECT_DOUBLE_EQ(frame.right, c.right);
        EXPECT_DOUBLE_EQ(frame.bottom, c.bottom);
    }
}

struct DamageCase {
    const char* name;
    const char* file;
    // Changes the fixture's bytes in place before they are read.
    std::function<void(std::vector<std::uint8_t>&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedMetafile : public testing::TestWithParam<DamageCase> {};

// Refused by our own reading, before any interpreter could see the file.
TEST_P(DamagedMetafile, IsRefusedInProcess)
{
    std::vector<std::uint8_t> bytes = Fixture(GetParam().file);
    GetParam().damage(bytes);
    // Passes only if reading throws EInvalidGraphic with exactly this message. A normal return
    // reaches FAIL, and any other exception type escapes the catch and fails the test.
    try {
        ReadMetafileStructure(bytes.data(), bytes.size());
        FAIL() << "accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid");
    }
}

void Truncate(std::vector<std::uint8_t>& bytes, std::size_t size) { bytes.resize(size); }

// Each damage keeps the rest of the file consistent where it can, so that one check alone must
// refuse it. The empty-frame case zeroes the frame's right edge at offset 32. The zero units per
// inch at offset 14 would leave nothing to divide the placeable box by.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMetafile,
    testing::Values(
        DamageCase{"empty", "rect.emf", [](auto& b) { b.clear(); }},
        DamageCase{"not_a_metafile", "rect.emf",
                   [](auto& b) { b.assign({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }},
        DamageCase{"truncated_placeable_header", "rect_placeable.wmf", [](auto& b) { Truncate(b, 20); }},
        DamageCase{"truncated_standard_header", "rect_standard.wmf", [](auto& b) { Truncate(b, 12); }},
        DamageCase{"truncated_emf_header", "rect.emf", [](auto& b) { Truncate(b, 60); }},
        DamageCase{"wmf_without_end_record", "rect_standard.wmf", [](auto& b) { Truncate(b, b.size() - 6); }},
        DamageCase{"wmf_cut_inside_a_record", "shapes.wmf", [](auto& b) { Truncate(b, b.size() - 20); }},
        DamageCase{"wmf_record_beyond_the_file", "rect_standard.wmf",
                   [](auto& b) {
                       // Raising the header's largest-record field at offset 12 lets the rectangle
                       // record's size pass that check, so only the file's length can refuse the
                       // record.
                       PutU32(b, 12, 0x10000);
                       PutU32(b, FindWmfRecord(b, 0x041B), 0x10000);
                   }},
        DamageCase{"wmf_record_larger_than_the_header_says", "rect_standard.wmf",
                   [](auto& b) { PutU32(b, 12, 3); }},
        DamageCase{"wmf_polygon_points_beyond_the_record", "shapes.wmf",
                   [](auto& b) { PutU16(b, FindWmfRecord(b, 0x0324) + 6, 0x7FFF); }},
        DamageCase{"wmf_bitmap_header_broken", "bitmap.wmf",
                   [](auto& b) { PutU32(b, FindWmfRecord(b, 0x0F43) + 6 + 22, 7); }},
        DamageCase{"placeable_with_no_units_per_inch", "rect_placeable.wmf", [](auto& b) { PutU16(b, 14, 0); }},
        DamageCase{"placeable_larger_than_any_picture", "rect_placeable.wmf",
                   [](auto& b) {
                       // A box right edge of 32767 at one unit per inch would mean 32767 times 96
                       // pixels, far past the widest declared size.
                       PutU16(b, 10, 32767);
                       PutU16(b, 14, 1);
                   }},
        DamageCase{"emf_record_size_not_a_multiple_of_4", "rect.emf",
                   [](auto& b) { PutU32(b, FindEmfRecord(b, 43) + 4, 22); }},
        DamageCase{"emf_record_shorter_than_its_layout", "rect.emf",
                   [](auto& b) {
                       // The rectangle record drops to 8 bytes and loses its 16 bytes of
                       // coordinates. The file size at offset 48 is set to the new length, so only
                       // the record's layout is at fault.
                       const std::size_t at = FindEmfRecord(b, 43);
                       PutU32(b, at + 4, 8);
                       b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                               b.begin() + static_cast<std::ptrdiff_t>(at + 24));
                       PutU32(b, 48, static_cast<std::uint32_t>(b.size()));
                   }},
        DamageCase{"emf_longer_than_the_file", "rect.emf", [](auto& b) { PutU32(b, 48, 0x7FFFFFF0); }},
        DamageCase{"emf_without_end_record", "rect.emf",
                   [](auto& b) {
                       // Cutting the last 20 bytes removes the end record. Restoring the file size
                       // leaves its absence as the only fault.
                       Truncate(b, b.size() - 20);
                       PutU32(b, 48, static_cast<std::uint32_t>(b.size()));
                   }},
        DamageCase{"emf_empty_frame", "rect.emf", [](auto& b) { PutU32(b, 32, 0); }},
        DamageCase{"emf_frame_beyond_32_bits", "rect.emf",
                   [](auto& b) {
                       // 2147483647 device pixels per millimetre over a 25.4 mm frame is about
                       // 54.5 billion pixels, beyond 32 bits.
                       PutU32(b, 72, 0x7FFFFFFF);  // reference device pixels
                       PutU32(b, 80, 1);           // over one millimetre
                   }},
        DamageCase{"emf_bitmap_outside_its_record", "bitmap.emf",
                   [](auto& b) { PutU32(b, FindEmfRecord(b, 81) + 56, 0x100000); }},
        DamageCase{"emf_plus_record_beyond_its_comment", "dual.emf",
                   [](auto& b) { PutU32(b, FindEmfRecord(b, 70) + 16 + 4, 0x1000); }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
