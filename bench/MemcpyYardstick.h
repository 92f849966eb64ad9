#pragma once
// memcpy as the yardstick of the benchmarks that compare with it. Each run
// copies `bytes` (the size the benchmark compares) from a walk through
// buffers larger than the last-level cache, so the figure is the memory's
// speed, not the cache's, and means the same on every machine. Two
// figures side by side: into a buffer reused between runs, and into a
// freshly mapped one, page faults and the kernel's zeroing included, as the
// memory of a new picture is.

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace yardstick {

// Twice the last-level cache, at least 64 MiB; at most 256 MiB on machines
// that report a larger cache, to stay kind to shared ones.
inline std::size_t WalkBytes()
{
    long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (cache <= 0)
        cache = sysconf(_SC_LEVEL2_CACHE_SIZE);
    constexpr std::size_t Least = std::size_t{64} << 20, Most = std::size_t{256} << 20;
    return std::clamp<std::size_t>(2 * static_cast<std::size_t>(std::max(cache, 0L)), Least, Most);
}

// Chunks of `bytes` in the walk, and the buffer they lie in.
struct Walk {
    std::size_t bytes;
    std::size_t chunks;
    std::vector<unsigned char> buffer;

    explicit Walk(std::size_t chunkBytes)
        : bytes(chunkBytes), chunks(std::max<std::size_t>(2, WalkBytes() / chunkBytes)), buffer(bytes * chunks, 1)
    {
    }
    unsigned char* Chunk(std::size_t i) { return buffer.data() + (i % chunks) * bytes; }
};

inline void Reused(benchmark::State& state, std::size_t bytes)
{
    Walk from(bytes), to(bytes);
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(to.Chunk(i), from.Chunk(i), bytes);
        ++i;
        benchmark::ClobberMemory();
    }
}

inline void Fresh(benchmark::State& state, std::size_t bytes)
{
    Walk from(bytes);
    std::size_t i = 0;
    for (auto _ : state) {
        void* to = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (to == MAP_FAILED) {
            state.SkipWithError("no memory for the fresh buffer");
            break;
        }
        std::memcpy(to, from.Chunk(i++), bytes);
        benchmark::ClobberMemory();
        munmap(to, bytes);
    }
}

// Registers "<prefix>/reused" and "<prefix>/fresh".
inline void Register(const std::string& prefix, std::size_t bytes, int repetitions = 1)
{
    for (auto* b : {benchmark::RegisterBenchmark((prefix + "/reused").c_str(), Reused, bytes),
                    benchmark::RegisterBenchmark((prefix + "/fresh").c_str(), Fresh, bytes)}) {
        b->Unit(benchmark::kMillisecond);
        if (repetitions > 1)
            b->Repetitions(repetitions);
    }
}

} // namespace yardstick
