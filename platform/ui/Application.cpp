#include "platform/ui/Application.h"

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/graphics/Icon.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBoxes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QToolTip>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

TApplication* Application = nullptr;

namespace {

// Qt's own delivery of an event is the last line of defence: whatever a
// handler lets escape is shown here instead of unwinding through Qt.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            HandleEscapedException();
            return false;
        }
    }
};

const QEvent::Type ServeCallsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Receives the wake-ups of other threads on the main thread. At most one
// wake-up event is in flight; the flag drops before serving so that a call
// posted meanwhile wakes the loop again.
class CallQueuePump : public QObject {
public:
    explicit CallQueuePump(std::function<void()> serve) : serve_(std::move(serve)) {}

    void Wake()
    {
        if (!posted_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(ServeCallsEvent));
    }

    bool event(QEvent* event) override
    {
        if (event->type() != ServeCallsEvent)
            return QObject::event(event);
        posted_ = false;
        serve_();
        return true;
    }

private:
    std::function<void()> serve_;
    std::atomic<bool> posted_{false};
};

// The rows of a bitmap as 32-bit top-down pixels (bytes B, G, R, A); a
// monochrome one comes out black and white.
std::vector<std::uint32_t> PixelsOf(gdi::HBITMAP bitmap, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    gdi::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(gdi::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = gdi::BI_RGB;
    if (gdi::GetDIBits({}, bitmap, 0, static_cast<gdi::UINT>(height), pixels.data(), &info, gdi::DIB_RGB_COLORS) !=
        height)
        return {};
    return pixels;
}

// An icon file's chosen image with its transparency, read by our own icon
// class: its own alpha when it has one, else opaque where the mask is
// clear. Null when the class cannot read it or it is stored as PNG.
QImage IconImage(const unsigned char* data, std::size_t size)
{
    TIcon icon;
    try {
        TMemoryViewStream stream(data, size);
        icon.LoadFromStream(stream);
    } catch (const std::exception&) {
        return {};
    }
    const int width = icon.PixelWidth(), height = icon.PixelHeight();
    if (!icon.ImageHandle() || !icon.MaskHandle() || width <= 0 || height <= 0)
        return {};
    const std::vector<std::uint32_t> colours = PixelsOf(icon.ImageHandle(), width, height);
    const std::vector<std::uint32_t> mask = PixelsOf(icon.MaskHandle(), width, height);
    if (colours.empty() || mask.empty())
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            const std::uint32_t alpha = icon.HasAlpha() ? colours[at] >> 24 : (mask[at] & 0xFFFFFF) != 0 ? 0 : 0xFF;
            row[x] = (colours[at] & 0xFFFFFF) | alpha << 24;
        }
    }
    return image;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<GuardedApplication>(argc, argv))
{
    qt_->setQuitOnLastWindowClosed(false);
    Application = this;
}

TApplication::~TApplication()
{
    // The decoded icon is handed to pump_, which must outlive the decoding.
    if (iconDecoding_.valid())
        iconDecoding_.wait();
    SetWakeMainThread({});
    SetEventLoopDispatch({});
    DestroyForms();
    pump_.reset();
    qt_.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    SetMainThread();
    auto pump = std::make_unique<CallQueuePump>([this] { ServeCallQueue(); });
    CallQueuePump* link = pump.get();
    pump_ = std::move(pump);
    SetWakeMainThread([link] { link->Wake(); });
    // Long work on the main thread (a synchronous animation) keeps the
    // windows responsive through this.
    SetEventLoopDispatch([] {
        QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
        return dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
    });
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    qt_->setApplicationName(QString::fromStdString(title));
}

void TApplication::SetIcon(const unsigned char* data, std::size_t size)
{
    if (iconDecoding_.valid())
        iconDecoding_.wait();
    if (const QImage image = IconImage(data, size); !image.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
        return;
    }
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QObject* mainThreadReceiver = pump_.get();
    auto decode = [bytes, mainThreadReceiver] {
        QImage image;
        if (!image.loadFromData(bytes))
            return;
        QMetaObject::invokeMethod(
            mainThreadReceiver, [image] { QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image))); },
            Qt::QueuedConnection);
    };
    try {
        iconDecoding_ = std::async(std::launch::async, decode);
    } catch (const std::system_error&) {
        decode();
    }
}

void TApplication::SetHintPause(int ms)
{
    hintPause_ = ms < 0 ? 0 : ms;
}

void TApplication::CancelHint()
{
    QToolTip::hideText();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form)
{
    TForm* raw = form.get();
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr)
        mainForm_ = raw;
    raw->DoCreate();
}

void TApplication::DestroyForms()
{
    while (!forms_.empty()) {
        std::unique_ptr<TForm> form = std::move(forms_.back());
        forms_.pop_back();
        form->DoDestroy();
        if (form.get() == mainForm_)
            mainForm_ = nullptr;
    }
}

int TApplication::Run()
{
    if (mainForm_ == nullptr)
        return exitCode_;
    int code = 0;
    if (TakeQuitRequest(&code)) {
        terminated_ = true;
        return exitCode_ = code;
    }
    if (terminated_)
        return exitCode_;
    GuardedCall([this] { mainForm_->Show(); });
    running_ = true;
    qt_->exec();
    running_ = false;
    return exitCode_;
}

void TApplication::Terminate(int exitCode)
{
    terminated_ = true;
    exitCode_ = exitCode;
    PostQuitRequest(exitCode);
}

void TApplication::ServeCallQueue()
{
    bool ran = false;
    GuardedCall([&] { ran = CheckSynchronize(0); });
    // Calls from other threads draw straight into the controls' bitmaps
    // (an animation's frames): let the windows show what they drew.
    if (ran)
        for (auto& form : forms_)
            if (QWidget* widget = form->Widget(); widget != nullptr && widget->isVisible())
                widget->update();
    int code = 0;
    if (running_ && TakeQuitRequest(&code)) {
        terminated_ = true;
        exitCode_ = code;
        qt_->exit(code);
    }
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
    GuardedCall([] { CheckSynchronize(0); });
}

void TApplication::HandleException(TObject* sender)
{
    try {
        try {
            throw;
        } catch (const EAbort&) {
            // the silent abort shows nothing
        } catch (const std::exception& error) {
            if (OnException)
                OnException(sender, error);
            else
                ShowException(error);
        } catch (...) {
            ShowException(Exception("Unknown failure"));
        }
    } catch (...) {
        std::fputs("Glintara: an error could not be shown\n", stderr);
    }
}

void TApplication::ShowException(const std::exception& error)
{
    MessageBox(ErrorBoxText(error.what()), title_, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    return ShowMessageBox(text, caption.empty() ? title_ : caption, flags);
}

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

void HandleEscapedException(TObject* sender) noexcept
{
    if (Application != nullptr) {
        Application->HandleException(sender);
        return;
    }
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Glintara: %s\n", error.what());
    } catch (...) {
        std::fputs("Glintara: unknown failure\n", stderr);
    }
}
