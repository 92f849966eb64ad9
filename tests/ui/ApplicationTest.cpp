// The application object: the error box, message boxes, keys and shortcuts,
// and the call queue served by the Qt event loop.

#include "UiTestSupport.h"

#include "platform/core/Exception.h"
#include "platform/core/Thread.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/QtKeys.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QTest>

#include <thread>

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt)
{
    // The full stop is added only when the last character's code is above that of '.' (46): 'r',
    // '?' and '2' get one, but ')', '-', the line feed and '.' itself do not, and an empty message
    // stays empty.
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Stream read error", "Stream read error."},
        {"Done.", "Done."},
        {"Why?", "Why?."},
        {"Unknown picture file extension (.xyz)", "Unknown picture file extension (.xyz)"},
        {"ends with a dash -", "ends with a dash -"},
        {"Frame 12", "Frame 12."},
        {"two lines\r\n", "two lines\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << '"' << c.message << '"';
}

TEST(Keys, ShortcutsAndVirtualKeys)
{
    // Ctrl adds one fixed value to the key code: 16466 is 'R' (82) plus 16384, and 16454 is 'F'
    // (70) plus the same 16384.
    EXPECT_EQ(ShortCut('R', ssCtrl), 16466);
    EXPECT_EQ(ShortCut('F', ssCtrl), 16454);
    EXPECT_EQ(ShortCutToText(16466), "Ctrl+R");
    EXPECT_EQ(ShortCut(VK_F1, ssShift | ssAlt), 0xA070);
    EXPECT_EQ(ShortCutToText(scNone), "");

    // The expected numbers are the Windows virtual-key codes, with arrows at 37 to 40 and letters
    // and digits at their upper-case ASCII codes; a key with no counterpart, here Meta, gives 0.
    struct Case {
        int qt;
        Word vk;
    } keys[] = {{Qt::Key_Left, 37}, {Qt::Key_Up, 38},     {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
                {Qt::Key_A, 65},    {Qt::Key_Z, 90},      {Qt::Key_Escape, 27}, {Qt::Key_Return, 13},
                {Qt::Key_F12, 123}, {Qt::Key_0, 48},      {Qt::Key_Space, 32},  {Qt::Key_Meta, 0}};
    for (const Case& k : keys)
        EXPECT_EQ(VirtualKeyFromQt(k.qt), k.vk) << k.qt;
    EXPECT_EQ(ShiftFromQt(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), ssShift | ssCtrl | ssAlt);
}

class ApplicationTest : public ::testing::Test, public ApplicationFixture {
protected:
    // A shown form that is the main form, with a key handler under test.
    TForm& MainForm()
    {
        TForm* form = App().CreateForm<TForm>();
        form->SetClientWidth(200);
        form->SetClientHeight(100);
        form->Show();
        // QTest key clicks go to the active window, and Settle lets the show and activation events
        // run before the test sends keys.
        QApplication::setActiveWindow(form->Widget());
        Settle();
        return *form;
    }
};

TEST_F(ApplicationTest, AnErrorEscapingAHandlerReachesTheErrorBoxAndTheApplicationGoesOn)
{
    TForm& form = MainForm();
    int calls = 0;
    form.OnKeyDown = [&](TObject*, Word&, TShiftState) {
        ++calls;
        throw EInvalidGraphic("Bad picture");
    };
    // The exception leaves the key handler and reaches the application, which shows a critical box
    // with the application name as caption and the message ending in a full stop.
    ShownMessage shown = CaptureMessageBox([&] { QTest::keyClick(form.Widget(), Qt::Key_Left); });
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.text, "Bad picture.");
    EXPECT_EQ(shown.caption, "Glintara");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);

    // A second key still reaches the handler: the form carries on.
    CaptureMessageBox([&] { QTest::keyClick(form.Widget(), Qt::Key_Right); });
    EXPECT_EQ(calls, 2);
}

TEST_F(ApplicationTest, TheSilentAbortShowsNothingAndAForeignExceptionIsShownToo)
{
    TForm& form = MainForm();
    // Escape throws the silent EAbort; any other key throws a standard exception, whose what()
    // text is shown like any other message.
    form.OnKeyDown = [](TObject*, Word& key, TShiftState) {
        if (key == VK_ESCAPE)
            throw EAbort("quiet");
        throw std::runtime_error("from the standard library");
    };
    EXPECT_FALSE(CaptureMessageBox([&] { QTest::keyClick(form.Widget(), Qt::Key_Escape); }).shown);
    EXPECT_EQ(CaptureMessageBox([&] { QTest::keyClick(form.Widget(), Qt::Key_A); }).text,
              "from the standard library.");
}

TEST_F(ApplicationTest, AnErrorFromTheCreationHandlerIsShownAndTheFormStays)
{
    struct FailingForm : TForm {
        FailingForm()
        {
            OnCreate = [](TObject*) { throw Exception("Resource Star not found"); };
        }
    };
    FailingForm* form = nullptr;
    // The error is shown while the form is being created, yet CreateForm still returns the form
    // and keeps it as the main form.
    ShownMessage shown = CaptureMessageBox([&] { form = App().CreateForm<FailingForm>(); });
    EXPECT_EQ(shown.text, "Resource Star not found.");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(App().MainForm(), form);
}

TEST_F(ApplicationTest, KeysReachTheFormWithShiftStateAndRepeats)
{
    TForm& form = MainForm();
    form.SetKeyPreview(true);
    std::vector<std::pair<Word, TShiftState>> seen;
    form.OnKeyDown = [&](TObject*, Word& key, TShiftState shift) { seen.emplace_back(key, shift); };
    QTest::keyClick(form.Widget(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(form.Widget(), Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    // A held key: every repeated key-down arrives.
    for (int i = 0; i < 3; ++i)
        QTest::keyEvent(QTest::Press, form.Widget(), Qt::Key_Up, Qt::NoModifier);
    QTest::keyRelease(form.Widget(), Qt::Key_Up);
    // Modifier keys arrive as keys of their own, as they are pressed.
    const std::vector<std::pair<Word, TShiftState>> expected = {
        {VK_SHIFT, ssShift}, {VK_LEFT, ssShift}, {VK_CONTROL, ssCtrl}, {VK_MENU, ssCtrl | ssAlt},
        {VK_DOWN, ssCtrl | ssAlt}, {VK_UP, 0}, {VK_UP, 0}, {VK_UP, 0}};
    // Each modifier's own key-down already carries its state, so pressing Shift gives VK_SHIFT
    // with ssShift, and Alt after Ctrl gives VK_MENU with both. Only key-downs are recorded, so
    // the release adds nothing after the three VK_UP entries.
    EXPECT_EQ(seen, expected);
}

TEST_F(ApplicationTest, MessageBoxesShowLinesCaptionAndAnswer)
{
    MainForm();
    // An empty caption falls back to the application title, the CRLF line break becomes a plain
    // newline, and MB_OK gives a box with no icon that answers IDOK.
    ShownMessage shown =
        CaptureMessageBox([&] { EXPECT_EQ(App().MessageBox("one\r\ntwo", "", MB_OK), IDOK); });
    EXPECT_EQ(shown.text, "one\ntwo");
    EXPECT_EQ(shown.caption, "Glintara");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsTheRunWithItsExitCode)
{
    TForm& form = MainForm();
    // A zero-delay timer fires only after Run has entered its event loop, so Close comes from
    // inside the run and ends it.
    QTimer::singleShot(0, [&] { form.Close(); });
    EXPECT_EQ(App().Run(), 0);
    EXPECT_TRUE(App().Terminated());
    EXPECT_FALSE(form.Widget()->isVisible());
}

TEST_F(ApplicationTest, TheEventLoopServesCallsFromOtherThreads)
{
    MainForm();
    // A thread object makes the call queue exist; its call must run on the
    // main thread while Qt's loop runs, without anyone polling for it.
    struct Caller : TThread {
        std::thread::id ranOn;
        void Execute() override
        {
            // Execute runs on the new thread; Synchronize hands the lambda to the call queue, and
            // the recorded thread id shows that it ran on the test's own thread.
            Synchronize(this, [this] { ranOn = std::this_thread::get_id(); });
        }
        ~Caller() override { WaitFor(); }
    } caller;
    QEventLoop loop;
    caller.OnTerminate = [&](TThread&) { loop.quit(); };
    // A ten-second timer ends the loop if the end notification never comes, so a failing test
    // cannot hang.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    caller.Start();
    loop.exec();
    // The end-of-run notification is a synchronised call too: both ran.
    EXPECT_EQ(caller.ranOn, std::this_thread::get_id());
    caller.WaitFor();
}

TEST_F(ApplicationTest, KeyPressesGiveTheirCharacterAfterTheKeyDown)
{
    TForm& form = MainForm();
    form.SetKeyPreview(true);
    std::string seen;
    form.OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        seen += "down ";
        if (key == 'B')
            key = 0;  // consumed: no key press follows
    };
    // Escape arrives as character 27 and is written by name; other characters are written as
    // received, so the unshifted A arrives as lower-case 'a'.
    form.OnKeyPress = [&](TObject*, char& key) { seen += key == 27 ? std::string("esc ") : std::string(1, key) + " "; };
    QTest::keyClick(form.Widget(), Qt::Key_A);
    QTest::keyClick(form.Widget(), Qt::Key_B);
    QTest::keyClick(form.Widget(), Qt::Key_Escape);
    EXPECT_EQ(seen, "down a down down esc ");
}

namespace {

// A 16 x 16 icon of 16 colours whose mask makes the left half transparent;
// the colour is red (index 1) everywhere.
QByteArray MaskedIcon()
{
    // Built by hand in the ICO layout, little-endian throughout: a 6-byte directory, one 16-byte
    // entry, then a bitmap header whose height is doubled because the colour rows and the mask
    // rows are counted together.
    QByteArray file;
    auto put16 = [&](int v) { file.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    auto put32 = [&](int v) { put16(v & 0xFFFF), put16(v >> 16 & 0xFFFF); };
    // A 4-bit row of 16 pixels is 8 bytes and a 1-bit mask row is 2 bytes padded to 4, so the
    // image is 40 + 64 + 128 + 64 = 296 bytes, starting at offset 6 + 16 = 22.
    const int rowBytes = 8, maskRowBytes = 4, imageSize = 40 + 16 * 4 + 16 * rowBytes + 16 * maskRowBytes;
    put16(0), put16(1), put16(1);                                 // directory: one icon
    file.append(char(16)).append(char(16)).append(char(16)).append(char(0));
    put16(1), put16(4), put32(imageSize), put32(6 + 16);          // its entry
    put32(40), put32(16), put32(32), put16(1), put16(4);         // header, height doubled
    put32(0), put32(0), put32(0), put32(0), put32(0), put32(0);
    // Palette entries are stored as blue, green, red, reserved, so 0x00FF0000 written
    // little-endian gives pure red at index 1.
    put32(0), put32(0x00FF0000);                                  // black, red, then zeros
    for (int i = 2; i < 16; ++i)
        put32(0);
    for (int y = 0; y < 16; ++y)
        file.append(QByteArray(rowBytes, char(0x11)));
    for (int y = 0; y < 16; ++y)
        file.append(char(0xFF)).append(char(0)).append(char(0)).append(char(0));
    return file;
}

QImage ShownIcon()
{
    return QApplication::windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The icon arrives with its pixels and its transparency, from the image's
// own alpha or from its mask; bytes that are no icon leave the one set.
TEST_F(ApplicationTest, TheIconArrivesFromItsBytesAndBadBytesLeaveIt)
{
    QImage halfClear(16, 16, QImage::Format_ARGB32);
    halfClear.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            halfClear.setPixel(x, y, qRgba(0, 0, 255, 0));
    QByteArray alphaIcon;
    QBuffer buffer(&alphaIcon);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(halfClear.save(&buffer, "ICO"));

    for (const QByteArray& icon : {alphaIcon, MaskedIcon()}) {
        // The icon is cleared first so that the wait can tell when the new one has arrived,
        // because SetIcon may take effect only after events have run.
        QApplication::setWindowIcon(QIcon());
        App().SetIcon(reinterpret_cast<const unsigned char*>(icon.constData()), static_cast<std::size_t>(icon.size()));
        QElapsedTimer clock;
        clock.start();
        while (QApplication::windowIcon().isNull() && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(QApplication::windowIcon().isNull());
        // Pixel (3, 8) lies in the transparent left half and pixel (12, 8) lies in the opaque red
        // right half.
        EXPECT_EQ(qAlpha(ShownIcon().pixel(3, 8)), 0);
        EXPECT_EQ(ShownIcon().pixel(12, 8), qRgb(255, 0, 0));
    }

    const unsigned char notAnIcon[] = {0, 0, 1, 0, 1, 0, 'x', 'y', 'z'};
    App().SetIcon(notAnIcon, sizeof notAnIcon);
    // After the bad bytes and a pause for any late change, the red right half of the last icon set
    // (the masked one) must still show.
    Settle(200);
    EXPECT_EQ(ShownIcon().pixel(12, 8), qRgb(255, 0, 0));
}
