#pragma once
// Driving a modal dialog from inside its own event loop: the steps run one
// after the other while a modal window is up, each retried until it answers
// true; a dialog still open after the last step (or after the time allowed)
// is cancelled, so that a failing test never hangs.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

using DialogStep = std::function<bool()>;

class DialogScript {
public:
    explicit DialogScript(std::vector<DialogStep> steps, int timeoutMs = 20000)
        : steps_(std::move(steps)), timeoutMs_(timeoutMs)
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        timer_.start();
    }

    // How many steps ran to their end.
    std::size_t Done() const { return next_; }
    bool TimedOut() const { return timedOut_; }

private:
    void Tick()
    {
        auto* modal = QApplication::activeModalWidget();
        if (modal == nullptr || busy_)
            return;
        busy_ = true;  // a step may open a nested loop of its own
        if (clock_.elapsed() > timeoutMs_) {
            timedOut_ = true;
            CloseAll();
        } else if (next_ < steps_.size()) {
            if (steps_[next_]())
                ++next_;
        } else {
            CloseAll();
        }
        busy_ = false;
    }

    static void CloseAll()
    {
        while (auto* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;
        }
    }

    std::vector<DialogStep> steps_;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::size_t next_ = 0;
    bool busy_ = false;
    bool timedOut_ = false;
};

// A step that runs once and is done.
inline DialogStep Once(std::function<void()> action)
{
    return [action = std::move(action)] {
        action();
        return true;
    };
}
