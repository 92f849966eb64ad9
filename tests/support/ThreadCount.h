#pragma once
// The threads of this process, for the tests, benchmarks and fuzz targets
// that check that threads they started have ended.

#include <filesystem>

namespace testfiles {

inline int ThreadCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace testfiles
