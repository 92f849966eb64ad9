// Plays animated GIF pictures under the draw options that change the
// painter's path, with handlers that act on the painter and the picture.
//
// An input that starts with "GIF" is a picture file: it is drawn at its own
// size, stretched, shrunk, tiled, opaque and through its mask, as a bitmap
// copy, dithered, and its first pass composed under every disposal path.
// Any other input is a recipe: the bytes choose the play (draw options,
// target rectangle, handler actions at chosen events) and then the picture
// itself (frames, control extensions, palettes, placement, truncation),
// which is played through its first pass and a restart.

#include "fuzz/gif/LoadFuzzInput.h"
#include "fuzz/gif/drawing/GifRecipe.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFFirstPass.h"
#include "gif/drawing/GIFPainter.h"
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/ThreadCount.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using gifrecipe::Bytes;
using gifrecipe::FuzzReader;
using testfiles::ThreadCount;

void DrawAll(TGIFImage& image, TCanvas& canvas, int width, int height)
{
    const TRect areas[] = {{0, 0, width, height}, {3, 2, 3 + 2 * width, 2 + 3 * height}, {1, 1, 8, 5}};
    for (GifDrawOptions options : {InitialGifDrawOptions, GifDrawOptions(InitialGifDrawOptions | doTile),
                                   GifDrawOptions(InitialGifDrawOptions & ~doTransparent)}) {
        image.DrawOptions = options;
        for (const TRect& area : areas)
            canvas.StretchDraw(area, &image);
    }
}

// Frames built again by the dithering builder, masks included.
void DrawDithered(TGIFImage& image, TCanvas& canvas, int width, int height)
{
    for (int i = 0; i < image.Frames().EntryCount(); ++i) {
        image.Frame(i)->ReleaseBitmap();
        image.Frame(i)->ReleaseMask();
    }
    image.DrawOptions = doDither | doTransparent;
    canvas.StretchDraw(TRect{0, 0, width, height}, &image);
}

int SideOf(int side) { return side > 0 && side < 256 ? side : 16; }

// Every frame is drawn a dozen ways here: pictures beyond this many pixels
// only slow the search.
constexpr std::int64_t PixelLimit = std::int64_t{1} << 12;

void DrawFile(const std::uint8_t* data, std::size_t size)
{
    TGIFImage image;
    LoadFuzzInput(image, data, size, PixelLimit);
    const int width = SideOf(image.PixelWidth());
    const int height = SideOf(image.PixelHeight());
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf32bit);
    canvas.SetSize(64, 64);
    try {
        DrawAll(image, canvas.Canvas(), width, height);
        TBitmap copy;
        copy.CopyFrom(&image);
        DrawDithered(image, canvas.Canvas(), width, height);
        // Every disposal, through the buffers or straight, stretched and
        // tiled, at a place away from the canvas's corner. Transparency
        // without clearing on loop leaves the background snapshot to the
        // frames' own disposals.
        for (GifDrawOptions options : {GifDrawOptions{1615 | doClearOnLoop}, GifDrawOptions{1615},
                                       GifDrawOptions{1615 | doTile},
                                       GifDrawOptions{(1615 & ~doTransparent) | doClearOnLoop}})
            ComposeFirstPass(image, canvas.Canvas(), TRect{5, 3, 5 + width, 3 + height}, options, [](int) {});
    } catch (const GIFException&) {
        // "No global or local color table defined" is the expected answer
        // for pictures without colours.
    }
}

// The draw options the bytes may switch; doAnimate is always on.
constexpr GifDrawOptions SwitchableOptions = doAsync | doTransparent | doLoop | doLoopForever | doValidateCanvas |
                                             doDirectDraw | doClearOnLoop | doTile | doDither | doAutoDither;

enum class Action : std::uint8_t {
    None, Stop, Restart, Speed, ChooseFrame, Empty, Reload, DrawElsewhere, Destroy, SwitchOptions, Count
};
enum class Event : std::uint8_t { Start, Before, After, Repeat, End };

// A handler step: at the count-th event (of any kind) the action runs.
struct Step {
    int at;
    Action action;
    std::uint8_t value;
};

constexpr int MaxSteps = 4;
// Enough for two passes of the largest recipe; a painter still playing
// after this many events is stopped.
constexpr int MaxEvents = 120;
constexpr int CanvasSide = 48;
constexpr int HangMs = 5000;

class Play {
public:
    explicit Play(FuzzReader& in)
    {
        options_ = static_cast<GifDrawOptions>((in.Word() & SwitchableOptions) | doAnimate);
        speed_ = in.Range(0, 3) == 0 ? (in.Byte() - 16) * 10 : 100;
        placement_ = in.Byte();
        const int steps = in.Range(0, MaxSteps);
        for (int i = 0; i < steps; ++i) {
            const int at = in.Range(0, 40);
            const auto action = static_cast<Action>(in.Byte() % static_cast<int>(Action::Count));
            steps_.push_back({at, action, in.Byte()});
        }
        file_ = gifrecipe::Build(in);
        canvas_.SetPixelFormat(TPixelFormat::pf32bit);
        canvas_.SetSize(CanvasSide, CanvasSide);
    }

    void Run()
    {
        image_ = std::make_unique<TGIFImage>();
        LoadFuzzInput(*image_, file_.data(), file_.size(), PixelLimit);
        image_->AnimationSpeed = speed_;
        image_->DrawOptions = options_;
        InstallHandlers();
        const TRect first = Target(placement_);
        // The first pass, then a restart: the same place again after the
        // first painter has ended.
        for (int round = 0; round < 2 && image_; ++round) {
            Draw(first);
            WaitForPainters();
        }
        if (image_) {
            image_->StopAllPainters();
            image_.reset();
        }
    }

private:
    // At the canvas's corner, away from it, stretched, shrunk or hanging
    // over its edge.
    TRect Target(std::uint8_t choice) const
    {
        const int w = SideOf(image_ ? image_->PixelWidth() : 0);
        const int h = SideOf(image_ ? image_->PixelHeight() : 0);
        const int x = (choice >> 3) % 8 * 5 - 4;
        const int y = (choice >> 5) % 8 * 5 - 4;
        switch (choice % 4) {
        case 0: return {0, 0, w, h};
        case 1: return {x, y, x + w, y + h};
        case 2: return {x, y, x + 2 * w + 1, y + 3 * h};
        default: return {x, y, x + (w + 1) / 2, y + (h + 2) / 3};
        }
    }

    void Draw(const TRect& rect)
    {
        try {
            canvas_.Canvas().StretchDraw(rect, image_.get());
        } catch (const GIFException&) {
        }
    }

    // A play of a few frames on a clock that never waits, bounded by the
    // handlers, ends at once: a painter still playing after seconds hangs.
    void WaitForPainters()
    {
        if (!(options_ & doAsync) || !image_)
            return;
        if (!RunHeadlessLoopUntil([this] { return !image_ || image_->PainterCount() == 0; }, HangMs)) {
            std::fprintf(stderr, "painter still playing after %d ms\n", HangMs);
            std::abort();
        }
    }

    void InstallHandlers()
    {
        image_->OnPaintingStart = [this](TObject* sender) { Handle(sender, Event::Start); };
        image_->OnBeforeFrame = [this](TObject* sender) { Handle(sender, Event::Before); };
        image_->OnAfterFrame = [this](TObject* sender) { Handle(sender, Event::After); };
        image_->OnRepeat = [this](TObject* sender) { Handle(sender, Event::Repeat); };
        image_->OnPaintingEnd = [this](TObject* sender) { Handle(sender, Event::End); };
    }

    void Handle(TObject* sender, Event event)
    {
        auto& painter = *static_cast<TGIFPainter*>(sender);
        const int count = events_++;
        if (event == Event::Repeat && ++repeats_ == 1)
            painter.RequestRestart();
        if ((repeats_ > 1 || count >= MaxEvents) && image_ && event != Event::End) {
            image_->StopPainter(painter);
            return;
        }
        for (const Step& step : steps_)
            if (step.at == count && image_)
                Act(painter, event, step);
    }

    void Act(TGIFPainter& painter, Event event, const Step& step)
    {
        switch (step.action) {
        case Action::None: break;
        case Action::Stop: image_->StopPainter(painter); break;
        case Action::Restart: painter.RequestRestart(); break;
        case Action::Speed: painter.SetSpeed((step.value - 16) * 10); break;
        case Action::ChooseFrame:
            if (event == Event::After)
                painter.SetCurrentFrame(step.value % 12 - 2);
            break;
        case Action::Empty: image_->ResetPicture(); break;
        case Action::Reload: {
            TMemoryViewStream stream(file_.data(), file_.size());
            try {
                image_->LoadFromStream(stream);
            } catch (const GIFException&) {
            }
            break;
        }
        case Action::DrawElsewhere: Draw(Target(step.value)); break;
        case Action::Destroy: image_.reset(); break;
        case Action::SwitchOptions:
            image_->DrawOptions = static_cast<GifDrawOptions>(image_->DrawOptions ^ (step.value << 1));
            break;
        case Action::Count: break;
        }
    }

    GifDrawOptions options_;
    int speed_;
    std::uint8_t placement_;
    std::vector<Step> steps_;
    Bytes file_;
    TBitmap canvas_;
    std::unique_ptr<TGIFImage> image_;
    int events_ = 0;
    int repeats_ = 0;
};

void PlayRecipe(const std::uint8_t* data, std::size_t size)
{
    // Every painter of the recipe plays without waiting. The clock is never
    // destroyed: painters of other pictures may be reading it.
    static TNoWaitClock clock;
    SetPainterClock(&clock);
    const int threads = ThreadCount();
    FuzzReader in(data, size);
    {
        Play play(in);
        play.Run();
    }
    // A painter let go by a handler that destroyed its picture ends on its
    // own a moment later; it must be gone before the next input.
    if (!RunHeadlessLoopUntil([threads] { return ThreadCount() <= threads; }, HangMs)) {
        std::fprintf(stderr, "painter threads still running after %d ms\n", HangMs);
        std::abort();
    }
    SetPainterClock(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0)
        DrawFile(data, size);
    else
        PlayRecipe(data, size);
    return 0;
}
