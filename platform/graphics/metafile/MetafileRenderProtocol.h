#pragma once
// What the viewer and its metafile renderer process say to each other.
// The viewer hands the renderer a request header followed by the metafile's
// bytes on standard input; the renderer answers on standard output with a
// response header followed by the pixels of the region asked for: rows of
// premultiplied 32-bit pixels (blue, green, red, alpha in memory), top row
// first, no padding. Both sides come from the same build, so the headers
// travel as they are laid out in memory.

#include <cstdint>

namespace metafile_render {

inline constexpr std::uint32_t kRequestMagic = 0x31524D47;   // "GMR1"
inline constexpr std::uint32_t kResponseMagic = 0x31504D47;  // "GMP1"

// The executable's file name; it lives beside the program that uses it.
inline constexpr const char* kRendererName = "glintara-metafile-renderer";

enum class Kind : std::uint32_t { Wmf = 1, Emf = 2 };

// The picture's frame in the units the interpreter works in: logical units
// for a Windows metafile, reference-device pixels for an enhanced one.
// It maps onto the whole target rectangle.
struct Frame {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct RequestHeader {
    std::uint32_t magic = kRequestMagic;
    Kind kind = Kind::Wmf;
    // The whole target rectangle the picture is stretched into.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The part of it to paint, relative to its top-left corner.
    std::int32_t regionLeft = 0;
    std::int32_t regionTop = 0;
    std::int32_t regionWidth = 0;
    std::int32_t regionHeight = 0;
    Frame frame;
    std::uint64_t dataBytes = 0;
};

enum class Status : std::uint32_t { Rendered = 0, Refused = 1 };

struct ResponseHeader {
    std::uint32_t magic = kResponseMagic;
    Status status = Status::Refused;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 1 when the kernel allowed no namespace of its own: the renderer is
    // confined by its system call filter alone.
    std::uint32_t filterOnly = 0;
};

} // namespace metafile_render
