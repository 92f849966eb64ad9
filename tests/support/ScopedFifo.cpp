/*
 * Makes the named pipe, first removing anything already at the path, and starts a thread that
 * keeps opening it for writing without blocking and closes it at once, until the destructor stops
 * the thread, joins it and removes the pipe.
 */
#include "tests/support/ScopedFifo.h"

#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testfiles {

ScopedFifo::ScopedFifo(std::filesystem::path path) : path_(std::move(path))
{
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the named pipe " + path_.string());
    writer_ = std::thread([this] {
        while (!stop_) {
            // Succeeds only while a reader waits in its open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

ScopedFifo::~ScopedFifo()
{
    stop_ = true;
    // The thread is joined before the pipe is removed, so it never opens a path that is gone.
    writer_.join();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

} // namespace testfiles
