// Any bytes loaded as an icon either give an icon that draws, or fail with
// the platform's exception.

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TIcon icon;
    try {
        TMemoryViewStream stream(data, size);
        icon.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf32bit);
    target.SetSize(40, 40);
    target.Canvas().Draw(0, 0, &icon);
    target.Canvas().StretchDraw(TRect{0, 0, 7, 9}, &icon);
    return 0;
}
