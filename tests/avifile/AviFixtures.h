#pragma once
// The AVI fixtures of tests/avifile/data (made by make_fixtures.sh) and what
// ffmpeg itself decodes from them.

#include <cstdint>
#include <string>

class TGraphic;

namespace avitest {

// The path of a fixture, after checking that it is there and not empty: a
// failure test must never pass because its file is missing.
std::string Fixture(const std::string& name);

// The Adler-32 checksum (as ffmpeg computes it, from 0) of frame 0 of a fixture as ffmpeg decodes it to
// 24-bit BGR rows, top row first (expected.txt).
std::uint32_t ExpectedFrameChecksum(const std::string& name);

// The same checksum of a graphic drawn at its own size onto a 24-bit canvas.
std::uint32_t DrawnChecksum(TGraphic& graphic);

} // namespace avitest
