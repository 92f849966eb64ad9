/*
 * Plays an AVI file as a device found by its identifier: Open builds a Backend holding the decoded
 * frames, a timeline that maps clock microseconds to frames, the bitmap each frame is drawn into,
 * and the sound, then registers the device. Play starts the timeline and calls Tick. Tick presents
 * the frame the clock has reached and arms a single-shot timer for the next one, until the end or
 * a frame that fails to decode halts playing. A repeating timer keeps the sound output filled
 * meanwhile. Present wraps the drawn bitmap as frame_ and invalidates the display. PaintOver then
 * draws frame_ over the display after the display has painted itself. mciSendCommandA turns a play
 * command into SetPosition, ShowFrame and Play calls.
 */
#include "platform/ui/MediaDevice.h"

#include "platform/avifile/AviPlayback.h"
#include "platform/core/LoadableModule.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/PlaybackTimeline.h"
#include "platform/ui/SoundSinkModule.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

// The audio output holds about this much sound ahead, and is topped up
// this often while playing.
constexpr int SoundBufferMs = 250;
// Refill runs on this interval, well inside SoundBufferMs, so the output gets topped up several
// times before its buffered sound would run out.
constexpr int SoundRefillMs = 20;

std::int64_t SteadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Positions are told in milliseconds, as far as an int reaches.
int Milliseconds(std::int64_t microseconds)
{
    // Whole milliseconds, truncated: 1,500,999 microseconds gives 1500; anything beyond the int
    // range reads as its largest value.
    return static_cast<int>(std::min<std::int64_t>(microseconds / 1000, std::numeric_limits<int>::max()));
}

// The registry that Find searches: Open adds the device under its new identifier, and Close
// removes it.
std::map<MCIDEVICEID, TMediaDevice*>& OpenDevices()
{
    static std::map<MCIDEVICEID, TMediaDevice*> devices;
    return devices;
}

MCIDEVICEID NextDeviceID()
{
    static MCIDEVICEID next = 0;
    // Counting from 1 keeps 0 free to mean "not open" in id_, and each Open, including a reopen,
    // gets a fresh identifier.
    return ++next;
}

// Sound through the system's default audio output (in the sound module),
// written as the output takes it. Without an output, without the module, or
// when the output fails, the video plays on in silence.
class SoundOutput {
public:
    // Answers null when there are no samples, when the sound module cannot be loaded, or when the
    // sink will not open; the caller then plays in silence. The module is loaded once and shared
    // by every device.
    static std::unique_ptr<SoundOutput> Open(std::unique_ptr<avifile::SoundSamples> source)
    {
        if (!source)
            return nullptr;
        static LoadableModule<SoundSinkTable> module(SoundModuleName, GLINTARA_SOUND_MODULE_BUILD_PATH,
                                                     "videos play without sound");
        const SoundSinkTable* sinks = module.Get();
        SoundSink* sink = sinks ? sinks->Open(source->SampleRate(), source->Channels(), SoundBufferMs) : nullptr;
        if (sink == nullptr)
            return nullptr;
        return std::unique_ptr<SoundOutput>(new SoundOutput(std::move(source), *sinks, sink));
    }

    ~SoundOutput() { sinks_.Close(sink_); }
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    bool Failed() const { return sinks_.Failed(sink_); }

    void Start()
    {
        sinks_.Start(sink_);
        // Fills the output at once, before the first tick of the refill timer, so sound starts
        // with the picture.
        Refill();
    }

    void Suspend() { sinks_.Suspend(sink_); }

    // From the time on (milliseconds), when it next starts.
    void Restart(std::int64_t milliseconds)
    {
        // Dropping the decoded bytes that are still waiting keeps sound from before the seek out
        // of the output; the next Refill decodes from the new time.
        sinks_.Stop(sink_);
        pending_.clear();
        taken_ = 0;
        source_->SeekTo(milliseconds);
    }

    // Writes what the output has room for.
    void Refill()
    {
        if (Failed())
            return;
        // room is what the sink will take now. Each pass writes from the pending block, decoding a
        // new block once the old one has been written out. For example, with 4000 bytes of room
        // and 1500 pending, it writes 1500, decodes a new block, then writes up to 2500 of that.
        for (std::int64_t room = sinks_.BytesFree(sink_); room > 0;) {
            if (taken_ == pending_.size() && !Decode())
                return;
            const auto piece = static_cast<std::int64_t>(std::min<std::size_t>(pending_.size() - taken_, room));
            const std::int64_t written = sinks_.Write(sink_, pending_.data() + taken_, piece);
            // A sink that takes nothing ends this refill; the bytes that are left stay pending for
            // the next timer tick.
            if (written <= 0)
                return;
            taken_ += static_cast<std::size_t>(written);
            room -= written;
        }
    }

private:
    SoundOutput(std::unique_ptr<avifile::SoundSamples> source, const SoundSinkTable& sinks, SoundSink* sink)
        : source_(std::move(source)), sinks_(sinks), sink_(sink)
    {}

    // Copies the next block of samples into pending_; an empty block ends the refill loop, so the
    // output simply runs dry at the end of the sound.
    bool Decode()
    {
        const std::span<const std::int16_t> samples = source_->Next();
        pending_.resize(samples.size_bytes());
        std::memcpy(pending_.data(), samples.data(), samples.size_bytes());
        taken_ = 0;
        return !pending_.empty();
    }

    std::unique_ptr<avifile::SoundSamples> source_;
    const SoundSinkTable& sinks_;
    SoundSink* sink_;
    std::vector<char> pending_;
    std::size_t taken_ = 0;
};

} // namespace

// What an open device holds: the video's frames, its time line, the bitmap
// each frame is drawn into for the screen, the sound, and the timers that
// drive them.
class TMediaDevice::Backend {
public:
    explicit Backend(std::unique_ptr<avifile::VideoFrames> frames)
        : video(std::move(frames)), timeline(video->Rate(), video->Scale(), video->FrameCount())
    {
        // Tick rearms this timer for each frame at its own delay, so it fires once per arming, and
        // precisely, to keep frames close to their due time.
        frameTimer.setSingleShot(true);
        frameTimer.setTimerType(Qt::PreciseTimer);
        soundTimer.setInterval(SoundRefillMs);
    }

    // Draws the packed frame into the screen bitmap, converted as the AVI
    // picture's frame is when it is drawn at its own size.
    bool Draw(std::span<const std::uint8_t> packed)
    {
        gdi::PackedDIB frame;
        if (!gdi::ParsePackedDIB(packed.data(), packed.size(), frame))
            return false;
        const gdi::BITMAPINFOHEADER& header = frame.info->bmiHeader;
        const int width = header.biWidth;
        // A negative biHeight marks a top-down DIB; its absolute value is the row count in both
        // layouts.
        const int height = std::abs(header.biHeight);
        TBitmap& target = screen.Bitmap(width, height);
        if (target.IsEmpty())
            return false;
        shown = &target;
        // Succeeds only when every row was set; a partial copy makes Present treat the frame as
        // not available.
        return gdi::SetDIBitsToDevice(target.Canvas().Handle(), 0, 0, static_cast<gdi::DWORD>(width),
                                      static_cast<gdi::DWORD>(height), 0, 0, 0, static_cast<gdi::UINT>(height),
                                      frame.bits, frame.info, gdi::DIB_RGB_COLORS) == height;
    }

    std::unique_ptr<avifile::VideoFrames> video;
    PlaybackTimeline timeline;
    BackingBitmap screen;
    TBitmap* shown = nullptr;
    std::int64_t shownFrame = -1;
    std::unique_ptr<SoundOutput> sound;
    QTimer frameTimer;
    QTimer soundTimer;
};

TMediaDevice::TMediaDevice() = default;

TMediaDevice::~TMediaDevice()
{
    // Close unregisters the device and releases the backend and its timers before the display
    // overlay is detached.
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
    // Opening again first closes whatever was open, so the old identifier and backend are dropped
    // even if this open throws.
    Close();
    std::unique_ptr<avifile::VideoFrames> video = avifile::VideoFrames::Open(path);
    if (!video)
        throw EMCIDeviceError("The file cannot be played: " + path);
    backend_ = std::make_unique<Backend>(std::move(video));
    backend_->sound = SoundOutput::Open(avifile::SoundSamples::Open(path));
    // Both timers belong to the backend, so Close's reset of backend_ also ends these connections,
    // and neither lambda can run on a closed device.
    QObject::connect(&backend_->frameTimer, &QTimer::timeout, [this] { Tick(); });
    QObject::connect(&backend_->soundTimer, &QTimer::timeout, [this] {
        if (backend_->sound)
            backend_->sound->Refill();
    });
    id_ = NextDeviceID();
    OpenDevices()[id_] = this;
    state_ = State::Stopped;
    // The first frame is presented while stopped, so frameDue_ makes the display paint it once.
    Present(0);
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
    framesShown_ = 0;
}

std::int64_t TMediaDevice::Now() const { return clock_ ? clock_() : SteadyMicroseconds(); }

void TMediaDevice::SetClock(std::function<std::int64_t()> microseconds) { clock_ = std::move(microseconds); }

void TMediaDevice::Play()
{
    if (!backend_)
        return;
    PlaybackTimeline& timeline = backend_->timeline;
    // At or past the end, playing rewinds to 0, which also restarts the sound from the beginning.
    if (timeline.Position(Now()) >= timeline.Length())
        SetPosition(0);
    state_ = State::Playing;
    timeline.Start(Now());
    if (backend_->sound) {
        backend_->sound->Start();
        backend_->soundTimer.start();
    }
    // Presents the frame due now and arms the frame timer; nothing else starts the frame timer
    // while playing.
    Tick();
    ModeChanged();
}

void TMediaDevice::Pause()
{
    if (state_ == State::Playing)
        Halt(State::Paused);
}

void TMediaDevice::Stop()
{
    if (backend_)
        Halt(State::Stopped);
}

void TMediaDevice::Halt(State state)
{
    // Computed before state_ is overwritten, so a Stop that follows a Stop reports no mode change.
    const bool changed = state != state_;
    state_ = state;
    backend_->frameTimer.stop();
    backend_->soundTimer.stop();
    if (backend_->sound)
        backend_->sound->Suspend();
    PlaybackTimeline& timeline = backend_->timeline;
    // Only a running timeline needs holding; a Stop after a Pause finds it held already and keeps
    // the frame shown.
    if (timeline.Running()) {
        timeline.Hold(Now());
        // The frame shown is the one at the position where it stands.
        Present(timeline.FrameAt(timeline.Position(Now())));
    }
    if (changed)
        ModeChanged();
}

void TMediaDevice::Tick()
{
    if (!backend_ || state_ != State::Playing)
        return;
    PlaybackTimeline& timeline = backend_->timeline;
    const std::int64_t position = timeline.Position(Now());
    const std::int64_t frame = timeline.FrameAt(position);
    // The end, or a frame that cannot be had, ends playing there.
    if (position >= timeline.Length() || !Present(frame)) {
        Halt(State::Stopped);
        return;
    }
    // Waits until the next frame starts, in microseconds, rounded up to whole milliseconds so the
    // timer never fires early. For example, position 1,020,000 and next start 1,033,333 give
    // 13,333 µs, and (13,333 + 999) / 1000 = 14 ms. The clamp keeps the value a non-negative int.
    const std::int64_t wait = timeline.StartOf(frame + 1) - position;
    backend_->frameTimer.start(static_cast<int>(std::clamp<std::int64_t>((wait + 999) / 1000, 0, 1 << 30)));
}

bool TMediaDevice::Present(std::int64_t frame)
{
    // Re-presenting the frame already shown costs nothing and does not count in framesShown_.
    if (frame == backend_->shownFrame)
        return true;
    if (!backend_->Draw(backend_->video->Frame(frame)))
        return false;
    backend_->shownFrame = frame;
    ++framesShown_;
    // frame_ is built on the handle of the bitmap that Draw filled, so the next Draw changes what
    // frame_ shows.
    frame_ = WrapBitmap(backend_->shown->Handle());
    frameDue_ = true;
    if (display_ != nullptr)
        display_->Invalidate();
    return true;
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
    return backend_ ? Milliseconds(backend_->timeline.Position(Now())) : 0;
}

void TMediaDevice::SetPosition(int position)
{
    if (!backend_)
        return;
    PlaybackTimeline& timeline = backend_->timeline;
    // The position is read back from the timeline after the request instead of using the request
    // itself, and sound restarts at that time in milliseconds.
    timeline.SetPosition(std::int64_t{position} * 1000, Now());
    const std::int64_t at = timeline.Position(Now());
    if (backend_->sound)
        backend_->sound->Restart(at / 1000);
    // While playing, the sound is started again after its Restart, and Tick shows the new frame
    // and rearms the timer against the moved position.
    if (state_ == State::Playing) {
        if (backend_->sound)
            backend_->sound->Start();
        Tick();
    } else {
        Present(timeline.FrameAt(at));
    }
}

int TMediaDevice::Length() const
{
    return backend_ ? Milliseconds(backend_->timeline.Length()) : 0;
}

bool TMediaDevice::HasSound() const { return backend_ && backend_->sound && !backend_->sound->Failed(); }

void TMediaDevice::ShowFrame(int position)
{
    if (!backend_)
        return;
    // A different position goes through SetPosition, which presents the frame there.
    if (position != Position()) {
        SetPosition(position);  // the frame there shows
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
    // The old display's overlay is cleared first, so only one control paints this device at a
    // time.
    if (display_ != nullptr)
        display_->SetDisplayOverlay(nullptr);
    display_ = display;
    if (display_ != nullptr)
        display_->SetDisplayOverlay(this);
}

void TMediaDevice::ModeChanged()
{
    if (OnModeChange)
        OnModeChange();
}

void TMediaDevice::PaintOver(TControl& display, QPainter& painter)
{
    // While playing the picture is live; stopped or paused it shows only
    // when something asked for it since the display last painted.
    if ((!frameDue_ && state_ != State::Playing) || frame_.isNull())
        return;
    // Cleared here, so a stopped or paused frame is drawn at one paint for each request, while
    // playing draws at every paint.
    frameDue_ = false;
    auto* window = dynamic_cast<TWinControl*>(&display);
    // A windowed display's client area starts at ClientOffset; the clip keeps the frame inside
    // that area whatever size the video is.
    const int offset = window != nullptr ? window->ClientOffset() : 0;
    painter.save();
    painter.setClipRect(offset, offset, display.ClientWidth(), display.ClientHeight());
    painter.drawImage(QPoint(offset, offset), frame_);
    painter.restore();
}

void TMediaDevice::DisplayDestroyed(TControl& display)
{
    // Forgetting the control means neither SetDisplay nor Present reaches a control that no longer
    // exists.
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
    // The device is checked first, then the command, then the parameters: an unknown identifier
    // answers MCIERR_INVALID_DEVICE_ID even for a malformed play.
    if ((flags & (MCI_FROM | MCI_TO)) != 0 && params == nullptr)
        return MCIERR_MISSING_PARAMETER;
    const bool from = (flags & MCI_FROM) != 0;
    const bool to = (flags & MCI_TO) != 0;
    const int start = from ? static_cast<int>(params->dwFrom) : target->Position();
    // From 5000 to 5000 shows the frame at 5000 ms and stays; without MCI_FROM the start is the
    // current position, so a bare MCI_TO at that position redraws the current frame.
    if (to && static_cast<int>(params->dwTo) == start) {
        target->ShowFrame(start);
        return 0;
    }
    if (to)
        return MCIERR_UNSUPPORTED_FUNCTION;  // playing up to a point is not needed here
    // Without MCI_FROM, Play continues from where the device stands, and rewinds only if it is at
    // the end.
    if (from)
        target->SetPosition(start);
    target->Play();
    return 0;
}
