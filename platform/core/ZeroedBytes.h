#pragma once
// Zero-filled memory blocks for pixels, masks and images. Large blocks are
// mapped as untouched zero pages aligned to huge pages: a photograph's
// bitmap then costs a few page faults instead of thousands, and pages that
// nobody writes take no memory at all. The last large block given back is
// kept and cleared for the next one of about its size, which costs far less
// than fresh pages do.

#include <cstddef>
#include <cstdint>
#include <memory>

// Releases a block the way it was obtained: unmapped when mapped, freed
// from the heap otherwise.
struct ZeroedDeleter {
    std::size_t mappedSize = 0;
    void operator()(std::uint8_t* memory) const;
};
using ZeroedBytes = std::unique_ptr<std::uint8_t, ZeroedDeleter>;

// A zeroed block of size bytes (at least one); null when it cannot be had.
ZeroedBytes AllocateZeroed(std::size_t size);

// A block of size bytes as AllocateZeroed gives, but not cleared (a fresh
// mapping is zero all the same): for callers that write every byte before
// anyone reads one.
ZeroedBytes AllocateUncleared(std::size_t size);

// As AllocateZeroed, but a block that cannot be had fails with the
// framework's EOutOfMemory "Out of memory", the error users see.
ZeroedBytes AllocateZeroedOrFail(std::size_t size);
