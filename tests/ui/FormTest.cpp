// Forms and controls: alignment, the image control's canvas and screen
// output, popup menus, border style and window state, modal showing.

#include "UiTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/core/Thread.h"
#include "platform/gdi/Gdi.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QTest>

class FormTest : public ::testing::Test, public ApplicationFixture {};

// What the window system was last given for the form (not a fresh render).
QImage OnScreen(TForm& form)
{
    // grabWindow reads back the window system's copy, so it shows only drawing that reached the
    // window. Widget()->grab() renders the widget again and reruns its painting.
    return QGuiApplication::primaryScreen()->grabWindow(form.Widget()->winId()).toImage();
}

TEST_F(FormTest, AlignedControlsShareTheClientArea)
{
    TForm form;
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    TPanel top, bottom, left, right, client;
    // Top and bottom take the full width, and left and right share the height left between them
    // (20 to 170). The client panel gets what is left, 40 to 250 across.
    struct Case {
        TPanel* panel;
        TAlign align;
        int size;
        gdi::RECT expected;
    } cases[] = {
        {&top, alTop, 20, {0, 0, 300, 20}},
        {&bottom, alBottom, 30, {0, 170, 300, 200}},
        {&left, alLeft, 40, {0, 20, 40, 170}},
        {&right, alRight, 50, {250, 20, 300, 170}},
        {&client, alClient, 0, {40, 20, 250, 170}},
    };
    for (const Case& c : cases) {
        // SetBounds gives each panel the same width and height; only the side across its alignment
        // survives aligning, which is the height for top and bottom and the width for left and
        // right.
        c.panel->SetBounds(0, 0, c.size, c.size);
        c.panel->SetParent(&form);
        c.panel->SetAlign(c.align);
    }
    for (const Case& c : cases)
        EXPECT_EQ(c.panel->BoundsRect(), c.expected) << c.align;

    // Widening by 100 moves the right panel to 350 to 400 and stretches the client panel to 350.
    form.SetClientWidth(400);
    EXPECT_EQ(client.BoundsRect(), (gdi::RECT{40, 20, 350, 170}));
    EXPECT_EQ(right.BoundsRect(), (gdi::RECT{350, 20, 400, 170}));
}

TEST_F(FormTest, ImageCanvasIsABitmapOfTheControlSizeAndShowsOnScreen)
{
    TForm form;
    form.SetClientWidth(120);
    form.SetClientHeight(80);
    form.SetColor(clBlack);
    TImage image;
    image.SetParent(&form);
    image.SetBounds(10, 5, 60, 40);
    form.Show();

    TCanvas& canvas = image.Canvas();
    ASSERT_NE(image.Picture().Graphic(), nullptr);
    EXPECT_EQ(image.Picture().Width(), 60);
    EXPECT_EQ(image.Picture().Height(), 40);
    canvas.Brush.Color = gdi::RGB(255, 0, 0);
    canvas.FillRect({0, 0, 60, 40});
    canvas.Brush.Color = gdi::RGB(0, 0, 255);
    // The blue square at 20 to 30 across and 10 to 20 down in the image lands at 30 to 40 and 15
    // to 25 on the form, because the image sits at (10, 5).
    canvas.FillRect({20, 10, 30, 20});
    Settle();

    QImage screen = form.Widget()->grab().toImage();
    // (10, 5) and (69, 44) are the first and last pixels of the image (10 + 59 and 5 + 39); (9, 5)
    // and (70, 44) lie just outside it and show the black form.
    EXPECT_EQ(screen.pixelColor(10, 5), QColor(255, 0, 0));
    EXPECT_EQ(screen.pixelColor(69, 44), QColor(255, 0, 0));
    EXPECT_EQ(screen.pixelColor(30, 15), QColor(0, 0, 255));
    EXPECT_EQ(screen.pixelColor(9, 5), QColor(0, 0, 0));
    EXPECT_EQ(screen.pixelColor(70, 44), QColor(0, 0, 0));
}

TEST_F(FormTest, ImageCanvasNeedsABitmapAndAutoSizeFollowsPositiveSizes)
{
    TImage image;
    EXPECT_EQ(image.Width(), 105);
    EXPECT_EQ(image.Height(), 105);
    image.SetAutoSize(true);

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(64, 48);
    image.Picture().SetGraphic(std::move(bitmap));
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 48);

    image.Picture().SetGraphic(nullptr);  // empty: keeps the last size
    EXPECT_EQ(image.Width(), 64);
    // A zero height is not a positive size, so AutoSize keeps the width at 64 and does not take
    // the 30.
    image.Picture().Bitmap().SetSize(30, 0);
    EXPECT_EQ(image.Width(), 64);

    struct NotABitmap : TBitmap {};  // a subclass is still a bitmap
    image.Picture().SetGraphic(std::make_unique<NotABitmap>());
    EXPECT_NO_THROW(image.Canvas());

    struct Vector : TGraphic {
        bool IsEmpty() const override { return false; }
        int PixelWidth() const override { return 8; }
        int PixelHeight() const override { return 8; }
    };
    image.Picture().SetGraphic(std::make_unique<Vector>());
    try {
        image.Canvas();
        FAIL() << "the canvas of a non-bitmap picture must fail";
    } catch (const EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
    }
}

TEST_F(FormTest, PopupMenuItemsCheckMarksShortcutsAndRightClick)
{
    TForm form;
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TPopupMenu menu;
    int resets = 0, toggles = 0;
    TMenuItem& reset = menu.Add("Reset", "&Reset", scCtrl | 'R', [&](TObject*) { ++resets; });
    // A caption of a single dash makes the item a separator line.
    menu.Add("N1", "-");
    TMenuItem& toggle = menu.Add("Toggle", "&Toggle", scNone, [&](TObject*) { ++toggles; });
    form.SetPopupMenu(&menu);
    form.Show();
    QApplication::setActiveWindow(form.Widget());
    Settle();

    EXPECT_TRUE(menu.Items(1).IsLine());
    EXPECT_TRUE(menu.Items(1).Action().isSeparator());
    EXPECT_EQ(reset.Action().text(), "&Reset");
    EXPECT_EQ(reset.Action().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    // The shortcut fires from a key click on the form because the form was shown and made active
    // above.
    QTest::keyClick(form.Widget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(resets, 1);

    // The item's own state decides the mark; a click never flips it.
    toggle.SetChecked(true);
    toggle.Action().trigger();
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(toggle.Action().isChecked());
    toggle.SetChecked(false);
    EXPECT_FALSE(toggle.Action().isChecked());
    // Unchecking also makes the action uncheckable, so Qt holds no check state of its own.
    EXPECT_FALSE(toggle.Action().isCheckable());

    QPoint inside(50, 50);
    // A mouse context-menu event at (50, 50), given in both widget and screen coordinates, pops up
    // the form's popup menu; it is closed afterwards so that it does not stay open.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, inside, form.Widget()->mapToGlobal(inside));
    QApplication::sendEvent(form.Widget(), &rightClick);
    Settle();
    EXPECT_TRUE(menu.Menu().isVisible());
    menu.Menu().close();
}

TEST_F(FormTest, FullScreenAndBackRestoresTheBounds)
{
    TForm form;
    form.SetClientWidth(320);
    form.SetClientHeight(200);
    form.Show();
    form.SetBounds(40, 30, 320, 200);
    Settle();
    // The rectangle is read after Settle, so it holds the bounds that the shown window reports.
    const gdi::RECT saved = form.BoundsRect();

    form.SetWindowState(wsMaximized);
    form.SetBorderStyle(bsNone);
    Settle();
    EXPECT_TRUE(form.Widget()->isFullScreen());
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.ClientWidth(), screen.width());
    EXPECT_EQ(form.ClientHeight(), screen.height());

    // Leaving full screen undoes the steps in reverse order: the border first, then the normal
    // state, then the saved bounds set again.
    form.SetBorderStyle(bsSizeable);
    form.SetWindowState(wsNormal);
    form.SetBounds(saved.left, saved.top, saved.Width(), saved.Height());
    Settle();
    EXPECT_FALSE(form.Widget()->isFullScreen());
    EXPECT_EQ(form.BoundsRect(), saved);
}

TEST_F(FormTest, ShowModalAnswersTheModalResult)
{
    TForm dialog;
    dialog.SetClientWidth(100);
    dialog.SetClientHeight(50);
    // The timer fires inside ShowModal's own loop, and setting a modal result ends that loop with
    // the value and hides the dialog; closing without a result gives mrCancel.
    QTimer::singleShot(10, [&] { dialog.SetModalResult(mrOk); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Widget()->isVisible());

    QTimer::singleShot(10, [&] { dialog.Close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
}

TEST_F(FormTest, DesktopCentringUsesTheWholeDesktop)
{
    TForm form;
    form.SetClientWidth(301);
    form.SetClientHeight(201);
    form.SetPosition(poDesktopCenter);
    form.Show();
    Settle();
    QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Centring uses the virtual desktop of all screens and the form's outer Width and Height,
    // halved with integer division.
    EXPECT_EQ(form.Left(), (desktop.width() - form.Width()) / 2);
    EXPECT_EQ(form.Top(), (desktop.height() - form.Height()) / 2);
}

TEST_F(FormTest, LabelsTakeTheSizeOfTheirText)
{
    TForm form;
    TLabel label;
    label.SetParent(&form);
    label.SetCaption("Picture:");
    const int shortWidth = label.Width();
    label.SetCaption("Picture: a longer caption");
    EXPECT_GT(shortWidth, 0);
    EXPECT_GT(label.Width(), shortWidth);
    EXPECT_GT(label.Height(), 0);
}

TEST_F(FormTest, PaintBoxesShowWhatTheirCanvasHolds)
{
    TForm form;
    form.SetClientWidth(100);
    form.SetClientHeight(60);
    TPaintBox box;
    box.SetParent(&form);
    box.SetBounds(0, 0, 100, 60);
    box.OnPaint = [&](TObject*) {
        box.Canvas().Brush.Color = gdi::RGB(0, 128, 0);
        box.Canvas().FillRect({0, 0, 50, 60});
    };
    form.Show();
    Settle();
    EXPECT_EQ(form.Widget()->grab().toImage().pixelColor(10, 10), QColor(0, 128, 0));

    // Drawing outside OnPaint shows at the next paint, which comes by itself.
    box.Canvas().Brush.Color = gdi::RGB(0, 0, 255);
    box.Canvas().FillRect({60, 0, 100, 60});
    Settle();
    // OnScreen reads the flushed window, so this shows that the blue drawn outside OnPaint reached
    // the window without an Invalidate and that the earlier green stayed.
    QImage shown = OnScreen(form);
    EXPECT_EQ(shown.pixelColor(80, 10), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(0, 128, 0));
}

TEST_F(FormTest, DrawingDoneInACallFromAnotherThreadReachesTheScreen)
{
    TForm* form = App().CreateForm<TForm>();
    form->SetClientWidth(80);
    form->SetClientHeight(40);
    TImage image;
    image.SetParent(form);
    image.SetAlign(alClient);
    image.Canvas().Brush.Color = gdi::RGB(0, 0, 0);
    image.Canvas().FillRect({0, 0, 80, 40});
    form->Show();
    Settle();

    // An animation draws with the device context alone, as a painter does.
    struct Painter : TThread {
        gdi::HDC dc;
        explicit Painter(gdi::HDC target) : dc(target) {}
        void Execute() override
        {
            // The fill runs through Synchronize on the main thread, on the bare device context and
            // outside any paint event, and it must still update the window.
            Synchronize(this, [this] { gdi::PatBlt(dc, 0, 0, 80, 40, gdi::WHITENESS); });
        }
        ~Painter() override { WaitFor(); }
    } painter(image.Canvas().Handle());
    QEventLoop loop;
    painter.OnTerminate = [&](TThread&) { loop.quit(); };
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    painter.Start();
    loop.exec();
    Settle();
    // The centre of the 80 by 40 image must be white on the window itself, not only in the bitmap.
    EXPECT_EQ(OnScreen(*form).pixelColor(40, 20), QColor(255, 255, 255));
}

TEST_F(FormTest, PanelsShareWhatTheirBorderAndBevelsLeaveAndAnchoredControlsFollowTheirEdges)
{
    TForm form;
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TPanel framed, bevelled;
    TImage filler;
    TPanel corner;
    framed.SetParent(&form);
    framed.SetAlign(alClient);
    framed.SetBevelOuter(bvNone);
    framed.SetBorderStyle(bsSingle);
    framed.SetBorderWidth(5);
    filler.SetParent(&framed);
    filler.SetAlign(alClient);
    // The sunken edge of 2 pixels lies outside the client area; the border
    // width inside it.
    EXPECT_EQ(framed.ClientWidth(), 196);
    EXPECT_EQ(framed.ClientHeight(), 96);
    // The border width of 5 insets the filler in client coordinates, to 5 to 196 - 5 = 191 across
    // and 5 to 91 down.
    EXPECT_EQ(filler.BoundsRect(), (gdi::RECT{5, 5, 191, 91}));
    // The filler's widget sits a further 2 pixels in, past the edge, at (7, 7) with a size of 186
    // by 86.
    EXPECT_EQ(filler.Widget()->geometry(), QRect(7, 7, 186, 86));

    corner.SetParent(&framed);
    corner.SetBounds(0, 70, 40, 20);
    // Anchored left and bottom, the corner keeps its distance to the bottom edge: it ends at 90 in
    // a client 96 high, 6 short of the bottom.
    corner.SetAnchors(akLeft | akBottom);
    form.SetClientWidth(250);
    form.SetClientHeight(130);
    // Growing the form to 250 by 130 gives a 246 by 126 client, so the corner moves to 100 to 120
    // and the filler grows to 241 by 121.
    EXPECT_EQ(corner.BoundsRect(), (gdi::RECT{0, 100, 40, 120})) << "kept 6 pixels from the bottom";
    EXPECT_EQ(filler.BoundsRect(), (gdi::RECT{5, 5, 241, 121}));

    // One pixel for each bevel.
    bevelled.SetBounds(0, 0, 157, 145);
    bevelled.SetBevelInner(bvRaised);
    bevelled.SetBevelOuter(bvLowered);
    TPaintBox box;
    box.SetParent(&bevelled);
    box.SetAlign(alClient);
    // The raised inner bevel and the lowered outer bevel each take one pixel on every side, so in
    // the 157 by 145 panel the box fills 2 to 155 across and 2 to 143 down.
    EXPECT_EQ(box.BoundsRect(), (gdi::RECT{2, 2, 155, 143}));
}

TEST_F(FormTest, ControlsOfAParentWithoutAWindowGetTheirsWithIt)
{
    TForm form;
    TPanel panel;
    TLabel label;
    label.Name = "Label";
    label.SetParent(&panel);
    // Until the panel is placed on the form, the label has no widget; giving the panel its parent
    // creates the label's widget too, inside the panel's.
    EXPECT_EQ(label.Widget(), nullptr);
    panel.SetParent(&form);
    ASSERT_NE(label.Widget(), nullptr);
    EXPECT_EQ(label.Widget()->parentWidget(), panel.Widget());
    EXPECT_EQ(panel.FindChildControl("Label"), &label);
    EXPECT_EQ(form.FindChildControl("Label"), nullptr) << "only the control's own children";

    // A paint box takes its parent's colour until it has its own.
    TPaintBox box;
    box.SetParent(&panel);
    panel.SetColor(gdi::RGB(1, 2, 3));
    EXPECT_EQ(box.Color(), gdi::RGB(1, 2, 3));
    box.SetColor(gdi::RGB(4, 5, 6));
    panel.SetColor(gdi::RGB(7, 8, 9));
    EXPECT_EQ(box.Color(), gdi::RGB(4, 5, 6));
}

TEST_F(FormTest, APaintBoxIsErasedBeforeAnAskedForPaintButNotForItsOwnDrawing)
{
    TForm form;
    form.SetClientWidth(100);
    form.SetClientHeight(60);
    TPanel panel;
    panel.SetParent(&form);
    panel.SetAlign(alClient);
    panel.SetBevelOuter(bvNone);
    panel.SetColor(gdi::RGB(0, 0, 255));
    TPaintBox box;
    box.SetParent(&panel);
    box.SetAlign(alClient);
    bool drawInPaint = true;
    box.OnPaint = [&](TObject*) {
        if (!drawInPaint)
            return;
        box.Canvas().Brush.Color = gdi::RGB(0, 128, 0);
        box.Canvas().FillRect({0, 0, 10, 10});
    };
    form.Show();
    Settle();
    // grab() renders the form again on each call, so every check below sees what a new repaint
    // produces.
    auto shown = [&](int x, int y) { return form.Widget()->grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(shown(5, 5), QColor(0, 128, 0));
    EXPECT_EQ(shown(50, 30), QColor(0, 0, 255)) << "the background is the parent's colour";

    // An animation's drawing stays over repaints that nobody asked for.
    drawInPaint = false;
    box.Canvas().Brush.Color = gdi::RGB(255, 0, 0);
    box.Canvas().FillRect({40, 20, 60, 40});
    Settle();
    EXPECT_EQ(shown(50, 30), QColor(255, 0, 0));
    // The second grab is a second repaint that nobody asked for, and the red must survive it too.
    EXPECT_EQ(shown(50, 30), QColor(255, 0, 0));
    // An asked-for repaint first erases the box to the panel's blue, and OnPaint now draws
    // nothing, so both the red square and the earlier green corner are gone.
    box.Invalidate();
    Settle();
    EXPECT_EQ(shown(50, 30), QColor(0, 0, 255));
    EXPECT_EQ(shown(5, 5), QColor(0, 0, 255));
}
