#include "platform/core/ZeroedBytes.h"

#include "platform/core/Exception.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t MappedFrom = 4 * HugePage;

std::uint8_t* MapZeroed(std::size_t size)
{
    std::size_t length = size + HugePage;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    std::size_t tail = start + length - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

} // namespace

void ZeroedDeleter::operator()(std::uint8_t* memory) const
{
    if (mappedSize > 0)
        munmap(memory, mappedSize);
    else
        std::free(memory);
}

ZeroedBytes AllocateZeroed(std::size_t size)
{
    if (size >= MappedFrom) {
        if (std::uint8_t* memory = MapZeroed(size))
            return ZeroedBytes(memory, ZeroedDeleter{size});
        return nullptr;
    }
    return ZeroedBytes(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(size, 1), 1)));
}

ZeroedBytes AllocateZeroedOrFail(std::size_t size)
{
    ZeroedBytes memory = AllocateZeroed(size);
    if (!memory)
        throw EOutOfMemory("Out of memory");
    return memory;
}
