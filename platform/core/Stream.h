#pragma once
// Byte streams: the base with exact reads and writes, memory streams (owning
// or viewing foreign bytes) and file streams.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; answers how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; answers how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }
    virtual std::int64_t Size();
    // Bytes from the position to the end.
    std::int64_t Remaining() { return Size() - Position(); }

    // Exact transfers: fail with EReadError "Stream read error" on a short
    // read, EWriteError "Stream write error" on a short write.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    std::uint8_t ReadByte();
    // Copies count bytes from source (all of it from its start when 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over memory. TMemoryStream owns and grows its bytes; a view
// stream reads foreign bytes in place (they must outlive it) and refuses
// writes.
class TCustomMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
    const std::uint8_t* Memory() const { return data_; }

protected:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

class TMemoryViewStream : public TCustomMemoryStream {
public:
    TMemoryViewStream(const void* data, std::size_t size);
    explicit TMemoryViewStream(std::span<const std::uint8_t> bytes)
        : TMemoryViewStream(bytes.data(), bytes.size()) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes);
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void SetSize(std::int64_t size);
    void Clear() { SetSize(0); position_ = 0; }
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& path);
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    void sync() { data_ = bytes_.data(); size_ = bytes_.size(); }
    std::vector<std::uint8_t> bytes_;
};

enum class FileMode { OpenRead, Create };

// A file stream. OpenRead opens for reading and denies writers where the
// system allows (an advisory shared lock); a missing or unreadable file, or
// anything but a regular file (a folder, named pipe, device or socket),
// fails with EFOpenError "Cannot open file <full path>" without blocking. Create makes or
// truncates the file, failing with EFCreateError "Cannot create file <path>".
class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, FileMode mode);
    ~TFileStream() override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override;
    const std::string& FileName() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};
