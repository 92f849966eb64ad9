#pragma once
// What the ffmpeg command-line tool decodes from a file: the reference that
// our own decoding is held against. The tool must be installed (the setup
// script installs it); a missing tool fails the test loudly.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testfiles {

// Every frame of the first video stream as ffmpeg decodes it, converted
// with its default scaler settings to RGB (3 bytes a pixel, top row first),
// for frames of width x height. Raises std::runtime_error when ffmpeg fails
// or gives no whole frame.
std::vector<std::vector<std::uint8_t>> FfmpegFramesRgb(const std::filesystem::path& video, int width, int height);

// The first sound stream as interleaved signed 16-bit samples.
std::vector<std::int16_t> FfmpegSamples(const std::filesystem::path& video);

} // namespace testfiles
