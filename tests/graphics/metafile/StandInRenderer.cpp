// Stand-ins for the metafile renderer that fail the ways a real one can,
// chosen when built: STANDIN_CRASH dies of a segmentation fault,
// STANDIN_HANG never answers, STANDIN_GARBAGE accepts the request and
// answers with a picture of another size, STANDIN_STALE accepts it and
// answers as if for an earlier request, STANDIN_SPIN computes until its
// CPU time runs out.

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

// The command line is the renderer's: CPU seconds, address-space bytes.
int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    std::vector<std::uint8_t> request(4096);
    if (read(STDIN_FILENO, request.data(), request.size()) <= 0)
        return 1;
#if defined(STANDIN_CRASH)
    std::raise(SIGSEGV);
#elif defined(STANDIN_HANG)
    for (;;)
        pause();
#elif defined(STANDIN_SPIN)
    const rlim_t seconds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const rlimit cpu{seconds, seconds};
    setrlimit(RLIMIT_CPU, &cpu);
    for (std::uint64_t turns = 0;; ++turns)
        asm volatile("" : : "r"(turns));
#elif defined(STANDIN_GARBAGE) || defined(STANDIN_STALE)
    metafile_render::RequestHeader asked;
    std::memcpy(&asked, request.data(), sizeof asked);
    metafile_render::Accepted accepted;
    accepted.sequence = asked.sequence;
    metafile_render::ResponseHeader response;
    response.status = metafile_render::Status::Rendered;
#if defined(STANDIN_GARBAGE)
    response.sequence = asked.sequence;
    response.width = 1;
    response.height = 1;
#else
    response.sequence = asked.sequence - 1;
    response.width = asked.regionWidth;
    response.height = asked.regionHeight;
#endif
    const std::vector<std::uint8_t> pixels(std::size_t{4} * response.width * response.height, 0xFF);
    if (write(STDOUT_FILENO, &accepted, sizeof accepted) < 0 || write(STDOUT_FILENO, &response, sizeof response) < 0 ||
        write(STDOUT_FILENO, pixels.data(), pixels.size()) < 0)
        return 1;
#endif
    return 0;
}
