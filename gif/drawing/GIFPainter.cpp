// The painter's run: passes of frames, the waits between them, its events
// and its end.

#include "gif/drawing/GIFPainter.h"

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/MulDiv.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <atomic>

namespace {

// Not more than this between two looks at the message queue while a
// painter without doAsync waits.
constexpr std::int32_t LongestSleepMs = 100;

class SystemClock : public TPainterClock {
public:
    std::uint32_t Now() override { return timeGetTime(); }
    bool WaitForWake(TEvent* wake, std::int32_t ms) override
    {
        return wake == nullptr || wake->WaitFor(ms) != wrTimeout;
    }
    void Sleep(std::int32_t ms) override { ::Sleep(ms); }
};

SystemClock systemClock;
std::atomic<TPainterClock*> installedClock{nullptr};

} // namespace

TPainterClock& PainterClock()
{
    TPainterClock* clock = installedClock.load();
    return clock != nullptr ? *clock : systemClock;
}

void SetPainterClock(TPainterClock* clock) { installedClock.store(clock); }

int FrameDisposalOf(const TGIFSubImage& frame)
{
    const TGIFGraphicControlExtension* control = frame.ControlExtension;
    return control != nullptr ? control->Disposal() : 1;
}

int FrameDelayOf(const TGIFSubImage& frame, bool async)
{
    const TGIFGraphicControlExtension* control = frame.ControlExtension;
    if (control == nullptr || control->DelayHundredths() == 0)
        return DefaultFrameDelay;
    int delay = std::max(control->DelayHundredths(), MinimumFrameDelay);
    if (!async)
        delay = std::min(delay, MaximumFrameDelay);
    return delay;
}

TGIFPainter::TGIFPainter(TGIFImage& picture, TCanvas& canvas, const TRect& rect, GifDrawOptions options,
                         TGIFPainter** reference)
    : picture_(&picture), targetCanvas_(&canvas), targetRect_(rect), options_(options),
      speed_(picture.AnimationSpeed), painterRef_(reference), background_(ResolveBackground())
{
    SetFreeOnTerminate(true);
    OnTerminate = [this](TThread&) { DetachFromPicture(); };
    if ((options_ & doAsync) && (options_ & doAnimate) && picture.Frames().EntryCount() > 1 && speed_ >= 0)
        wakeEvent_ = std::make_unique<TEvent>(false, false);
    // Taken here, on the thread that owns the canvas: the painter's own
    // thread must not touch a canvas that the main thread may resize.
    if (options_ & doValidateCanvas)
        targetDC_ = targetCanvas_->Handle();
    PrepareBuffers();
    if (painterRef_ != nullptr)
        *painterRef_ = this;
}

TGIFPainter::~TGIFPainter()
{
    if (!(options_ & doAsync))
        DetachFromPicture();
}

void TGIFPainter::Wake()
{
    if (wakeEvent_)
        wakeEvent_->SetEvent();
}

void TGIFPainter::CallInMainThread(Operation operation)
{
    if (Terminated())
        return;
    if (!(options_ & doAsync)) {
        (this->*operation)();
        return;
    }
    // A painter stopped after handing the call over must not draw any more:
    // its target may already be gone.
    Synchronize([this, operation] {
        if (!Terminated())
            (this->*operation)();
    });
}

void TGIFPainter::FireEvent(const TNotifyEvent& event)
{
    if (!event || Terminated())
        return;
    auto fire = [this, &event] {
        if (!Terminated())
            event(this);
    };
    if (options_ & doAsync)
        Synchronize(fire);
    else
        fire();
}

int TGIFPainter::FrameCount() const { return picture_ != nullptr ? picture_->Frames().EntryCount() : 0; }

TGIFSubImage* TGIFPainter::Frame() const { return picture_->Frame(currentFrame_); }

void TGIFPainter::RunPainting()
{
    try {
        restartRequested_ = true;
        while (restartRequested_ && !Terminated()) {
            currentFrame_ = 0;
            FireEvent(OnPaintingStart);
            hasPainted_ = false;
            restartRequested_ = false;
            PlayPasses();
        }
        currentFrame_ = -1;
        FireEvent(OnPaintingEnd);
    } catch (const std::exception&) {
        // The failure ends the run and stays with the painter; nobody else
        // is told.
        Terminate();
        keptFailure_ = std::current_exception();
    }
}

void TGIFPainter::PlayPasses()
{
    int remainingPasses = 1;
    int loopStart = currentFrame_;
    bool loopSeen = false;
    delay_ = (options_ & doAsync) ? 0 : 1;
    previousDisposal_ = 1;
    lastTime_ = Clock().Now();
    carry_ = 0;
    while ((remainingPasses != 0 || (options_ & doLoopForever)) && !Terminated() && !restartRequested_) {
        currentFrame_ = loopStart;
        if (hasPainted_)
            FireEvent(OnRepeat);
        bool shownAny = false;
        while (!Terminated() && !restartRequested_ && currentFrame_ >= 0 && currentFrame_ < FrameCount()) {
            if (!PlayFrame(remainingPasses, loopStart, loopSeen))
                break;
            shownAny = true;
            if (!(options_ & doAnimate))
                break;
        }
        // A pass that showed nothing raised no event either, so nothing
        // could change the next one: repeating it would spin for ever.
        if (!shownAny)
            break;
        if (remainingPasses > 0)
            --remainingPasses;
        if (!((options_ & doAnimate) && (options_ & doLoop)))
            break;
    }
}

// One frame: its wait, its events and its drawing. Answers false when the
// pass ends here.
bool TGIFPainter::PlayFrame(int& remainingPasses, int& loopStart, bool& loopSeen)
{
    TGIFSubImage* frame = Frame();
    if (frame->IsEmpty())
        return false;
    WaitBefore(*frame);
    if (Terminated())
        return false;
    FireEvent(OnBeforeFrame);
    if (Terminated())
        return false;

    // The same extension that decided the painter's buffers.
    disposal_ = FrameDisposalOf(*frame);
    TGIFExtensionList& extensions = frame->ExtensionBlocks();
    for (int i = 0; i < extensions.EntryCount() && !loopSeen; ++i) {
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(i))) {
            loopSeen = true;
            remainingPasses = loop->LoopCount;
            if ((options_ & doAsync) && (loop->LoopCount == 0 || (options_ & doLoopForever)))
                remainingPasses = -1;
            loopStart = currentFrame_;
        }
    }

    CallInMainThread(workBuffer_ ? &TGIFPainter::PaintFrameBuffered : &TGIFPainter::PaintFramePlain);
    previousDisposal_ = disposal_;
    if (Terminated())
        return false;
    delay_ = FrameDelayOf(*frame, options_ & doAsync);

    frameChosen_ = false;
    FireEvent(OnAfterFrame);
    if (Terminated())
        return false;
    // A handler that set the frame chose the next one.
    if (!frameChosen_)
        ++currentFrame_;
    return true;
}

// Waits out the previous frame's delay. The frame's bitmap is built first,
// and half of the time spent outside the previous wait (building, drawing,
// events) is taken off this one.
void TGIFPainter::WaitBefore(TGIFSubImage& frame)
{
    if (delay_ <= 0) {
        YieldTimeSlice();
        return;
    }
    frame.EnsureBitmap();
    TPainterClock& clock = Clock();
    const std::uint32_t now = clock.Now();
    std::int32_t wait;
    // Read once: a handler or the main thread may change it meanwhile.
    const int speed = speed_;
    if (speed > 0) {
        const std::int32_t outside = static_cast<std::int32_t>(now - lastTime_ - static_cast<std::uint32_t>(carry_));
        wait = MulDiv(delay_ * FrameDelayUnitMs - outside / 2, 100, speed);
        carry_ = wait;
    } else {
        wait = (options_ & doAsync) ? InfiniteWait : MaximumFrameDelay * FrameDelayUnitMs;
    }
    lastTime_ = now;
    if (!(options_ & doAsync)) {
        WaitSynchronously(wait);
        return;
    }
    // Speed 0 pauses until the painter is stopped; a negative speed plays
    // as fast as the frames can be drawn.
    if ((wait > 0 || speed == 0) && clock.WaitForWake(wakeEvent_.get(), wait)) {
        carry_ = 0;
        lastTime_ = clock.Now();
    }
}

// The wait of a painter that runs on the caller's thread: short sleeps, and
// between them the thread's messages, so that the application stays
// responsive. A quit request ends the painter and is posted again for the
// application.
void TGIFPainter::WaitSynchronously(std::int32_t ms)
{
    TPainterClock& clock = Clock();
    std::int32_t remaining = std::max(ms, 1);
    std::uint32_t then = clock.Now();
    const bool servesMessages = IsMainThread();
    while (remaining > 0 && !Terminated() && !restartRequested_) {
        clock.Sleep(std::min(remaining, LongestSleepMs));
        const std::uint32_t now = clock.Now();
        remaining -= static_cast<std::int32_t>(now - then);
        then = now;
        int quitCode = 0;
        while (servesMessages && !Terminated() && !restartRequested_) {
            const TThreadCallQueue::Served served = DispatchPendingMessages(&quitCode);
            if (served == TThreadCallQueue::Served::Nothing)
                break;
            if (served == TThreadCallQueue::Served::Quit) {
                PostQuitRequest(quitCode);
                Terminate();
            }
        }
    }
}

void TGIFPainter::LeavePicture()
{
    if (picture_ != nullptr) {
        {
            TThreadListOf<TGIFPainter>::Locked painters(picture_->painterList_);
            if (painterRef_ != nullptr && *painterRef_ == this)
                *painterRef_ = nullptr;
        }
        picture_->painterList_.Remove(this);
    }
}

void TGIFPainter::LetGoOfPicture()
{
    LeavePicture();
    picture_ = nullptr;
}

void TGIFPainter::DetachFromPicture()
{
    LeavePicture();
    picture_ = nullptr;
    workBuffer_.reset();
    saveBuffer_.reset();
    backgroundSnapshot_.reset();
    wakeEvent_.reset();
}
