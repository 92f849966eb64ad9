#include "platform/graphics/metafile/MetafileRenderer.h"

#include "platform/core/Exception.h"
#include "platform/core/PrivateFiles.h"
#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafilePipe.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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

// Waits until fd has bytes or has ended; false once the deadline has
// passed (never before: callers tell a timeout from an early end by it),
// or on an error.
bool WaitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT32_MAX)));
        if (polled > 0)
            return true;
        if (polled < 0 && errno != EINTR)
            return false;
    }
}

// What ended the renderer, said plainly for the log.
std::string EndOf(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return "the renderer ended with status " + std::to_string(info.si_status);
    switch (info.si_status) {
    case SIGXCPU:
    case SIGKILL: return "the renderer used up its CPU time";  // the hard limit sends SIGKILL
    case SIGSYS: return "the renderer attempted a forbidden system call";
    case SIGSEGV: return "the renderer crashed (SIGSEGV)";
    case SIGABRT: return "the renderer aborted (SIGABRT), out of memory or a failed check";
    default: return "the renderer was ended by signal " + std::to_string(info.si_status);
    }
}

// A child process of ours, held by a pidfd: signalled only through it and
// reaped when it is given up. Without a pidfd (the kernel reaped the child
// before we could take one) there is nothing left to end.
class Child {
public:
    explicit Child(pid_t pid)
    {
        pidfd_.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
        if (!pidfd_ && errno != ESRCH) {
            // No handle to end it by later: end it now, while its number
            // is surely still its own (not yet waited for).
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw EOutOfResources("Out of system resources");
        }
    }
    ~Child()
    {
        if (!pidfd_)
            return;
        Kill();
        Wait(Clock::time_point::max());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // True once the process has ended (or cannot be watched any more).
    bool Ended() const
    {
        pollfd ended{pidfd_.get(), POLLIN, 0};
        return !pidfd_ || poll(&ended, 1, 0) != 0;
    }

    void Kill() const
    {
        if (pidfd_)
            syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
    }

    // Waits for the end by the deadline and reaps the child. How it ended,
    // when that is known: not when the kernel reaped it (SIGCHLD ignored).
    std::optional<siginfo_t> Wait(Clock::time_point deadline)
    {
        if (!pidfd_ || !WaitReadable(pidfd_.get(), deadline))
            return std::nullopt;
        siginfo_t info{};
        int waited;
        do
            waited = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED);
        while (waited < 0 && errno == EINTR);
        pidfd_.reset();
        if (waited < 0)
            return std::nullopt;
        return info;
    }

private:
    UniqueFd pidfd_;
};

class SpawnSetup {
public:
    // The socket becomes the renderer's standard input and output.
    explicit SpawnSetup(int socket)
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        ok_ = posix_spawn_file_actions_adddup2(&actions_, socket, STDIN_FILENO) == 0 &&
              posix_spawn_file_actions_adddup2(&actions_, socket, STDOUT_FILENO) == 0 &&
              posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
        // The renderer starts with no blocked signals and default handlers,
        // whatever this process has set up.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // Its own process group: the terminal's signals meant for the viewer
        // do not reach it.
        ok_ = ok_ && posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attributes_, &all) == 0 && posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
              posix_spawnattr_setflags(&attributes_,
                                       POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0;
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

// Reads exactly count bytes by the deadline; false on end of data, an
// error or the deadline.
bool ReadAll(int fd, void* buffer, std::size_t count, Clock::time_point deadline)
{
    auto readWhenReady = [deadline](int from, std::uint8_t* into, std::size_t most) -> ssize_t {
        return WaitReadable(from, deadline) ? read(from, into, most) : 0;
    };
    return metafile_render::TransferFully(readWhenReady, fd, static_cast<std::uint8_t*>(buffer), count);
}

// Sends count bytes by the deadline, never raising SIGPIPE; false when
// the peer has gone, on an error or at the deadline.
bool SendAll(int fd, const void* buffer, std::size_t count, Clock::time_point deadline)
{
    auto sendWhenReady = [deadline](int to, const std::uint8_t* from, std::size_t most) -> ssize_t {
        for (;;) {
            const ssize_t sent = send(to, from, most, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return sent;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{to, POLLOUT, 0};
            if (left <= 0 || (poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT32_MAX))) < 0 && errno != EINTR))
                return 0;
        }
    };
    return metafile_render::TransferFully(sendWhenReady, fd, static_cast<const std::uint8_t*>(buffer), count);
}

} // namespace

MetafileRenderLimits DefaultMetafileRenderLimits()
{
    return {metafile_limits::RendererCpuSeconds, metafile_limits::RendererBaseAddressBytes,
            metafile_limits::RendererWallMilliseconds};
}

// Programs of the build take the renderer the build made.
std::string FindMetafileRenderer()
{
    return FindPrivateFile(metafile_render::RendererName, GLINTARA_METAFILE_RENDERER_BUILD_PATH, X_OK);
}

// A renderer process: its socket and the pidfd that holds it. Dropping it
// ends the process.
struct RendererProcess {
    RendererProcess(pid_t pid, UniqueFd channel, int wallMilliseconds)
        : child(pid), socket(std::move(channel)), readyBy(Clock::now() + std::chrono::milliseconds(wallMilliseconds))
    {}

    // Still running and saying nothing: anything it sent unasked (or the
    // end of its socket) makes it unfit for another request.
    bool Waiting() const
    {
        pollfd unasked{socket.get(), POLLIN, 0};
        return !child.Ended() && poll(&unasked, 1, 0) == 0;
    }

    Child child;
    UniqueFd socket;
    // A renderer started ahead has its whole start to get ready in.
    Clock::time_point readyBy;
};

struct MetafileRenderer::Processes {
    std::mutex mutex;
    std::vector<std::unique_ptr<RendererProcess>> waiting;
    std::uint64_t lastSequence = 0;
};

MetafileRenderer::MetafileRenderer(std::string executable, MetafileRenderLimits limits)
    : executable_(std::move(executable)), limits_(limits), processes_(std::make_unique<Processes>())
{}

MetafileRenderer::~MetafileRenderer() = default;

const MetafileRenderer& MetafileRenderer::Default()
{
    static const MetafileRenderer renderer(FindMetafileRenderer(), DefaultMetafileRenderLimits());
    if (renderer.executable_.empty())
        CannotStart(metafile_render::RendererName);
    return renderer;
}

EMetafileRenderFailed::EMetafileRenderFailed(std::string reason, bool transient)
    : EInvalidGraphic(InvalidMetafileMessage), reason_(std::move(reason)), transient_(transient)
{}

namespace {

[[noreturn]] void RenderFailed(std::string reason, bool transient)
{
    std::fprintf(stderr, "Glintara: metafile not rendered: %s\n", reason.c_str());
    throw EMetafileRenderFailed(std::move(reason), transient);
}

// Where the kernel allows no user namespace, the renderer keeps the network
// and its view of the files but not the system calls to use the network or
// change a file; worth a line in the log, once.
void SayFilterOnlyOnce()
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        std::fputs("Glintara: the metafile renderer runs without namespaces of its own (the kernel allows none); "
                   "its system call filter alone confines it\n",
                   stderr);
}

// Why the answer did not come whole: the deadline, or how the renderer
// ended (which the CPU limit or a crash decides).
[[noreturn]] void NoAnswer(Child& child, Clock::time_point deadline, int wallMilliseconds)
{
    if (Clock::now() >= deadline) {
        child.Kill();
        child.Wait(Clock::time_point::max());
        RenderFailed("the renderer did not answer within " + std::to_string(wallMilliseconds) + " ms", true);
    }
    const std::optional<siginfo_t> end = child.Wait(deadline);
    if (!end)
        RenderFailed("the renderer ended without an answer", false);
    const bool cpuLimit = end->si_code != CLD_EXITED && (end->si_status == SIGXCPU || end->si_status == SIGKILL);
    RenderFailed(EndOf(*end), cpuLimit);
}

std::unique_ptr<RendererProcess> Start(const std::string& executable, const MetafileRenderLimits& limits)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw EOutOfResources("Out of system resources");
    UniqueFd ours(ends[0]), theirs(ends[1]);
    const std::string cpu = std::to_string(limits.cpuSeconds);
    const std::string address = std::to_string(limits.baseAddressBytes);
    char* const arguments[] = {const_cast<char*>(executable.c_str()), const_cast<char*>(cpu.c_str()),
                               const_cast<char*>(address.c_str()), nullptr};
    // Nothing of the user's session (display, session bus, home) goes with it.
    char* const environment[] = {nullptr};
    SpawnSetup setup(theirs.get());
    pid_t pid = 0;
    if (!setup.Ok() ||
        posix_spawn(&pid, executable.c_str(), setup.Actions(), setup.Attributes(), arguments, environment) != 0)
        CannotStart(executable);
    return std::make_unique<RendererProcess>(pid, std::move(ours), limits.wallMilliseconds);
}

// What a renderer answered for one request.
struct Exchange {
    MetafilePixels pixels;
    bool keep = false;  // it goes on serving
};

// Hands the request to the process and takes its answer. Nothing when the
// process had gone or could not accept the request by acceptBy (it had not
// begun on it, so another may take it); every other failure throws, after
// ending the process.
std::optional<Exchange> Ask(RendererProcess& process, const metafile_render::RequestHeader& request,
                            std::span<const std::uint8_t> data, Clock::time_point acceptBy, Clock::time_point deadline,
                            int wallMilliseconds)
{
    const int socket = process.socket.get();
    const bool sent = SendAll(socket, &request, sizeof request, deadline) &&
                      SendAll(socket, data.data(), data.size(), deadline);
    metafile_render::Accepted accepted;
    if (!ReadAll(socket, &accepted, sizeof accepted, std::min(acceptBy, deadline))) {
        if (acceptBy < deadline) {
            process.child.Kill();
            return std::nullopt;
        }
        NoAnswer(process.child, deadline, wallMilliseconds);
    }
    if (accepted.magic != metafile_render::AcceptMagic)
        RenderFailed("the renderer's answer was broken", false);
    if (accepted.sequence != request.sequence)
        RenderFailed("the renderer's answer was for another request", false);
    if (!sent)
        NoAnswer(process.child, deadline, wallMilliseconds);

    metafile_render::ResponseHeader response;
    if (!ReadAll(socket, &response, sizeof response, deadline))
        NoAnswer(process.child, deadline, wallMilliseconds);
    if (response.magic != metafile_render::ResponseMagic)
        RenderFailed("the renderer's answer was broken", false);
    if (response.sequence != request.sequence)
        RenderFailed("the renderer's answer was for another request", false);
    if (response.filterOnly != 0)
        SayFilterOnlyOnce();
    if (response.status != metafile_render::Status::Rendered)
        RenderFailed("the record interpreter refused the file", false);
    if (response.width != request.regionWidth || response.height != request.regionHeight)
        RenderFailed("the renderer answered with a picture of another size", false);
    Exchange exchange;
    exchange.pixels.width = response.width;
    exchange.pixels.height = response.height;
    exchange.pixels.bytes.resize(std::size_t{4} * static_cast<std::size_t>(response.width) *
                                 static_cast<std::size_t>(response.height));
    if (!ReadAll(socket, exchange.pixels.bytes.data(), exchange.pixels.bytes.size(), deadline))
        NoAnswer(process.child, deadline, wallMilliseconds);
    exchange.keep = response.retiring == 0;
    return exchange;
}

} // namespace

void MetafileRenderer::StartAhead() const
{
    const std::lock_guard lock(processes_->mutex);
    if (!processes_->waiting.empty() || executable_.empty())
        return;
    try {
        processes_->waiting.push_back(Start(executable_, limits_));
    } catch (const Exception&) {
        // The render that needs it will start one and say why it cannot.
    }
}

MetafilePixels MetafileRenderer::Render(const metafile_render::RequestHeader& header,
                                        std::span<const std::uint8_t> data) const
{
    metafile_render::RequestHeader request = header;
    std::unique_ptr<RendererProcess> process;
    {
        const std::lock_guard lock(processes_->mutex);
        request.sequence = ++processes_->lastSequence;
        auto& waiting = processes_->waiting;
        while (!waiting.empty() && !process) {
            process = std::move(waiting.back());
            waiting.pop_back();
            if (!process->Waiting())
                process.reset();
        }
    }
    const auto wall = std::chrono::milliseconds(limits_.wallMilliseconds);
    std::optional<Exchange> answer;
    if (process) {
        const auto acceptBy =
            std::max(Clock::now() + std::chrono::milliseconds(metafile_limits::RendererAcceptMilliseconds),
                     process->readyBy);
        answer = Ask(*process, request, data, acceptBy, Clock::now() + wall, limits_.wallMilliseconds);
    }
    if (!answer) {
        process = Start(executable_, limits_);
        const auto deadline = Clock::now() + wall;
        answer = Ask(*process, request, data, deadline, deadline, limits_.wallMilliseconds);
    }
    if (answer->keep) {
        const std::lock_guard lock(processes_->mutex);
        if (static_cast<int>(processes_->waiting.size()) < metafile_limits::IdleRenderers)
            processes_->waiting.push_back(std::move(process));
    }
    return std::move(answer->pixels);
}
