// Describer of GIF pictures: the logical screen, the global table, the
// loop count, and per frame its bounds, table, interlacing, transparency,
// timing, disposal and comments.

#include "Describe.h"

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFFirstPass.h"
#include "gif/drawing/GIFPainter.h"
#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "gif/model/GIFTextExtension.h"
#include "platform/graphics/Bitmap.h"

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Scans the frames in order and returns the first looping extension found in any frame's extension
// list; null when none, which prints as "loop-count: none".
TGIFAppExtNSLoop* FirstLoop(TGIFImage& image)
{
    for (int i = 0; i < image.Frames().EntryCount(); ++i) {
        TGIFExtensionList& list = image.Frame(i)->ExtensionBlocks();
        for (int e = 0; e < list.EntryCount(); ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(list.Extension(e)))
                return loop;
    }
    return nullptr;
}

void DescribeFrame(TGIFSubImage& frame, int index, std::ostream& out)
{
    // Every line of a frame carries its index as a prefix; frame 2 gives "frame.2.bounds: ...",
    // "frame.2.delay: ..." and so on.
    const std::string key = "frame." + std::to_string(index) + ".";
    out << key << "bounds: " << frame.FrameLeft() << " " << frame.FrameTop() << " " << frame.FrameWidth() << " "
        << frame.FrameHeight() << "\n";
    out << key << "image: " << YesNo(!frame.IsEmpty()) << "\n";
    out << key << "local-colors: " << frame.LocalColors().ColorCount() << "\n";
    out << key << "interlaced: " << YesNo(frame.IsInterlaced()) << "\n";
    TGIFGraphicControlExtension* control = frame.ControlExtension;
    out << key << "transparent-index: ";
    // The index is printed only when the frame is marked transparent and has a control extension;
    // either one missing gives "none".
    if (frame.IsTransparent && control != nullptr)
        out << control->TransparentIndex() << "\n";
    else
        out << "none\n";
    // Unlike transparent-index, the delay and disposal lines are left out entirely for a frame
    // without a control extension.
    if (control != nullptr) {
        out << key << "delay: " << control->DelayHundredths() << "\n";
        out << key << "disposal: " << control->Disposal() << "\n";
    }
    TGIFExtensionList& list = frame.ExtensionBlocks();
    // Each comment extension adds one line per stored comment line, in list order, after the
    // frame's other lines.
    for (int e = 0; e < list.EntryCount(); ++e)
        if (auto* comment = dynamic_cast<TGIFCommentExtension*>(list.Extension(e)))
            for (const std::string& line : comment->CommentLines)
                out << key << "comment: " << line << "\n";
}

// The first pass as the star window plays it, onto the whole canvas.
void ComposeFrames(TGraphic& graphic, TBitmap& canvas, const std::function<void(int, int)>& emit)
{
    auto& image = static_cast<TGIFImage&>(graphic);
    // The options are stored on the image and then passed back from it, so the image and the
    // composer see the same set.
    image.DrawOptions = DefaultGifDrawOptions | doDirectDraw;
    ComposeFirstPass(image, canvas.Canvas(), TRect{0, 0, canvas.PixelWidth(), canvas.PixelHeight()},
                     image.DrawOptions, [&](int index) {
                         // The reported wait is the frame's delay from FrameDelayOf multiplied by
                         // FrameDelayUnitMs, so it is in milliseconds.
                         emit(index, FrameDelayOf(*image.Frame(index), true) * FrameDelayUnitMs);
                     });
}

} // namespace

Describer GifDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TGIFImage*>(&g) != nullptr; };
    d.prepare = [](TGraphic& g, std::vector<std::string>& warnings) {
        // The handler holds the warnings vector by reference, so that vector must outlive every
        // warning raised while the handler is set; Load calls prepare just before loading.
        static_cast<TGIFImage&>(g).WarningHandler = [&warnings](TObject*, int, const std::string& message) {
            warnings.push_back(message);
        };
    };
    // The loading warnings are in; later ones would outlive the list.
    d.collectWarnings = [](TGraphic& g, std::vector<std::string>&) {
        // Clearing the handler right after the load is what keeps the captured reference from
        // being used once Load's vector is gone.
        static_cast<TGIFImage&>(g).WarningHandler = nullptr;
    };
    // Counts the frame entries as stored, whether or not each has image data.
    d.frames = [](TGraphic& g) -> std::optional<std::int64_t> { return static_cast<TGIFImage&>(g).Frames().EntryCount(); };
    d.describe = [](TGraphic& g, std::ostream& out) {
        auto& image = static_cast<TGIFImage&>(g);
        const TGIFHeader& header = image.ScreenHeader();
        out << "logical-size: " << image.PixelWidth() << "x" << image.PixelHeight() << "\n";
        out << "global-colors: " << header.GlobalColors().ColorCount() << "\n";
        // int{} makes the stream print a number even if the field is a character-sized type.
        out << "background-index: " << int{header.ScreenDescriptor.BackgroundIndex} << "\n";
        out << "loop-count: ";
        if (TGIFAppExtNSLoop* loop = FirstLoop(image))
            out << loop->LoopCount << "\n";
        else
            out << "none\n";
        // Frame sections follow the header lines, one section per stored frame in stored order.
        for (int i = 0; i < image.Frames().EntryCount(); ++i)
            DescribeFrame(*image.Frame(i), i, out);
    };
    d.composeFrames = ComposeFrames;
    return d;
}
