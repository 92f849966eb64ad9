// Loads arbitrary bytes as a GIF picture, then copies it (which writes and
// re-reads every extension) and touches every pixel.

#include "fuzz/gif/LoadFuzzInput.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TGIFImage image;
    LoadFuzzInput(image, data, size);
    unsigned sum = 0;
    for (int i = 0; i < image.Frames().EntryCount(); ++i) {
        TGIFSubImage* frame = image.Frame(i);
        for (std::int32_t p = 0; p < frame->PixelBytes(); ++p)
            sum += frame->Pixels()[p];
    }
    TGIFImage copy;
    try {
        copy.CopyFrom(&image);
    } catch (const GIFException&) {
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
