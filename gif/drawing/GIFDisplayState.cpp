#include "gif/drawing/GIFDisplayState.h"

#include "platform/gdi/Gdi.h"

#include <memory>

bool DisplayUsesPalette = false;
GifBitmapBuilder GifDitheringBuilder = nullptr;

namespace {
std::unique_ptr<TDummyThread> idleThread;
}

void ReadDisplayUsesPalette()
{
    const gdi::HDC screen = gdi::GetDC();
    const int bits = gdi::GetDeviceCaps(screen, gdi::BITSPIXEL) * gdi::GetDeviceCaps(screen, gdi::PLANES);
    gdi::ReleaseDC(nullptr, screen);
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
