#pragma once
// Limits of the AVI file services against hostile files.

#include <cstdint>

namespace avifile {

// Pixels of one decoded frame. 8K video frames have 2^25; a frame passes
// through three copies on its way to the screen (the decoder's picture, the
// packed bitmap, the picture's bitmap), which this keeps within a few
// hundred MiB. FFmpeg alone would accept about 2^28.
constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 26;

} // namespace avifile
