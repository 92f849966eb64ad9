// The picture's painters: creating, starting, stopping and waiting for
// them. Painter lists are taken only on the main thread; while it waits for
// a painter, the main thread serves only the call queue, so that a painter
// blocked in a call into the main thread can finish it while every other
// input stays queued.

#include "gif/model/GIFImage.h"
#include "gif/drawing/GIFPainter.h"
#include "platform/core/ThreadCallQueue.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using PainterList = TThreadListOf<TGIFPainter>;

TThreadPriority PriorityOf(std::uint8_t value)
{
    return static_cast<TThreadPriority>(std::min<int>(value, tpTimeCritical));
}

} // namespace

TGIFPainter* TGIFImage::CreatePainter(TGIFPainter** reference, TCanvas& canvas, GifDrawOptions options,
                                      const TRect& rect)
{
    if (IsEmpty() || rect.left >= rect.right || rect.top >= rect.bottom) {
        if (reference != nullptr)
            *reference = nullptr;
        return nullptr;
    }
    if (Frames().EntryCount() == 1)
        options &= static_cast<GifDrawOptions>(~(doAsync | doAnimate));
    auto painter = std::make_unique<TGIFPainter>(*this, canvas, rect, options, reference);
    hadPainters_.store(true, std::memory_order_release);
    painterList_.Add(painter.get());
    painter->OnPaintingStart = OnPaintingStart;
    painter->OnBeforeFrame = OnBeforeFrame;
    painter->OnAfterFrame = OnAfterFrame;
    painter->OnRepeat = OnRepeat;
    painter->OnPaintingEnd = OnPaintingEnd;
    if (options & doAsync) {
        painter->SetPriority(PriorityOf(PainterPriority));
        // From here on the painter destroys itself at the end of its run.
        return painter.release();
    }
    const std::weak_ptr<const bool> alive = lifetime_;
    painter->RunPainting();
    painter.reset();
    // A handler of the run may have destroyed the picture, and with it the
    // variable the reference points to (its DrawPainter).
    if (reference != nullptr && !alive.expired())
        *reference = nullptr;
    return nullptr;
}

void TGIFImage::StartPainter(TGIFPainter& painter)
{
    if (painter.Options() & doAsync)
        painter.Resume();
}

void TGIFImage::StopPainter(TGIFPainter& painter)
{
    painter.Terminate();
    if (!(painter.Options() & doAsync))
        return;
    painter.Wake();
    painter.SetPriority(tpNormal);
    // A painter that never started runs now, straight to its end.
    painter.Resume();
}

// A painter whose own handler stops it (the handler loads another file,
// draws the picture elsewhere or empties it) is blocked in the call that
// runs the handler, so it cannot end while it is waited for: it leaves the
// list here and ends when the handler returns.
bool TGIFImage::LetGoIfStoppedFromItsOwnCall(TGIFPainter& painter)
{
    if (!(painter.Options() & doAsync) || !painter.BlockedInCallRunHere())
        return false;
    painter.LetGoOfPicture();
    return true;
}

bool TGIFImage::StopDrawPainterOnce()
{
    PainterList::Locked painters(painterList_);
    if (drawPainter_ == nullptr)
        return true;
    TGIFPainter& painter = *drawPainter_;
    StopPainter(painter);
    return !(painter.Options() & doAsync) || LetGoIfStoppedFromItsOwnCall(painter);
}

void TGIFImage::StopDrawPainter()
{
    // The painter's detaching, run on this thread while the queue is
    // served, clears drawPainter_.
    // Handlers of other painters run meanwhile and may destroy the picture.
    const std::weak_ptr<const bool> alive = lifetime_;
    int quitCode = 0;
    if (!StopDrawPainterOnce() &&
        !ServeCallsUntil([this, &alive] { return alive.expired() || StopDrawPainterOnce(); }, &quitCode)) {
        // The quit request belongs to the application's loop.
        PostQuitRequest(quitCode);
        return;
    }
    if (!alive.expired())
        DropPaintCache();
}

bool TGIFImage::StopPaintersOnce()
{
    PainterList::Locked painters(painterList_);
    // A copy: painters let go leave the list meanwhile.
    const std::vector<TGIFPainter*> listed = painters.Items();
    bool anyAsync = false;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        StopPainter(**it);
        if (((*it)->Options() & doAsync) && !LetGoIfStoppedFromItsOwnCall(**it))
            anyAsync = true;
    }
    return !anyAsync;
}

void TGIFImage::StopAllPainters()
{
    // Painters exist only where the call queue does (they are thread
    // objects); without it nobody could serve their calls. A quit request
    // met while waiting ends them at once.
    if (hadPainters_.load(std::memory_order_acquire) && !StopPaintersOnce()) {
        int quitCode = 0;
        if (FindThreadCallQueue() == nullptr || !ServeCallsUntil([this] { return StopPaintersOnce(); }, &quitCode))
            KillPainters();
    }
    DropPaintCache();
}

void TGIFImage::KillPainters()
{
    std::vector<TGIFPainter*> victims;
    {
        PainterList::Locked painters(painterList_);
        for (auto it = painters.Items().rbegin(); it != painters.Items().rend(); ++it)
            if ((*it)->Options() & doAsync)
                victims.push_back(*it);
    }
    for (TGIFPainter* painter : victims) {
        // Listed means not yet detached, so its thread has not reached its
        // end: it cannot destroy itself before this line.
        painter->SetFreeOnTerminate(false);
        painter->Kill(0);
        if (!painter->Finished()) {
            // Killed from inside the call it waits for (a handler of its own
            // got here): it ends when that call returns, and the call still
            // uses it, so it only leaves the list here and destroys itself
            // at its end.
            painter->LetGoOfPicture();
            painter->SetFreeOnTerminate(true);
            continue;
        }
        painter->DetachFromPicture();
        delete painter;
    }
}
