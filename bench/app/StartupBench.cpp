// Start-up and idle cost of the star window beside a minimal Qt Widgets
// window, measured in the same run: time from exec to the first paint
// (median of several runs), resident memory at idle and CPU time spent while
// idle. Needs an X display; without one it starts Xvfb on a free display.

#include "bench/Summary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Used by Spawn to copy this process's environment into each child, and handed unchanged to Xvfb.
extern char** environ;

namespace {

// An odd count gives MedianMs a true middle element: with 9 sorted samples it takes index 9 / 2 =
// 4, the fifth.
constexpr int RunCount = 9;

// The probes print the same system-wide monotonic clock, so a child's "painted" stamp subtracts
// directly from a stamp taken here.
long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// -1 in either field means none; Stop checks each before acting on it.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

// The child's standard output goes into a pipe and its errors to /dev/null; its environment is
// ours with the given entries appended. A failed pipe gives an empty Child; a failed spawn still
// returns the read end, so PaintedAt then sees end of file and answers -1.
Child Spawn(const std::string& program, const std::vector<std::string>& environment)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Without closing our copy of the write end, the pipe would never reach end of file after the
    // child dies, and reads would wait out the full timeout.
    close(fds[1]);
    child.output = fds[0];
    return child;
}

// Reaps the child after SIGTERM and resets it, so a second Stop on the same Child does nothing.
void Stop(Child& child)
{
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.output >= 0)
        close(child.output);
    child = {};
}

// Waits for the probe's "painted <ns>" line; answers the time in ns or -1.
long long PaintedAt(Child& child, int timeoutMs)
{
    // The timeout applies to each byte, not to the whole line. Reading stops at a newline, end of
    // file, a read error or a poll that times out or fails; a line that does not match leaves `at`
    // at -1.
    std::string line;
    pollfd fd{child.output, POLLIN, 0};
    while (poll(&fd, 1, timeoutMs) > 0) {
        char c;
        if (read(child.output, &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        line += c;
    }
    long long at = -1;
    std::sscanf(line.c_str(), "painted %lld", &at);
    return at;
}

// Takes the upper middle for an even count, e.g. 4 at index 2 of {1, 2, 4, 8}; answers 0 when
// empty.
double MedianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double FirstPaintMs(const std::string& probe)
{
    // Stamped before the spawn, so the figure covers process creation and Qt start-up as well as
    // the paint. For example, start 5,000,000,000 ns and painted 5,120,000,000 ns give 120.0 ms.
    const long long start = MonotonicNanoseconds();
    Child child = Spawn(probe, {"GLINTARA_PROBE_QUIT=1"});
    const long long painted = PaintedAt(child, 30000);
    Stop(child);
    return painted < 0 ? -1 : (painted - start) / 1e6;
}

long ResidentKiB(pid_t pid)
{
    // VmRSS is given in kB; each other line is skipped after its first token. Answers -1 when the
    // key is missing, as for a process already gone.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name in parentheses may contain spaces, so splitting starts after the last ')';
    // close + 2 skips ") ", which makes fields[0] the line's third field.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15 of the whole line.
    return fields.size() > 13 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

struct Idle {
    long residentKiB = -1;
    long cpuTicks = -1;
};

// Without GLINTARA_PROBE_QUIT the program stays up after its first paint. One second of settling
// comes first, then ticks over idleSeconds and resident memory at the end. With no paint within 30
// s both figures stay -1.
Idle IdleCost(const std::string& program, int idleSeconds)
{
    Child child = Spawn(program, {});
    Idle idle;
    if (PaintedAt(child, 30000) >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long before = CpuTicks(child.pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        idle.cpuTicks = CpuTicks(child.pid) - before;
        idle.residentKiB = ResidentKiB(child.pid);
    }
    Stop(child);
    return idle;
}

// A display of our own when there is none; Xvfb picks a free number itself.
pid_t StartDisplayIfNeeded()
{
    // -1 also means that nothing was started here, so main has nothing to stop.
    if (std::getenv("DISPLAY") != nullptr)
        return -1;
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::string xvfb = "/usr/bin/Xvfb";
    // With -displayfd, Xvfb writes the number of the display it chose, then a newline, to that
    // descriptor.
    std::vector<std::string> args = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Lets Stop kill and reap Xvfb on failure. Its output is set to -1 first because fds[0] is
    // already closed by then.
    Child reader{pid, fds[0]};
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c;
    while (spawned == 0 && poll(&fd, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // When the spawn failed, pid stays -1 and Stop skips the kill.
    if (number.empty()) {
        reader.output = -1;
        Stop(reader);
        return -1;
    }
    std::string display = ":";
    display += number;
    // The probes spawned afterwards inherit DISPLAY through environ.
    setenv("DISPLAY", display.c_str(), 1);
    std::printf("(started Xvfb on %s, no window manager)\n", display.c_str());
    return pid;
}

} // namespace

int main()
{
    const pid_t display = StartDisplayIfNeeded();
    std::vector<double> star, minimal;
    // These runs' figures are discarded.
    FirstPaintMs(PROBE_MINIMAL);  // warm the file cache for both
    FirstPaintMs(PROBE_STAR);
    // Alternating the two probes lets drifting load on the machine fall on both series alike.
    for (int i = 0; i < RunCount; ++i) {
        minimal.push_back(FirstPaintMs(PROBE_MINIMAL));
        star.push_back(FirstPaintMs(PROBE_STAR));
    }
    const double starMs = MedianMs(star), minimalMs = MedianMs(minimal);
    std::printf("exec to first paint, median of %d runs:\n", RunCount);
    std::printf("  star window     %8.1f ms\n  minimal window  %8.1f ms\n  ratio           %8.2f  (goal <= 1.10)\n",
                starMs, minimalMs, starMs / minimalMs);
    ReportGoal("exec to first paint vs a minimal Qt window", 1.1, starMs / minimalMs);

    const Idle starIdle = IdleCost(PROBE_STAR, 3);
    const Idle minimalIdle = IdleCost(PROBE_MINIMAL, 3);
    const double residentRatio = static_cast<double>(starIdle.residentKiB) / static_cast<double>(minimalIdle.residentKiB);
    std::printf("resident memory at idle:\n  star window     %8ld KiB\n  minimal window  %8ld KiB\n"
                "  ratio           %8.2f  (goal <= 1.30)\n",
                starIdle.residentKiB, minimalIdle.residentKiB, residentRatio);
    ReportGoal("idle resident memory vs a minimal Qt window", 1.3, residentRatio);
    // Only printed: no goal is reported for idle CPU.
    std::printf("CPU while idle for 3 s (clock ticks of %ld per second):\n  star window     %8ld\n"
                "  minimal window  %8ld\n",
                sysconf(_SC_CLK_TCK), starIdle.cpuTicks, minimalIdle.cpuTicks);
    // Only positive when this process started Xvfb itself.
    if (display > 0) {
        kill(display, SIGTERM);
        waitpid(display, nullptr, 0);
    }
    return 0;
}
