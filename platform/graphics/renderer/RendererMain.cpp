// The metafile renderer: runs the record interpreters on one metafile, in
// a process of its own, and hands back the pixels. The interpreters were
// not written for hostile input, so the process bounds itself before it
// reads a byte: CPU time and address space as the viewer asks on the
// command line, no core files, no files written. Whatever goes wrong here
// ends only this process; the viewer reports it as a load or draw error.
//
//   glintara-metafile-renderer CPU_SECONDS ADDRESS_BYTES
//
// Request on standard input, response on standard output (see
// MetafileRenderProtocol.h). Exit status 0 when a response was written.

#include "platform/graphics/MetafileLimits.h"
#include "platform/graphics/MetafilePipe.h"
#include "platform/graphics/MetafileRenderProtocol.h"
#include "platform/graphics/renderer/EmfPainter.h"
#include "platform/graphics/renderer/WmfPainter.h"

#include <cairo.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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
           regionPixels <= metafile_limits::kMaxRenderPixels && request.dataBytes > 0 &&
           request.dataBytes <= static_cast<std::uint64_t>(metafile_limits::kMaxFileBytes);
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
             const std::vector<std::uint8_t>& pixels)
{
    ResponseHeader response;
    response.status = status;
    if (status == metafile_render::Status::Rendered) {
        response.width = request.regionWidth;
        response.height = request.regionHeight;
    }
    return metafile_render::WriteFully(channel, &response, sizeof response) &&
           metafile_render::WriteFully(channel, pixels.data(), pixels.size());
}

bool Paint(std::vector<std::uint8_t>& data, const RequestHeader& request, std::vector<std::uint8_t>& pixels)
{
    const int stride = request.regionWidth * 4;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, request.regionWidth) != stride)
        return false;
    pixels.assign(static_cast<std::size_t>(stride) * request.regionHeight, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                   request.regionWidth, request.regionHeight, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -request.regionLeft, -request.regionTop);
    const bool painted = request.kind == metafile_render::Kind::Wmf ? PaintWmf(data, request, cr)
                                                                    : PaintEmf(data, request, cr);
    const bool healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return painted && healthy;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || !LimitSelf(argv[1], argv[2]))
        return 2;
    const int channel = TakeResponseChannel();
    if (channel < 0)
        return 2;
    RequestHeader request;
    if (!metafile_render::ReadFully(STDIN_FILENO, &request, sizeof request) || !Plausible(request))
        return 3;
    std::vector<std::uint8_t> data(request.dataBytes);
    if (!metafile_render::ReadFully(STDIN_FILENO, data.data(), data.size()))
        return 3;
    std::vector<std::uint8_t> pixels;
    if (!Paint(data, request, pixels))
        return Respond(channel, metafile_render::Status::Refused, request, {}) ? 0 : 4;
    return Respond(channel, metafile_render::Status::Rendered, request, pixels) ? 0 : 4;
}
