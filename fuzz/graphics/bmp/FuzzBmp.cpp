// Any bytes loaded as a BMP either give a bitmap that saves and draws, or
// fail with the platform's exception.

#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Large declared pictures are legitimate input but only slow the search.
    static const limits::ScopedImageLimits smallPictures(std::int64_t{1} << 12);
    TBitmap bitmap;
    try {
        TMemoryViewStream stream(data, size);
        bitmap.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    TMemoryStream saved;
    bitmap.SaveToStream(saved);
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf32bit);
    target.SetSize(16, 16);
    target.Canvas().StretchDraw(TRect{0, 0, 16, 16}, &bitmap);
    return 0;
}
