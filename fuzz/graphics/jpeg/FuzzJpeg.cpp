// Any bytes loaded as a JPEG either give a picture or fail with the
// platform's exception; libjpeg never ends the process.

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Jpeg.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TJPEGImage image;
    try {
        TMemoryViewStream stream(data, size);
        image.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
