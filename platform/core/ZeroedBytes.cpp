#include "platform/core/ZeroedBytes.h"

#include "platform/core/Exception.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// From here on a block is mapped: a fresh page costs a fault, and one
// huge page costs far less than the 512 small ones it replaces (a window's
// 1.2 MB bitmap took 3 ms in small pages, 0.15 ms in one huge page).
constexpr std::size_t MappedFrom = std::size_t{1} << 20;

// Whole huge pages, so that the last part of a block gets one too.
std::size_t MappedLength(std::size_t size) { return (size + HugePage - 1) & ~(HugePage - 1); }

std::uint8_t* MapZeroed(std::size_t length)
{
    const std::size_t reserved = length + HugePage;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    std::size_t tail = start + reserved - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

// The last mapped block given back, kept for the next block of about its
// size. A fresh mapping costs a page fault and the kernel's zeroing for
// every page written, several times the cost of writing the pixels, and
// pictures come and go in turns (a dialog's previews, animation frames,
// one picture replacing another). Clearing a kept block is one memset of
// pages the process holds already. Only one block is kept, so the process
// never holds more than one picture's memory that nobody uses, as the heap
// would keep it too.
class SpareBlock {
public:
    // A kept block of at least size bytes and at most twice that, cleared
    // when asked; its mapped size goes to mappedSize.
    std::uint8_t* Take(std::size_t size, std::size_t& mappedSize, bool clear)
    {
        std::uint8_t* block = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!memory_ || size_ < size || size_ / 2 > size)
                return nullptr;
            block = std::exchange(memory_, nullptr);
            mappedSize = std::exchange(size_, 0);
        }
        if (clear)
            std::memset(block, 0, size);
        return block;
    }

    // Keeps the block, or unmaps it when one is kept already.
    void Give(std::uint8_t* memory, std::size_t size)
    {
        {
            std::lock_guard lock(mutex_);
            if (!memory_) {
                memory_ = memory;
                size_ = size;
                return;
            }
        }
        munmap(memory, size);
    }

private:
    std::mutex mutex_;
    std::uint8_t* memory_ = nullptr;
    std::size_t size_ = 0;
};

SpareBlock& Spare()
{
    static SpareBlock* spare = new SpareBlock;  // used by deleters until exit
    return *spare;
}

} // namespace

void ZeroedDeleter::operator()(std::uint8_t* memory) const
{
    if (mappedSize > 0)
        Spare().Give(memory, mappedSize);
    else
        std::free(memory);
}

namespace {

// Blocks below MappedFrom come from the heap. The C library maps each large
// heap block afresh (a page fault for every page written) until it has seen
// one of that size given back; from then on it keeps blocks up to that size
// in the heap for reuse. Blocks from MappedFrom on never pass through it,
// so it is shown one of that size once.
void LetTheHeapKeepSmallerBlocks()
{
    static const bool shown = [] {
        void* volatile block = std::malloc(MappedFrom);
        std::free(block);
        return true;
    }();
    static_cast<void>(shown);
}

ZeroedBytes Allocate(std::size_t size, bool clear)
{
    LetTheHeapKeepSmallerBlocks();
    if (size >= MappedFrom) {
        std::size_t mappedSize = size;
        if (std::uint8_t* memory = Spare().Take(size, mappedSize, clear))
            return ZeroedBytes(memory, ZeroedDeleter{mappedSize});
        const std::size_t length = MappedLength(size);
        if (std::uint8_t* memory = MapZeroed(length))
            return ZeroedBytes(memory, ZeroedDeleter{length});
        return nullptr;
    }
    const std::size_t bytes = std::max<std::size_t>(size, 1);
    return ZeroedBytes(static_cast<std::uint8_t*>(clear ? std::calloc(bytes, 1) : std::malloc(bytes)));
}

} // namespace

ZeroedBytes AllocateZeroed(std::size_t size) { return Allocate(size, true); }

ZeroedBytes AllocateUncleared(std::size_t size) { return Allocate(size, false); }

ZeroedBytes AllocateZeroedOrFail(std::size_t size)
{
    ZeroedBytes memory = AllocateZeroed(size);
    if (!memory)
        throw EOutOfMemory("Out of memory");
    return memory;
}
