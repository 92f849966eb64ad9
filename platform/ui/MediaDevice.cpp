#include "platform/ui/MediaDevice.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <map>

#if defined(__SANITIZE_ADDRESS__)
#define GLINTARA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLINTARA_LEAK_CHECKED 1
#endif
#endif
#ifdef GLINTARA_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Loading is asynchronous; a file that neither loads nor fails by then is
// given up.
constexpr int kOpenTimeoutMs = 10000;

// Qt's GStreamer backend hands frames over through OpenGL wherever the
// display offers it, and its pipeline stops where OpenGL does not work
// (virtual displays, broken drivers). The FFmpeg backend decodes into
// memory, which is all that a display paints from. A backend chosen by
// the user stays.
void ChooseMediaBackend()
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
}

// Qt's FFmpeg plugin (6.4) does not free the options of the decoder that it
// opens while a source is set: a few bytes per file, nothing of ours. Leak
// checking builds overlook what is allocated in that call.
#ifdef GLINTARA_LEAK_CHECKED
using PluginLeakScope = __lsan::ScopedDisabler;
#else
struct PluginLeakScope {
    PluginLeakScope() {}  // user-provided: the scope is no unused variable
};
#endif

std::map<MCIDEVICEID, TMediaDevice*>& OpenDevices()
{
    static std::map<MCIDEVICEID, TMediaDevice*> devices;
    return devices;
}

MCIDEVICEID NextDeviceID()
{
    static MCIDEVICEID next = 0;
    return ++next;
}

} // namespace

// Qt's player with a video sink that hands every frame to the device on
// the main thread, and sound only where there is a device to play it on
// (machines without one play the picture alone).
class TMediaDevice::Backend {
public:
    explicit Backend(TMediaDevice& device)
    {
        player.setVideoSink(&sink);
        if (!QMediaDevices::audioOutputs().isEmpty()) {
            audio = std::make_unique<QAudioOutput>();
            player.setAudioOutput(audio.get());
        }
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &context, [&device](const QVideoFrame& frame) {
            if (!frame.isValid())
                return;  // Qt clears the picture on stopping; the device keeps its last frame
            device.FrameArrived(frame.toImage());
        });
        QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &context, [&device] { device.ModeChanged(); });
        QObject::connect(&player, &QMediaPlayer::durationChanged, &context, [&device] { device.ModeChanged(); });
    }

    bool Loaded() const
    {
        const auto status = player.mediaStatus();
        return player.error() == QMediaPlayer::NoError &&
               (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                status == QMediaPlayer::BufferingMedia);
    }
    bool Failed() const
    {
        return player.error() != QMediaPlayer::NoError || player.mediaStatus() == QMediaPlayer::InvalidMedia;
    }

    // In this order, the connections go first and the player before its outputs.
    QVideoSink sink;
    std::unique_ptr<QAudioOutput> audio;
    QMediaPlayer player;
    QObject context;
};

TMediaDevice::TMediaDevice() = default;

TMediaDevice::~TMediaDevice()
{
    Close();
    SetDisplay(nullptr);
}

TMediaDevice* TMediaDevice::Find(MCIDEVICEID id)
{
    auto found = OpenDevices().find(id);
    return found != OpenDevices().end() ? found->second : nullptr;
}

void TMediaDevice::Open(const std::string& path)
{
    Close();
    ChooseMediaBackend();
    backend_ = std::make_unique<Backend>(*this);
    QMediaPlayer& player = backend_->player;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (backend_->Loaded() || backend_->Failed())
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    {
        PluginLeakScope overlook;
        player.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    if (!backend_->Loaded() && !backend_->Failed()) {
        timeout.start(kOpenTimeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!backend_->Loaded()) {
        std::string message = player.errorString().toStdString();
        if (message.empty())
            message = backend_->Failed() ? "The file cannot be played: " + path
                                         : "The file could not be opened in time: " + path;
        backend_.reset();
        throw EMCIDeviceError(message);
    }
    id_ = NextDeviceID();
    OpenDevices()[id_] = this;
    state_ = State::Stopped;
    // A paused player shows its first frame; playing starts from there.
    player.pause();
    ModeChanged();
}

void TMediaDevice::Close()
{
    if (id_ != 0)
        OpenDevices().erase(id_);
    id_ = 0;
    backend_.reset();
    frame_ = {};
    frameDue_ = false;
    state_ = State::Stopped;
}

void TMediaDevice::Play()
{
    if (!backend_)
        return;
    QMediaPlayer& player = backend_->player;
    if (player.mediaStatus() == QMediaPlayer::EndOfMedia || player.position() >= player.duration())
        player.setPosition(0);
    state_ = State::Playing;
    player.play();
    ModeChanged();
}

void TMediaDevice::Pause()
{
    if (!backend_ || state_ != State::Playing)
        return;
    state_ = State::Paused;
    backend_->player.pause();
    ModeChanged();
}

void TMediaDevice::Stop()
{
    if (!backend_)
        return;
    // Qt's own stop would rewind and clear the picture.
    state_ = State::Stopped;
    backend_->player.pause();
    ModeChanged();
}

TMPModes TMediaDevice::Mode() const
{
    if (!backend_)
        return mpNotReady;
    switch (state_) {
    case State::Playing: return mpPlaying;
    case State::Paused: return mpPaused;
    default: return mpStopped;
    }
}

int TMediaDevice::Position() const
{
    return backend_ ? static_cast<int>(backend_->player.position()) : 0;
}

void TMediaDevice::SetPosition(int position)
{
    if (backend_)
        backend_->player.setPosition(position);
}

int TMediaDevice::Length() const
{
    return backend_ ? static_cast<int>(backend_->player.duration()) : 0;
}

void TMediaDevice::ShowFrame(int position)
{
    if (!backend_)
        return;
    if (position != Position()) {
        SetPosition(position);  // the frame there arrives and shows
        return;
    }
    frameDue_ = true;
    // Asked from the display's own painting, the frame goes over it there.
    if (display_ != nullptr && display_->Widget() != nullptr && !display_->Widget()->paintingActive())
        display_->Invalidate();
}

void TMediaDevice::SetDisplay(TControl* display)
{
    if (display_ == display)
        return;
    if (display_ != nullptr)
        display_->SetDisplayOverlay(nullptr);
    display_ = display;
    if (display_ != nullptr)
        display_->SetDisplayOverlay(this);
}

void TMediaDevice::FrameArrived(const QImage& frame)
{
    frame_ = frame;
    frameDue_ = true;
    if (display_ != nullptr)
        display_->Invalidate();
}

void TMediaDevice::ModeChanged()
{
    // Qt stops by itself at the end of the media.
    if (backend_ && state_ == State::Playing && backend_->player.playbackState() == QMediaPlayer::StoppedState)
        state_ = State::Stopped;
    if (OnModeChange)
        OnModeChange();
}

void TMediaDevice::PaintOver(TControl& display, QPainter& painter)
{
    // While playing the picture is live; stopped or paused it shows only
    // when something asked for it since the display last painted.
    if ((!frameDue_ && state_ != State::Playing) || frame_.isNull())
        return;
    frameDue_ = false;
    auto* window = dynamic_cast<TWinControl*>(&display);
    const int offset = window != nullptr ? window->ClientOffset() : 0;
    painter.save();
    painter.setClipRect(offset, offset, display.ClientWidth(), display.ClientHeight());
    painter.drawImage(QPoint(offset, offset), frame_);
    painter.restore();
}

void TMediaDevice::DisplayDestroyed(TControl& display)
{
    if (display_ == &display)
        display_ = nullptr;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, unsigned message, unsigned flags, MCI_PLAY_PARMS* params)
{
    TMediaDevice* target = TMediaDevice::Find(device);
    if (target == nullptr)
        return MCIERR_INVALID_DEVICE_ID;
    if (message != MCI_PLAY)
        return MCIERR_UNRECOGNIZED_COMMAND;
    if ((flags & (MCI_FROM | MCI_TO)) != 0 && params == nullptr)
        return MCIERR_MISSING_PARAMETER;
    const bool from = (flags & MCI_FROM) != 0;
    const bool to = (flags & MCI_TO) != 0;
    const int start = from ? static_cast<int>(params->dwFrom) : target->Position();
    if (to && static_cast<int>(params->dwTo) == start) {
        target->ShowFrame(start);
        return 0;
    }
    if (to)
        return MCIERR_UNSUPPORTED_FUNCTION;  // playing up to a point is not needed here
    if (from)
        target->SetPosition(start);
    target->Play();
    return 0;
}
