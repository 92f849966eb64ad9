// Linked into the start-up probes: when Qt's application object comes up,
// watch for the first paint of any widget and, once it has reached the
// window, print "painted <monotonic ns>" on standard output. With
// GLINTARA_PROBE_QUIT set the program then ends.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

class FirstPaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || seen_)
            return false;
        seen_ = true;
        // The paint finishes and is flushed before queued calls run.
        QTimer::singleShot(0, [] {
            std::printf("painted %lld\n", MonotonicNanoseconds());
            std::fflush(stdout);
            if (std::getenv("GLINTARA_PROBE_QUIT") != nullptr)
                QCoreApplication::exit(0);
        });
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaintWatch()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaintWatch);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintWatch)
