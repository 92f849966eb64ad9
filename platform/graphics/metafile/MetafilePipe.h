#pragma once
// Whole blocks through the descriptors between the viewer and its metafile
// renderer (memory file, pipe), going on after interruptions.

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace metafile_render {

// Moves exactly count bytes through a descriptor, going on after
// interruptions; false on an error or an early end.
template <typename Transfer, typename Byte>
bool TransferFully(Transfer transfer, int fd, Byte* buffer, std::size_t count)
{
    while (count > 0) {
        const ssize_t moved = transfer(fd, buffer, count);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        buffer += moved;
        count -= static_cast<std::size_t>(moved);
    }
    return true;
}

inline bool ReadFully(int fd, void* buffer, std::size_t count)
{
    return TransferFully(::read, fd, static_cast<std::uint8_t*>(buffer), count);
}

inline bool WriteFully(int fd, const void* buffer, std::size_t count)
{
    return TransferFully(::write, fd, static_cast<const std::uint8_t*>(buffer), count);
}

} // namespace metafile_render
