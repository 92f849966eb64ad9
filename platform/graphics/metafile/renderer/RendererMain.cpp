// The metafile renderer: runs the record interpreters on metafiles, in a
// process of its own, and hands back the pixels. The interpreters were not
// written for hostile input, so the process bounds itself before it reads
// a byte: CPU time and address space for each render as the viewer asks on
// the command line (and for its whole life), no core files, no files
// written, no network and no view of the file system where the kernel
// allows namespaces of its own, and, once its libraries and fonts are
// loaded, a system call filter that leaves it reading and computing only
// (Sandbox.h). Whatever goes wrong here ends only this process; the viewer
// reports it as a load or draw error and starts another for the next
// render.
//
//   glintara-metafile-renderer CPU_SECONDS ADDRESS_BYTES
//
// CPU_SECONDS is what one render may spend, ADDRESS_BYTES the address
// space beyond the pixels of the render. Requests come one after another
// on standard input, answers go to standard output (see
// MetafileRenderProtocol.h), until the viewer closes its end or the
// renderer has served its life's share; exit status 0 then.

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

#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using metafile_render::RequestHeader;
using metafile_render::ResponseHeader;

// What the command line allows: CPU time and address space of one render.
struct Allowance {
    rlim_t cpuSeconds = 0;
    rlim_t baseAddressBytes = 0;
};

bool ReadAllowance(const char* cpuSeconds, const char* addressBytes, Allowance& allowance)
{
    char* end = nullptr;
    allowance.cpuSeconds = std::strtoull(cpuSeconds, &end, 10);
    if (*end != '\0' || allowance.cpuSeconds == 0)
        return false;
    allowance.baseAddressBytes = std::strtoull(addressBytes, &end, 10);
    return *end == '\0' && allowance.baseAddressBytes != 0;
}

constexpr rlim_t MostPixelBytes = 4 * static_cast<rlim_t>(metafile_limits::MaxRenderPixels);

// Address space a render of pixelBytes may take: the pixels live twice,
// its canvas and what it writes.
rlim_t AddressFor(const Allowance& allowance, rlim_t pixelBytes)
{
    return allowance.baseAddressBytes + 2 * pixelBytes;
}

// The hard limits hold for the process's whole life and cannot be raised
// again; each render lowers the soft ones to its own share (LimitRender).
// Starting up counts as a render.
bool LimitSelf(const Allowance& allowance)
{
    // Writing a file fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Address space goes to pictures, not to a malloc arena or a rendering
    // thread for every processor of a large machine.
    mallopt(M_ARENA_MAX, 1);
    setenv("RAYON_NUM_THREADS", "1", 1);
    const rlimit cpu{allowance.cpuSeconds, metafile_limits::RendererLifetimeCpuSeconds};
    const rlimit address{AddressFor(allowance, MostPixelBytes), AddressFor(allowance, MostPixelBytes)};
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_CPU, &cpu) == 0 && setrlimit(RLIMIT_AS, &address) == 0 &&
           setrlimit(RLIMIT_CORE, &none) == 0 && setrlimit(RLIMIT_FSIZE, &none) == 0;
}

rlim_t CpuSecondsUsed()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = std::int64_t{usage.ru_utime.tv_sec + usage.ru_stime.tv_sec} * 1'000'000 +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    return static_cast<rlim_t>((micros + 999'999) / 1'000'000);
}

// The soft limits of one render: the CPU time it may add to what the
// process has used (SIGXCPU past it), the address space its pixels need.
bool LimitRender(const Allowance& allowance, const RequestHeader& request)
{
    const rlim_t pixelBytes = 4 * static_cast<rlim_t>(request.regionWidth) * static_cast<rlim_t>(request.regionHeight);
    const rlimit cpu{std::min<rlim_t>(CpuSecondsUsed() + allowance.cpuSeconds,
                                      metafile_limits::RendererLifetimeCpuSeconds),
                     metafile_limits::RendererLifetimeCpuSeconds};
    const rlimit address{AddressFor(allowance, pixelBytes), AddressFor(allowance, MostPixelBytes)};
    return setrlimit(RLIMIT_CPU, &cpu) == 0 && setrlimit(RLIMIT_AS, &address) == 0;
}

// True when another render could overrun the process's share of CPU time
// or renders: it answers this one and ends.
bool LifeServed(const Allowance& allowance, int renders)
{
    return renders >= metafile_limits::RendererLifetimeRenders ||
           CpuSecondsUsed() + allowance.cpuSeconds > metafile_limits::RendererLifetimeCpuSeconds;
}

bool Plausible(const RequestHeader& request)
{
    const std::int64_t regionPixels = std::int64_t{request.regionWidth} * request.regionHeight;
    return request.magic == metafile_render::RequestMagic &&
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

bool Accept(int channel, const RequestHeader& request)
{
    metafile_render::Accepted accepted;
    accepted.sequence = request.sequence;
    return metafile_render::WriteFully(channel, &accepted, sizeof accepted);
}

struct Answer {
    metafile_render::Status status = metafile_render::Status::Refused;
    bool filterOnly = false;
    bool retiring = false;
};

bool Respond(int channel, const RequestHeader& request, const Answer& answer, const std::vector<std::uint8_t>& pixels)
{
    ResponseHeader response;
    response.status = answer.status;
    response.sequence = request.sequence;
    response.filterOnly = answer.filterOnly ? 1 : 0;
    response.retiring = answer.retiring ? 1 : 0;
    if (answer.status == metafile_render::Status::Rendered) {
        response.width = request.regionWidth;
        response.height = request.regionHeight;
    }
    return metafile_render::WriteFully(channel, &response, sizeof response) &&
           (answer.status != metafile_render::Status::Rendered ||
            metafile_render::WriteFully(channel, pixels.data(), pixels.size()));
}

// How long the renderer waits for another render before it gives memory
// back.
constexpr int TrimAfterMilliseconds = 500;

// Largest side of a cairo image surface.
constexpr int MaxTileSide = 32767;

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
    for (int top = 0; top < request.regionHeight; top += MaxTileSide)
        for (int left = 0; left < request.regionWidth; left += MaxTileSide) {
            const int width = std::min(MaxTileSide, request.regionWidth - left);
            const int height = std::min(MaxTileSide, request.regionHeight - top);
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

// Where the libraries open files after the warm-up: the fonts (FreeType
// opens a face's file when a record first asks for it) with fontconfig's
// caches, and glibc's character-set converters (loaded per code page).
// Folders inside others kept go with them.
std::vector<std::string> FoldersToKeep()
{
    std::vector<std::string> folders;
    auto add = [&folders](const char* path) {
        char real[PATH_MAX];
        if (path == nullptr || realpath(path, real) == nullptr)
            return;
        folders.emplace_back(path);
        folders.emplace_back(real);
    };
    for (FcStrList* list : {FcConfigGetFontDirs(nullptr), FcConfigGetCacheDirs(nullptr)}) {
        while (const FcChar8* folder = FcStrListNext(list))
            add(reinterpret_cast<const char*>(folder));
        FcStrListDone(list);
    }
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&iconv_open), &library) != 0 && library.dli_fname != nullptr) {
        const std::string libc = library.dli_fname;
        add((libc.substr(0, libc.rfind('/')) + "/gconv").c_str());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> outermost;
    for (const std::string& folder : folders)
        if (outermost.empty() || !(folder == outermost.back() || folder.starts_with(outermost.back() + "/")))
            outermost.push_back(folder);
    return outermost;
}

} // namespace

// The test build of the renderer names the file of its probes here.
#ifdef GLINTARA_RENDERER_PROBES
#include GLINTARA_RENDERER_PROBES
#endif

namespace {

// Waits for the next request. When none comes soon, what the last render
// took goes back to the system; handing it back after every render would
// cost more than many renders (the next one takes it again page by page).
void AwaitRequest()
{
    pollfd next{STDIN_FILENO, POLLIN, 0};
    if (poll(&next, 1, TrimAfterMilliseconds) == 0)
        malloc_trim(0);
}

// Serves requests until the viewer closes its end (0) or the process has
// served its life's share; 3 for a request that breaks the protocol, 4
// when the answer cannot be written.
int Serve(int channel, const Allowance& allowance, bool filterOnly)
{
    for (int renders = 1;; ++renders) {
        AwaitRequest();
        RequestHeader request;
        if (!metafile_render::ReadFully(STDIN_FILENO, &request, 1))
            return 0;
        if (!metafile_render::ReadFully(STDIN_FILENO, reinterpret_cast<std::uint8_t*>(&request) + 1,
                                        sizeof request - 1) ||
            !Plausible(request))
            return 3;
        if (!Accept(channel, request) || !LimitRender(allowance, request))
            return 4;
        std::vector<std::uint8_t> data(request.dataBytes);
        if (!metafile_render::ReadFully(STDIN_FILENO, data.data(), data.size()))
            return 3;
        std::vector<std::uint8_t> pixels;
        Answer answer;
        answer.filterOnly = filterOnly;
        bool painted = false;
#ifdef GLINTARA_RENDERER_PROBES
        painted = Probe(data, request, pixels, filterOnly);
#endif
        painted = painted || Paint(data, request, pixels);
        answer.status = painted ? metafile_render::Status::Rendered : metafile_render::Status::Refused;
        answer.retiring = LifeServed(allowance, renders);
        if (!Respond(channel, request, answer, pixels))
            return 4;
        if (answer.retiring)
            return 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Allowance allowance;
    if (argc != 3 || !ReadAllowance(argv[1], argv[2], allowance) || !LimitSelf(allowance))
        return 2;
    const bool namespaces = EnterNamespaces();
    const int channel = TakeResponseChannel();
    if (channel < 0)
        return 2;
    WarmUp(metafile_render::Kind::Wmf);
    WarmUp(metafile_render::Kind::Emf);
#ifdef GLINTARA_RENDERER_PROBES
    PrepareProbes();
#endif
    const bool filterOnly = !namespaces || !LeaveFileSystem(FoldersToKeep());
    if (!RestrictSystemCalls())
        return 2;
    return Serve(channel, allowance, filterOnly);
}
