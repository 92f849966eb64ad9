#pragma once
// An AVI file opened through FFmpeg's AVI demuxer. The demuxer reads through
// our own file descriptor, so a path is only ever a file name (never a
// protocol or device that FFmpeg would interpret), and the bytes it reads
// can be counted by the operating system as ordinary reads.

#include <cstdint>
#include <memory>
#include <string>

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace avifile::detail {

// Whether a video stream holds plain RGB frames (compression 0, or 3 for
// bit fields) rather than codec data.
bool IsUncompressedRgb(const AVCodecParameters& codec);

class Container {
public:
    // None when the path is not a readable regular file holding an AVI
    // container (the open never blocks on a named pipe or device).
    static std::shared_ptr<Container> Open(const std::string& path);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    AVFormatContext& Format() const { return *format_; }
    AVStream& Stream(int index) const;
    int StreamCount() const;
    // Puts the demuxer back before the first packet of the stream.
    bool Rewind(int streamIndex);
    // Lets the demuxer read this many more bytes from the file; past them
    // the file ends for it. Set before each search for a packet, so that a
    // damaged file is never read from end to end.
    void AllowReading(std::int64_t bytes);

private:
    Container() = default;
    static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence);

    int fd_ = -1;
    std::int64_t size_ = 0;
    std::int64_t readAllowance_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

} // namespace avifile::detail

namespace avifile {

// What the handles of the services hold: the file keeps the container, a
// stream keeps it too, so either may be released first.
struct AviFile {
    std::shared_ptr<detail::Container> container;
};

struct AviStream {
    std::shared_ptr<detail::Container> container;
    int index = 0;
};

} // namespace avifile
