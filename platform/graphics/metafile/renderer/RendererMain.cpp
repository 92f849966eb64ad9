// The metafile renderer: runs the record interpreters on one metafile, in
// a process of its own, and hands back the pixels. The interpreters were
// not written for hostile input, so the process bounds itself before it
// reads a byte: CPU time and address space as the viewer asks on the
// command line, no core files, no files written, no network where the
// kernel allows a namespace of its own, and, once its libraries and fonts
// are loaded, a system call filter that leaves it reading and computing
// only (Sandbox.h). Whatever goes wrong here ends only this process; the
// viewer reports it as a load or draw error.
//
//   glintara-metafile-renderer CPU_SECONDS ADDRESS_BYTES wmf|emf
//
// The kind on the command line says which interpreter to load ahead of the
// filter; a request of the other kind is refused.
//
// Request on standard input, response on standard output (see
// MetafileRenderProtocol.h). Exit status 0 when a response was written.

#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafilePipe.h"
#include "platform/graphics/metafile/MetafileRenderProtocol.h"
#include "platform/graphics/metafile/renderer/EmfPainter.h"
#include "platform/graphics/metafile/renderer/Sandbox.h"
#include "platform/graphics/metafile/renderer/WmfSession.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using metafile_render::RequestHeader;
using metafile_render::ResponseHeader;

bool SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

bool LimitSelf(const char* cpuSeconds, const char* addressBytes)
{
    char* end = nullptr;
    const unsigned long long cpu = std::strtoull(cpuSeconds, &end, 10);
    if (*end != '\0' || cpu == 0)
        return false;
    const unsigned long long address = std::strtoull(addressBytes, &end, 10);
    if (*end != '\0' || address == 0)
        return false;
    // Writing a file fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Address space goes to pictures, not to a malloc arena or a rendering
    // thread for every processor of a large machine.
    mallopt(M_ARENA_MAX, 1);
    setenv("RAYON_NUM_THREADS", "1", 1);
    return SetLimit(RLIMIT_CPU, cpu) && SetLimit(RLIMIT_AS, address) && SetLimit(RLIMIT_CORE, 0) &&
           SetLimit(RLIMIT_FSIZE, 0);
}

bool Plausible(const RequestHeader& request)
{
    const std::int64_t regionPixels = std::int64_t{request.regionWidth} * request.regionHeight;
    return request.magic == metafile_render::kRequestMagic &&
           (request.kind == metafile_render::Kind::Wmf || request.kind == metafile_render::Kind::Emf) &&
           request.width > 0 && request.height > 0 && request.regionWidth > 0 && request.regionHeight > 0 &&
           request.regionLeft >= 0 && request.regionTop >= 0 &&
           request.regionLeft <= request.width - request.regionWidth &&
           request.regionTop <= request.height - request.regionHeight &&
           regionPixels <= metafile_limits::MaxRenderPixels && request.dataBytes > 0 &&
           request.dataBytes <= static_cast<std::uint64_t>(metafile_limits::MaxFileBytes);
}

// The libraries may print; only the response goes where the viewer reads.
// Answers the descriptor that leads there, -1 on failure.
int TakeResponseChannel()
{
    const int channel = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    if (channel < 0 || quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0)
        return -1;
    close(quiet);
    return channel;
}

bool Respond(int channel, metafile_render::Status status, const RequestHeader& request,
             const std::vector<std::uint8_t>& pixels, bool filterOnly)
{
    ResponseHeader response;
    response.status = status;
    response.filterOnly = filterOnly ? 1 : 0;
    if (status == metafile_render::Status::Rendered) {
        response.width = request.regionWidth;
        response.height = request.regionHeight;
    }
    return metafile_render::WriteFully(channel, &response, sizeof response) &&
           metafile_render::WriteFully(channel, pixels.data(), pixels.size());
}

// Largest side of a cairo image surface.
constexpr int kMaxTileSide = 32767;

// Paints the part of the region whose top-left corner is (left, top) into
// pixels, rows stride bytes apart.
bool PaintTile(std::vector<std::uint8_t>& data, const RequestHeader& request, std::uint8_t* pixels, int stride,
               int left, int top, int width, int height)
{
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -(request.regionLeft + left), -(request.regionTop + top));
    const bool painted = request.kind == metafile_render::Kind::Wmf ? PaintWmf(data, request, cr)
                                                                    : PaintEmf(data, request, cr);
    const bool healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return painted && healthy;
}

// A region wider or taller than cairo draws is painted in tiles, each
// playing the whole file; the viewer's limit on pixels holds either way.
bool Paint(std::vector<std::uint8_t>& data, const RequestHeader& request, std::vector<std::uint8_t>& pixels)
{
    const int stride = request.regionWidth * 4;
    pixels.assign(static_cast<std::size_t>(stride) * request.regionHeight, 0);
    for (int top = 0; top < request.regionHeight; top += kMaxTileSide)
        for (int left = 0; left < request.regionWidth; left += kMaxTileSide) {
            const int width = std::min(kMaxTileSide, request.regionWidth - left);
            const int height = std::min(kMaxTileSide, request.regionHeight - top);
            std::uint8_t* corner = pixels.data() + static_cast<std::size_t>(top) * stride + std::size_t{4} * left;
            if (!PaintTile(data, request, corner, stride, left, top, width, height))
                return false;
        }
    return true;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A Windows metafile and an enhanced one that each fill a rectangle.
std::vector<std::uint8_t> TinyWmf()
{
    return {1, 0, 9, 0, 0, 3, 19, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0,  // header: 19 words, largest record 7
            7, 0, 0, 0, 0x1B, 0x04, 8, 0, 8, 0, 0, 0, 0, 0,         // rectangle (0, 0)-(8, 8)
            3, 0, 0, 0, 0, 0};                                      // end
}

std::vector<std::uint8_t> TinyEmf()
{
    std::vector<std::uint8_t> bytes(88 + 24 + 20, 0);
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {0, 1}, {4, 88}, {16, 8}, {20, 8}, {32, 212}, {36, 212}, {40, 0x464D4520}, {44, 0x10000},
        {48, 132}, {52, 3}, {56, 1}, {72, 96}, {76, 96}, {80, 25}, {84, 25},         // header
        {88, 43}, {92, 24}, {104, 8}, {108, 8},                                          // rectangle
        {112, 14}, {116, 20}, {124, 16}, {128, 20}};                                     // end
    for (const auto& [at, value] : fields)
        PutU32(bytes, at, value);
    return bytes;
}

// Loads what rendering a kind needs while files may still be opened
// freely: the interpreter's lazy parts, the font configuration and its
// caches (which fontconfig writes when they are stale).
void WarmUp(metafile_render::Kind kind)
{
    FcInit();
    std::vector<std::uint8_t> data = kind == metafile_render::Kind::Wmf ? TinyWmf() : TinyEmf();
    RequestHeader request;
    request.kind = kind;
    request.width = request.height = request.regionWidth = request.regionHeight = 1;
    request.frame = {0, 0, 8, 8};
    request.dataBytes = data.size();
    std::vector<std::uint8_t> pixels;
    Paint(data, request, pixels);
}

bool KindNamed(const char* name, metafile_render::Kind& kind)
{
    if (std::strcmp(name, "wmf") != 0 && std::strcmp(name, "emf") != 0)
        return false;
    kind = name[0] == 'w' ? metafile_render::Kind::Wmf : metafile_render::Kind::Emf;
    return true;
}

} // namespace

// The test build of the renderer names the file of its probes here.
#ifdef GLINTARA_RENDERER_PROBES
#include GLINTARA_RENDERER_PROBES
#endif

int main(int argc, char** argv)
{
    metafile_render::Kind kind{};
    if (argc != 4 || !KindNamed(argv[3], kind) || !LimitSelf(argv[1], argv[2]))
        return 2;
    const bool filterOnly = !LeaveNetwork();
    const int channel = TakeResponseChannel();
    if (channel < 0)
        return 2;
    WarmUp(kind);
    if (!RestrictSystemCalls())
        return 2;
    RequestHeader request;
    if (!metafile_render::ReadFully(STDIN_FILENO, &request, sizeof request) || !Plausible(request) ||
        request.kind != kind)
        return 3;
    std::vector<std::uint8_t> data(request.dataBytes);
    if (!metafile_render::ReadFully(STDIN_FILENO, data.data(), data.size()))
        return 3;
    std::vector<std::uint8_t> pixels;
#ifdef GLINTARA_RENDERER_PROBES
    if (Probe(data, request, pixels))
        return Respond(channel, metafile_render::Status::Rendered, request, pixels, filterOnly) ? 0 : 4;
#endif
    if (!Paint(data, request, pixels))
        return Respond(channel, metafile_render::Status::Refused, request, {}, filterOnly) ? 0 : 4;
    return Respond(channel, metafile_render::Status::Rendered, request, pixels, filterOnly) ? 0 : 4;
}
