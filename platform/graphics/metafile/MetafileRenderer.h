#pragma once
// Runs the metafile renderer processes (glintara-metafile-renderer) and
// collects their pixels. A renderer is started with posix_spawn, never a
// bare fork, so that a multi-threaded viewer is safe, in a process group of
// its own with an empty environment, and serves render after render over a
// socket; one is kept waiting between renders (starting one costs far more
// than a render), and StartAhead starts one before it is needed. The
// viewer waits for each answer against a wall-clock deadline. A refusal, a
// crash, a broken answer, a CPU or memory limit or the deadline all end in
// EInvalidGraphic "Metafile is not valid" (an EMetafileRenderFailed that
// says why); a renderer that failed in any way is ended, and the next
// render starts a new one. A waiting renderer that turns out
// to be gone or hung before it accepted the request is replaced at once,
// and the render goes on in the new one.
//
// Each request carries a number of its own that the renderer's acceptance
// and answer must repeat, so no answer is ever taken for another request.
// The processes are held by pidfds and only ever signalled through them,
// so that a parent which ignores SIGCHLD (the kernel then reaps the
// renderers itself) changes nothing and no signal can reach a process that
// reused a renderer's number.
//
// Where the renderer lives: beside the running program (where install()
// puts it, next to glintara), else where this build made it, so that
// tests, picdump and the application run from the build folder find it.

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cstdint>
#include <memory>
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

// Renders metafiles in renderer processes of one executable, under one
// set of limits. Safe to use from several threads at once; each render
// has a process of its own while it runs.
class MetafileRenderer {
public:
    MetafileRenderer(std::string executable, MetafileRenderLimits limits);
    ~MetafileRenderer();  // ends the waiting renderers
    MetafileRenderer(const MetafileRenderer&) = delete;
    MetafileRenderer& operator=(const MetafileRenderer&) = delete;

    // The renderer that FindMetafileRenderer finds, with the default
    // limits. Raises EInvalidGraphicOperation when there is none.
    static const MetafileRenderer& Default();

    // The request's sequence is set here.
    MetafilePixels Render(const metafile_render::RequestHeader& request, std::span<const std::uint8_t> data) const;

    // Starts a renderer to wait for the first render, unless one waits
    // already; it loads its libraries and fonts meanwhile. Quietly does
    // nothing when none can be started (the render will say why).
    void StartAhead() const;

    const std::string& Executable() const { return executable_; }
    const MetafileRenderLimits& Limits() const { return limits_; }

private:
    struct Processes;

    std::string executable_;
    MetafileRenderLimits limits_;
    std::unique_ptr<Processes> processes_;
};

// Where the renderer executable is: beside the program, in the installed
// program's private folder, or where the build made it; empty when none.
std::string FindMetafileRenderer();
