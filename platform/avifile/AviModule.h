#pragma once
// The boundary between the programs and the AVI engine. The engine (FFmpeg
// with every codec library it links) lives in a module of its own,
// glintara-avi.so, loaded when the first AVI file is opened; the programs'
// side of AviFile.h and AviPlayback.h forwards every call through this
// table. Plain calls only: no exception and no library type crosses it.

#include "platform/avifile/AviFile.h"

#include <cstddef>
#include <cstdint>

namespace avifile {

inline constexpr char AviModuleName[] = "glintara-avi.so";

// A player's video and sound streams inside the module.
struct VideoHandle;
struct SoundHandle;

struct VideoLayout {
    int width = 0;
    int height = 0;
    std::int64_t frameCount = 0;
    std::uint32_t rate = 1;
    std::uint32_t scale = 1;
};

struct AviModuleTable {
    static constexpr const char* Entry = "glintara_avi_module";
    static constexpr std::uint32_t Version = 1;

    std::uint32_t version;
    // The calls of AviFile.h; the frame's bytes stay the decompressor's.
    void (*FileInit)();
    void (*FileExit)();
    AviResult (*FileOpen)(AviFile** file, const char* path, unsigned mode);
    void (*FileRelease)(AviFile* file);
    AviResult (*FileGetStream)(AviFile* file, AviStream** stream, std::uint32_t type, int index);
    void (*StreamRelease)(AviStream* stream);
    AviResult (*StreamInfo)(AviStream* stream, AviStreamInfo* info, std::int32_t size);
    AviResult (*StreamReadFormat)(AviStream* stream, std::int32_t position, void* format, std::int32_t* size);
    AviResult (*StreamBeginStreaming)(AviStream* stream, std::int32_t start, std::int32_t end, std::int32_t rate);
    AviFrameDecoder* (*GetFrameOpen)(AviStream* stream);
    void (*GetFrameClose)(AviFrameDecoder* decoder);
    const std::uint8_t* (*GetFrame)(AviFrameDecoder* decoder, std::int32_t position, std::size_t* size);
    // The calls of AviPlayback.h; null handles where Open answers none.
    VideoHandle* (*VideoOpen)(const char* path, VideoLayout* layout);
    void (*VideoClose)(VideoHandle* video);
    const std::uint8_t* (*VideoFrame)(VideoHandle* video, std::int64_t index, std::size_t* size);
    SoundHandle* (*SoundOpen)(const char* path, int* sampleRate, int* channels);
    void (*SoundClose)(SoundHandle* sound);
    const std::int16_t* (*SoundNext)(SoundHandle* sound, std::size_t* count);
    bool (*SoundSeekTo)(SoundHandle* sound, std::int64_t milliseconds);
};

} // namespace avifile
