/*
 * Implements TForm, a top-level Qt window with the program's own key, close, modal and drop
 * handling. Keys reach it on one of two paths: an application-wide filter, when keys are
 * previewed, or the widget's own events; KeyDown takes a key only on the path matching
 * keyPreview_. The frame margins are learned while the window is visible in its normal state and
 * convert between the frame bounds callers use and the client geometry Qt sets. ShowModal runs a
 * local event loop that SetModalResult, CloseQuery and hiding the window end; WhenShown defers a
 * call until the window system has exposed the window.
 */
#include "platform/ui/Form.h"

#include "platform/ui/Application.h"
#include "platform/ui/ControlWidget.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFont>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <filesystem>

// Sees key events before the focused control when the form previews keys.
class KeyPreviewFilter : public QObject {
public:
    explicit KeyPreviewFilter(TForm& form) : form_(form) {}

    // Only key presses and releases are looked at; every other event goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (!form_.keyPreview_ || !IsFirstReceiver(watched))
            return false;
        bool consumed = false;
        // Returning true stops Qt from delivering the key to the focused control.
        GuardedCall([&] { consumed = form_.KeyDown(static_cast<QKeyEvent&>(*event), true); }, &form_);
        return consumed;
    }

private:
    // Qt offers a key to the focus widget and then to each parent in turn;
    // the form looks at it once, on its first delivery inside its window.
    bool IsFirstReceiver(QObject* watched) const
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = form_.Widget();
        if (widget == nullptr || window == nullptr || widget->window() != window)
            return false;
        QWidget* focus = QApplication::focusWidget();
        // The first receiver is the focus widget when it lies in this window, else the window
        // itself.
        return widget == (focus != nullptr && focus->window() == window ? focus : window);
    }

    TForm& form_;
};

namespace {

QColor QtColor(gdi::COLORREF color)
{
    return QColor(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color));
}

// The regular local files of a drag's URI list; folders, devices, missing
// files and remote URLs are none.
std::vector<std::string> LocalFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string path = url.toLocalFile().toStdString();
        // The error_code overload makes an unreadable or missing path count as no file instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            files.push_back(std::move(path));
    }
    return files;
}

// A window is on the screen once the window system has exposed it; until
// then it is looked at again every few milliseconds, for two seconds at most.
constexpr int ShownPollMilliseconds = 10;
// 200 attempts of 10 ms each: two seconds.
constexpr int ShownPollAttempts = 200;

} // namespace

TForm::TForm() : keyFilter_(std::make_unique<KeyPreviewFilter>(*this))
{
    // The form's widget is its own top-level window, hidden until Show.
    AdoptWidget(MakeWidget(nullptr));
    TControl::SetVisible(false);
    Widget()->setFocusPolicy(Qt::StrongFocus);
    Widget()->setAutoFillBackground(true);
    // Installed on the whole application so it sees keys sent to any widget of the form.
    QApplication::instance()->installEventFilter(keyFilter_.get());
    SetColor(0x00F0F0F0);
}

TForm::~TForm()
{
    // With the application already gone there is nothing to remove the filter from.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(keyFilter_.get());
}

std::unique_ptr<QWidget> TForm::MakeWidget(QWidget*)
{
    // Qt::Window makes a top-level window; the parent argument is ignored.
    return std::make_unique<ControlWidget>(*this, nullptr, Qt::Window);
}

void TForm::DoCreate()
{
    // OnCreate runs at most once, as OnDestroy does below.
    if (created_)
        return;
    created_ = true;
    if (OnCreate)
        GuardedCall([this] { OnCreate(this); }, this);
}

void TForm::DoDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (OnDestroy)
        GuardedCall([this] { OnDestroy(this); }, this);
}

void TForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Widget()->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetColor(gdi::COLORREF color)
{
    TControl::SetColor(color);
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, QtColor(color));
    Widget()->setPalette(palette);
}

void TForm::SetFont(const TFontSettings& font)
{
    font_ = font;
    QFont qfont(QString::fromStdString(font.Name));
    // The sign of the height is ignored and 0 becomes 1 pixel.
    qfont.setPixelSize(std::max(1, std::abs(font.Height)));
    qfont.setBold(font.Bold);
    Widget()->setFont(qfont);
}

gdi::RECT TForm::BoundsRect() const
{
    QWidget* widget = Widget();
    // Hidden, the frame is the client geometry grown by the last margins noted, zero until any are
    // known.
    QRect frame = widget->isVisible() ? widget->frameGeometry() : widget->geometry().marginsAdded(frameMargins_);
    return {frame.x(), frame.y(), frame.x() + frame.width(), frame.y() + frame.height()};
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    const QMargins& m = frameMargins_;
    // The frame's place and size become the client's: margins (1, 30, 1, 1) turn SetBounds(100,
    // 100, 400, 300) into a client at (101, 130) of 398x269, never below 1x1.
    Widget()->setGeometry(left + m.left(), top + m.top(), std::max(1, width - m.left() - m.right()),
                          std::max(1, height - m.top() - m.bottom()));
    AlignControls();
}

int TForm::ClientWidth() const
{
    return Widget()->width();
}

int TForm::ClientHeight() const
{
    return Widget()->height();
}

void TForm::SetClientWidth(int width)
{
    Widget()->resize(width, Widget()->height());
    AlignControls();
}

void TForm::SetClientHeight(int height)
{
    Widget()->resize(Widget()->width(), height);
    AlignControls();
}

void TForm::NoteFrameMargins()
{
    QWidget* widget = Widget();
    // Only a visible window in its normal state shows the margins of its normal frame.
    if (!widget->isVisible() || widget->windowState() != Qt::WindowNoState)
        return;
    QRect frame = widget->frameGeometry();
    QRect client = widget->geometry();
    QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom());
    // Null margins (no frame yet, or none at all) keep the ones already known.
    if (margins.isNull() || margins == frameMargins_)
        return;
    frameMargins_ = margins;
    // The frame is known only once the window is up: centre again with it.
    if (centred_) {
        centred_ = false;
        PlaceOnFirstShow();
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    ApplyWindowFlags();
    ApplyWindowState();
}

void TForm::SetWindowState(TWindowState state)
{
    // Noted before leaving the normal state, while the frame still shows them.
    if (state != wsNormal)
        NoteFrameMargins();
    windowState_ = state;
    ApplyWindowFlags();
    ApplyWindowState();
}

// A borderless maximised window is the full screen: on X11 that is the
// window manager's full-screen state, which also hides the frame, so the
// frame flags stay as they are on that path.
void TForm::ApplyWindowFlags()
{
    // bsDialog and the tool styles replace the flags; bsNone adds frameless unless maximised;
    // every other style is a plain window.
    Qt::WindowFlags flags = Qt::Window;
    switch (borderStyle_) {
    case bsNone:
        if (windowState_ != wsMaximized)
            flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
    }
    // Setting window flags hides the widget, so nothing is set when they are unchanged, and a
    // visible form is shown again.
    if (flags == appliedFlags_)
        return;
    appliedFlags_ = flags;
    QWidget* widget = Widget();
    bool visible = widget->isVisible();
    widget->setWindowFlags(flags);
    if (visible)
        widget->show();
}

void TForm::ApplyWindowState()
{
    Qt::WindowStates state = Qt::WindowNoState;
    if (windowState_ == wsMaximized)
        state = borderStyle_ == bsNone ? Qt::WindowFullScreen : Qt::WindowMaximized;
    else if (windowState_ == wsMinimized)
        state = Qt::WindowMinimized;
    if (Widget()->windowState() != state)
        Widget()->setWindowState(state);
}

void TForm::PlaceOnFirstShow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area;
    // Desktop centre uses all screens together, screen centre the primary screen, main-form centre
    // the main form's frame unless this is the main form; other positions leave the place alone.
    if (position_ == poDesktopCenter && screen != nullptr)
        area = screen->virtualGeometry();
    else if (position_ == poScreenCenter && screen != nullptr)
        area = screen->geometry();
    else if (position_ == poMainFormCenter && Application != nullptr && Application->MainForm() != nullptr &&
             Application->MainForm() != this)
        area = Application->MainForm()->Widget()->frameGeometry();
    if (area.isNull())
        return;
    QSize frame = Widget()->size().grownBy(frameMargins_);
    centred_ = frameMargins_.isNull();
    // Centres the frame: a 400x300 frame in a 1920x1080 area at the origin moves to (760, 390).
    Widget()->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void TForm::Show()
{
    QWidget* widget = Widget();
    // The first show places the window and sets its flags; later shows keep where the user moved
    // it.
    if (!shownOnce_) {
        PlaceOnFirstShow();
        shownOnce_ = true;
        ApplyWindowFlags();
    }
    TControl::SetVisible(true);
    ApplyWindowState();
    widget->raise();
    widget->activateWindow();
    if (OnShow)
        GuardedCall([this] { OnShow(this); }, this);
}

void TForm::Hide()
{
    TControl::SetVisible(false);
}

void TForm::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

bool TForm::CloseQuery()
{
    // OnClose may change the action; caNone refuses the close.
    TCloseAction action = caHide;
    if (OnClose)
        GuardedCall([&] { OnClose(this, action); }, this);
    if (action == caNone)
        return false;
    // A modal form closed with no result ends its loop with mrCancel.
    if (modalLoop_ != nullptr && modalResult_ == mrNone)
        SetModalResult(mrCancel);
    // Closing the main form ends the application.
    if (Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
    return true;
}

void TForm::Close()
{
    if (CloseQuery())
        Hide();
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    // mrNone never ends the modal loop.
    if (modalLoop_ != nullptr && result != mrNone)
        modalLoop_->quit();
}

int TForm::ShowModal()
{
    QWidget* widget = Widget();
    modalResult_ = mrNone;
    widget->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // The loop runs again until a result is set, the form is hidden or the application terminates,
    // whichever ends the wait.
    while (modalResult_ == mrNone && widget->isVisible() && !(Application != nullptr && Application->Terminated()))
        loop.exec();
    modalLoop_ = nullptr;
    Hide();
    widget->setWindowModality(Qt::NonModal);
    // A loop ended without a result, such as by hiding the form, reports mrCancel.
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

bool TForm::KeyDown(QKeyEvent& event, bool preview)
{
    // Each key is handled on one path only: the preview filter passes true, the widget's events
    // false.
    if (preview != keyPreview_)
        return false;
    bool release = event.type() == QEvent::KeyRelease;
    // A held key repeats only its key-down.
    if (release && event.isAutoRepeat())
        return false;  // a held key repeats its key-down only
    Word key = VirtualKeyFromQt(event.key());
    // Keys with no virtual-key code skip OnKeyDown and OnKeyUp but may still make a character; a
    // handler that sets the key to 0 consumes it.
    if (key != 0) {
        const TKeyEvent& handler = release ? OnKeyUp : OnKeyDown;
        if (handler)
            handler(this, key, ShiftFromQt(event.modifiers()));
        if (key == 0)
            return true;
    }
    return !release && KeyPress(event);
}

// The key-down's character, when it made one of a single byte.
bool TForm::KeyPress(QKeyEvent& event)
{
    const QString text = event.text();
    // Only a single character up to 0x7F is offered; a handler that sets it to 0 consumes the key.
    if (!OnKeyPress || text.size() != 1 || text[0].unicode() > 0x7F)
        return false;
    char character = static_cast<char>(text[0].unicode());
    OnKeyPress(this, character);
    return character == 0;
}

void TForm::SetOnDropFiles(TDropFilesEvent handler)
{
    onDropFiles_ = std::move(handler);
    // The form takes drops only while it has a handler.
    Widget()->setAcceptDrops(static_cast<bool>(onDropFiles_));
}

// Children take no drops, so Qt offers every drag over the form to it.
bool TForm::DragEvent(QEvent& event)
{
    auto& drag = static_cast<QDropEvent&>(event);
    std::vector<std::string> files = LocalFiles(drag.mimeData());
    // Drags with no regular local file, or with no handler, are refused but still count as
    // handled.
    if (files.empty() || !onDropFiles_) {
        drag.ignore();
        return true;
    }
    drag.setDropAction(Qt::CopyAction);
    drag.accept();
    if (event.type() == QEvent::Drop)
        QTimer::singleShot(0, Widget(), [this, files = std::move(files)] {
            if (onDropFiles_)
                GuardedCall([&] { onDropFiles_(this, files); }, this);
        });
    return true;
}

void TForm::WhenShown(std::function<void()> call)
{
    RunWhenShown(std::move(call), ShownPollAttempts);
}

void TForm::RunWhenShown(std::function<void()> call, int attempts)
{
    // The first look comes at once, each later one after 10 ms.
    QTimer::singleShot(attempts == ShownPollAttempts ? 0 : ShownPollMilliseconds, Widget(),
                       [this, call = std::move(call), attempts]() mutable {
                           QWindow* window = Widget()->windowHandle();
                           // When the attempts run out the call runs even if the window is still
                           // not exposed.
                           if (attempts > 0 && (window == nullptr || !window->isExposed())) {
                               RunWhenShown(std::move(call), attempts - 1);
                               return;
                           }
                           GuardedCall(call, this);
                       });
}

void TForm::ClientResized()
{
    NoteFrameMargins();
    AlignControls();
    if (OnResize)
        OnResize(this);
}

bool TForm::WidgetEvent(QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return KeyDown(static_cast<QKeyEvent&>(event), false);
    case QEvent::Resize:
        ClientResized();
        return false;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::ActivationChange:
        NoteFrameMargins();
        return false;
    case QEvent::Close:
        // The window closes only if CloseQuery allows it.
        event.setAccepted(CloseQuery());
        return true;
    case QEvent::Hide:
        // Hiding the form by any means wakes ShowModal's loop, which then sees it hidden.
        if (modalLoop_ != nullptr)
            modalLoop_->quit();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return DragEvent(event);
    default:
        return TWinControl::WidgetEvent(event);
    }
}
