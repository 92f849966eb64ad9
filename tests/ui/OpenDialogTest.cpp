// The file-open dialog: dialog templates, the filter as shown, the
// extension window beside the standard controls, the notifications with
// the selection's full path, and the name chosen.

#include "DialogScript.h"
#include "UiTestSupport.h"

#include "platform/core/Resources.h"
#include "tests/support/TestFiles.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

// A standard dialog template of 316 x 76 units with the place-holder 1119
// (204 x 76 units, hidden) and, when asked, a second item to its right.
std::vector<std::uint8_t> MakeTemplate(bool withSideItem)
{
    // The template is built as little-endian 16-bit words, with strings as 16-bit characters
    // ending in a zero word and each item header padded to a 4-byte boundary first.
    std::vector<std::uint8_t> bytes;
    // The low byte goes first, then the next byte; any bits above the lowest 16 are dropped by the
    // casts.
    auto word = [&](unsigned value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    // The low half goes first, so 0x54000444 is written as the bytes 44 04 00 54.
    auto dword = [&](std::uint32_t value) { word(value & 0xFFFF); word(value >> 16); };
    // The cast to unsigned char keeps bytes above 127 from sign-extending before each is widened
    // to one 16-bit character.
    auto text = [&](const char* s) {
        for (; *s != 0; ++s)
            word(static_cast<unsigned char>(*s));
        word(0);
    };
    // Each item writes its style, a zero dword, its position, size and id as words, and then a
    // class given as 0xFFFF followed by an ordinal.
    auto item = [&](std::uint32_t style, int x, int y, int cx, int cy, int id) {
        // The padding counts from the first byte of the vector, so alignment is relative to the
        // template's start.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        dword(style);
        dword(0);
        for (int v : {x, y, cx, cy, id})
            word(static_cast<unsigned>(v));
        word(0xFFFF);
        word(0x0082);  // static text
        word(0);       // no text
        word(0);       // no creation data
    };
    dword(0x54000444);
    dword(0);
    // The count must match the number of item calls that follow: 1 for the plain template, 2 with
    // the side item.
    word(withSideItem ? 2 : 1);
    for (int v : {0, 0, 316, 76})
        word(static_cast<unsigned>(v));
    word(0);  // no menu
    word(0);  // no class
    word(0);  // no title
    word(8);
    text("MS Sans Serif");
    // The place-holder takes the left 204 of the dialog's 316 units, which leaves the side item,
    // at x 210, in the 112 units to its right.
    item(0x40020000, 0, 0, 204, 76, 1119);
    if (withSideItem)
        item(0x50000000, 210, 10, 40, 8, 300);
    return bytes;
}

const std::vector<std::uint8_t>& PlainTemplate()
{
    // The vector is built on first use and lives to the end of the program, so the pointer to its
    // data stays valid for the resource entries.
    static const std::vector<std::uint8_t> bytes = MakeTemplate(false);
    return bytes;
}

const std::vector<std::uint8_t>& SideItemTemplate()
{
    static const std::vector<std::uint8_t> bytes = MakeTemplate(true);
    return bytes;
}

void RegisterTestTemplates()
{
    // The entries point into the static vectors and are themselves static, so every pointer stays
    // valid.
    static const ResourceEntry entries[] = {
        {"DIALOG", "TESTTEMPLATE", PlainTemplate().data(), PlainTemplate().size()},
        {"DIALOG", "SIDETEMPLATE", SideItemTemplate().data(), SideItemTemplate().size()},
    };
    // Making this a static initialiser runs the registration once per process, however many
    // fixtures call it; the result is ignored.
    static const bool registered = RegisterResources(entries);
    (void)registered;
}

} // namespace

TEST(DialogTemplate, ReadsItsItemsAndRefusesWhatItCannotRead)
{
    const TDialogTemplate parsed = ParseDialogTemplate(SideItemTemplate());
    EXPECT_EQ(parsed.style, 0x54000444u);
    EXPECT_EQ(parsed.bounds, (gdi::RECT{0, 0, 316, 76}));
    ASSERT_EQ(parsed.items.size(), 2u);
    EXPECT_EQ(parsed.items[0].id, 1119);
    EXPECT_EQ(parsed.items[0].style, 0x40020000u);
    EXPECT_EQ(parsed.items[0].bounds, (gdi::RECT{0, 0, 204, 76}));
    EXPECT_EQ(parsed.items[1].id, 300);
    // Bounds change from x, y, width, height to edges: 210 + 40 = 250 and 10 + 8 = 18.
    EXPECT_EQ(parsed.items[1].bounds, (gdi::RECT{210, 10, 250, 18}));

    // Base units 6 x 13: 316 x 76 units are 474 x 124 pixels (123.5 rounded up).
    EXPECT_EQ(DialogUnitsToPixels(parsed.bounds), (gdi::RECT{0, 0, 474, 124}));
    // The 204 units of width at 6 pixels per 4 units give 306 pixels; the height rounds up to 124
    // as the dialog's does.
    EXPECT_EQ(DialogUnitsToPixels(parsed.items[0].bounds), (gdi::RECT{0, 0, 306, 124}));

    const std::vector<std::uint8_t>& bytes = SideItemTemplate();
    // Every shorter prefix of the bytes, the empty one included, must be refused, so the parser
    // has to check the length before each read.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(ParseDialogTemplate({bytes.data(), size}), EInvalidDialogTemplate) << size;
    std::vector<std::uint8_t> extended = bytes;
    // The first four bytes become 1, 0, 0xFF, 0xFF, the opening of the extended template form,
    // which must be refused rather than misread.
    extended[0] = 1, extended[1] = 0, extended[2] = 0xFF, extended[3] = 0xFF;
    EXPECT_THROW(ParseDialogTemplate(extended), EInvalidDialogTemplate);
}

TEST(DialogTemplate, TheProgramsTemplateIsTheOneTheTestsBuild)
{
    // The extension area that the picture dialog relies on, byte for byte.
    EXPECT_EQ(testfiles::ReadFile(testfiles::SourcePath("app/resources/dialog_template.bin")), PlainTemplate());
}

TEST(OpenDialogFilter, PairsBecomeQtNameFiltersKeepingTheDescriptions)
{
    // Each description|pattern pair becomes the description followed by its patterns in
    // parentheses, with the semicolons changed to spaces; the description is kept even when it
    // already lists the patterns.
    EXPECT_EQ(NameFiltersFromFilter("All (*.gif;*.bmp)|*.gif;*.bmp|GIF Image (*.gif)|*.gif|Odd|*.x"),
              (QStringList{"All (*.gif;*.bmp) (*.gif *.bmp)", "GIF Image (*.gif) (*.gif)", "Odd (*.x)"}));
    EXPECT_TRUE(NameFiltersFromFilter("").isEmpty());
    // A description with an empty pattern is kept and given empty parentheses rather than being
    // dropped.
    EXPECT_EQ(NameFiltersFromFilter("Lonely description|"), (QStringList{"Lonely description ()"}));
}

class OpenDialogTest : public ::testing::Test, public ApplicationFixture {
protected:
    void SetUp() override
    {
        // The templates must be registered before any Execute that names one.
        RegisterTestTemplates();
        // The process id keeps test processes that run at the same time from sharing a folder;
        // TearDown removes all of it.
        folder_ = std::filesystem::temp_directory_path() / ("glintara-open-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "sub");
        for (const char* name : {"a.gif", "b.txt"})
            std::ofstream(folder_ / name) << "x";
        // With InitialDir set to the folder, typed names and listed entries resolve against it.
        dialog_.InitialDir = folder_.string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string InFolder(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
    TOpenDialog dialog_;
};

TEST_F(OpenDialogTest, ShowsTheFilterDescriptionsAsWrittenAndFiltersByThePatterns)
{
    EXPECT_EQ(dialog_.Options, TOpenOptions{ofHideReadOnly | ofEnableSizing});
    dialog_.Filter = "All (*.gif;*.txt)|*.gif;*.txt|GIF Image (*.gif)|*.gif";
    // FilterIndex counts from 1, so 2 selects the GIF pair; the test checks that it is unchanged
    // after Execute.
    dialog_.FilterIndex = 2;
    QStringList shown;
    bool textListed = true;
    DialogScript script({Listed("a.gif"), Once([&] {
                             auto* combo = Files()->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                             for (int i = 0; i < combo->count(); ++i)
                                 shown << combo->itemText(i);
                             auto* model = Files()->findChild<QFileSystemModel*>();
                             // textListed stays false only when the model gives no valid index for
                             // b.txt under the GIF filter.
                             textListed = model->index(Files()->directory().filePath("b.txt")).isValid();
                         }),
                         Type("a.gif"), Accept()});
    ASSERT_TRUE(dialog_.Execute());
    EXPECT_EQ(shown, (QStringList{"All (*.gif;*.txt)", "GIF Image (*.gif)"}));
    EXPECT_FALSE(textListed) << "the GIF filter lists a .txt file";
    EXPECT_EQ(dialog_.FileName, InFolder("a.gif"));
    EXPECT_EQ(dialog_.FilterIndex, 2);
}

TEST_F(OpenDialogTest, NotificationsTellTheShowEachNewSelectionWithItsFullPathAndTheClose)
{
    std::vector<std::string> heard;
    dialog_.OnShow = [&](TObject*) { heard.push_back("show"); };
    dialog_.OnSelectionChange = [&](TObject*) { heard.push_back(dialog_.SelectedPath()); };
    dialog_.OnClose = [&](TObject*) { heard.push_back("close"); };
    // missing.gif names no file; the dialog still accepts it, and FileName becomes its full path.
    DialogScript script({Listed("a.gif"), Listed("sub"), Type("a.gif"), Type("sub"), Type("missing.gif"),
                         Accept()});
    ASSERT_TRUE(dialog_.Execute()) << "a typed name of no file is accepted";
    EXPECT_EQ(dialog_.FileName, InFolder("missing.gif"));
    EXPECT_EQ(dialog_.SelectedPath(), dialog_.FileName);
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(heard.front(), "show");
    EXPECT_EQ(heard.back(), "close");
    // Typing a name selects it; what is typed while nothing matches is the
    // selection too. No path is told twice in a row.
    std::vector<std::string> paths(heard.begin() + 1, heard.end() - 1);
    for (const std::string& expected : {InFolder("a.gif"), InFolder("sub"), InFolder("missing.gif")})
        EXPECT_NE(std::find(paths.begin(), paths.end(), expected), paths.end()) << expected;
    // adjacent_find returns end only when no two neighbouring entries are equal, which is the
    // check that no path is told twice in a row.
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
}

TEST_F(OpenDialogTest, CancellingKeepsTheFileName)
{
    dialog_.FileName = InFolder("a.gif");
    int closes = 0;
    dialog_.OnClose = [&](TObject*) { ++closes; };
    // Escape in the name field cancels, so Execute returns false, FileName keeps its value and
    // OnClose still fires once.
    DialogScript script({Once([] { QTest::keyClick(NameEdit(), Qt::Key_Escape); })});
    EXPECT_FALSE(dialog_.Execute());
    EXPECT_EQ(dialog_.FileName, InFolder("a.gif"));
    EXPECT_EQ(closes, 1);
}

TEST_F(OpenDialogTest, TheExtensionWindowKeepsTheTemplatesFreeAreaBesideTheStandardControls)
{
    // The name is registered as SIDETEMPLATE, so the lookup is expected to ignore case.
    dialog_.Template = "SideTemplate";
    TPanel side;
    gdi::RECT client, standard, item, panelAtShow, panelAfter;
    QRect filesAtShow, filesAfter;
    dialog_.OnShow = [&](TObject*) {
        TDialogTemplateWindow* window = dialog_.ExtensionWindow();
        client = window->ClientRect();
        standard = window->ItemRect(StandardControlsItem);
        item = window->ItemRect(300);
        filesAtShow = window->Widget()->findChild<QFileDialog*>()->geometry();
        // The panel fills the free strip from the standard controls' right edge to the client's
        // right edge, which is 168 pixels, starting 4 pixels down.
        side.SetBounds(standard.right, 4, client.right - standard.right, client.bottom - 4);
        side.SetParent(window);
        panelAtShow = side.BoundsRect();
    };
    // The first step grows the dialog by 100 x 50 pixels, and the second then reads the geometry
    // that results.
    DialogScript script({Once([] {
                             QWidget* window = QApplication::activeModalWidget();
                             window->resize(window->width() + 100, window->height() + 50);
                         }),
                         Once([&] {
                             filesAfter = Files()->geometry();
                             panelAfter = side.BoundsRect();
                         })});
    EXPECT_FALSE(dialog_.Execute());

    // The standard controls fill the place-holder, at least its 306 x 124
    // pixels; the template's other 168 pixels stay free to its right, and
    // its items there moved along.
    EXPECT_EQ(standard.left, 0);
    EXPECT_EQ(standard.top, 0);
    EXPECT_GE(standard.Width(), 306);
    EXPECT_GE(standard.Height(), 124);
    // 474 - 306 = 168: the template's width in pixels less the place-holder's.
    EXPECT_EQ(client.right - standard.right, 168);
    EXPECT_EQ(client.bottom, standard.bottom);
    EXPECT_EQ(filesAtShow, QRect(0, 0, standard.Width(), standard.Height()));
    // The item's x of 210 units lies 6 units past the place-holder, which is 9 pixels; 10 units
    // down give 16 pixels, 40 units give 60 pixels, and 18 units give 29 pixels.
    EXPECT_EQ(item, (gdi::RECT{standard.right + 9, 16, standard.right + 69, 29}));

    // Resizing grows the standard controls; the panel beside them follows
    // the right edge with the size it was given.
    EXPECT_EQ(filesAfter, QRect(0, 0, standard.Width() + 100, standard.Height() + 50));
    // Only the horizontal position changes, by the 100 pixels of growth; the panel's size and top
    // stay the same.
    EXPECT_EQ(panelAfter, (gdi::RECT{panelAtShow.left + 100, panelAtShow.top, panelAtShow.right + 100,
                                     panelAtShow.bottom}));
    // The panel outlives the run: it is left with no parent, while the extension window is gone.
    EXPECT_EQ(side.Parent(), nullptr) << "the extension window is gone after the run";
    EXPECT_EQ(dialog_.ExtensionWindow(), nullptr);
}

TEST_F(OpenDialogTest, NoExtensionWindowWithoutATemplateOrForTheOldStyle)
{
    struct Case {
        const char* name;
        TOpenOptions options;
    } cases[] = {{"", ofHideReadOnly | ofEnableSizing}, {"TestTemplate", ofOldStyleDialog}};
    for (const Case& c : cases) {
        dialog_.Template = c.name;
        dialog_.Options = c.options;
        bool shown = false, extended = true;
        dialog_.OnShow = [&](TObject*) {
            shown = true;
            extended = dialog_.ExtensionWindow() != nullptr;
        };
        DialogScript script({});
        EXPECT_FALSE(dialog_.Execute());
        EXPECT_TRUE(shown) << c.name;
        EXPECT_FALSE(extended) << c.name;
    }
    // A template name that is not registered makes Execute throw rather than show the dialog
    // without an extension.
    dialog_.Template = "NoSuchTemplate";
    dialog_.Options = ofEnableSizing;
    EXPECT_THROW(dialog_.Execute(), EResNotFound);
}
