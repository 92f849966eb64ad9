// The star window on Qt's offscreen platform: start-up state, the offset
// label, arrow keys, the menu and its commands, centring, resizing, full
// screen, loading a star (an AVI video's first frame too) and the errors a
// load can give, files dropped on the window or named at the start.

#include "../ui/SlowPicture.h"
#include "../ui/UiTestSupport.h"

#include "app/BuiltInStar.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

// A picture dialog that answers with a prepared name instead of asking.
class ScriptedDialog : public TQxOpenPictureDialog {
public:
    // Holds the name Execute will report; an empty optional means the user cancelled.
    explicit ScriptedDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    // Replaces the real dialog. False leaves FileName untouched, so the load command sees a
    // cancel. True sets FileName to the prepared answer, which the load command then takes as the
    // chosen file.
    bool Execute() override
    {
        if (!answer_)
            return false;
        FileName = *answer_;
        return true;
    }

private:
    std::optional<std::string> answer_;
};

// An inclusive pixel rectangle, as Around returns it; the width is right - left + 1, which is how
// the tests check a 31-pixel star.
struct Box {
    // Right and bottom start at -1, so a default Box, like a search that matched nothing, is
    // Empty.
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool Empty() const { return right < left; }
};

// Reads one pixel of a 32-bit bitmap view. The mask drops the top byte, so colours compare as
// 0xRRGGBB values such as 0xFF0000 for the red marker or 0xC0C0C0 for the silver label.
std::uint32_t Pixel(const gdi::BitmapView& view, int x, int y)
{
    // Rows are stride bytes apart from view.top, so the row is found by bytes, not by width times
    // four.
    const auto* row = reinterpret_cast<const std::uint32_t*>(view.top + y * view.stride);
    return row[x] & 0x00FFFFFF;
}

// The smallest box around the pixels of the image's bitmap that match,
// looking at the pixels from (left, top) on.
template <class Match>
Box Around(TImage& image, Match match, int left = 0, int top = 0)
{
    gdi::BitmapView view;
    EXPECT_TRUE(gdi::GetBitmapView(image.Picture().Bitmap().Handle(), view));
    EXPECT_EQ(view.bitsPerPixel, 32);
    // Starts inverted (left = width, right = -1), so the first match sets all four edges and no
    // match leaves the box Empty.
    Box box{view.width, view.height, -1, -1};
    // Only pixels at or right of left and at or below top are scanned; Label and the start-up test
    // use this to look past the centred star.
    for (int y = top; y < view.height; ++y)
        for (int x = left; x < view.width; ++x)
            if (match(Pixel(view, x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Anything but pure black counts as lit, since the window's background is black.
bool NotBlack(std::uint32_t pixel) { return pixel != 0; }

// Writes a 32-bit BMP: white, with a red column at x = marker.
std::string WriteStar(const std::filesystem::path& folder, int width, int height, int marker)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    // White fill, then a one-pixel red column from marker to marker + 1 over the full height;
    // MarkerColumn later finds it by its exact colour.
    bitmap.Canvas().Brush.Color = gdi::RGB(255, 255, 255);
    bitmap.Canvas().FillRect({0, 0, width, height});
    bitmap.Canvas().Brush.Color = gdi::RGB(255, 0, 0);
    bitmap.Canvas().FillRect({marker, 0, marker + 1, height});
    // The width is in the file name, so stars of different widths in one folder get distinct
    // files, e.g. star31.bmp and star41.bmp.
    std::string path = (folder / ("star" + std::to_string(width) + ".bmp")).string();
    TFileStream file(path, FileMode::Create);
    bitmap.SaveToStream(file);
    return path;
}

} // namespace

// Each test gets a freshly created, shown and activated TForm1 and a temporary folder. Units are
// initialised in SetUp but finalised only in the destructor, after TearDown has deleted the
// folder.
class StarWindowTest : public ::testing::Test, public ApplicationFixture {
protected:
    void SetUp() override
    {
        // Units come first: the form, once created, already holds the built-in 64 x 64 star.
        InitializeUnits();
        form_ = App().CreateForm<TForm1>();
        form_->Show();
        QApplication::setActiveWindow(form_->Widget());
        Settle();
        // The process id in the folder name keeps test processes running at the same time apart;
        // TearDown removes the folder with every star written into it.
        folder_ = std::filesystem::temp_directory_path() / ("glintara-star-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        TakeQuitRequest();
    }
    ~StarWindowTest() override { FinalizeUnits(); }

    TForm1& Form() { return *form_; }
    std::uint32_t Pixel32(int x, int y)
    {
        gdi::BitmapView view;
        EXPECT_TRUE(gdi::GetBitmapView(Image().Picture().Bitmap().Handle(), view));
        return Pixel(view, x, y);
    }
    TImage& Image() { return *form_->Image1; }
    int ImageWidth() { return Image().Width(); }
    int ImageHeight() { return Image().Height(); }

    // The label: the silver pixels in the lower right corner, well away
    // from a star in the middle.
    Box Label()
    {
        // Scans only the last 100 columns and 40 rows for exact silver; in the 672 x 453 start-up
        // window that is x >= 572 and y >= 413, far from a centred star.
        Box label = Around(Image(), [](std::uint32_t p) { return p == 0xC0C0C0; }, ImageWidth() - 100,
                           ImageHeight() - 40);
        EXPECT_FALSE(label.Empty());
        return label;
    }

    ShownMessage Load(std::optional<std::string> answer)
    {
        // Each Load gives the form a new scripted dialog, then clicks the load command inside
        // CaptureMessageBox, so any error box the load shows comes back as the result.
        Form().QxOpenPictureDialog1 = std::make_unique<ScriptedDialog>(std::move(answer));
        return CaptureMessageBox([&] { Form().LoadStar1->Click(); });
    }

    // Where the star's marker column landed.
    int MarkerColumn()
    {
        // The left edge of the exact-red pixels; WriteStar's column is one pixel wide, so this is
        // its x.
        return Around(Image(), [](std::uint32_t p) { return p == 0xFF0000; }).left;
    }

    TForm1* form_ = nullptr;
    std::filesystem::path folder_;
};

TEST_F(StarWindowTest, StartsBlackWithTheLabelTwoPixelsFromTheLowerRightCorner)
{
    EXPECT_EQ(Form().Caption().rfind("Glintara - ", 0), 0u);
    EXPECT_GT(Form().Caption().size(), std::string("Glintara - ").size());
    EXPECT_EQ(ImageWidth(), 672);
    EXPECT_EQ(ImageHeight(), 453);
    EXPECT_EQ(Image().Picture().Width(), 672);
    EXPECT_EQ(Form().DX(), 0);
    EXPECT_EQ(Form().DY(), 0);
    // The built-in star gives the holder its size.
    TImage& star = *Form().StarImage();
    ASSERT_NE(star.Picture().Graphic(), nullptr);
    EXPECT_EQ(star.Width(), 64);
    EXPECT_EQ(star.Height(), 64);

    TCanvas& canvas = Image().Canvas();
    // The label for a zero offset reads "[0, 0]"; its text extent bounds where the label's ink may
    // lie.
    const gdi::SIZE extent = canvas.TextExtent("[0, 0]");
    Box label = Label();
    // The text cell ends two pixels before the corner; its ink lies inside.
    EXPECT_GE(label.left, ImageWidth() - extent.cx - 2);
    EXPECT_GE(label.top, ImageHeight() - extent.cy - 2);
    EXPECT_LE(label.right, ImageWidth() - 3);
    EXPECT_LE(label.bottom, ImageHeight() - 3);
    EXPECT_GE(label.right, ImageWidth() - 6);
    // Nothing else is lit but the centred star: the window is black.
    const int starLeft = (ImageWidth() - 64) / 2;
    const int starTop = (ImageHeight() - 64) / 2;
    Box lit = Around(Image(), NotBlack);
    // The lit area starts where the label or the star starts, whichever is first, so nothing is
    // drawn above or left of them.
    EXPECT_EQ(lit.left, std::min(label.left, starLeft));
    EXPECT_EQ(lit.top, std::min(label.top, starTop));
    // Scanning from the star's right edge (column 368 at the start-up size) finds nothing before
    // the label.
    Box outsideStar = Around(Image(), NotBlack, starLeft + 64, 0);
    EXPECT_GE(outsideStar.left, label.left);

    // On screen the client area shows the image's bitmap: the star's one
    // white pixel at its (32, 32) and the silver label where the bitmap
    // has them.
    QImage screen = Form().Widget()->grab().toImage();
    EXPECT_EQ(screen.pixelColor(starLeft + 32, starTop + 32), QColor(255, 255, 255));
    // Beside the white centre pixel, only the red channel is compared, between the screen grab and
    // the bitmap.
    EXPECT_EQ(screen.pixelColor(starLeft + 31, starTop + 32).red(), Pixel32(starLeft + 31, starTop + 32) & 0xFF);
    int silverX = -1, silverY = -1;
    for (int y = label.top; y <= label.bottom && silverX < 0; ++y)
        for (int x = label.left; x <= label.right && silverX < 0; ++x)
            if (Pixel32(x, y) == 0xC0C0C0)
                silverX = x, silverY = y;
    ASSERT_GE(silverX, 0);
    EXPECT_EQ(screen.pixelColor(silverX, silverY), QColor(192, 192, 192));
    // (10, 10) is far from both star and label, so it must show the black background.
    EXPECT_EQ(screen.pixelColor(10, 10), QColor(0, 0, 0));
}

TEST_F(StarWindowTest, ArrowKeysMoveTheStarWhateverTheModifiers)
{
    // Modifiers never change the step: each arrow moves one pixel, Down raises DY and Up lowers
    // it, and a letter or Escape leaves the offset alone.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dx, dy;
    } steps[] = {
        {Qt::Key_Left, Qt::NoModifier, -1, 0},
        {Qt::Key_Left, Qt::ShiftModifier, -2, 0},
        {Qt::Key_Down, Qt::ControlModifier, -2, 1},
        {Qt::Key_Right, Qt::AltModifier, -1, 1},
        {Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier, -1, 0},
        {Qt::Key_Up, Qt::NoModifier, -1, -1},
        {Qt::Key_A, Qt::NoModifier, -1, -1},
        {Qt::Key_Escape, Qt::NoModifier, -1, -1},
    };
    for (const Step& s : steps) {
        QTest::keyClick(Form().Widget(), s.key, s.modifiers);
        EXPECT_EQ(Form().DX(), s.dx) << s.key;
        EXPECT_EQ(Form().DY(), s.dy) << s.key;
    }
    // A held key moves once per repeated key-down.
    for (int i = 0; i < 4; ++i)
        QTest::keyEvent(QTest::Press, Form().Widget(), Qt::Key_Right);
    QTest::keyRelease(Form().Widget(), Qt::Key_Right);
    EXPECT_EQ(Form().DX(), 3);
}

TEST_F(StarWindowTest, LeftLeftDownThenResetPosition)
{
    const Box start = Label();
    QTest::keyClick(Form().Widget(), Qt::Key_Left);
    QTest::keyClick(Form().Widget(), Qt::Key_Left);
    QTest::keyClick(Form().Widget(), Qt::Key_Down);
    EXPECT_EQ(Form().DX(), -2);
    EXPECT_EQ(Form().DY(), 1);
    // "[-2, 1]" is wider than "[0, 0]" and still ends at the corner.
    const Box moved = Label();
    // A wider label keeps its right edge at the corner, so it grows to the left.
    EXPECT_LT(moved.left, start.left);
    EXPECT_EQ(moved.right, start.right);

    // Ctrl+R resets the offset, and the label returns exactly to its first place.
    QTest::keyClick(Form().Widget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Form().DX(), 0);
    EXPECT_EQ(Form().DY(), 0);
    const Box reset = Label();
    EXPECT_EQ(reset.left, start.left);
    EXPECT_EQ(reset.top, start.top);
}

TEST_F(StarWindowTest, TheMenuHasItsSevenItems)
{
    struct Item {
        const char* name;
        const char* caption;
        TShortCut shortcut;
    } items[] = {
        {"LoadStar1", "&Load Star(s)...", 0}, {"ResetPosition1", "&Reset Position", 16466},
        {"FullScreen1", "&FullScreen", 16454}, {"N1", "-", 0},
        {"About1", "&About...", 0},            {"N2", "-", 0},
        {"Exit1", "E&xit", 0},
    };
    TPopupMenu& menu = *Form().PopupMenu1;
    ASSERT_EQ(menu.Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(menu.Items(i).Name, items[i].name);
        EXPECT_EQ(menu.Items(i).Caption(), items[i].caption);
        EXPECT_EQ(menu.Items(i).ShortCut(), items[i].shortcut);
        // Exactly the items captioned "-", N1 and N2, are separators.
        EXPECT_EQ(menu.Items(i).Action().isSeparator(), std::string(items[i].caption) == "-");
        EXPECT_FALSE(menu.Items(i).Checked());
    }
    // The image uses the form's own menu, so a right click on the picture opens the same menu.
    EXPECT_EQ(Form().PopupMenu(), &menu);
    EXPECT_EQ(Image().PopupMenu(), &menu);

    // A right click on the picture opens the menu.
    QPoint inside(300, 200);
    // A right click arrives as this context-menu event, sent straight to the image's widget at
    // (300, 200).
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, Image().Widget()->mapToGlobal(inside));
    QApplication::sendEvent(Image().Widget(), &rightClick);
    Settle();
    EXPECT_TRUE(menu.Menu().isVisible());
    // Closed again so the open menu does not outlast the test.
    menu.Menu().close();
}

TEST_F(StarWindowTest, CentringTruncatesTowardZero)
{
    // The star's marker column is at 2, so it lands at cx + 2.
    struct Case {
        int extraWidth;
        int cx;
    } cases[] = {{-4, 2}, {-3, 1}, {1, 0}, {3, -1}};
    for (const Case& c : cases) {
        std::string path = WriteStar(folder_, ImageWidth() + c.extraWidth, 20, 2);
        EXPECT_FALSE(Load(path).shown) << path;
        // The holder takes the loaded picture's width, so it overshoots the window by extraWidth.
        EXPECT_EQ(Form().StarImage()->Width(), ImageWidth() + c.extraWidth);
        EXPECT_EQ(MarkerColumn(), c.cx + 2) << "extra width " << c.extraWidth;
    }
}

TEST_F(StarWindowTest, LoadingAStarCentresItAndResetsTheOffset)
{
    std::string path = WriteStar(folder_, 31, 21, 0);
    // An offset of (1, -1) is set first, to show that loading clears it.
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    QTest::keyClick(Form().Widget(), Qt::Key_Up);
    EXPECT_FALSE(Load(path).shown);
    EXPECT_EQ(Form().DX(), 0);
    EXPECT_EQ(Form().DY(), 0);
    Box star = Around(Image(), [](std::uint32_t p) { return p == 0xFFFFFF || p == 0xFF0000; });
    // At the start-up size, (672 - 31) / 2 = 320 and (453 - 21) / 2 = 216. White and red together
    // span the star's full 31 columns.
    EXPECT_EQ(star.left, (ImageWidth() - 31) / 2);
    EXPECT_EQ(star.top, (ImageHeight() - 21) / 2);
    EXPECT_EQ(star.right - star.left + 1, 31);

    QTest::keyClick(Form().Widget(), Qt::Key_Left);
    Box moved = Around(Image(), [](std::uint32_t p) { return p == 0xFFFFFF || p == 0xFF0000; });
    EXPECT_EQ(moved.left, star.left - 1);
}

TEST_F(StarWindowTest, FailedLoadsShowTheErrorAndKeepStarAndOffset)
{
    // A 10-wide star and a DY of 1 are set first, so each failure can be seen to keep both.
    std::string good = WriteStar(folder_, 10, 10, 0);
    Load(good);
    QTest::keyClick(Form().Widget(), Qt::Key_Down);

    // A named pipe with a picture extension, so the load fails while opening it, not because of
    // its name.
    const testfiles::ScopedFifo pipe(folder_ / "pipe.gif");
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {(folder_ / "star.xyz").string(), "Unknown picture file extension (.xyz)"},
        {(folder_ / "missing.bmp").string(), "Cannot open file " + (folder_ / "missing.bmp").string() + "."},
        // Opening a named pipe waits for a writer; it is refused instead.
        {(folder_ / "pipe.gif").string(), "Cannot open file " + (folder_ / "pipe.gif").string() + "."},
    };
    for (const Case& c : cases) {
        ShownMessage shown = Load(c.name);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.caption, "Glintara");
        EXPECT_EQ(Form().DY(), 1);
        EXPECT_EQ(Form().StarImage()->Width(), 10);
    }
    // Cancelling changes nothing and shows nothing.
    EXPECT_FALSE(Load(std::nullopt).shown);
    EXPECT_EQ(Form().DY(), 1);
}

TEST_F(StarWindowTest, AnAviVideoBecomesTheStarWithItsFirstFrame)
{
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    // An .avi is accepted by the load command; its first frame becomes the star, and the offset
    // resets.
    EXPECT_FALSE(Load(testfiles::SourcePath("tests/avifile/data/pal8.avi").string()).shown);
    EXPECT_EQ(Form().DX(), 0);
    // Frame 0 of the 30 x 20 video: red and green quadrants over blue and white.
    const Box red = Around(Image(), [](std::uint32_t p) { return p == 0xFF0000; });
    const Box white = Around(Image(), [](std::uint32_t p) { return p == 0xFFFFFF; });
    EXPECT_EQ(red.left, (ImageWidth() - 30) / 2);
    EXPECT_EQ(red.top, (ImageHeight() - 20) / 2);
    // Red's left plus 29 and red's top plus 19 meet white's far edges, so the frame is drawn at
    // its full 30 x 20 size.
    EXPECT_EQ(white.right, red.left + 29);
    EXPECT_EQ(white.bottom, red.top + 19);

    // A file that fails to open as AVI gives this error and leaves the 30-wide star in place.
    const ShownMessage failed = Load(testfiles::SourcePath("tests/avifile/data/text.avi").string());
    EXPECT_EQ(failed.text, "Failed to open AVI file.");
    EXPECT_EQ(Form().StarImage()->Width(), 30);
}

TEST_F(StarWindowTest, ResizingKeepsTheLabelAtTheCornerAndTheStarCentred)
{
    Load(WriteStar(folder_, 20, 20, 0));
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    // With odd client sizes and a 20-pixel star the centre truncates: (401 - 20) / 2 = 190, plus 1
    // for the kept DX, and (303 - 20) / 2 = 141.
    Form().SetClientWidth(401);
    Form().SetClientHeight(303);
    Settle();
    EXPECT_EQ(ImageWidth(), 401);
    EXPECT_EQ(ImageHeight(), 303);
    // The image's bitmap follows the new client size instead of keeping the old one.
    EXPECT_EQ(Image().Picture().Width(), 401);
    EXPECT_EQ(Image().Picture().Height(), 303);
    Box label = Label();
    EXPECT_LE(label.right, 401 - 3);
    EXPECT_GE(label.right, 401 - 6);
    EXPECT_LE(label.bottom, 303 - 3);
    Box star = Around(Image(), [](std::uint32_t p) { return p == 0xFFFFFF || p == 0xFF0000; });
    EXPECT_EQ(star.left, (401 - 20) / 2 + 1);
    EXPECT_EQ(star.top, (303 - 20) / 2);
}

TEST_F(StarWindowTest, FullScreenOnAndOffRestoresTheBounds)
{
    Form().SetBounds(50, 40, 500, 300);
    Settle();
    // The bounds are read after settling, so they are the ones the window actually got.
    const gdi::RECT before = Form().BoundsRect();
    const int clientWidth = ImageWidth();

    // Ctrl+F turns full screen on and checks the FullScreen1 item; the image then spans the whole
    // screen width.
    QTest::keyClick(Form().Widget(), Qt::Key_F, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(Form().FullScreen());
    EXPECT_TRUE(Form().FullScreen1->Checked());
    EXPECT_TRUE(Form().Widget()->isFullScreen());
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(ImageWidth(), screen.width());
    Box label = Label();
    EXPECT_LE(label.right, screen.width() - 3);

    // Turned off through the menu item instead of the key, so both paths reach the same toggle.
    Form().FullScreen1->Click();
    Settle();
    EXPECT_FALSE(Form().FullScreen());
    EXPECT_FALSE(Form().FullScreen1->Checked());
    EXPECT_EQ(Form().BoundsRect(), before);
    EXPECT_EQ(ImageWidth(), clientWidth);
}

TEST_F(StarWindowTest, AboutShowsSixLinesUnderTheTitle)
{
    ShownMessage shown = CaptureMessageBox([&] { Form().About1->Click(); });
    EXPECT_EQ(shown.caption, "Glintara");
    EXPECT_EQ(shown.text, std::string("Glintara\n") + MakerNotice +
                              "\n\nProgram control:\nMouse right click - menu\nArrow keys - star movement");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
}

TEST_F(StarWindowTest, ExitClosesTheWindowAndEndsTheApplication)
{
    // The click is queued with a zero timer so that it runs inside App().Run(); Exit has to end
    // that loop with code 0 and hide the window.
    QTimer::singleShot(0, [&] { Form().Exit1->Click(); });
    EXPECT_EQ(App().Run(), 0);
    EXPECT_FALSE(Form().Widget()->isVisible());
}

TEST_F(StarWindowTest, MetafileStarsDrawAtTheirSizeAndMoveByAPixel)
{
    // rect.emf: 96 x 48, a red rectangle over (8, 8)-(48, 32), nothing elsewhere.
    const std::string emf = testfiles::SourcePath("tests/graphics/metafile/data/emf/rect.emf").string();
    EXPECT_FALSE(Load(emf).shown);
    EXPECT_EQ(Form().StarImage()->Width(), 96);
    // (672 - 96) / 2 = 288 and (453 - 48) / 2 = 202. The rectangle's ends at 48 and 32 are
    // exclusive, so the red spans columns 8 to 47 and rows 8 to 31.
    const int left = (ImageWidth() - 96) / 2, top = (ImageHeight() - 48) / 2;
    Box red = Around(Image(), [](std::uint32_t p) { return p == 0xFF0000; });
    EXPECT_EQ(red.left, left + 8);
    EXPECT_EQ(red.top, top + 8);
    EXPECT_EQ(red.right, left + 47);
    EXPECT_EQ(red.bottom, top + 31);
    // Only black, red and the silver label may appear, so no blended colours surround the
    // rectangle.
    EXPECT_TRUE(Around(Image(), [](std::uint32_t p) { return p != 0 && p != 0xFF0000 && p != 0xC0C0C0; }).Empty());

    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    EXPECT_EQ(Around(Image(), [](std::uint32_t p) { return p == 0xFF0000; }).left, left + 9);

    // A damaged metafile is reported; the star stays.
    std::vector<std::uint8_t> damaged = testfiles::ReadFile(emf);
    // Only the first 60 bytes are kept, so the load fails as an invalid metafile.
    damaged.resize(60);
    const std::string broken = (folder_ / "broken.emf").string();
    {
        TFileStream file(broken, FileMode::Create);
        file.WriteBuffer(damaged.data(), static_cast<std::int64_t>(damaged.size()));
    }
    ShownMessage shown = Load(broken);
    EXPECT_EQ(shown.text, "Metafile is not valid.");
    EXPECT_EQ(Form().StarImage()->Width(), 96);
    EXPECT_EQ(Form().DX(), 1);
}

TEST(StarWindowStartUp, AnErrorInFormCreateIsShownAndTheWindowStillOpens)
{
    // No fixture here: the star's name must be wrong before the form is created.
    ApplicationFixture application;
    InitializeUnits();
    // The unknown name makes the built-in star fail during CreateForm. It is restored at once so
    // that later forms get the real star.
    BuiltInStarName = "NoSuchStar";
    TForm1* form = nullptr;
    ShownMessage shown = CaptureMessageBox([&] { form = application.App().CreateForm<TForm1>(); });
    BuiltInStarName = "Star";
    EXPECT_EQ(shown.text, "Resource NoSuchStar not found.");
    EXPECT_EQ(shown.caption, "Glintara");
    ASSERT_NE(form, nullptr);

    form->Show();
    Settle();
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_EQ(form->StarImage()->Picture().Graphic(), nullptr);
    // Without a star the holder keeps its own width of 105, the same as an empty TImage's.
    EXPECT_EQ(form->StarImage()->Width(), 105);
    // Black but for the label: no star anywhere.
    const int labelArea = form->Image1->Width() - 100;
    Box lit = Around(*form->Image1, NotBlack);
    EXPECT_TRUE(lit.Empty() || lit.left >= labelArea) << lit.left;
    // The window goes on: the keys move the (empty) star and draw the label.
    QTest::keyClick(form->Widget(), Qt::Key_Left);
    EXPECT_EQ(form->DX(), -1);
    EXPECT_FALSE(Around(*form->Image1, [](std::uint32_t p) { return p == 0xC0C0C0; }, labelArea).Empty());
    // Finalised here by hand, as no fixture destructor runs for this test.
    FinalizeUnits();
}

class StarWindowDropTest : public StarWindowTest {
protected:
    // Offers the window a drag of that data at its middle, as Qt does when
    // a drag enters it: answers whether the window took it.
    bool Offer(QMimeData& data)
    {
        const QPoint middle(ImageWidth() / 2, ImageHeight() / 2);
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form().Widget(), &enter);
        // Counts as taken only if the window accepts the drag and also chooses a copy rather than
        // a move.
        return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    }
    // Drops the data (after offering it) and lets the posted load run.
    ShownMessage Drop(QMimeData& data)
    {
        // The offer comes first, as it does in a real drag; the drop is then sent inside the
        // capture so the load's error box is recorded.
        EXPECT_TRUE(Offer(data));
        return CaptureMessageBox([&] {
            QDropEvent drop(QPointF(ImageWidth() / 2, ImageHeight() / 2), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(Form().Widget(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            Settle();
        });
    }
    static std::unique_ptr<QMimeData> Urls(const std::vector<QUrl>& urls)
    {
        auto data = std::make_unique<QMimeData>();
        // QMimeData wants a QList, so the vector is copied into one in order.
        data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
        return data;
    }
    static QUrl File(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
};

TEST_F(StarWindowDropTest, ADroppedFileBecomesTheStarAsThroughTheLoadCommand)
{
    EXPECT_TRUE(Form().Widget()->acceptDrops());
    const std::string first = WriteStar(folder_, 31, 21, 0);
    const std::string second = WriteStar(folder_, 41, 21, 0);
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    // Of several files the first is taken, the others are not looked at.
    auto data = Urls({QUrl("https://example.org/star.gif"), File(first), File(second)});
    EXPECT_FALSE(Drop(*data).shown);
    EXPECT_EQ(Form().StarImage()->Width(), 31);
    EXPECT_EQ(Form().DX(), 0);
    // The marker is at column 0, so the marker column is the star's left edge: (672 - 31) / 2 =
    // 320 at the start-up size.
    EXPECT_EQ(MarkerColumn(), (ImageWidth() - 31) / 2);

    // A file the load command cannot load gives its error box; the star stays.
    const std::string unknown = (folder_ / "star.xyz").string();
    // A valid bitmap copied under the .xyz extension, so only the extension makes the load fail.
    std::filesystem::copy_file(first, unknown);
    QTest::keyClick(Form().Widget(), Qt::Key_Down);
    auto bad = Urls({File(unknown)});
    const ShownMessage shown = Drop(*bad);
    EXPECT_EQ(shown.text, "Unknown picture file extension (.xyz)");
    EXPECT_EQ(shown.caption, "Glintara");
    EXPECT_EQ(Form().StarImage()->Width(), 31);
    EXPECT_EQ(Form().DY(), 1);
}

TEST_F(StarWindowDropTest, DragsWithoutALocalFileAreRefused)
{
    const std::string star = WriteStar(folder_, 31, 21, 0);
    std::vector<std::unique_ptr<QMimeData>> refused;
    // Plain text naming a real file, a web link, a folder and a missing file are each refused;
    // only an existing local file is offered successfully.
    refused.push_back(std::make_unique<QMimeData>());
    refused.back()->setText(QString::fromStdString(star));
    refused.push_back(Urls({QUrl("https://example.org/star.gif")}));
    refused.push_back(Urls({File(folder_.string())}));
    refused.push_back(Urls({File((folder_ / "missing.gif").string())}));
    for (auto& data : refused)
        EXPECT_FALSE(Offer(*data)) << data->formats().join(",").toStdString();
    auto file = Urls({File(star)});
    EXPECT_TRUE(Offer(*file));
}

TEST_F(StarWindowTest, AFileNamedAtTheStartIsLoadedOnceTheWindowIsShown)
{
    const std::string star = WriteStar(folder_, 31, 21, 0);
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    // The load waits until events run: right after the call the built-in 64-wide star is still in
    // place.
    Form().LoadStarWhenShown(star);
    EXPECT_EQ(Form().StarImage()->Width(), 64);
    EXPECT_FALSE(CaptureMessageBox([] { Settle(); }).shown);
    EXPECT_EQ(Form().StarImage()->Width(), 31);
    EXPECT_EQ(Form().DX(), 0);
    EXPECT_EQ(MarkerColumn(), (ImageWidth() - 31) / 2);

    const std::string missing = (folder_ / "missing.gif").string();
    // A missing file named at the start is still reported through the error box, and the 31-wide
    // star stays.
    const ShownMessage shown = CaptureMessageBox([&] {
        Form().LoadStarWhenShown(missing);
        Settle();
    });
    EXPECT_EQ(shown.text, "Cannot open file " + missing + ".");
    EXPECT_EQ(Form().StarImage()->Width(), 31);
}

// A load that takes longer than a moment shows the busy cursor and its
// progress in the label area, repainted at once without running the events
// that wait: a key pressed meanwhile moves the star only after the load.
TEST_F(StarWindowTest, ALongLoadShowsTheBusyCursorAndItsProgressInTheLabelArea)
{
    TSlowPicture::Register();
    const std::string good = (folder_ / "star.slow").string();
    const std::string bad = (folder_ / "bad.slow").string();
    // One slow picture that loads and one that fails, told apart only by their file contents.
    TSlowPicture::WriteFile(good, "ok");
    TSlowPicture::WriteFile(bad, "fail");
    QTest::keyClick(Form().Widget(), Qt::Key_Right);
    const Box label = Label();
    // The progress text "Loading... 40%" is wider than the offset label; its extent bounds where
    // its ink may start.
    const int progressWidth = Image().Canvas().TextExtent("Loading... 40%").cx;

    PaintCounter counter;
    Image().Widget()->installEventFilter(&counter);
    struct Seen {
        bool busy = false;
        Box silver;
        int dx = 0;
        int paints = 0;
    };
    std::vector<Seen> seen;
    // A snapshot taken from inside each load: busy cursor, label box, DX, and how many paints the
    // image has had so far.
    TSlowPicture::OnLoading = [&] { seen.push_back({BusyCursorShown(), Label(), Form().DX(), counter.paints}); };
    const ShownMessage failed = Load(bad);
    const Box afterFailure = Label();
    // The key press is posted, not sent, so it waits in the queue; a DX of 1 in both snapshots
    // shows the load repainted without running it.
    QCoreApplication::postEvent(Form().Widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    const ShownMessage loaded = Load(good);
    TSlowPicture::OnLoading = nullptr;
    Image().Widget()->removeEventFilter(&counter);
    UnregisterPictureClass(TSlowPicture::ClassInfo());

    // One snapshot per load: the failed one, then the good one.
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.busy);
        // "Loading... 40%" where the label was: wider, ending at the same corner.
        EXPECT_LT(s.silver.left, label.left);
        EXPECT_GE(s.silver.left, ImageWidth() - progressWidth - 2);
        EXPECT_EQ(s.silver.right, label.right);
        EXPECT_GE(s.paints, 1);
        EXPECT_EQ(s.dx, 1);
    }
    // The failed load put the label back as it was (nothing else redraws).
    EXPECT_EQ(failed.text, "The slow picture failed.");
    EXPECT_EQ(afterFailure.left, label.left);
    EXPECT_EQ(afterFailure.right, label.right);
    EXPECT_EQ(Form().DX(), 1);
    // Neither load leaves an override cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The loaded star reset the offset; the waiting key came after it.
    EXPECT_FALSE(loaded.shown);
    EXPECT_EQ(Form().StarImage()->Width(), 10);
    // DX is 1 again: the good load reset it to 0, and the queued Right then moved it.
    EXPECT_EQ(Form().DX(), 1);
}
