#pragma once
// Compiled into the test build of the metafile renderer only (the probe
// executable of tests/graphics/metafile), never into the one the viewer runs: a
// request whose data starts with "probe:" makes the renderer attempt what
// its confinement must stop, as a taken-over record interpreter would, or
// report how it runs. The attempt comes after the request is read, where a
// hostile file would make it.
//
//   probe:create-file PATH   open PATH for writing, creating it
//   probe:read-file PATH     open PATH for reading; the answer's text says
//                            "opened" or "not opened"
//   probe:socket             open an internet socket
//   probe:run-program        run /bin/true in place of the renderer
//   probe:hang               wait for ever
//   probe:spin               compute for ever
//   probe:burn MS            compute for MS milliseconds of CPU time, then
//                            answer a blank picture
//   probe:report             answer a "picture" whose bytes are text: its
//                            /proc status, environment, open descriptors,
//                            process group and whether it has namespaces
//                            of its own
//
// An attempt that is not stopped answers a blank picture. The probes see
// their own /proc entry through a descriptor taken before the confinement
// (PrepareProbes): the confined renderer has no /proc to look into.

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

int ownProcEntry = -1;

void PrepareProbes() { ownProcEntry = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

std::string ReadOwn(const char* name)
{
    const int file = openat(ownProcEntry, name, O_RDONLY | O_CLOEXEC);
    std::string text;
    char chunk[4096];
    for (ssize_t got; file >= 0 && (got = read(file, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    if (file >= 0)
        close(file);
    return text;
}

std::string ProbeReport(bool filterOnly)
{
    std::ostringstream report;
    report << ReadOwn("status");
    for (char** entry = environ; *entry != nullptr; ++entry)
        report << "environment: " << *entry << "\n";
    const int listing = openat(ownProcEntry, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* descriptors = listing >= 0 ? fdopendir(listing) : nullptr) {
        while (const dirent* entry = readdir(descriptors)) {
            char target[512] = {};
            if (entry->d_name[0] != '.' && readlinkat(listing, entry->d_name, target, sizeof target - 1) > 0)
                report << "descriptor: " << entry->d_name << " " << target << "\n";
        }
        closedir(descriptors);
    }
    report << "process-group: " << (getpgrp() == getpid() ? "own" : "shared") << "\n";
    report << "namespaces: " << (filterOnly ? "none" : "own") << "\n";
    return report.str();
}

void Say(const std::string& text, std::vector<std::uint8_t>& pixels)
{
    std::copy_n(text.begin(), std::min(text.size(), pixels.size()), pixels.begin());
}

bool Probe(const std::vector<std::uint8_t>& data, const RequestHeader& request, std::vector<std::uint8_t>& pixels,
           bool filterOnly)
{
    const std::string text(data.begin(), data.end());
    if (text.rfind("probe:", 0) != 0)
        return false;
    pixels.assign(std::size_t{4} * request.regionWidth * request.regionHeight, 0);
    const std::string what = text.substr(6);
    if (what.rfind("create-file ", 0) == 0) {
        const int file = open(what.substr(12).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file >= 0)
            close(file);
    } else if (what.rfind("read-file ", 0) == 0) {
        const int file = open(what.substr(10).c_str(), O_RDONLY);
        Say(file >= 0 ? "opened" : "not opened", pixels);
        if (file >= 0)
            close(file);
    } else if (what == "hang") {
        for (;;)
            poll(nullptr, 0, -1);
    } else if (what.rfind("burn ", 0) == 0) {
        const long long until = static_cast<long long>(clock()) + std::stoll(what.substr(5)) * (CLOCKS_PER_SEC / 1000);
        while (static_cast<long long>(clock()) < until) {
        }
    } else if (what == "spin") {
        for (std::uint64_t turns = 0;; ++turns)
            asm volatile("" : : "r"(turns));
    } else if (what == "socket") {
        const int peer = socket(AF_INET, SOCK_STREAM, 0);
        if (peer >= 0)
            close(peer);
    } else if (what == "run-program") {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
    } else if (what == "report") {
        Say(ProbeReport(filterOnly), pixels);
    }
    return true;
}

} // namespace
