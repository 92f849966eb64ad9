#pragma once
// Runs the metafile renderer process (glintara-metafile-renderer) for one
// render and collects its pixels. The renderer is started with
// posix_spawn, never a bare fork, so that a multi-threaded viewer is safe,
// in a process group of its own with an empty environment; it reads the
// request from a memory file and writes the pixels into a pipe that the
// viewer reads against a wall-clock deadline. A refusal, a crash, a broken
// answer, a CPU or memory limit or the deadline all end in EInvalidGraphic
// "Metafile is not valid" (an EMetafileRenderFailed that says why), and
// the renderer is gone.
//
// The answer alone decides the outcome: the process is held by a pidfd
// and only ever signalled through it, so that a parent which ignores
// SIGCHLD (the kernel then reaps the renderer itself) changes nothing and
// no signal can reach a process that reused its number.
//
// Where the renderer lives: beside the running program (where install()
// puts it, next to glintara), else where this build made it, so that
// tests, picdump and the application run from the build folder find it.

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MetafileRenderLimits {
    int cpuSeconds = 0;
    std::int64_t baseAddressBytes = 0;  // beyond the pixels of the render
    int wallMilliseconds = 0;
};

// The limits of MetafileLimits.h.
MetafileRenderLimits DefaultMetafileRenderLimits();

// A failed render. Callers see the invalid-metafile error (the class
// reports itself as EInvalidGraphic, the text is the same); the reason is
// for the log and for tools. A transient failure (a time limit, which a
// busy machine can cause) may succeed when tried again.
class EMetafileRenderFailed : public EInvalidGraphic {
public:
    EMetafileRenderFailed(std::string reason, bool transient);
    const std::string& Reason() const { return reason_; }
    bool Transient() const { return transient_; }

private:
    std::string reason_;
    bool transient_;
};

// Premultiplied 32-bit pixels, as the protocol describes.
struct MetafilePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

class MetafileRenderer {
public:
    MetafileRenderer(std::string executable, MetafileRenderLimits limits);

    // The renderer that FindMetafileRenderer finds, with the default
    // limits. Raises EInvalidGraphicOperation when there is none.
    static const MetafileRenderer& Default();

    MetafilePixels Render(const metafile_render::RequestHeader& request, std::span<const std::uint8_t> data) const;

    const std::string& Executable() const { return executable_; }
    const MetafileRenderLimits& Limits() const { return limits_; }

private:
    std::string executable_;
    MetafileRenderLimits limits_;
};

// Where the renderer executable is: beside the program, in the installed
// program's private folder, or where the build made it; empty when none.
std::string FindMetafileRenderer();
