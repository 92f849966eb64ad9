/*
 * TStream derives sizing, exact transfers and copying from the Read, Write and Seek primitives.
 * Memory streams read through a raw pointer, size and position, which TMemoryStream keeps aimed at
 * its own vector and a view stream at foreign bytes. File streams wrap a descriptor and retry
 * interrupted calls.
 */
#include "platform/core/Stream.h"

#include "platform/core/Exception.h"
#include "platform/core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::int64_t TStream::Size()
{
    std::int64_t here = Seek(0, SeekOrigin::Current);
    // The end offset is the size; the position is restored afterwards.
    std::int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // Count 0 skips the call, so an empty transfer never fails.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::uint8_t TStream::ReadByte()
{
    std::uint8_t value = 0;
    ReadBuffer(&value, 1);
    return value;
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Chunks are at most 64 KiB: a 100 000-byte copy moves 65 536 then 34 464 bytes.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size()));
        // A source shorter than count raises EReadError rather than copying less.
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::int64_t TCustomMemoryStream::Read(void* buffer, std::int64_t count)
{
    // Seek allows a position past the end; reading there answers 0.
    if (count <= 0 || position_ >= size_)
        return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - position_);
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    std::int64_t base = origin == SeekOrigin::Beginning ? 0
                      : origin == SeekOrigin::Current   ? static_cast<std::int64_t>(position_)
                                                        : static_cast<std::int64_t>(size_);
    std::int64_t target = base + offset;
    // Only the start is clamped: Seek(10, End) on 4 bytes answers 14.
    if (target < 0)
        target = 0;
    position_ = static_cast<std::size_t>(target);
    return target;
}

TMemoryViewStream::TMemoryViewStream(const void* data, std::size_t size)
{
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = size;
}

std::int64_t TMemoryViewStream::Write(const void*, std::int64_t)
{
    // Answering 0 makes WriteBuffer on a view raise EWriteError.
    return 0;
}

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes))
{
    // sync must follow every change to bytes_, since resizing can move its storage.
    sync();
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    std::size_t end = position_ + static_cast<std::size_t>(count);
    // A gap left by seeking beyond the end fills with zero bytes.
    if (end > bytes_.size())
        bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    sync();
    return count;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    // Shrinking pulls the position back inside the new size.
    position_ = std::min(position_, bytes_.size());
    sync();
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    std::int64_t size = source.Size();
    bytes_.resize(static_cast<std::size_t>(size));
    // Synced before reading, so the stream matches the resized vector even if ReadBuffer raises.
    sync();
    source.ReadBuffer(bytes_.data(), size);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    TFileStream file(path, FileMode::OpenRead);
    LoadFromStream(file);
}

namespace {
std::string fullPath(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    // Falls back to the path as given, so the message still names the file.
    return error ? path : absolute.lexically_normal().string();
}
} // namespace

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path)
{
    if (mode == FileMode::OpenRead) {
        fd_ = OpenRegularFile(path);
        if (fd_ < 0)
            throw EFOpenError("Cannot open file " + fullPath(path));
        // Deny writers that honour locks; other readers stay welcome.
        (void)::flock(fd_, LOCK_SH | LOCK_NB);
    } else {
        // An existing file is truncated; a new one gets mode 0644 less the umask.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file " + fullPath(path));
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    std::int64_t total = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::read(fd_, out + total, static_cast<std::size_t>(count - total));
        // Interrupted reads retry; end of file or an error answers the short count, which
        // ReadBuffer turns into EReadError.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    std::int64_t total = 0;
    auto* in = static_cast<const std::uint8_t*>(buffer);
    while (total < count) {
        // Same retry rule as Read.
        ssize_t n = ::write(fd_, in + total, static_cast<std::size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    int whence = origin == SeekOrigin::Beginning ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    // A failed lseek leaves the offset alone, so the current position is answered instead of -1.
    return static_cast<std::int64_t>(result < 0 ? ::lseek(fd_, 0, SEEK_CUR) : result);
}

std::int64_t TFileStream::Size()
{
    struct stat info {};
    // fstat leaves the offset untouched, unlike the base's seek to the end; 0 when it fails.
    return ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}
