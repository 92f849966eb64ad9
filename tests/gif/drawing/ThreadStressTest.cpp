// Several animated pictures play on their painters' threads while the main
// thread moves, replaces, resizes, empties and deletes them at random. The
// faults it is after show as sanitizer reports (data races under
// ThreadSanitizer, use after free under AddressSanitizer), as hangs, or as
// painters and threads left behind.
//
// The run is seeded: GLINTARA_STRESS_SEED repeats one, GLINTARA_STRESS_STEPS
// runs longer than the few seconds the suite allows it.

#include "tests/gif/drawing/PainterSupport.h"

#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gifdraw;

namespace {

constexpr int DefaultSteps = 400;
constexpr int PictureCount = 4;
constexpr int CanvasCount = 2;

unsigned EnvNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

Bytes Pixels(int count, int salt)
{
    Bytes pixels(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + salt) % 4);
    return pixels;
}

FrameSpec Frame(int left, int top, int width, int height, int delay, int disposal, int transparent = -1)
{
    FrameSpec frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels = Pixels(width * height, left + disposal);
    frame.delay = delay;
    frame.disposal = disposal;
    frame.transparent = transparent;
    return frame;
}

// Animations with every disposal, transparency, frames that overhang the
// screen, looping for ever and a single frame.
std::vector<Bytes> Variants()
{
    std::vector<Bytes> variants;
    std::vector<FrameSpec> disposals;
    for (int d = 0; d < 4; ++d)
        disposals.push_back(Frame(d % 2, d / 2, 3, 2, 1 + d % 2, d, d == 1 ? 0 : -1));
    variants.push_back(AnimatedGif(4, 3, disposals));

    std::vector<FrameSpec> forever = {Frame(0, 0, 6, 6, 1, 2), Frame(3, 3, 5, 5, 2, 3, 2), Frame(5, 0, 2, 7, 1, 1, 1)};
    forever.front().loopCount = 0;
    variants.push_back(AnimatedGif(6, 6, forever, 2));

    variants.push_back(AnimatedGif(2, 2, {Frame(0, 0, 2, 2, 0, 0)}));
    return variants;
}

constexpr GifDrawOptions Playing = doAsync | doAnimate | doLoop | doLoopForever;
constexpr GifDrawOptions Toggled[] = {doTransparent, doDirectDraw, doClearOnLoop, doTile, doDither};

class Stress {
public:
    explicit Stress(unsigned seed) : random_(seed), variants_(Variants())
    {
        for (auto& canvas : canvases_)
            canvas = Surface(24, 24, Grey);
        for (int i = 0; i < PictureCount; ++i)
            Replace(i);
    }

    ~Stress()
    {
        for (auto& picture : pictures_)
            picture.reset();
    }

    void Step()
    {
        const int which = Pick(PictureCount);
        auto& picture = pictures_[static_cast<std::size_t>(which)];
        switch (Pick(10)) {
        case 0: RunHeadlessLoopUntil([] { return false; }, Pick(6)); break;
        case 1: Draw(which); break;
        case 2: Reload(*picture); break;
        case 3: canvases_[static_cast<std::size_t>(Pick(CanvasCount))]->SetSize(4 + Pick(40), 4 + Pick(40)); break;
        case 4: Replace(which); break;
        case 5: picture->AnimationSpeed = Pick(3) == 0 ? 0 : 50 + Pick(2000); break;
        case 6: picture->StopAllPainters(); break;
        case 7: picture->ResetPicture(); break;
        case 8: ReadFrames(*picture); break;
        default: picture->DrawOptions ^= Toggled[Pick(std::size(Toggled))]; break;
        }
    }

    // Frames shown by every painter so far: a run that shows none tested
    // nothing.
    int FramesShown() const { return framesShown_; }

    int PainterCount()
    {
        int count = 0;
        for (auto& picture : pictures_)
            count += picture->PainterCount();
        return count;
    }

private:
    int Pick(std::size_t n) { return static_cast<int>(random_() % n); }

    // Draws the picture somewhere on one of the canvases: the place it had
    // keeps its painter, any other one ends it and starts another.
    void Draw(int which)
    {
        const int x = Pick(20) - 4;
        const int y = Pick(20) - 4;
        TCanvas& canvas = canvases_[static_cast<std::size_t>(Pick(CanvasCount))]->Canvas();
        canvas.StretchDraw(TRect{x, y, x + 1 + Pick(12), y + 1 + Pick(12)}, pictures_[static_cast<std::size_t>(which)].get());
    }

    void Reload(TGIFImage& picture)
    {
        const Bytes& bytes = variants_[static_cast<std::size_t>(Pick(variants_.size()))];
        TMemoryViewStream stream(bytes.data(), bytes.size());
        picture.LoadFromStream(stream);
    }

    // The old picture is deleted while its painter may be playing.
    void Replace(int which)
    {
        auto picture = std::make_unique<TGIFImage>();
        Reload(*picture);
        picture->DrawOptions = Playing | doDirectDraw;
        picture->AnimationSpeed = 200 + Pick(1000);
        picture->OnAfterFrame = [this](TObject*) { ++framesShown_; };
        pictures_[static_cast<std::size_t>(which)] = std::move(picture);
        Draw(which);
    }

    // The main thread reads and drops frame bitmaps while painters build
    // them.
    void ReadFrames(TGIFImage& picture)
    {
        TBitmap copy;
        copy.CopyFrom(&picture);
        if (picture.Frames().EntryCount() > 0)
            picture.Frame(Pick(static_cast<std::size_t>(picture.Frames().EntryCount())))->ReleaseBitmap();
    }

    std::mt19937 random_;
    std::vector<Bytes> variants_;
    std::array<std::unique_ptr<TBitmap>, CanvasCount> canvases_;
    std::array<std::unique_ptr<TGIFImage>, PictureCount> pictures_;
    int framesShown_ = 0;
};

TEST(ThreadStress, PicturesChangedWhileTheirPaintersPlay)
{
    const unsigned seed = EnvNumber("GLINTARA_STRESS_SEED", std::random_device{}());
    const unsigned steps = EnvNumber("GLINTARA_STRESS_STEPS", DefaultSteps);
    // Printed first: a sanitizer report ends the process before any
    // assertion could name it.
    std::fprintf(stderr, "thread stress: GLINTARA_STRESS_SEED=%u GLINTARA_STRESS_STEPS=%u\n", seed, steps);
    SCOPED_TRACE("GLINTARA_STRESS_SEED=" + std::to_string(seed));
    const int baseline = ThreadBaseline();
    {
        HangGuard guard("the stress run", 60 + static_cast<int>(steps / 20));
        Stress stress(seed);
        for (unsigned i = 0; i < steps; ++i) {
            stress.Step();
            // The painters' calls wait for the main thread.
            RunHeadlessLoopUntil([] { return false; }, 1);
        }
        EXPECT_LE(stress.PainterCount(), PictureCount) << "one draw painter per picture at most";
        EXPECT_GT(stress.FramesShown(), static_cast<int>(steps / 10)) << "the painters hardly played";
    }
    // Every painter ended with its picture. (The guard's own thread has
    // gone too.)
    EXPECT_EQ(SettledThreadCount(baseline), baseline);
}

} // namespace
