/*
 * ApplyRop rewrites n destination values in place from a pattern value, an optional source row and
 * the destination. Codes that need no source are handled first with direct loops. After that, a
 * missing source sends the code to Generic with the source taken as 0. Common source codes get
 * one-line lambdas through Each, and every other code falls to Generic.
 */
#include "platform/gdi/detail/RasterOp.h"

namespace gdi::detail {

namespace {

template <typename Op>
void Each(const std::uint32_t* source, std::uint32_t* dest, int n, Op op)
{
    for (int i = 0; i < n; ++i)
        dest[i] = op(source[i], dest[i]);
}

// Sum of the minterms whose result bit is set.
void Generic(std::uint8_t code, std::uint32_t p, const std::uint32_t* source, std::uint32_t* dest, int n)
{
    for (int i = 0; i < n; ++i) {
        // A null source counts as all zero bits, so ~s is all ones in every minterm.
        std::uint32_t s = source ? source[i] : 0;
        std::uint32_t d = dest[i];
        std::uint32_t result = 0;
        for (int term = 0; term < 8; ++term) {
            if (!((code >> term) & 1))
                continue;
            // Each set bit of code adds its minterm, taken bitwise over all 32 bits at once. For
            // 0xCC the set bits are terms 2, 3, 6 and 7, which all have the source bit, so the sum
            // reduces to s.
            result |= ((term & 4) ? p : ~p) & ((term & 2) ? s : ~s) & ((term & 1) ? d : ~d);
        }
        dest[i] = result;
    }
}

} // namespace

void ApplyRop(std::uint8_t code, std::uint32_t p, const std::uint32_t* source, std::uint32_t* dest, int n)
{
    using V = std::uint32_t;
    switch (code) {
    case 0x00:
        for (int i = 0; i < n; ++i)
            dest[i] = 0;
        return;
    case 0xFF:
        for (int i = 0; i < n; ++i)
            dest[i] = ~V{0};
        return;
    // 0xAA is the destination itself, so nothing is written.
    case 0xAA:
        return;
    case 0x55:
        for (int i = 0; i < n; ++i)
            dest[i] = ~dest[i];
        return;
    case 0xF0:
        for (int i = 0; i < n; ++i)
            dest[i] = p;
        return;
    case 0x5A:
        for (int i = 0; i < n; ++i)
            dest[i] ^= p;
        return;
    default:
        break;
    }
    if (!source) {
        Generic(code, p, nullptr, dest, n);
        return;
    }
    switch (code) {
    case 0xCC:
        Each(source, dest, n, [](V s, V) { return s; });
        return;
    case 0x33:
        Each(source, dest, n, [](V s, V) { return ~s; });
        return;
    case 0x88:
        Each(source, dest, n, [](V s, V d) { return s & d; });
        return;
    case 0xEE:
        Each(source, dest, n, [](V s, V d) { return s | d; });
        return;
    case 0x66:
        Each(source, dest, n, [](V s, V d) { return s ^ d; });
        return;
    case 0x44:
        Each(source, dest, n, [](V s, V d) { return s & ~d; });
        return;
    case 0x22:
        Each(source, dest, n, [](V s, V d) { return ~s & d; });
        return;
    case 0x11:
        Each(source, dest, n, [](V s, V d) { return ~(s | d); });
        return;
    case 0xBB:
        Each(source, dest, n, [](V s, V d) { return ~s | d; });
        return;
    case 0xC0:
        Each(source, dest, n, [p](V s, V) { return p & s; });
        return;
    case 0xFB:
        Each(source, dest, n, [p](V s, V d) { return p | ~s | d; });
        return;
    default:
        Generic(code, p, source, dest, n);
        return;
    }
}

} // namespace gdi::detail
