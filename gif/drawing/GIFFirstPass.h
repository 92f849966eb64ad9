#pragma once
// The frames of an animation's first pass, composed as a painter plays them
// but without waiting between them: for tools and tests that look at every
// composed frame.

#include "gif/GIFTypes.h"
#include "gif/drawing/GIFPainter.h"
#include "platform/graphics/Graphic.h"

#include <atomic>
#include <cstdint>
#include <functional>

class TCanvas;
class TGIFImage;

// A painter clock on which every wait is over as soon as it starts, as if
// its time had passed.
class TNoWaitClock : public TPainterClock {
public:
    TNoWaitClock() = default;
    TNoWaitClock(const TNoWaitClock&) = delete;
    TNoWaitClock& operator=(const TNoWaitClock&) = delete;

    std::uint32_t Now() override { return now_.load(); }
    bool WaitForWake(TEvent* wake, std::int32_t ms) override;
    void Sleep(std::int32_t ms) override;

private:
    std::atomic<std::uint32_t> now_{0};
};

// Plays the first pass of the picture with the options onto rect of canvas
// and calls composed with each frame's index once it has been drawn. Main
// thread only; the call queue is served meanwhile. A frame that cannot be
// built raises its failure before anything is drawn, and so does a failure
// of composed; the picture's OnAfterFrame and OnRepeat are used meanwhile and
// left empty.
void ComposeFirstPass(TGIFImage& image, TCanvas& canvas, const TRect& rect, GifDrawOptions options,
                      const std::function<void(int index)>& composed);
