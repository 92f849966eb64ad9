#pragma once
// Helpers for tests that drive forms on Qt's offscreen platform.

#include "platform/ui/Application.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

// One application object per test; Qt allows a new one after the old is gone.
class ApplicationFixture {
public:
    ApplicationFixture()
    {
        static int argc = 1;
        static char name[] = "glintara-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<TApplication>(argc, argv);
        application_->Initialize();
        application_->SetTitle("Glintara");
    }
    TApplication& App() { return *application_; }

private:
    std::unique_ptr<TApplication> application_;
};

struct ShownMessage {
    bool shown = false;
    std::string caption;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs action; the first message box it opens is read and closed.
inline ShownMessage CaptureMessageBox(const std::function<void()>& action)
{
    ShownMessage message;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || message.shown)
            return;
        message.shown = true;
        message.caption = box->windowTitle().toStdString();
        message.text = box->text().toStdString();
        message.icon = box->icon();
        box->accept();
    });
    poll.start();
    action();
    // A box opened from a queued event shows only once events run.
    QElapsedTimer clock;
    clock.start();
    while (!message.shown && clock.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return message;
}

// Lets posted events (resizes, repaints, shortcuts) run.
inline void Settle(int ms = 20)
{
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (clock.elapsed() < ms);
}

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Whether the application shows the busy cursor over its windows.
inline bool BusyCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}
