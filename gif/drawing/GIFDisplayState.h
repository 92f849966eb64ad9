#pragma once
// Process-wide state of the GIF drawing side: whether the display works
// through a palette, and the idle thread object that keeps the cross-thread
// call queue alive between animation painters.

#include "platform/core/Thread.h"

#include <memory>

// True when the screen shows at most 256 colours (bits per pixel times
// planes below 9). Read from the screen by ReadDisplayUsesPalette.
extern bool DisplayUsesPalette;

// Reads the screen's capabilities into DisplayUsesPalette.
void ReadDisplayUsesPalette();

// A thread object that never runs. While it exists, the cross-thread call
// queue exists, so painters that come and go share one queue.
class TDummyThread : public TThread {
public:
    GLINTARA_CLASS_NAME(TDummyThread)

protected:
    void Execute() override {}
};

// Engine start: reads the display's palette use and creates the idle
// thread object (suspended). Engine shutdown destroys it. Both may be
// called again; a second start keeps the existing thread object.
void InitializeGifDrawing();
void FinalizeGifDrawing();

class TBitmap;
class TGIFSubImage;

// The builder of dithered frame bitmaps (BuildDitheredBitmap). Without one
// frames are built plainly in their own colours even when the picture would
// dither, and no cube palette is handed out: a cube palette over undithered
// indices would show wrong colours.
using GifBitmapBuilder = std::unique_ptr<TBitmap> (*)(TGIFSubImage& frame);
extern GifBitmapBuilder GifDitheringBuilder;
