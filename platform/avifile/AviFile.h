#pragma once
// AVI file services: open an AVI file, pick one of its streams by type and
// index, read the stream's header and format, and decompress its video
// frames into packed device-independent bitmaps. Built on FFmpeg
// (libavformat, libavcodec, libswscale).
//
// Every call that can fail answers AviOk (0) on success and a negative
// AviResult otherwise. Handles are released by their release functions, in
// any order: a stream keeps its file open, a frame decompressor its stream.
// The Unique* wrappers below release them on every path.

#include "platform/gdi/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace avifile {

enum AviResult : int {
    AviOk = 0,
    AviNotInitialised = -1,   // AVIFileInit has not been called
    AviCannotOpen = -2,       // missing, unreadable, not a regular file or not an AVI container
    AviNoStream = -3,         // no stream of that type and index
    AviBadParameter = -4,     // a null handle, a negative size or position, an unknown mode
    AviBufferTooSmall = -5,   // the format did not fit the buffer given
    AviUnsupported = -6,      // a stream kind or request the services do not offer
};

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

// Stream types as the stream headers of the file name them.
constexpr std::uint32_t StreamTypeVideo = MakeFourCC('v', 'i', 'd', 's');
constexpr std::uint32_t StreamTypeAudio = MakeFourCC('a', 'u', 'd', 's');
constexpr std::uint32_t StreamTypeText = MakeFourCC('t', 'x', 't', 's');

// Opening mode: read only is the one mode offered.
constexpr unsigned OpenRead = 0;

// A stream's header, laid out as the 140-byte stream information record of
// the classic services (the stream header of the file plus a name).
struct AviStreamInfo {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;   // the codec's four characters; 0 for uncompressed video
    std::uint32_t dwFlags = 0;
    std::uint32_t dwCaps = 0;
    std::uint16_t wPriority = 0;
    std::uint16_t wLanguage = 0;
    std::uint32_t dwScale = 0;      // dwRate / dwScale units per second
    std::uint32_t dwRate = 0;
    std::uint32_t dwStart = 0;
    std::uint32_t dwLength = 0;     // length in units: frames for video
    std::uint32_t dwInitialFrames = 0;
    std::uint32_t dwSuggestedBufferSize = 0;
    std::uint32_t dwQuality = 0;
    std::uint32_t dwSampleSize = 0;
    gdi::RECT rcFrame{};
    std::uint32_t dwEditCount = 0;
    std::uint32_t dwFormatChangeCount = 0;
    char szName[64] = {};
};
static_assert(sizeof(AviStreamInfo) == 140);
static_assert(offsetof(AviStreamInfo, dwLength) == 32);

struct AviFile;
struct AviStream;
struct AviFrameDecoder;

// Reference-counted start and end of the services; every open needs them.
void AVIFileInit();
void AVIFileExit();

// Opens an AVI container for reading. The file is read through the AVI
// demuxer only, whatever its name.
AviResult AVIFileOpenA(AviFile*& file, const std::string& path, unsigned mode);
void AVIFileRelease(AviFile* file);

// The stream at index among the file's streams of the given type (0 for
// any type).
AviResult AVIFileGetStream(AviFile* file, AviStream*& stream, std::uint32_t type, int index);
void AVIStreamRelease(AviStream* stream);

// Copies up to size bytes of the stream's information record into info.
AviResult AVIStreamInfo(AviStream* stream, AviStreamInfo& info, std::int32_t size);

// The format of a video stream: a 40-byte bitmap information header (width,
// height, bit count, compression as the codec's four characters or 0 for
// uncompressed, image size) followed by the colour table of palettised
// streams. With no buffer it answers the size; otherwise it copies up to
// size bytes and sets size to the whole format's size.
AviResult AVIStreamReadFormat(AviStream* stream, std::int32_t position, void* format, std::int32_t& size);

// Announces that frames from start to end will be read at rate/1000 of the
// normal speed. Reading needs no preparation here, so it only checks.
AviResult AVIStreamBeginStreaming(AviStream* stream, std::int32_t start, std::int32_t end, std::int32_t rate);

// A frame decompressor for a video stream, giving its default output: the
// stream's own layout for uncompressed streams (8 bits with the palette,
// 16 bits 5-5-5, 24 or 32 bits) and 24 bits for every compressed one.
// None when the stream cannot be decoded.
AviFrameDecoder* AVIStreamGetFrameOpen(AviStream* stream);
void AVIStreamGetFrameClose(AviFrameDecoder* decoder);

// Frame position as a packed device-independent bitmap: a 40-byte header
// built from the decoded picture, the colour table (8 bits only) and the
// rows, bottom-up, each padded to 4 bytes. The bytes belong to the
// decompressor and stay valid until its next call or its close. Empty when
// the frame cannot be had.
std::span<const std::uint8_t> AVIStreamGetFrame(AviFrameDecoder* decoder, std::int32_t position);

// Owners of the handles and of one reference to the services.
struct FileReleaser {
    void operator()(AviFile* file) const { AVIFileRelease(file); }
};
struct StreamReleaser {
    void operator()(AviStream* stream) const { AVIStreamRelease(stream); }
};
struct FrameDecoderCloser {
    void operator()(AviFrameDecoder* decoder) const { AVIStreamGetFrameClose(decoder); }
};
using UniqueAviFile = std::unique_ptr<AviFile, FileReleaser>;
using UniqueAviStream = std::unique_ptr<AviStream, StreamReleaser>;
using UniqueFrameDecoder = std::unique_ptr<AviFrameDecoder, FrameDecoderCloser>;

class AviServices {
public:
    AviServices() { AVIFileInit(); }
    ~AviServices() { AVIFileExit(); }
    AviServices(const AviServices&) = delete;
    AviServices& operator=(const AviServices&) = delete;
};

} // namespace avifile
