#pragma once
// A named pipe for the tests of loaders that must refuse it. A loader that
// opened it for reading would wait for a writer for ever; this one plays
// the writer that comes and goes at once, so such a loader reads an empty
// file and its test fails on the result instead of hanging.

#include <atomic>
#include <filesystem>
#include <thread>

namespace testfiles {

class ScopedFifo {
public:
    // Makes the pipe; throws std::runtime_error when it cannot.
    explicit ScopedFifo(std::filesystem::path path);
    ~ScopedFifo();
    ScopedFifo(const ScopedFifo&) = delete;
    ScopedFifo& operator=(const ScopedFifo&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

} // namespace testfiles
