// How long the picture dialog takes from a new selection to the painted
// preview: the dialog runs on the committed folder of still pictures and
// the Down key moves through it, pass after pass; each sample runs from the
// selection notification to the end of the preview box's paint. Prints
// p50, p95 and the largest sample; the goal is a p95 under 50 ms. With
// ffmpeg at hand it also times the selection of a long, large AVI video,
// of which the dialog decodes frame 0 only.
//
// Needs an X display; without one it runs itself again under xvfb-run.

#include "app/Units.h"
#include "dialogs/QxOPDlg.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtCtrls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Passes = 8;
constexpr int GoalP95Ms = 50;

using Clock = std::chrono::steady_clock;

// The dialog, with a stamp at each selection notification.
class TimedDialog : public TQxOpenPictureDialog {
public:
    std::optional<Clock::time_point> selected;

protected:
    void DoSelectionChange() override
    {
        selected = Clock::now();
        TQxOpenPictureDialog::DoSelectionChange();
    }
};

// Runs inside the dialog: presses the keys and collects the samples.
class Driver {
public:
    Driver(TimedDialog& dialog, int keys) : dialog_(dialog), keys_(keys) {}

    // Milliseconds per selection, or none when the dialog never showed.
    std::vector<double> Run()
    {
        QTimer::singleShot(200, [this] { Start(); });
        dialog_.Execute();
        return samples_;
    }

    // Key presses whose selection was not painted within five seconds.
    int Missed() const { return missed_; }

private:
    void Start()
    {
        TPaintBox* box = PaintBox();
        auto* list = QApplication::activeModalWidget() != nullptr
                         ? QApplication::activeModalWidget()->findChild<QListView*>(QStringLiteral("listView"))
                         : nullptr;
        if (box == nullptr || list == nullptr || list->model()->rowCount(list->rootIndex()) == 0) {
            QTimer::singleShot(100, [this] { Start(); });  // the folder is still being read
            return;
        }
        const TNotifyEvent paint = box->OnPaint;
        box->OnPaint = [this, paint](TObject* sender) {
            paint(sender);
            if (!dialog_.selected)
                return;
            samples_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *dialog_.selected).count());
            dialog_.selected.reset();
            // The next key once this paint is over, from the dialog's own
            // event loop: a nested loop here would hold back later paints.
            watchdog_.stop();
            QTimer::singleShot(0, [this] { Next(); });
        };
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(5000);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            ++missed_;
            dialog_.selected.reset();
            Next();
        });
        list_ = list;
        list_->setFocus();
        Next();
    }

    // Presses the next key, or closes the dialog after the last one.
    void Next()
    {
        if (pressed_ >= keys_) {
            QApplication::activeModalWidget()->close();
            return;
        }
        const int rows = list_->model()->rowCount(list_->rootIndex());
        // Down to the end, then Home again: every pass starts at the top.
        const bool atEnd = pressed_ == 0 || list_->currentIndex().row() >= rows - 1;
        ++pressed_;
        watchdog_.start();
        PressKey(atEnd ? Qt::Key_Home : Qt::Key_Down);
    }

    // A key press on the file list, through the widget's own event
    // handling, as the user's arrive.
    void PressKey(Qt::Key key) const { QTest::keyClick(list_, key); }

    TPaintBox* PaintBox() const
    {
        TDialogTemplateWindow* window = dialog_.ExtensionWindow();
        auto* panel = window != nullptr ? static_cast<TWinControl*>(window->FindChildControl("PicturePanel")) : nullptr;
        auto* paintPanel = panel != nullptr ? static_cast<TWinControl*>(panel->FindChildControl("PaintPanel")) : nullptr;
        return paintPanel != nullptr ? static_cast<TPaintBox*>(paintPanel->FindChildControl("PaintBox")) : nullptr;
    }

    TimedDialog& dialog_;
    int keys_;
    int pressed_ = 0;
    QListView* list_ = nullptr;
    std::vector<double> samples_;
    QTimer watchdog_;
    int missed_ = 0;
};

double Percentile(std::vector<double> samples, double share)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// A video of 3000 frames of 1280 x 720 (two minutes), made in a folder of
// its own; empty when ffmpeg is not installed.
fs::path MakeLargeVideo(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path video = folder / "large.avi";
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1280x720:r=25 "
                                "-frames:v 3000 -c:v mpeg4 -vtag XVID -q:v 10 -an '" + video.string() + "'";
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0 || std::system(command.c_str()) != 0)
        return {};
    return video;
}

int RunUnderXvfbIfNeeded(char** argv)
{
    if (std::getenv("DISPLAY") != nullptr || std::getenv("GLINTARA_BENCH_IN_XVFB") != nullptr)
        return -1;
    setenv("GLINTARA_BENCH_IN_XVFB", "1", 1);
    char xvfbRun[] = "xvfb-run", automatic[] = "-a", server[] = "-s", screen[] = "-screen 0 1280x1024x24";
    char* args[] = {xvfbRun, automatic, server, screen, argv[0], nullptr};
    execvp(xvfbRun, args);
    std::perror("xvfb-run");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (int code = RunUnderXvfbIfNeeded(argv); code >= 0)
        return code;
    InitializeUnits();
    int exitCode = 0;
    {
        TApplication application(argc, argv);
        application.Initialize();
        application.SetTitle("Glintara");

        TimedDialog dialog;
        const fs::path stills = fs::path(GLINTARA_SOURCE_DIR) / "bench/dialogs/stills";
        dialog.InitialDir = stills.string();
        std::size_t pictures = 0;
        for (const auto& entry : fs::directory_iterator(stills))
            pictures += entry.path().extension() != ".sh";
        Driver driver(dialog, static_cast<int>(Passes * pictures));
        std::vector<double> samples = driver.Run();
        if (samples.empty()) {
            std::puts("no samples: the dialog did not come up");
            exitCode = 1;
        } else {
            const double p95 = Percentile(samples, 0.95);
            std::printf("selection to painted preview, %zu pictures up to 1920x1080, %zu samples:\n", pictures,
                        samples.size());
            std::printf("  p50 %.1f ms  p95 %.1f ms  max %.1f ms  (goal: p95 under %d ms: %s)\n",
                        Percentile(samples, 0.5), p95, *std::max_element(samples.begin(), samples.end()),
                        GoalP95Ms, p95 < GoalP95Ms ? "met" : "missed");
            if (driver.Missed() > 0)
                std::printf("  %d key presses gave no painted selection within 5 s\n", driver.Missed());
        }
        std::fflush(stdout);

        const fs::path videos = fs::temp_directory_path() / ("glintara-bench-" + std::to_string(::getpid()));
        const fs::path video = MakeLargeVideo(videos);
        if (video.empty()) {
            std::puts("large AVI: skipped (ffmpeg is not installed)");
        } else {
            TimedDialog videoDialog;
            videoDialog.InitialDir = videos.string();
            std::vector<double> times = Driver(videoDialog, 1).Run();
            if (times.empty())
                std::puts("large AVI: no sample");
            else
                std::printf("large AVI (3000 frames of 1280x720, %.1f MB): %.1f ms to the painted preview\n",
                            static_cast<double>(fs::file_size(video)) / 1e6, times.front());
        }
        fs::remove_all(videos);
    }
    FinalizeUnits();
    return exitCode;
}
