#pragma once
// The boundary between the media player and the system's audio output. The
// output comes from Qt Multimedia, which lives in a module of its own,
// glintara-sound.so, loaded when the first video with sound is opened, so
// that the viewer starts without it. Plain calls only: no exception and no
// library type crosses it.

#include <cstdint>

inline constexpr char SoundModuleName[] = "glintara-sound.so";

// An open audio output inside the module.
struct SoundSink;

struct SoundSinkTable {
    static constexpr const char* Entry = "glintara_sound_module";
    static constexpr std::uint32_t Version = 1;

    std::uint32_t version;
    // The default audio output for interleaved signed 16-bit samples,
    // holding about bufferMs ahead; none without an output or when it
    // cannot take that format.
    SoundSink* (*Open)(int sampleRate, int channels, int bufferMs);
    void (*Close)(SoundSink* sink);
    // Starts the output, or resumes it after Suspend.
    void (*Start)(SoundSink* sink);
    void (*Suspend)(SoundSink* sink);
    // Drops what the output holds; the next Start begins afresh.
    void (*Stop)(SoundSink* sink);
    bool (*Failed)(SoundSink* sink);
    // Bytes the output has room for now, and a write of up to size bytes
    // answering how many it took (0 or less: none).
    std::int64_t (*BytesFree)(SoundSink* sink);
    std::int64_t (*Write)(SoundSink* sink, const char* bytes, std::int64_t size);
};
