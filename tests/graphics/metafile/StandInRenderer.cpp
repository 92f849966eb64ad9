// Stand-ins for the metafile renderer that fail the ways a real one can,
// chosen when built: STANDIN_CRASH dies of a segmentation fault,
// STANDIN_HANG never answers, STANDIN_GARBAGE answers with a response for
// a picture of another size and ends well, STANDIN_SPIN computes until its
// CPU time runs out.

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <csignal>
#include <cstdint>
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
#elif defined(STANDIN_GARBAGE)
    metafile_render::ResponseHeader response;
    response.status = metafile_render::Status::Rendered;
    response.width = 1;
    response.height = 1;
    const std::uint8_t pixel[4] = {0, 0, 255, 255};
    if (write(STDOUT_FILENO, &response, sizeof response) < 0 || write(STDOUT_FILENO, pixel, sizeof pixel) < 0)
        return 1;
#endif
    return 0;
}
