// How long the media player takes to play 120 frames at 25 a second (4.8 s
// by the stream's clock), from Play until it stops at the last frame, and
// how many of its frames were shown on the way. The goal: within
// 5 % of 4.8 s, at every size; a machine too slow to decode every frame in
// time drops frames but keeps the time. Runs on Qt's offscreen platform.

#include "platform/ui/Application.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/MediaPlayer.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path WorkDir = PLAYBACK_BENCH_WORK_DIR;
constexpr double ExpectedSeconds = 4.8;

struct GeneratedFiles {
    GeneratedFiles() { fs::create_directories(WorkDir); }
    ~GeneratedFiles() { fs::remove_all(WorkDir); }
};

fs::path MakeVideo(const std::string& name, const std::string& size, const std::string& codec)
{
    const fs::path path = WorkDir / (name + ".avi");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=" + size +
                                ":r=25 -frames:v 120 " + codec + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg failed (scripts/setup installs it): " + command);
    return path;
}

void Play(const std::string& label, const fs::path& video, int width, int height)
{
    TForm form;
    form.SetClientWidth(width + 4);
    form.SetClientHeight(height + 4);
    TPanel panel;
    panel.SetParent(&form);
    panel.SetAlign(alClient);
    panel.SetBorderStyle(bsSingle);
    TMediaPlayer player;
    player.SetParent(&panel);
    player.SetBounds(0, 0, 85, 20);
    player.SetDisplay(&panel);
    player.FileName = video.string();
    form.Show();
    player.Open();
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    player.Play();
    while (player.Mode() == mpPlaying)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %6.3f s for 120 frames  (%.4fx of %.1f s, goal 0.95-1.05)  %lld of 120 frames shown\n",
                label.c_str(), seconds, seconds / ExpectedSeconds, ExpectedSeconds,
                static_cast<long long>(player.FramesShown()));
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    GeneratedFiles files;
    TApplication application(argc, argv);
    application.Initialize();
    Play("MJPEG 320x240", MakeVideo("mjpeg", "320x240", "-c:v mjpeg -q:v 3"), 320, 240);
    Play("raw 24-bit 640x480", MakeVideo("raw", "640x480", "-c:v rawvideo -pix_fmt bgr24"), 640, 480);
    Play("H.264 1280x720", MakeVideo("h264", "1280x720", "-c:v libx264 -preset ultrafast"), 1280, 720);
    return 0;
}
