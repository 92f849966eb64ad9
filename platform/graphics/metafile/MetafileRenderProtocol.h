#pragma once
// What the viewer and its metafile renderer process say to each other.
// One renderer serves many requests, one at a time, over a socket that is
// its standard input and output. For each, the viewer sends a request
// header followed by the metafile's bytes; the renderer takes the header,
// says it has accepted that request, reads the bytes, and answers with a
// response header followed by the pixels of the region asked for: rows of
// premultiplied 32-bit pixels (blue, green, red, alpha in memory), top row
// first, no padding. Every request carries a number that the acceptance
// and the answer repeat, so that an answer is never taken for another
// request's. A renderer that ended before it accepted a request had not
// begun on it: the viewer may hand that request to a new renderer. Both
// sides come from the same build, so the headers travel as they are laid
// out in memory.

#include <cstdint>

namespace metafile_render {

inline constexpr std::uint32_t RequestMagic = 0x31524D47;   // "GMR1"
inline constexpr std::uint32_t AcceptMagic = 0x31414D47;    // "GMA1"
inline constexpr std::uint32_t ResponseMagic = 0x31504D47;  // "GMP1"

// The executable's file name; it lives beside the program that uses it.
inline constexpr const char* RendererName = "glintara-metafile-renderer";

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
    std::uint32_t magic = RequestMagic;
    Kind kind = Kind::Wmf;
    std::uint64_t sequence = 0;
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

// Sent as soon as a request's header has been read, before its bytes.
struct Accepted {
    std::uint32_t magic = AcceptMagic;
    std::uint32_t reserved = 0;
    std::uint64_t sequence = 0;
};

enum class Status : std::uint32_t { Rendered = 0, Refused = 1 };

struct ResponseHeader {
    std::uint32_t magic = ResponseMagic;
    Status status = Status::Refused;
    std::uint64_t sequence = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 1 when the kernel allowed no namespace of its own: the renderer is
    // confined by its system call filter alone.
    std::uint32_t filterOnly = 0;
    // 1 when this was the renderer's last answer (it has used up the
    // renders or the CPU time of its life) and it ends now.
    std::uint32_t retiring = 0;
};

} // namespace metafile_render
