#include "platform/gdi/detail/RowKernels.h"

#include <cstring>

// The loader runs the clones' resolvers before ThreadSanitizer's run-time is
// ready (the program dies at start), so its builds take the plain loops.
#if defined(__SANITIZE_THREAD__)
#define ROW_KERNEL_CLONES
#else
#define ROW_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace gdi::detail {

namespace {
constexpr std::uint32_t OpaqueX = 0xFF000000u;
}

ROW_KERNEL_CLONES void CopyOpaque32(std::uint32_t* out, const BYTE* in, int n)
{
    for (int i = 0; i < n; ++i) {
        std::uint32_t value;
        std::memcpy(&value, in + 4 * static_cast<std::ptrdiff_t>(i), 4);
        out[i] = value | OpaqueX;
    }
}

ROW_KERNEL_CLONES void Expand24To32(std::uint32_t* out, const BYTE* in, int n)
{
    int i = 0;
    // Four pixels from three little-endian words at a time.
    for (; i + 4 <= n; i += 4, in += 12) {
        std::uint32_t w0, w1, w2;
        std::memcpy(&w0, in, 4);
        std::memcpy(&w1, in + 4, 4);
        std::memcpy(&w2, in + 8, 4);
        out[i] = w0 | OpaqueX;
        out[i + 1] = (w0 >> 24) | (w1 << 8) | OpaqueX;
        out[i + 2] = (w1 >> 16) | (w2 << 16) | OpaqueX;
        out[i + 3] = (w2 >> 8) | OpaqueX;
    }
    for (; i < n; ++i, in += 3)
        out[i] = in[0] | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) | OpaqueX;
}

} // namespace gdi::detail
