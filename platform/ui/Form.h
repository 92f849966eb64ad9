#pragma once
// Forms: top-level windows with a caption, colour, font, key preview,
// placement, border style and window state, and the creation, destruction,
// key-down and resize events.

#include "platform/ui/Controls.h"

#include <QMargins>
#include <Qt>

class QEventLoop;
class QKeyEvent;
class KeyPreviewFilter;

enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

using TKeyEvent = std::function<void(TObject* sender, Word& key, TShiftState shift)>;
// The character a key press produced (Esc is 27); setting it to 0 consumes it.
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
// Local files dropped on a form, in the order the drag source gave them.
using TDropFilesEvent = std::function<void(TObject* sender, const std::vector<std::string>& files)>;

// The font of a form and its controls. A negative height is the character
// height in pixels.
struct TFontSettings {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    gdi::COLORREF Color = 0;
    bool Bold = false;
};

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;
    GLINTARA_CLASS_NAME(TForm)

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetColor(gdi::COLORREF color) override;
    const TFontSettings& Font() const { return font_; }
    void SetFont(const TFontSettings& font);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview) { keyPreview_ = preview; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    // Bounds include the window manager's frame; the client area is what
    // the form's controls fill.
    gdi::RECT BoundsRect() const override;
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    void Show();
    void Hide();
    void SetVisible(bool visible) override;
    // Asks the form to close: the close handler may refuse; closing the
    // main form ends the application.
    void Close();
    // Shows the form modally and answers its modal result.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Lets the form take local files dropped on it: a drag that carries
    // any is accepted, anything else is refused at the cursor. The handler
    // runs from the event loop after the drop has finished, so that the
    // drag source is not kept waiting by what the handler does.
    void SetOnDropFiles(TDropFilesEvent handler);
    // Runs call from the event loop once the form is on the screen, so
    // that what it draws while it runs can be seen. An error it raises
    // goes to the error box.
    void WhenShown(std::function<void()> call);

    // The application runs the creation handler once the form is built and
    // the destruction handler before it is destroyed.
    void DoCreate();
    void DoDestroy();

    bool WidgetEvent(QEvent& event) override;

protected:
    std::unique_ptr<QWidget> MakeWidget(QWidget* parent) override;

private:
    friend class KeyPreviewFilter;
    bool KeyDown(QKeyEvent& event, bool preview);
    bool KeyPress(QKeyEvent& event);
    bool DragEvent(QEvent& event);
    void RunWhenShown(std::function<void()> call, int attempts);
    bool CloseQuery();
    void PlaceOnFirstShow();
    void ApplyWindowFlags();
    void ApplyWindowState();
    void NoteFrameMargins();
    void ClientResized();

    std::unique_ptr<KeyPreviewFilter> keyFilter_;
    std::string caption_;
    TFontSettings font_;
    bool keyPreview_ = false;
    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TWindowState windowState_ = wsNormal;
    QMargins frameMargins_;
    Qt::WindowFlags appliedFlags_ = Qt::Window;
    bool shownOnce_ = false;
    bool centred_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    int modalResult_ = mrNone;
    TDropFilesEvent onDropFiles_;
    QEventLoop* modalLoop_ = nullptr;
};
