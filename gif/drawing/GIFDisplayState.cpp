/*
 * Holds the drawing side's shared state: the screen's palette flag, the dithering builder, and an
 * idle thread that InitializeGifDrawing creates once and FinalizeGifDrawing destroys.
 */
#include "gif/drawing/GIFDisplayState.h"

#include "gif/drawing/GIFDither.h"
#include "platform/gdi/Gdi.h"

#include <memory>

bool DisplayUsesPalette = false;
GifBitmapBuilder GifDitheringBuilder = BuildDitheredBitmap;

namespace {
std::unique_ptr<TDummyThread> idleThread;
}

void ReadDisplayUsesPalette()
{
    const gdi::UniqueDC screen = gdi::UniqueDC::FromGetDC(nullptr, gdi::GetDC());
    const int bits =
        gdi::GetDeviceCaps(screen.get(), gdi::BITSPIXEL) * gdi::GetDeviceCaps(screen.get(), gdi::PLANES);
    // A depth of 8 bits or less, such as 8 bits on one plane, counts as palette-based.
    DisplayUsesPalette = bits < 9;
}

void InitializeGifDrawing()
{
    ReadDisplayUsesPalette();
    if (!idleThread)
        idleThread = std::make_unique<TDummyThread>();
}

void FinalizeGifDrawing()
{
    idleThread.reset();
}
