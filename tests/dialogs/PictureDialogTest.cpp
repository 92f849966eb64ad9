// The picture-open dialog on Qt's offscreen platform: its default filter,
// the picture panel beside the standard controls, the label, button and
// preview box for each kind of selection, the box's geometry, and the
// preview window for a still picture and for a video.

#include "../ui/DialogScript.h"
#include "../ui/SlowPicture.h"
#include "../ui/UiTestSupport.h"

#include "app/Units.h"
#include "avi/QxAVIImage.h"
#include "dialogs/QxOPDlg.h"
#include "gif/model/GIFImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ControlWidget.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/StdCtrls.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QScreen>
#include <QToolTip>

#include <cmath>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

const char* const Fixtures[] = {"clip.avi", "still64.gif", "animated.gif", "wide.png", "broken.gif", "note.xyz"};

// A solid red 24-bit BMP of that size.
void WriteRed(const fs::path& path, int width, int height)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    // The geometry test finds the drawn picture by exact (255, 0, 0) pixels, so this fill is the
    // only colour it counts.
    bitmap.Canvas().Brush.Color = gdi::RGB(255, 0, 0);
    bitmap.Canvas().FillRect({0, 0, width, height});
    TFileStream file(path.string(), FileMode::Create);
    bitmap.SaveToStream(file);
}

// The parts of the picture panel while the dialog runs.
struct Parts {
    // Filled by PartsOf on each call; the tests look the parts up again in each step rather than
    // keep them.
    TPanel* panel = nullptr;
    TLabel* label = nullptr;
    TSpeedButton* button = nullptr;
    TPanel* paintPanel = nullptr;
    TPaintBox* box = nullptr;
};

// Walks down by object name: the panel under the dialog's extension window, then the label, button
// and paint panel inside it, then the box inside the paint panel. The casts are unchecked, and the
// steps that call this all run inside Execute, while those children exist.
Parts PartsOf(TQxOpenPictureDialog& dialog)
{
    Parts parts;
    parts.panel = static_cast<TPanel*>(dialog.ExtensionWindow()->FindChildControl("PicturePanel"));
    parts.label = static_cast<TLabel*>(parts.panel->FindChildControl("PictureLabel"));
    parts.button = static_cast<TSpeedButton*>(parts.panel->FindChildControl("PreviewButton"));
    parts.paintPanel = static_cast<TPanel*>(parts.panel->FindChildControl("PaintPanel"));
    parts.box = static_cast<TPaintBox*>(parts.paintPanel->FindChildControl("PaintBox"));
    return parts;
}

// The box around the pixels of an image that match.
template <class Match>
QRect Around(const QImage& image, Match match)
{
    // Starts empty, and uniting each matching pixel's 1x1 rectangle grows it into their bounding
    // box; an image with no match gives an empty QRect.
    QRect box;
    // Visits every pixel, so the cost grows with the grabbed widget's area.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// What the preview box shows: "none" for the "(None)" text alone (dark ink
// in a short line across the middle), else the colour at its centre.
std::string Shown(TPaintBox& box)
{
    // Grabs what the widget paints now, so callers let pending events run first; the steps call
    // Settle before looking.
    const QImage image = box.Widget()->grab().toImage();
    // Pixel (1, 1) is taken as the face colour; every other colour counts as ink.
    const QRgb face = image.pixel(1, 1);
    const QRect ink = Around(image, [&](QRgb p) { return p != face; });
    const QRect text = Around(image, [](QRgb p) { return qGray(p) < 100; });
    // "(None)" alone means every non-face pixel is dark (gray below 100), fits in at most 16 rows,
    // and is centred within 2 pixels of the middle. E.g. ink rows 70 to 81 have centre y 75; in a
    // 152-high image the middle is 76, so the difference is 1 and the box shows none.
    if (!ink.isEmpty() && ink == text && ink.height() <= 16 && std::abs(ink.center().y() - image.height() / 2) <= 2)
        return "none";
    // Red needs the centre pixel's red above 200 and green below 60; otherwise any ink is a
    // picture, and no ink at all is empty.
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    return qRed(centre) > 200 && qGreen(centre) < 60 ? "red" : ink.isEmpty() ? "empty" : "picture";
}

// Clicks a control later, from the event loop, so that a modal window it
// opens does not hold up the step that clicks.
void ClickSoon(TControl& control, bool twice = false)
{
    // singleShot with the widget as context queues the click for the next pass of the event loop
    // and drops it if the widget is destroyed first. With twice set it sends a double click
    // instead.
    QWidget* widget = control.Widget();
    QTimer::singleShot(0, widget, [widget, twice] {
        const QPoint middle = widget->rect().center();
        if (twice)
            QTest::mouseDClick(widget, Qt::LeftButton, {}, middle);
        else
            QTest::mouseClick(widget, Qt::LeftButton, {}, middle);
    });
}

// The control behind the current modal window; the callers check for null before reading its Name.
TControl* TopControl()
{
    return ControlOf(QApplication::activeModalWidget());
}

DialogStep PreviewShown()
{
    // Holds once the topmost modal window is the control named PreviewForm, meaning the preview
    // has opened over the dialog.
    return [] { return TopControl() != nullptr && TopControl()->Name == "PreviewForm"; };
}

DialogStep Escape()
{
    // Sends Escape to whichever modal window is on top when the step runs; in these tests that is
    // the preview form.
    return Once([] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
}

DialogStep PreviewClosed()
{
    // Files() being non-null again is taken as the sign that the file dialog is back on top after
    // the preview.
    return [] { return Files() != nullptr; };
}

} // namespace

// Each test gets its own folder under the temp directory with every fixture copied in, and a fresh
// dialog that starts there.
class PictureDialogTest : public ::testing::Test, public ApplicationFixture {
protected:
    void SetUp() override
    {
        InitializeUnits();
        // Registers AVI only when no class claims the extension, so repeated SetUp calls in one
        // process register it once.
        if (FindPictureClass("avi") == nullptr)
            RegisterPictureFormat("avi", "AVI Video", TQxAVIImage::ClassInfo());
        // The process id keeps test processes that run at once out of each other's folders.
        folder_ = fs::temp_directory_path() / ("glintara-dialog-" + std::to_string(::getpid()));
        // A subfolder named "folder" is itself one of the selections; choosing it must give no
        // picture.
        fs::create_directories(folder_ / "folder");
        // overwrite_existing keeps a leftover folder from an earlier run with the same pid from
        // making copy_file throw.
        for (const char* name : Fixtures)
            fs::copy_file(testfiles::SourcePath(std::string("tests/dialogs/data/") + name), folder_ / name,
                          fs::copy_options::overwrite_existing);
        dialog_ = std::make_unique<TQxOpenPictureDialog>();
        dialog_->InitialDir = folder_.string();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the dialog is destroyed before its folder is removed and before
        // FinalizeUnits.
        dialog_.reset();
        fs::remove_all(folder_);
        FinalizeUnits();
    }

    // Types the name, then waits until the label tells of it.
    std::vector<DialogStep> Select(const std::string& name)
    {
        // Three steps: wait until the name is listed, type it, then wait for a non-empty label
        // caption. A fresh dialog's label is empty before any selection, so a non-empty caption
        // shows a selection has been handled.
        return {Listed(name), Type(name), [this] { return !PartsOf(*dialog_).label->Caption().empty(); }};
    }

    // Takes the first list by value and returns the joined list, so calls can nest: Then(a,
    // Then(b, c)) runs a, then b, then c.
    std::vector<DialogStep> Then(std::vector<DialogStep> steps, const std::vector<DialogStep>& more)
    {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    }

    fs::path folder_;
    std::unique_ptr<TQxOpenPictureDialog> dialog_;
};

TEST_F(PictureDialogTest, TheDefaultFilterListsEveryRegisteredFormatNewestFirst)
{
    // The All entry joins the extensions in the same order as the per-format entries after it,
    // with avi first because SetUp registered it last.
    EXPECT_EQ(dialog_->Filter,
              "All (*.avi;*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.ico;*.emf;*.wmf)|"
              "*.avi;*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.ico;*.emf;*.wmf|"
              "AVI Video (*.avi)|*.avi|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
              "Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
              "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    // Only these two options are on by default.
    EXPECT_EQ(dialog_->Options, TOpenOptions{ofHideReadOnly | ofEnableSizing});
}

TEST_F(PictureDialogTest, EachSelectionSetsTheLabelTheButtonAndThePreviewBox)
{
    // One selection: the expected label caption, whether the preview button is enabled, and what
    // Shown reports for the box.
    struct Case {
        const char* name;
        const char* caption;
        bool enabled;
        const char* shown;
    } cases[] = {
        {"still64.gif", " (64x64)", true, "red"},
        {"clip.avi", " 120 frames (320x240)", true, "picture"},
        {"folder", "Picture:", false, "none"},
        {"wide.png", " (300x150)", true, "picture"},
        {"note.xyz", "Picture:", false, "none"},
        {"broken.gif", "Picture:", false, "none"},
        {"missing.gif", "Picture:", false, "none"},
        {"pipe.gif", "Picture:", false, "none"},
    };
    // A named pipe called pipe.gif; the cases expect the dialog to treat it like a missing file,
    // with "Picture:", a disabled button and no picture.
    const testfiles::ScopedFifo pipe(folder_ / "pipe.gif");
    struct Seen {
        std::string caption;
        bool enabled = false;
        std::string shown;
    };
    std::vector<Seen> seen;
    std::vector<DialogStep> steps;
    // Records what is visible now. The comparisons run after Execute returns, so seen[0] is the
    // state before any selection and seen[i + 1] belongs to cases[i].
    auto look = [&] {
        Parts parts = PartsOf(*dialog_);
        seen.push_back({parts.label->Caption(), parts.button->Enabled(), Shown(*parts.box)});
    };
    steps.push_back(Once(look));  // before any selection
    for (const Case& c : cases) {
        // The filter lists no .xyz file; no file is missing.gif; a named
        // pipe is no file to list.
        const bool listed = c.enabled || std::string(c.name) == "folder" || std::string(c.name) == "broken.gif";
        // A name that cannot be listed waits for still64.gif instead, which shows the listing has
        // loaded, and is then typed anyway.
        steps = Then(steps, {Listed(listed ? c.name : "still64.gif"), Type(c.name)});
        // Waits until the dialog's selected path is this case's, so the previous case's result is
        // never the one recorded.
        steps.push_back([&, name = std::string(c.name)] {
            return dialog_->SelectedPath() == (folder_ / name).string();
        });
        // Lets pending events and paints run before Shown grabs the box.
        steps.push_back(Once([] { Settle(); }));
        steps.push_back(Once(look));
    }
    {
        // Scoped so this script is gone before the second run creates its own.
        DialogScript script(steps);
        // No step accepts, so Execute returns false.
        EXPECT_FALSE(dialog_->Execute());
        // If a step never holds, seen comes up short, and the message reports whether the script
        // timed out.
        ASSERT_EQ(seen.size(), std::size(cases) + 1) << "timed out: " << script.TimedOut();
    }
    EXPECT_EQ(seen[0].caption, "");
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_EQ(seen[0].shown, "none");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(seen[i + 1].caption, cases[i].caption) << cases[i].name;
        EXPECT_EQ(seen[i + 1].enabled, cases[i].enabled) << cases[i].name;
        EXPECT_EQ(seen[i + 1].shown, cases[i].shown) << cases[i].name;
    }

    // The next run starts with an empty box; the label and the button keep
    // what the last selection gave them.
    seen.clear();
    // Waits for the caption " (64x64)" itself, because the label still shows the caption left by
    // the last selection of the previous run.
    DialogScript again({Listed("still64.gif"), Type("still64.gif"), [&] {
                            return PartsOf(*dialog_).label->Caption() == " (64x64)";
                        },
                        Once([] { Settle(); }), Once(look)});
    // OnShow records the state as the dialog appears, before any step runs, which gives seen[0];
    // the script's look gives seen[1].
    dialog_->OnShow = [&](TObject*) { look(); };
    EXPECT_FALSE(dialog_->Execute());
    ASSERT_EQ(seen.size(), 2u);
    // pipe.gif was the last selection of the first run, and it left "Picture:".
    EXPECT_EQ(seen[0].caption, "Picture:");
    EXPECT_EQ(seen[0].shown, "none");
    EXPECT_EQ(seen[1].shown, "red");
}

TEST_F(PictureDialogTest, ThePreviewBoxCentresWhatFitsAndScalesTheRestFromItsCorner)
{
    // Sizes and the rectangle expected, both from the box's size.
    auto scaled = [](int a, int b, int c) { return static_cast<int>(std::lround(double(a) * b / c)); };
    // Both the picture's size and the expected rectangle are functions of the box's size, which is
    // only known once the dialog is up.
    struct Case {
        const char* what;
        std::function<QSize(QSize)> picture;
        std::function<QRect(QSize)> expected;
    } cases[] = {
        {"small: centred", [](QSize) { return QSize(20, 10); },
         [](QSize b) { return QRect((b.width() - 20) / 2, (b.height() - 10) / 2, 20, 10); }},
        {"as wide as the box: still centred", [](QSize b) { return QSize(b.width(), 10); },
         [](QSize b) { return QRect(0, (b.height() - 10) / 2, b.width(), 10); }},
        {"one pixel wider: scaled from the corner", [](QSize b) { return QSize(b.width() + 1, 10); },
         [&](QSize b) { return QRect(0, 0, b.width(), scaled(10, b.width(), b.width() + 1)); }},
        {"300 x 150: the width fills the box", [](QSize) { return QSize(300, 150); },
         [&](QSize b) { return QRect(0, 0, b.width(), scaled(150, b.width(), 300)); }},
        {"tall: the height fills the box", [](QSize b) { return QSize(100, b.height() * 3); },
         [&](QSize b) { return QRect(0, 0, scaled(100, b.height(), b.height() * 3), b.height()); }},
        // The box is taller than wide: a square, or a picture a little
        // taller than wide, is held by the box's width.
        {"square in the tall box: the width fills the box", [](QSize) { return QSize(160, 160); },
         [](QSize b) { return QRect(0, 0, b.width(), b.width()); }},
        {"160 x 200 in the tall box: the width fills the box", [](QSize) { return QSize(160, 200); },
         [&](QSize b) { return QRect(0, 0, b.width(), scaled(200, b.width(), 160)); }},
    };
    QSize box;
    std::vector<QRect> drawn;
    // The first step reads the box's size; every later step builds its picture from it.
    std::vector<DialogStep> steps = {Once([&] {
        box = QSize(PartsOf(*dialog_).box->Width(), PartsOf(*dialog_).box->Height());
    })};
    for (const Case& c : cases) {
        // One file per case, red0.bmp, red1.bmp and so on, so each selection is a new path and the
        // SelectedPath wait cannot match the previous case.
        const std::string name = "red" + std::to_string(&c - cases) + ".bmp";
        // Writes the file from inside the running dialog, once box holds the real size.
        steps = Then(steps, {Once([&, name] {
                                 const QSize size = c.picture(box);
                                 WriteRed(folder_ / name, size.width(), size.height());
                             }),
                             Listed(name), Type(name),
                             [this, name] { return dialog_->SelectedPath() == (folder_ / name).string(); },
                             Once([] { Settle(); }), Once([&] {
                                 const QImage image = PartsOf(*dialog_).box->Widget()->grab().toImage();
                                 // Only exact (255, 0, 0) pixels count, so the box's face and
                                 // bevel never widen the rectangle.
                                 drawn.push_back(Around(image, [](QRgb p) {
                                     return qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0;
                                 }));
                             })});
    }
    DialogScript script(steps);
    EXPECT_FALSE(dialog_->Execute());
    ASSERT_EQ(drawn.size(), std::size(cases)) << "timed out: " << script.TimedOut();
    // 168 pixels less a border of 6 and a bevel of 2 on each side.
    EXPECT_EQ(box.width(), 152);
    // A box taller than 200 makes the width the tighter limit in the square cases. E.g. at 152
    // wide, 160 x 200 scales by 152/160 = 0.95 to 152 x 190, which fits the height.
    ASSERT_GT(box.height(), 200) << "the square cases want a tall box";
    // The expected rectangles are computed from the box size measured while the dialog ran.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(drawn[i], cases[i].expected(box)) << cases[i].what;
}

// The preview button stands over the label's right end: a video's caption
// is drawn small enough to end left of it, while a short caption keeps the
// label's own font.
TEST_F(PictureDialogTest, TheLabelsTextEndsLeftOfThePreviewButton)
{
    struct Seen {
        std::string caption;
        QRect ink;
        int buttonLeft = 0;
        int fontHeight = 0;
        int ownFontHeight = 0;
    };
    std::vector<Seen> seen;
    // ink is the box around dark label pixels (gray below 128). buttonLeft is the button's left
    // minus the label's left, which puts it in the label's own coordinates so it can be compared
    // with ink.right().
    auto look = [&] {
        Parts parts = PartsOf(*dialog_);
        const QImage image = parts.label->Widget()->grab().toImage();
        seen.push_back({parts.label->Caption(), Around(image, [](QRgb p) { return qGray(p) < 128; }),
                        parts.button->Left() - parts.label->Left(), parts.label->CaptionFontHeight(),
                        QFontInfo(parts.label->Widget()->font()).pixelSize()});
    };
    std::vector<DialogStep> steps;
    for (const char* name : {"still64.gif", "clip.avi"})
        steps = Then(steps, {Listed(name), Type(name),
                             [this, name] { return dialog_->SelectedPath() == (folder_ / name).string(); },
                             Once([] { Settle(); }), Once(look)});
    DialogScript script(steps);
    EXPECT_FALSE(dialog_->Execute());
    ASSERT_EQ(seen.size(), 2u) << "timed out: " << script.TimedOut();

    EXPECT_EQ(seen[0].caption, " (64x64)");
    // The still picture's short caption is drawn in the label's own font.
    EXPECT_EQ(seen[0].fontHeight, seen[0].ownFontHeight);
    EXPECT_EQ(seen[1].caption, " 120 frames (320x240)");
    // The video caption is shrunk, but never below the label's minimum.
    EXPECT_GE(seen[1].fontHeight, TLabel::MinFittedFontHeight);
    EXPECT_LT(seen[1].ink.right(), seen[1].buttonLeft) << "the text runs under the button";
    EXPECT_GT(seen[1].ink.width(), seen[0].ink.width() * 2) << "the whole caption is drawn";
}

// The box goes with the dialog's window: whether cancelled or accepted, the
// dialog leaves no animated preview painting on.
TEST_F(PictureDialogTest, ClosingTheDialogEndsTheAnimationOfItsPreview)
{
    // One pass cancels and one accepts, each on the same dialog with its own script.
    for (const bool accept : {false, true}) {
        int paintersWhileOpen = 0;
        // The painter count of the preview's graphic when it is a GIF, and zero for no graphic or
        // any other kind.
        auto painters = [this] {
            auto* gif = dynamic_cast<TGIFImage*>(dialog_->PreviewPicture().Graphic());
            return gif != nullptr ? gif->PainterCount() : 0;
        };
        std::vector<DialogStep> steps = Select("animated.gif");
        // Holds only once the animation is painting, and keeps the count for the checks after
        // Execute.
        steps.push_back([&] {
            paintersWhileOpen = painters();
            return paintersWhileOpen > 0;
        });
        // Only the second pass accepts; the first expects Execute to return false.
        if (accept)
            steps.push_back(Accept());
        DialogScript script(steps);
        EXPECT_EQ(dialog_->Execute(), accept);
        ASSERT_FALSE(script.TimedOut()) << "accept " << accept;
        EXPECT_EQ(paintersWhileOpen, 1) << "accept " << accept;
        Settle(100);
        EXPECT_EQ(painters(), 0) << "accept " << accept;
        // Closing the dialog also drops its preview graphic.
        EXPECT_EQ(dialog_->PreviewPicture().Graphic(), nullptr) << "accept " << accept;
    }
}

TEST_F(PictureDialogTest, ThePanelFillsTheFreeAreaAndKeepsItsSizeWhenTheDialogGrows)
{
    // Read while the dialog is open; grown is read in a later step, after the resize has been
    // handled.
    gdi::RECT client, standard, panel, label, button, paintPanel, grown;
    DialogScript script({Once([&] {
                             TDialogTemplateWindow* window = dialog_->ExtensionWindow();
                             Parts parts = PartsOf(*dialog_);
                             client = window->ClientRect();
                             standard = window->ItemRect(StandardControlsItem);
                             panel = parts.panel->BoundsRect();
                             label = parts.label->BoundsRect();
                             button = parts.button->BoundsRect();
                             paintPanel = parts.paintPanel->BoundsRect();
                             QWidget* top = QApplication::activeModalWidget();
                             // Grows the dialog by 120 x 60 so the next step can see where the
                             // panel went.
                             top->resize(top->width() + 120, top->height() + 60);
                         }),
                         Once([&] { grown = PartsOf(*dialog_).panel->BoundsRect(); })});
    EXPECT_FALSE(dialog_->Execute());
    EXPECT_EQ(panel, (gdi::RECT{standard.right, 4, client.right, client.bottom}));
    EXPECT_EQ(panel.Width(), 168);
    // Inset 6 on both sides of the 168-wide panel, so 6 to 162, and 23 rows high. The paint panel
    // starts where the label ends, at 29, and stops 6 above the panel's bottom.
    EXPECT_EQ(label, (gdi::RECT{6, 6, 162, 29}));
    EXPECT_EQ(paintPanel, (gdi::RECT{6, 29, 162, panel.Height() - 6}));
    // 23 wide and 22 high in the label's row, ending 2 left of the paint panel's right edge: 137
    // to 160. This overlaps the label's right end.
    EXPECT_EQ(button, (gdi::RECT{paintPanel.right - 25, 1, paintPanel.right - 2, 23}));
    // All 120 of the added width moves the panel to the right, and its size stays the same.
    EXPECT_EQ(grown.Width(), panel.Width());
    EXPECT_EQ(grown.Height(), panel.Height());
    EXPECT_EQ(grown.left, panel.left + 120) << "stays beside the standard controls";
}

TEST_F(PictureDialogTest, APreviewOfAStillPictureShowsItAtItsSizeAndEscBringsBackTheDialog)
{
    QRect image, frame;
    std::string caption, after;
    // Starts true, so the check fails if the first step never runs.
    bool emptyBoxOpened = true;
    DialogScript script(Then(
        {Once([&] {
             // Nothing selected yet: a double click on the empty box opens nothing.
             QWidget* box = PartsOf(*dialog_).box->Widget();
             QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
             emptyBoxOpened = TopControl() != nullptr;
         })},
        Then(Select("still64.gif"),
             {Once([&] { ClickSoon(*PartsOf(*dialog_).button); }), PreviewShown(), Once([&] {
                  QWidget* form = QApplication::activeModalWidget();
                  caption = form->windowTitle().toStdString();
                  frame = form->geometry();
                  // The geometry of the control named Image inside the preview form.
                  for (QWidget* child : form->findChildren<QWidget*>())
                      if (ControlOf(child) != nullptr && ControlOf(child)->Name == "Image")
                          image = child->geometry();
              }),
              Escape(), PreviewClosed(), Once([&] { after = PartsOf(*dialog_).label->Caption(); })})));
    EXPECT_FALSE(dialog_->Execute());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_FALSE(emptyBoxOpened);
    EXPECT_EQ(caption, "Preview");
    // The still picture is shown at its own 64 x 64 size.
    EXPECT_EQ(image.size(), QSize(64, 64));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen, allowing a pixel for rounding.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
    EXPECT_EQ(after, " (64x64)") << "the dialog keeps its selection";
}

TEST_F(PictureDialogTest, APreviewOfAVideoIsItsFrameSizeWithThePlayerInTheLowerLeftCorner)
{
    QSize client;
    QRect player;
    TMPModes mode = mpNotReady;
    TButtonSet buttons = 0;
    DialogScript script(
        Then(Select("clip.avi"),
             {Once([&] { ClickSoon(*PartsOf(*dialog_).box, true); }), PreviewShown(), Once([&] {
                  QWidget* form = QApplication::activeModalWidget();
                  for (QWidget* child : form->findChildren<QWidget*>()) {
                      TControl* control = ControlOf(child);
                      if (control == nullptr)
                          continue;
                      // The panel's client area gives the video's frame size.
                      if (control->Name == "Panel")
                          client = QSize(control->ClientWidth(), control->ClientHeight());
                      if (control->Name == "MediaPlayer") {
                          auto* media = static_cast<TMediaPlayer*>(control);
                          player = QRect(media->Left(), media->Top(), media->Width(), media->Height());
                          mode = media->Mode();
                          buttons = media->VisibleButtons();
                      }
                  }
              }),
              Escape(), PreviewClosed()}));
    EXPECT_FALSE(dialog_->Execute());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(client, QSize(320, 240));
    // 85 x 20 at the bottom left of the 320 x 240 client, so its top is 240 - 20 = 220.
    EXPECT_EQ(player, QRect(0, 220, 85, 20));
    // Opened but not yet playing.
    EXPECT_EQ(mode, mpStopped);
    EXPECT_EQ(buttons, MediaButtons({btPlay, btPause, btStop}));
}

TEST_F(PictureDialogTest, APreviewThatCannotOpenShowsTheErrorAndTheDialogStays)
{
    ShownMessage message;
    bool dialogStayed = false;
    DialogScript script(Then(Select("clip.avi"), {Once([&] {
                                                     // Removed after it was selected, so the dialog still
                                                     // treats the file as chosen when the preview fails
                                                     // to open it.
                                                     fs::remove(folder_ / "clip.avi");
                                                     message = CaptureMessageBox([&] {
                                                         QWidget* button = PartsOf(*dialog_).button->Widget();
                                                         QTest::mouseClick(button, Qt::LeftButton);
                                                     });
                                                     // Checked inside the same step, right after the
                                                     // message has gone.
                                                     dialogStayed = Files() != nullptr;
                                                 })}));
    EXPECT_FALSE(dialog_->Execute());
    EXPECT_TRUE(message.shown);
    EXPECT_EQ(message.caption, "Glintara");
    EXPECT_FALSE(message.text.empty());
    EXPECT_TRUE(dialogStayed);
}

TEST_F(PictureDialogTest, ClosingTheDialogHidesTheHint)
{
    bool hintBefore = false;
    DialogScript script({Once([&] {
        QWidget* button = PartsOf(*dialog_).button->Widget();
        // Shows a tooltip over the button while the dialog runs; it must be hidden once Execute
        // has returned.
        QToolTip::showText(button->mapToGlobal(QPoint(2, 2)), "Preview", button);
        hintBefore = QToolTip::isVisible();
    })});
    EXPECT_FALSE(dialog_->Execute());
    EXPECT_TRUE(hintBefore);
    EXPECT_FALSE(QToolTip::isVisible());
}

// A preview that takes longer than a moment shows the busy cursor and the
// load's progress in the label, repainted at once.
TEST_F(PictureDialogTest, ALongPreviewShowsTheBusyCursorAndItsProgressInTheLabel)
{
    // Registered before the dialog is rebuilt below, so the new dialog is built with the class
    // known.
    TSlowPicture::Register();
    TSlowPicture::WriteFile((folder_ / "star.slow").string(), "ok");
    dialog_ = std::make_unique<TQxOpenPictureDialog>();
    dialog_->InitialDir = folder_.string();
    PaintCounter counter;
    std::string caption;
    bool busy = false;
    int paints = 0;
    // Run during the slow load; it keeps the label, cursor and paint count as they are at that
    // moment.
    TSlowPicture::OnLoading = [&] {
        caption = PartsOf(*dialog_).label->Caption();
        busy = BusyCursorShown();
        paints = counter.paints;
    };
    std::string after;
    {
        // The paint counter goes in before the selection, so paints made during the load are
        // counted.
        DialogScript script(Then({Once([&] { PartsOf(*dialog_).label->Widget()->installEventFilter(&counter); })},
                                 Then(Select("star.slow"),
                                      {Once([&] { after = PartsOf(*dialog_).label->Caption(); })})));
        EXPECT_FALSE(dialog_->Execute());
    }
    // Cleared and unregistered so later tests in this process never meet the class.
    TSlowPicture::OnLoading = nullptr;
    UnregisterPictureClass(TSlowPicture::ClassInfo());
    EXPECT_EQ(caption, "Loading... 40%");
    EXPECT_TRUE(busy);
    EXPECT_GE(paints, 1);
    // Once loading ends, the label shows the size of the loaded picture.
    EXPECT_EQ(after, " (10x10)");
    // No override cursor remains after the dialog closes.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
