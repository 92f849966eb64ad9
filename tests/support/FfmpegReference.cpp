/*
 * Runs the ffmpeg tool as a child process and collects its standard output as reference data.
 * RunFfmpeg does the running and the error checks, and the two public functions choose the first
 * video or audio stream and a raw output format, then cut or convert the bytes.
 */
#include "tests/support/FfmpegReference.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testfiles {

namespace {

// The standard output of ffmpeg with these arguments after the input.
std::vector<std::uint8_t> RunFfmpeg(const std::filesystem::path& input, const std::string& arguments)
{
    // The input path is put in single quotes for the shell, the output goes to standard output
    // (the trailing dash) and error text is thrown away, so only pclose's status reports a
    // failure.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + input.string() + "' " +
                                arguments + " - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + command);
    std::vector<std::uint8_t> output;
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.insert(output.end(), buffer, buffer + got);
    const int status = ::pclose(pipe);
    // Empty output counts as a failure too, so callers never get a stream with no data.
    if (status != 0 || output.empty())
        throw std::runtime_error("ffmpeg gave nothing (status " + std::to_string(status) + "): " + command);
    return output;
}

} // namespace

std::vector<std::vector<std::uint8_t>> FfmpegFramesRgb(const std::filesystem::path& video, int width, int height)
{
    const std::vector<std::uint8_t> bytes = RunFfmpeg(video, "-map 0:v:0 -f rawvideo -pix_fmt rgb24");
    const auto frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // Raw RGB carries no framing, so the byte count must divide exactly: at 4 by 2 a frame is 24
    // bytes and 72 bytes give three frames, while 70 bytes, or a zero width, throws.
    if (frameBytes == 0 || bytes.size() % frameBytes != 0)
        throw std::runtime_error("ffmpeg's frames of " + video.string() + " are not " + std::to_string(width) + " x " +
                                 std::to_string(height));
    std::vector<std::vector<std::uint8_t>> frames;
    for (auto at = bytes.begin(); at != bytes.end(); at += static_cast<std::ptrdiff_t>(frameBytes))
        frames.emplace_back(at, at + static_cast<std::ptrdiff_t>(frameBytes));
    return frames;
}

std::vector<std::int16_t> FfmpegSamples(const std::filesystem::path& video)
{
    const std::vector<std::uint8_t> bytes = RunFfmpeg(video, "-map 0:a:0 -f s16le -acodec pcm_s16le");
    // Two bytes make one sample, so an odd trailing byte is dropped; the copy keeps the
    // little-endian byte order that ffmpeg wrote.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace testfiles
