#pragma once
// The animation painter: plays the frames of one GIF picture onto one canvas
// rectangle, waiting out each frame's delay, carrying out each frame's
// disposal and repeating the animation as the looping extension and the
// draw options say. With doAsync it runs on a thread of its own and every
// drawing and event goes through a synchronised call into the main thread;
// without, its whole run happens inside the call that creates it.

#include "gif/GIFTypes.h"
#include "platform/core/Event.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Graphic.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

class TBitmap;
class TCanvas;
class TGIFImage;
class TGIFSubImage;

// Milliseconds per unit of a frame delay (the file counts hundredths of a
// second; here one unit waits 12 ms at speed 100).
constexpr int FrameDelayUnitMs = 12;
// The delay of a frame without a graphic control extension or with 0.
constexpr int DefaultFrameDelay = 10;
// Smaller delays are raised to this.
constexpr int MinimumFrameDelay = 3;
// Larger delays are lowered to this for painters without doAsync; also the
// wait (times FrameDelayUnitMs) of such a painter at a speed of 0 or less.
constexpr int MaximumFrameDelay = 1000;

// The delay units a painter waits after the frame: its own delay clamped as
// above, or the default.
int FrameDelayOf(const TGIFSubImage& frame, bool async);
// The frame's disposal method; 1 (leave in place) without a control
// extension. Delay, disposal and transparency all come from the frame's
// ControlExtension, so that the buffers a painter prepares are the ones its
// run needs.
int FrameDisposalOf(const TGIFSubImage& frame);

// The millisecond clock and the waits of painters. Tests put in a clock of
// their own to check the waits without sleeping.
class TPainterClock {
public:
    virtual ~TPainterClock() = default;
    virtual std::uint32_t Now() = 0;
    // Waits up to ms milliseconds (negative: without limit) for wake to be
    // signalled. Answers true when the wait ended other than by timing out:
    // the event was signalled, or there is no event to wait for.
    virtual bool WaitForWake(TEvent* wake, std::int32_t ms) = 0;
    virtual void Sleep(std::int32_t ms) = 0;
};

// The clock of every painter: the system's millisecond clock unless another
// is set. SetPainterClock(nullptr) goes back to the system's; a clock that
// is set must live until it is replaced.
TPainterClock& PainterClock();
void SetPainterClock(TPainterClock* clock);

class TGIFPainter : public TThread {
public:
    // Created suspended; prepares the composition buffers from what the
    // target shows now (main thread). reference, when given, is made to
    // point to the painter until it detaches.
    TGIFPainter(TGIFImage& picture, TCanvas& canvas, const TRect& rect, GifDrawOptions options,
                TGIFPainter** reference);
    // A painter without doAsync detaches first.
    ~TGIFPainter() override;
    GLINTARA_CLASS_NAME(TGIFPainter)

    // The run: passes of frames until the animation ends, the painter is
    // stopped or a failure ends it.
    void RunPainting();
    // Signals WakeEvent, ending a delay early.
    void Wake();
    // The end of the run, on the main thread: leaves the picture's painter
    // list, clears the reference when it still points here, and releases
    // the buffers and WakeEvent.
    void DetachFromPicture();
    // The first half of detaching: out of the picture's list, and the
    // reference cleared when it still points here.
    void LeavePicture();
    // Leaves the picture and forgets it, for a painter stopped from inside
    // a call of its own (its handler stops, replaces or destroys the
    // picture): it ends only after that call returns, and must not come
    // back to a picture that may be gone by then.
    void LetGoOfPicture();

    // Frame composition, on the main thread through CallInMainThread.
    void PaintFramePlain();
    void PaintFrameBuffered();
    // Restores the current frame's area of WorkBuffer to the background.
    void RestoreFrameArea();

    // The state a painter's event handlers may read; CurrentFrame, Speed and
    // a restart they may also change, and so may the main thread at any
    // time (those three are atomic: the painter's thread reads them while
    // it runs).
    TGIFImage* Picture() const { return picture_; }
    TCanvas* TargetCanvas() const { return targetCanvas_; }
    const TRect& TargetRect() const { return targetRect_; }
    GifDrawOptions Options() const { return options_; }
    int CurrentFrame() const { return currentFrame_; }
    // From an OnAfterFrame handler: the frame shown next (even the same one).
    void SetCurrentFrame(int index)
    {
        currentFrame_ = index;
        frameChosen_ = true;
    }
    int Speed() const { return speed_; }
    void SetSpeed(int percent) { speed_ = percent; }
    bool RestartRequested() const { return restartRequested_; }
    // The current pass ends and playing starts over.
    void RequestRestart() { restartRequested_ = true; }
    int Disposal() const { return disposal_; }
    int PreviousDisposal() const { return previousDisposal_; }
    bool HasPainted() const { return hasPainted_; }
    gdi::COLORREF BackgroundColor() const { return background_; }
    TBitmap* WorkBuffer() const { return workBuffer_.get(); }
    TBitmap* SaveBuffer() const { return saveBuffer_.get(); }
    TBitmap* BackgroundSnapshot() const { return backgroundSnapshot_.get(); }
    bool HasWakeEvent() const { return wakeEvent_ != nullptr; }
    // The failure that ended the run, if one did.
    std::exception_ptr KeptFailure() const { return keptFailure_; }
    // The clock this painter waits by instead of PainterClock(): set before
    // it starts; it must live until the painter has ended. Other painters
    // keep theirs.
    void UseClock(TPainterClock& clock) { clock_ = &clock; }

    // Copied from the picture when the painter is created.
    TNotifyEvent OnPaintingStart;
    TNotifyEvent OnBeforeFrame;
    TNotifyEvent OnAfterFrame;
    TNotifyEvent OnRepeat;
    TNotifyEvent OnPaintingEnd;

protected:
    void Execute() override { RunPainting(); }

private:
    friend class TGIFImage;
    using Operation = void (TGIFPainter::*)();

    // Nothing once terminated; with doAsync a synchronised call, which on
    // the main thread does nothing either when the painter has been stopped
    // since the call was handed over; otherwise a direct call.
    void CallInMainThread(Operation operation);
    void FireEvent(const TNotifyEvent& event);

    void PlayPasses();
    bool PlayFrame(int& remainingPasses, int& loopStart, bool& loopSeen);
    void WaitBefore(TGIFSubImage& frame);
    void WaitSynchronously(std::int32_t ms);
    int FrameCount() const;
    TGIFSubImage* Frame() const;
    TPainterClock& Clock() const { return clock_ != nullptr ? *clock_ : PainterClock(); }

    gdi::COLORREF ResolveBackground() const;
    void PrepareBuffers();
    std::unique_ptr<TBitmap> NewBuffer(bool withBrush) const;
    bool TargetReleased() const;

    TGIFImage* picture_;
    TCanvas* targetCanvas_;
    TRect targetRect_;
    GifDrawOptions options_;
    std::atomic<int> speed_;
    std::atomic<int> currentFrame_{-1};
    std::atomic<bool> frameChosen_{false};
    int disposal_ = 1;
    int previousDisposal_ = 1;
    std::unique_ptr<TBitmap> workBuffer_;
    std::unique_ptr<TBitmap> saveBuffer_;
    std::unique_ptr<TBitmap> backgroundSnapshot_;
    gdi::HDC targetDC_{};
    std::atomic<bool> restartRequested_{false};
    // Polled by the main thread while it waits for the first frame.
    std::atomic<bool> hasPainted_{false};
    TGIFPainter** painterRef_;
    std::unique_ptr<TEvent> wakeEvent_;
    std::exception_ptr keptFailure_;
    gdi::COLORREF background_;

    // The timing of the current start: the delay before the next frame, the
    // clock at the last wait and what that wait was meant to last.
    int delay_ = 0;
    std::uint32_t lastTime_ = 0;
    std::int32_t carry_ = 0;
    TPainterClock* clock_ = nullptr;  // none: PainterClock()
};
