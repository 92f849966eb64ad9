#pragma once
// The application object: owns the Qt application and the forms, runs the
// event loop until the main form closes, and shows every error that escapes
// a handler in the error box. No exception ever crosses the Qt event loop:
// every handler runs inside GuardedCall.

#include "platform/core/Object.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QObject;
class TForm;

class TApplication : public TObject {
public:
    // Creates the Qt application; the platform's one application object.
    TApplication(int& argc, char** argv);
    // Destroys the forms (newest first, each told first), then Qt.
    ~TApplication() override;
    GLINTARA_CLASS_NAME(TApplication)

    // Makes this thread the main thread and lets other threads wake the
    // event loop to serve their synchronised calls.
    void Initialize();

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);

    // Creates a form; the first one created is the main form. The form's
    // creation handler runs before this returns; an error from it goes to
    // the error box and the form stays.
    template <class Form>
    Form* CreateForm()
    {
        auto form = std::make_unique<Form>();
        Form* raw = form.get();
        AdoptForm(std::move(form));
        return raw;
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the event loop until the application
    // terminates; answers the exit code.
    int Run();
    // Asks the event loop to end (through the process-wide quit request, so
    // that waits serving only the call queue notice it too).
    void Terminate(int exitCode = 0);
    bool Terminated() const { return terminated_; }

    // Runs pending events once, then returns.
    void ProcessMessages();

    // Called inside a catch block: hands the current exception to OnException
    // when set, else shows it (the silent abort shows nothing).
    void HandleException(TObject* sender);
    void ShowException(const std::exception& error);

    // A message box captioned `caption` (the title when empty); flags and
    // answer as in MessageBoxes.h.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    // The icon of every window, from the bytes of an icon file. Our own
    // icon class reads it at once; an icon it cannot take apart (one stored
    // as PNG) is decoded by Qt on a thread of its own and set by the main
    // thread's loop a moment later, as Qt's image plugins take a while to
    // load and the first paint need not wait for them.
    void SetIcon(const unsigned char* data, std::size_t size);

    // Hints: whether controls show theirs, and after how many milliseconds.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    int HintPause() const { return hintPause_; }
    void SetHintPause(int ms);
    // Hides the hint on show, if any.
    void CancelHint();

    std::function<void(TObject* sender, const std::exception& error)> OnException;

private:
    void AdoptForm(std::unique_ptr<TForm> form);
    void ServeCallQueue();
    void DestroyForms();

    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QObject> pump_;
    std::future<void> iconDecoding_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    bool running_ = false;
    int exitCode_ = 0;
    bool showHint_ = true;
    int hintPause_ = 500;
};

// The application object while one exists.
extern TApplication* Application;

// The error box's text for a message: a full stop is added when the message
// is not empty and its last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

// Routes the exception being handled to the application's default handler
// (or to standard error without an application). Call only inside catch.
void HandleEscapedException(TObject* sender = nullptr) noexcept;

// Runs a handler so that nothing it throws leaves it.
template <class Fn>
void GuardedCall(Fn&& fn, TObject* sender = nullptr) noexcept
{
    try {
        fn();
    } catch (...) {
        HandleEscapedException(sender);
    }
}
