#include "app/BuiltInStar.h"

#include "gif/model/GIFImage.h"
#include "gif/GIFTypes.h"
#include "platform/core/Resources.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/ExtCtrls.h"

#include <memory>

std::string BuiltInStarName = "Star";

void PutBuiltInStar(TImage& holder)
{
    // Direct drawing lets an animated star's painter draw straight onto the
    // window's canvas; it must be set before any GIF picture exists.
    DefaultGifDrawOptions |= doDirectDraw;

    // Both the stream and the temporary picture go on every path.
    auto stream = std::make_unique<TResourceStream>("GIF", BuiltInStarName);
    auto star = std::make_unique<TGIFImage>();
    star->LoadFromStream(*stream);
    holder.Picture().CopyFrom(star.get());
}
