// The passes the metafile renderer makes over a Windows metafile's records
// before libwmf plays them: any bytes give a file of the same size, and
// attributes read without a fault. (The renderer itself runs them in its
// confined process; here they run under the sanitizers.) A second pass over
// the rewritten file must change nothing.

#include "platform/graphics/metafile/renderer/WmfDeviceAttributes.h"
#include "platform/graphics/metafile/renderer/WmfObjectLifetimes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> once(data, data + size);
    KeepSelectedWmfObjects(once);
    if (once.size() != size)
        __builtin_trap();
    std::vector<std::uint8_t> twice = once;
    KeepSelectedWmfObjects(twice);
    if (twice != once)
        __builtin_trap();
    WmfDeviceAttributes attributes(once);
    return 0;
}
