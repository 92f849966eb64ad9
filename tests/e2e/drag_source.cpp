// A drag source for the end-to-end tests: a small window at the top left of
// the screen that starts a drag when the left button is pressed in it.
//
//   drag_source --uri PATH...   a text/uri-list of the files' URLs
//   drag_source --text TEXT     plain text
//
// When the drag ends it prints what the drop target answered ("copy" or
// "ignore"), and quits a few seconds later.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QMimeData* (*make)(int, char**), int argc, char** argv)
        : make_(make), argc_(argc), argv_(argv)
    {
        setWindowTitle("drag source");
        setGeometry(20, 20, 120, 120);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::darkGreen);
        setPalette(palette);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(make_(argc_, argv_));
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copy" : "ignore");
        std::fflush(stdout);
        // The target asks this program for the data once the drop has
        // arrived there: stay a little longer to answer it.
        QTimer::singleShot(3000, [] { QApplication::quit(); });
    }

private:
    QMimeData* (*make_)(int, char**);
    int argc_;
    char** argv_;
};

QMimeData* Uris(int argc, char** argv)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    data->setUrls(urls);
    return data;
}

QMimeData* Text(int argc, char** argv)
{
    auto* data = new QMimeData;
    data->setText(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2 || (std::strcmp(argv[1], "--uri") != 0 && std::strcmp(argv[1], "--text") != 0)) {
        std::fputs("usage: drag_source --uri PATH... | --text TEXT\n", stderr);
        return 2;
    }
    DragSource source(std::strcmp(argv[1], "--uri") == 0 ? Uris : Text, argc, argv);
    source.show();
    return application.exec();
}
