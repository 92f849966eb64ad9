// Loads arbitrary bytes as a GIF picture and draws whatever was read: at its
// own size, stretched, shrunk, tiled, opaque and through its mask, as a
// bitmap copy, with frames dithered onto the colour cube, and the
// animation's first pass composed frame by frame.

#include "fuzz/gif/LoadFuzzInput.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFFirstPass.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <cstddef>
#include <cstdint>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TGIFImage image;
    LoadFuzzInput(image, data, size);
    const int width = image.PixelWidth() > 0 && image.PixelWidth() < 256 ? image.PixelWidth() : 16;
    const int height = image.PixelHeight() > 0 && image.PixelHeight() < 256 ? image.PixelHeight() : 16;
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
    return 0;
}
