#pragma once
// Compiled into the test build of the metafile renderer only (the probe
// executable of tests/graphics/metafile), never into the one the viewer runs: a
// request whose data starts with "probe:" makes the renderer attempt what
// its confinement must stop, as a taken-over record interpreter would, or
// report how it runs. The attempt comes after the request is read, where a
// hostile file would make it.
//
//   probe:create-file PATH   open PATH for writing, creating it
//   probe:socket             open an internet socket
//   probe:run-program        run /bin/true in place of the renderer
//   probe:report             answer a "picture" whose bytes are text: its
//                            /proc status, environment, open descriptors
//                            and process group
//
// An attempt that is not stopped answers a blank picture.

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string ProbeReport()
{
    std::ostringstream report;
    report << std::ifstream("/proc/self/status").rdbuf();
    for (char** entry = environ; *entry != nullptr; ++entry)
        report << "environment: " << *entry << "\n";
    if (DIR* descriptors = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(descriptors)) {
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (entry->d_name[0] != '.' && readlink(link.c_str(), target, sizeof target - 1) > 0)
                report << "descriptor: " << entry->d_name << " " << target << "\n";
        }
        closedir(descriptors);
    }
    report << "process-group: " << (getpgrp() == getpid() ? "own" : "shared") << "\n";
    return report.str();
}

bool Probe(const std::vector<std::uint8_t>& data, const RequestHeader& request, std::vector<std::uint8_t>& pixels)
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
    } else if (what == "socket") {
        const int peer = socket(AF_INET, SOCK_STREAM, 0);
        if (peer >= 0)
            close(peer);
    } else if (what == "run-program") {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
    } else if (what == "report") {
        const std::string report = ProbeReport();
        std::copy_n(report.begin(), std::min(report.size(), pixels.size()), pixels.begin());
    }
    return true;
}

} // namespace
