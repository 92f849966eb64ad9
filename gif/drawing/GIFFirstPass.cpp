#include "gif/drawing/GIFFirstPass.h"

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFPainter.h"
#include "platform/core/ThreadCallQueue.h"

#include <atomic>
#include <exception>

bool TNoWaitClock::WaitForWake(TEvent*, std::int32_t ms)
{
    Sleep(ms);
    return false;
}

void TNoWaitClock::Sleep(std::int32_t ms)
{
    if (ms > 0)
        now_ += static_cast<std::uint32_t>(ms);
}

void ComposeFirstPass(TGIFImage& image, TCanvas& canvas, const TRect& rect, GifDrawOptions options,
                      const std::function<void(int index)>& composed)
{
    // A frame that cannot be built fails here, with its message, instead of
    // quietly ending the painter.
    for (int i = 0; i < image.Frames().EntryCount(); ++i)
        image.Frame(i)->EnsureBitmap();
    TNoWaitClock clock;
    std::exception_ptr failure;
    image.OnAfterFrame = [&](TObject* sender) {
        auto& painter = *static_cast<TGIFPainter*>(sender);
        try {
            composed(painter.CurrentFrame());
        } catch (...) {
            failure = std::current_exception();
            image.StopPainter(painter);
        }
    };
    image.OnRepeat = [&](TObject* sender) { image.StopPainter(*static_cast<TGIFPainter*>(sender)); };
    TGIFPainter* painter = nullptr;
    image.CreatePainter(&painter, canvas, options, rect);
    if (painter != nullptr) {
        // Only this painter goes without waits: others may be playing
        // meanwhile, on their own clocks.
        painter->UseClock(clock);
        image.StartPainter(*painter);
        if (!RunHeadlessLoopUntil([&] { return painter == nullptr; })) {
            // A quit request is pending, and stays so for the application's
            // loop; the painter still ends here, since its handlers and the
            // variable that refers to it live in this call.
            image.StopPainter(*painter);
            painter->WaitFor();
        }
    }
    image.OnAfterFrame = nullptr;
    image.OnRepeat = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}
