#pragma once
// Driving a modal dialog from inside its own event loop: the steps run one
// after the other while a modal window is up, each retried until it answers
// true; a dialog still open after the last step (or after the time allowed)
// is cancelled, so that a failing test never hangs.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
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

// Qt's file dialog inside the modal window on top, or none.
inline QFileDialog* Files()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal->findChild<QFileDialog*>() : nullptr;
}

inline QLineEdit* NameEdit()
{
    return Files()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}


// Done once the folder shown lists the name (Qt reads folders in the background).
inline DialogStep Listed(const std::string& name)
{
    return [name] {
        auto* model = Files()->findChild<QFileSystemModel*>();
        QModelIndex index = model->index(Files()->directory().filePath(QString::fromStdString(name)));
        return index.isValid() && model->rowCount(index.parent()) > 0;
    };
}

// Types a name into the file name box, as the user does.
inline DialogStep Type(const std::string& name)
{
    return Once([name] {
        QApplication::setActiveWindow(NameEdit()->window());
        NameEdit()->setFocus();
        NameEdit()->selectAll();  // typing replaces the name, as the user's does
        QTest::keyClicks(NameEdit(), QString::fromStdString(name));
    });
}

inline DialogStep Accept()
{
    return Once([] { QTest::keyClick(NameEdit(), Qt::Key_Return); });
}
