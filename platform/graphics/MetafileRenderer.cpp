/*
 * Renders a metafile in a separate process: the request header and bytes go into a memory file
 * that becomes the renderer's standard input, and the response header and pixels come back through
 * a pipe from its standard output. Render spawns the executable with CPU seconds and an
 * address-space size as its arguments. It then reads everything and waits for a zero exit, all
 * under one wall-clock deadline. Child kills and reaps the process on any path that gives it up.
 */
#include "platform/graphics/MetafileRenderer.h"

#include "platform/core/Exception.h"
#include "platform/graphics/MetafileLimits.h"
#include "platform/graphics/MetafilePipe.h"
#include "platform/graphics/MetafileStructure.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on reset or destruction; a moved-from object holds -1.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

[[noreturn]] void CannotStart(const std::string& executable)
{
    throw EInvalidGraphicOperation("Cannot start the metafile renderer " + executable);
}

// The request in a memory file that becomes the renderer's standard input.
UniqueFd RequestFile(const metafile_render::RequestHeader& request, std::span<const std::uint8_t> data)
{
    // The child gets this file only through its dup onto standard input, which shares the file
    // offset, so the rewind below makes the renderer read from the first byte.
    UniqueFd file(memfd_create("glintara-metafile-request", MFD_CLOEXEC));
    if (!file || !metafile_render::WriteFully(file.get(), &request, sizeof request) ||
        !metafile_render::WriteFully(file.get(), data.data(), data.size()) ||
        lseek(file.get(), 0, SEEK_SET) != 0)
        throw EOutOfResources("Out of system resources");
    return file;
}

// A child process of ours: killed and reaped when it is given up.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    // pid_ stays above zero only while the status is uncollected, so a child already reaped by
    // Succeeded is not killed.
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True when the child ends with status 0 by the deadline.
    bool Succeeded(Clock::time_point deadline)
    {
        // Pauses double from 200 µs up to a 20 ms cap: 200, 400, 800 … 12800, then 20000.
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            // An error other than interruption, or the deadline, gives up with pid_ still set,
            // leaving the kill and reap to the destructor.
            if (done < 0 && errno != EINTR)
                return false;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20'000));
        }
    }

private:
    void Reap()
    {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t pid_;
};

class SpawnSetup {
public:
    // Standard error goes to /dev/null and every descriptor above it is closed in the child; once
    // a step fails, the chained conditions skip the rest and Ok() is false.
    SpawnSetup(int input, int output)
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        ok_ = posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO) == 0 &&
              posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO) == 0 &&
              posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
        // The renderer starts with no blocked signals and default handlers,
        // whatever this process has set up.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ok_ = ok_ && posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

// Waits until fd has bytes or has ended; false at the deadline or on an
// error.
bool WaitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        // Recomputed on each pass, so a retry after an interruption never extends the deadline;
        // truncation makes under one millisecond count as none, and the clamp keeps poll's int
        // timeout in range.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT32_MAX)));
        if (polled > 0)
            return true;
        if (polled == 0 || errno != EINTR)
            return false;
    }
}

// Reads exactly count bytes by the deadline; false on end of data, an
// error or the deadline.
bool ReadAll(int fd, void* buffer, std::size_t count, Clock::time_point deadline)
{
    // A failed wait yields 0 bytes, like a read at end of data, so the deadline ends the transfer
    // as a premature end would.
    auto readWhenReady = [deadline](int from, std::uint8_t* into, std::size_t most) -> ssize_t {
        return WaitReadable(from, deadline) ? read(from, into, most) : 0;
    };
    return metafile_render::TransferFully(readWhenReady, fd, static_cast<std::uint8_t*>(buffer), count);
}

// True when the pipe ends (the renderer closed it) without further bytes.
bool AtEnd(int fd, Clock::time_point deadline)
{
    if (!WaitReadable(fd, deadline))
        return false;
    // A read of 0 means the renderer closed its output; a byte read means it sent more than
    // announced.
    std::uint8_t extra = 0;
    ssize_t got;
    do
        got = read(fd, &extra, 1);
    while (got < 0 && errno == EINTR);
    return got == 0;
}

} // namespace

MetafileRenderLimits DefaultMetafileRenderLimits()
{
    return {metafile_limits::kRendererCpuSeconds, metafile_limits::kRendererBaseAddressBytes,
            metafile_limits::kRendererWallMilliseconds};
}

// Installed, programs keep their helper processes in a private folder
// (GLINTARA_PRIVATE_DIR, relative to the program's own folder). Programs of
// the build (tests, picdump, the application run from there) also take the
// renderer the build made; an installed program never reaches into a build.
std::string FindMetafileRenderer()
{
    namespace fs = std::filesystem;
    // Candidates are tried in order, the program's own folder first; the first executable one is
    // returned normalized, and a failing /proc lookup or no match gives an empty string.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    std::vector<fs::path> candidates{self.parent_path() / metafile_render::kRendererName};
#ifdef GLINTARA_PRIVATE_DIR
    candidates.push_back(self.parent_path() / GLINTARA_PRIVATE_DIR / metafile_render::kRendererName);
#endif
#if defined(GLINTARA_METAFILE_RENDERER_BUILD_PATH) && defined(GLINTARA_BUILD_DIR)
    if (self.string().starts_with(GLINTARA_BUILD_DIR "/"))
        candidates.emplace_back(GLINTARA_METAFILE_RENDERER_BUILD_PATH);
#endif
    for (const fs::path& candidate : candidates)
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    return {};
}

MetafileRenderer::MetafileRenderer(std::string executable, MetafileRenderLimits limits)
    : executable_(std::move(executable)), limits_(limits)
{}

const MetafileRenderer& MetafileRenderer::Default()
{
    // Built once on the first call, so the search runs once per process; an empty result is kept,
    // and every later call throws too.
    static const MetafileRenderer renderer(FindMetafileRenderer(), DefaultMetafileRenderLimits());
    if (renderer.executable_.empty())
        CannotStart(metafile_render::kRendererName);
    return renderer;
}

MetafilePixels MetafileRenderer::Render(const metafile_render::RequestHeader& request,
                                        std::span<const std::uint8_t> data) const
{
    // Computed in 64 bits: a 1000 by 800 region needs 3,200,000 bytes, which raises the address
    // limit below by 6,400,000.
    const std::int64_t pixelBytes = std::int64_t{4} * request.regionWidth * request.regionHeight;
    UniqueFd input = RequestFile(request, data);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw EOutOfResources("Out of system resources");
    UniqueFd output(ends[0]), outputEnd(ends[1]);

    // The pixels live twice in the renderer: its canvas and what it writes.
    const std::string cpu = std::to_string(limits_.cpuSeconds);
    const std::string address = std::to_string(limits_.baseAddressBytes + 2 * pixelBytes);
    char* const arguments[] = {const_cast<char*>(executable_.c_str()), const_cast<char*>(cpu.c_str()),
                               const_cast<char*>(address.c_str()), nullptr};
    SpawnSetup setup(input.get(), outputEnd.get());
    pid_t pid = 0;
    if (!setup.Ok() || posix_spawn(&pid, executable_.c_str(), setup.Actions(), setup.Attributes(), arguments,
                                   environ) != 0)
        CannotStart(executable_);
    // Owned right after the spawn, so any throw below kills and reaps the renderer.
    Child child(pid);
    input.reset();
    // While this process held the write end, the pipe could never report its end and AtEnd would
    // wait out the deadline.
    outputEnd.reset();

    // One deadline covers the header, the pixels, the end of output and the exit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.wallMilliseconds);
    metafile_render::ResponseHeader response;
    // The header must arrive whole, carry the response magic and the Rendered status, and match
    // the requested region; otherwise InvalidMetafile is called.
    if (!ReadAll(output.get(), &response, sizeof response, deadline) ||
        response.magic != metafile_render::kResponseMagic || response.status != metafile_render::Status::Rendered ||
        response.width != request.regionWidth || response.height != request.regionHeight)
        InvalidMetafile();
    MetafilePixels pixels;
    pixels.width = response.width;
    pixels.height = response.height;
    pixels.bytes.resize(static_cast<std::size_t>(pixelBytes));
    // Exactly the pixel bytes must follow, then the end of output with nothing more, then exit
    // status 0 by the deadline.
    if (!ReadAll(output.get(), pixels.bytes.data(), pixels.bytes.size(), deadline) ||
        !AtEnd(output.get(), deadline) || !child.Succeeded(deadline))
        InvalidMetafile();
    return pixels;
}
