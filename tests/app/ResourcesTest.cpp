// The resources the program carries: present under their names (case
// ignored), and the built-in star shaped as the star window expects.

#include "platform/core/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Resources, EveryResourceIsEmbeddedUnderItsName)
{
    struct Case {
        const char* type;
        const char* name;
        std::size_t size;
    } cases[] = {
        {"GIF", "Star", 0}, {"bitmap", "QxPreviewGlyph", 0}, {"DIALOG", "QXDLGTEMPLATE", 82},
        {"ICON", "MAINICON", 0}, {"VERSION", "VERSIONINFO", 0},
    };
    for (const Case& c : cases) {
        const ResourceEntry* entry = FindResource(c.type, c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        if (c.size != 0) {
            EXPECT_EQ(entry->size, c.size) << c.name;
        }
    }
    TResourceStream star("GIF", "Star");
    char signature[6];
    star.ReadBuffer(signature, 6);
    EXPECT_EQ(std::string(signature, 6), "GIF89a");
}

TEST(Resources, TheDialogTemplateLeavesRoomForThePicturePanel)
{
    const ResourceEntry* entry = FindResource("DIALOG", "QXDLGTEMPLATE");
    ASSERT_NE(entry, nullptr);
    auto u16 = [&](std::size_t at) { return entry->data[at] | entry->data[at + 1] << 8; };
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(u32(0), 0x54000444u);  // child, visible, siblings clipped, 3-D, control, font
    EXPECT_EQ(u16(8), 1);            // one control
    EXPECT_EQ(u16(14), 316);
    EXPECT_EQ(u16(16), 76);
    EXPECT_EQ(u16(24), 8);           // point size, then "MS Sans Serif"
    EXPECT_EQ(u32(56), 0x40020000u); // the hidden place-holder
    EXPECT_EQ(u16(68), 204);
    EXPECT_EQ(u16(72), 1119);
    EXPECT_EQ(u16(76), 0x0082);      // static text by system class
}

TEST(Resources, TheCommittedStarHasTheShapeTheWindowExpects)
{
    const std::string command = std::string("python3 ") + GLINTARA_SOURCE_DIR + "/app/resources/make_star.py --check " +
                                GLINTARA_SOURCE_DIR + "/app/resources/star.gif";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
