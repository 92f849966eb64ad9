#include "app/BuiltInStar.h"

#include "platform/ui/ExtCtrls.h"

void PutBuiltInStar(TImage&)
{
    // The GIF engine's drawing half turns on direct drawing for every GIF
    // picture here, then loads the resource into a temporary GIF picture
    // and copies it into the holder; until it lands the holder stays empty.
}
