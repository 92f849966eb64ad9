// The sound module: the system's default audio output through Qt
// Multimedia, behind the table of SoundSinkModule.h, its one exported
// symbol. It runs on the caller's thread (the main thread) like the rest of
// the toolkit.

#include "platform/ui/SoundSinkModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <memory>

// Owns the QAudioSink. io is the push-mode device from start(); it stays null while the output is
// not started, and Suspend, BytesFree and Write test it for that.
struct SoundSink {
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;
};

namespace {

SoundSink* Open(int sampleRate, int channels, int bufferMs)
{
    // Every failure, thrown or not, ends as null, so no exception leaves the module.
    try {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return nullptr;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return nullptr;
        auto output = std::make_unique<SoundSink>();
        output->sink = std::make_unique<QAudioSink>(device, format);
        // bytesForDuration takes microseconds: 100 ms at 44100 Hz, stereo, 16-bit is 17640 bytes.
        output->sink->setBufferSize(format.bytesForDuration(std::int64_t{bufferMs} * 1000));
        // The caller owns the sink and gives it back through Close.
        return output.release();
    } catch (...) {
        return nullptr;
    }
}

void Close(SoundSink* sink) { delete sink; }

void Start(SoundSink* sink)
{
    if (sink->io == nullptr)
        sink->io = sink->sink->start();
    else
        sink->sink->resume();
}

void Suspend(SoundSink* sink)
{
    if (sink->io != nullptr)
        sink->sink->suspend();
}

void Stop(SoundSink* sink)
{
    // Clearing io makes the next Start call start() again instead of resume().
    sink->sink->stop();
    sink->io = nullptr;
}

bool Failed(SoundSink* sink) { return sink->sink->error() != QAudio::NoError; }

std::int64_t BytesFree(SoundSink* sink) { return sink->io != nullptr ? sink->sink->bytesFree() : 0; }

std::int64_t Write(SoundSink* sink, const char* bytes, std::int64_t size)
{
    return sink->io != nullptr ? sink->io->write(bytes, size) : -1;
}

// The order of the entries follows the fields of SoundSinkTable.
const SoundSinkTable ModuleTable{SoundSinkTable::Version, Open, Close, Start, Suspend, Stop, Failed, BytesFree, Write};

} // namespace

// extern "C" keeps the name unmangled, matching SoundSinkTable::Entry, and default visibility
// exports it.
extern "C" __attribute__((visibility("default"))) const void* glintara_sound_module() { return &ModuleTable; }
