/*
 * Implements the file-level AVI services on top of the shared Container. AVIFileInit and
 * AVIFileExit keep a count of users, and AVIFileOpenA refuses to open anything while that count is
 * zero. An opened AviFile hands out AviStream handles that share its container. Those streams are
 * then described in AVI terms: AVIStreamInfo fills an AviStreamInfo from FFmpeg's stream
 * parameters, and AVIStreamReadFormat builds a bitmap header followed by the stream's colour
 * table.
 */
#include "platform/avifile/AviFile.h"

#include "platform/avifile/engine/AviContainer.h"
#include "platform/core/Limits.h"
#include "platform/graphics/BitmapFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace avifile {

namespace {

// Guards servicesUsers and savedLogLevel, which Init and Exit change together.
std::mutex servicesMutex;
// Init calls not yet matched by Exit; AVIFileOpenA refuses while this is zero.
int servicesUsers = 0;
// The level in effect before the first Init, put back when the count returns to zero.
int savedLogLevel = AV_LOG_INFO;

bool ServicesRunning()
{
    std::lock_guard lock(servicesMutex);
    return servicesUsers > 0;
}

// Media types other than these three map to 0, so only a type-0 (any type) request in
// AVIFileGetStream reaches them.
std::uint32_t TypeOf(const AVStream& stream)
{
    switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return StreamTypeVideo;
    case AVMEDIA_TYPE_AUDIO: return StreamTypeAudio;
    case AVMEDIA_TYPE_SUBTITLE: return StreamTypeText;
    default: return 0;
    }
}

std::uint32_t ClampToUnsigned(std::int64_t value)
{
    // For example -5 becomes 0 and 5000000000 becomes 4294967295, instead of wrapping.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

AviStreamInfo InfoOf(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    AviStreamInfo info;
    info.fccType = TypeOf(stream);
    // Raw RGB reports handler 0, like the BI_RGB compression in FormatOf; every other stream
    // reports its codec tag.
    info.fccHandler = detail::IsUncompressedRgb(codec) ? 0 : codec.codec_tag;
    // A time base of 1/25 gives dwScale 1 and dwRate 25, that is 25 frames a second.
    info.dwScale = ClampToUnsigned(stream.time_base.num);
    info.dwRate = ClampToUnsigned(stream.time_base.den);
    info.dwLength = ClampToUnsigned(stream.nb_frames);
    // Video streams get their frame rectangle; other streams get block_align as the sample size.
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO)
        info.rcFrame = {0, 0, codec.width, codec.height};
    else
        info.dwSampleSize = ClampToUnsigned(codec.block_align);
    if (const AVDictionaryEntry* title = av_dict_get(stream.metadata, "title", nullptr, 0))
        std::strncpy(info.szName, title->value, sizeof info.szName - 1);
    return info;
}

// The colour table of a palettised stream: the entries that follow the
// bitmap header in the file's stream format. The demuxer keeps them as the
// codec's extra data, with a row-order marker of its own appended for
// bottom-up raw streams.
std::span<const std::uint8_t> ColorTableOf(const AVCodecParameters& codec)
{
    // Only 1 to 8 bits per pixel have a colour table.
    const int bits = codec.bits_per_coded_sample;
    if (bits < 1 || bits > 8 || codec.extradata == nullptr || codec.extradata_size <= 0)
        return {};
    std::size_t size = static_cast<std::size_t>(codec.extradata_size);
    // sizeof counts the terminating NUL, so 9 bytes are compared, NUL included.
    static constexpr char BottomUpMarker[] = "BottomUp";
    if (size >= sizeof BottomUpMarker &&
        std::memcmp(codec.extradata + size - sizeof BottomUpMarker, BottomUpMarker, sizeof BottomUpMarker) == 0)
        size -= sizeof BottomUpMarker;
    // With 8 bits and 1033 bytes of extra data ending in the marker, 1024 bytes remain, giving 256
    // entries; with 4 bits and 1024 bytes, the table is cut to 16 entries (64 bytes).
    const std::size_t entries = std::min(size / 4, std::size_t{1} << bits);
    return {codec.extradata, entries * 4};
}

std::vector<std::uint8_t> FormatOf(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const std::span<const std::uint8_t> colors = ColorTableOf(codec);
    gdi::BITMAPINFOHEADER header;
    header.biWidth = codec.width;
    header.biHeight = codec.height;
    // The bit count is clamped to the WORD range rather than truncated.
    header.biBitCount = static_cast<gdi::WORD>(std::clamp(codec.bits_per_coded_sample, 0, 0xFFFF));
    header.biCompression = detail::IsUncompressedRgb(codec) ? gdi::BI_RGB : codec.codec_tag;
    if (codec.width > 0 && codec.height > 0 && header.biBitCount > 0) {
        // The product is taken in 64 bits; a size beyond 32 bits is reported as 0.
        const std::uint64_t image = static_cast<std::uint64_t>(DibStride(codec.width, header.biBitCount)) *
                                    static_cast<std::uint64_t>(codec.height);
        header.biSizeImage = image <= std::numeric_limits<std::uint32_t>::max() ? static_cast<gdi::DWORD>(image) : 0;
    }
    header.biClrUsed = static_cast<gdi::DWORD>(colors.size() / 4);

    // The header is followed directly by the colour entries, and biClrUsed counts them.
    std::vector<std::uint8_t> format(sizeof header + colors.size());
    std::memcpy(format.data(), &header, sizeof header);
    std::copy(colors.begin(), colors.end(), format.begin() + sizeof header);
    return format;
}

} // namespace

// Only the first caller saves the log level, silences logging and sets FFmpeg's cap on a single
// allocation; later calls only count.
void AVIFileInit()
{
    std::lock_guard lock(servicesMutex);
    // Broken files are everyday input; their problems reach the user as
    // the caller's errors, not as library messages on the terminal (the
    // decoders report some damage, such as a frame without JPEG data, at
    // their fatal level).
    if (servicesUsers++ == 0) {
        savedLogLevel = av_log_get_level();
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(limits::MaxAviAllocationBytes);
    }
}

void AVIFileExit()
{
    std::lock_guard lock(servicesMutex);
    // An Exit without a matching Init leaves the count at zero.
    if (servicesUsers > 0 && --servicesUsers == 0)
        av_log_set_level(savedLogLevel);
}

AviResult AVIFileOpenA(AviFile*& file, const std::string& path, unsigned mode)
{
    // Cleared first, so the caller sees null on every failure.
    file = nullptr;
    if (!ServicesRunning())
        return AviNotInitialised;
    if (mode != OpenRead)
        return AviUnsupported;
    std::shared_ptr<detail::Container> container = detail::Container::Open(path);
    if (!container)
        return AviCannotOpen;
    file = new AviFile{std::move(container)};
    return AviOk;
}

void AVIFileRelease(AviFile* file) { delete file; }

// index counts only streams of the requested type, and type 0 matches all of them; with video,
// audio, video, asking for video index 1 gives stream 2.
AviResult AVIFileGetStream(AviFile* file, AviStream*& stream, std::uint32_t type, int index)
{
    stream = nullptr;
    if (file == nullptr || index < 0)
        return AviBadParameter;
    int seen = 0;
    for (int i = 0; i < file->container->StreamCount(); ++i) {
        if (type != 0 && TypeOf(file->container->Stream(i)) != type)
            continue;
        if (seen++ == index) {
            stream = new AviStream{file->container, i};
            return AviOk;
        }
    }
    return AviNoStream;
}

void AVIStreamRelease(AviStream* stream) { delete stream; }

AviResult AVIStreamInfo(AviStream* stream, AviStreamInfo& info, std::int32_t size)
{
    if (stream == nullptr || size < 0)
        return AviBadParameter;
    const AviStreamInfo whole = InfoOf(stream->container->Stream(stream->index));
    // A smaller size fills only that many leading bytes of info; a larger one still copies only
    // the whole structure.
    std::memcpy(&info, &whole, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof whole));
    return AviOk;
}

AviResult AVIStreamReadFormat(AviStream* stream, std::int32_t position, void* format, std::int32_t& size)
{
    if (stream == nullptr || position < 0 || (format != nullptr && size < 0))
        return AviBadParameter;
    const AVStream& av = stream->container->Stream(stream->index);
    if (av.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return AviUnsupported;
    const std::vector<std::uint8_t> whole = FormatOf(av);
    const auto wholeSize = static_cast<std::int32_t>(whole.size());
    // A null buffer asks only for the length.
    if (format == nullptr) {
        size = wholeSize;
        return AviOk;
    }
    const bool fits = size >= wholeSize;
    // A buffer that is too small receives the first size bytes, size is set to the full length and
    // AviBufferTooSmall is returned.
    std::memcpy(format, whole.data(), static_cast<std::size_t>(std::min(size, wholeSize)));
    size = wholeSize;
    return fits ? AviOk : AviBufferTooSmall;
}

AviResult AVIStreamBeginStreaming(AviStream* stream, std::int32_t start, std::int32_t end, std::int32_t rate)
{
    if (stream == nullptr || start < 0 || end < 0 || rate < 0)
        return AviBadParameter;
    return AviOk;
}

} // namespace avifile
