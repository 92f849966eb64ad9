#pragma once
// The frames of an animation's first pass, composed as a painter plays them
// but without waiting between them: for tools and tests that look at every
// composed frame.

#include "gif/GIFTypes.h"
#include "platform/graphics/Graphic.h"

#include <functional>

class TCanvas;
class TGIFImage;

// Plays the first pass of the picture with the options onto rect of canvas
// and calls composed with each frame's index once it has been drawn. Main
// thread only; the call queue is served meanwhile. A frame that cannot be
// built raises its failure before anything is drawn, and so does a failure
// of composed; the picture's OnAfterFrame and OnRepeat are used meanwhile and
// left empty.
void ComposeFirstPass(TGIFImage& image, TCanvas& canvas, const TRect& rect, GifDrawOptions options,
                      const std::function<void(int index)>& composed);
