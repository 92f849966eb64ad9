#include "platform/avifile/engine/AviContainer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/core/Limits.h"
#include "platform/core/RegularFile.h"

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace avifile::detail {

namespace {

// The demuxer reads in pieces of this size; a load of frame 0 touches the
// headers, the index and the first frame, a few pieces each.
constexpr int ReadBufferSize = 32 * 1024;

constexpr unsigned BitFields = 3;

} // namespace

bool IsUncompressedRgb(const AVCodecParameters& codec)
{
    return codec.codec_id == AV_CODEC_ID_RAWVIDEO && (codec.codec_tag == 0 || codec.codec_tag == BitFields);
}

std::shared_ptr<Container> Container::Open(const std::string& path)
{
    std::shared_ptr<Container> container(new Container);
    container->fd_ = OpenRegularFile(path);
    if (container->fd_ < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(container->fd_, &status) != 0)
        return nullptr;
    container->size_ = status.st_size;
    // The headers and the index come before the first video packet.
    container->AllowReading(limits::MaxAviSearchBytes);

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ReadBufferSize));
    if (buffer == nullptr)
        return nullptr;
    container->io_ = avio_alloc_context(buffer, ReadBufferSize, 0, container.get(), ReadPacket, nullptr, SeekTo);
    if (container->io_ == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    container->format_ = avformat_alloc_context();
    if (container->format_ == nullptr)
        return nullptr;
    container->format_->pb = container->io_;
    container->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure FFmpeg frees the context and clears the pointer.
    if (avformat_open_input(&container->format_, "", av_find_input_format("avi"), nullptr) < 0)
        return nullptr;
    return container;
}

Container::~Container()
{
    if (format_ != nullptr)
        avformat_close_input(&format_);
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

AVStream& Container::Stream(int index) const { return *format_->streams[index]; }

int Container::StreamCount() const { return static_cast<int>(format_->nb_streams); }

bool Container::Rewind(int streamIndex)
{
    const AVStream& stream = Stream(streamIndex);
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    AllowReading(limits::MaxAviSearchBytes);
    return av_seek_frame(format_, streamIndex, start, AVSEEK_FLAG_BACKWARD) >= 0;
}

void Container::AllowReading(std::int64_t bytes) { readAllowance_ = bytes; }

int Container::ReadPacket(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<Container*>(opaque);
    // A damaged file ends here for the demuxer, which would otherwise
    // search all of it for something it can use.
    if (self->readAllowance_ <= 0)
        return AVERROR_EOF;
    for (;;) {
        const ssize_t got = ::read(self->fd_, buffer, static_cast<std::size_t>(size));
        if (got > 0) {
            self->readAllowance_ -= got;
            return static_cast<int>(got);
        }
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t Container::SeekTo(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<Container*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return self->size_;
    const off_t position = ::lseek(self->fd_, static_cast<off_t>(offset), whence);
    return position < 0 ? AVERROR(errno) : static_cast<std::int64_t>(position);
}

} // namespace avifile::detail
