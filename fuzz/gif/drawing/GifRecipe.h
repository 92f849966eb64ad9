#pragma once
// Turns fuzz bytes into an animated GIF: the bytes choose the screen, the
// palettes, the frames and their control extensions, and where the file is
// cut, while the blocks around them stay well formed, so that the search
// spends its time in the painter rather than in the header checks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gifrecipe {

using Bytes = std::vector<std::uint8_t>;

// Reads the fuzz bytes front to back; past the end every read answers 0,
// so that any prefix of an input is an input too.
class FuzzReader {
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    bool Bit() { return Byte() & 1; }
    // A value in [low, high].
    int Range(int low, int high) { return low + Byte() % (high - low + 1); }
    bool Exhausted() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Keeps the generated frames small: the painter's paths, not the pixel
// loops, are what the search is after.
constexpr int MaxScreenSide = 16;
constexpr int MaxFrameSide = 12;
constexpr int MaxFrames = 8;
constexpr int MaxControlsPerFrame = 3;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void AppendWord(Bytes& out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void AppendSubBlocks(Bytes& out, const Bytes& data)
{
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

// LZW data that never lets the code table grow past the first code width:
// a clear code before the decoder's table would widen. Every pixel is one
// literal code.
inline Bytes LiteralLzw(const Bytes& pixels, int minCodeSize, bool endCode)
{
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    const int perClear = std::max(1, clear - 3);
    Bytes out;
    int used = 0;
    auto put = [&](int code) {
        for (int bit = 0; bit < width; ++bit, ++used) {
            if (used % 8 == 0)
                out.push_back(0);
            if (code & (1 << bit))
                out.back() |= static_cast<std::uint8_t>(1 << (used % 8));
        }
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % static_cast<std::size_t>(perClear) == 0)
            put(clear);
        put(pixels[i] & (clear - 1));
    }
    if (endCode)
        put(clear + 1);
    return out;
}

// A colour table of 2^(sizeBits+1) entries, coloured from the bytes.
inline void AppendTable(Bytes& out, FuzzReader& in, int sizeBits)
{
    const int entries = 2 << sizeBits;
    const std::uint8_t seed = in.Byte();
    for (int i = 0; i < entries * 3; ++i)
        out.push_back(static_cast<std::uint8_t>(seed * 37 + i * 71));
}

inline void AppendLoopExtension(Bytes& out, int count)
{
    out.insert(out.end(), {0x21, 0xFF, 11});
    const std::string id = "NETSCAPE2.0";
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), {3, 1});
    AppendWord(out, count);
    out.push_back(0);
}

// A frame's place on one axis: inside the screen, overhanging its far
// edge, or wholly beyond it.
inline int FramePosition(FuzzReader& in, int screenSide)
{
    switch (in.Byte() % 4) {
    case 0: return 0;
    case 1: return in.Range(0, screenSide);
    case 2: return std::max(0, screenSide - 2 + in.Range(0, 4));
    default: return 0xFFFF - in.Range(0, 3);
    }
}

inline void AppendFrame(Bytes& out, FuzzReader& in, int screenW, int screenH, int globalBits)
{
    const std::uint8_t shape = in.Byte();
    const int controls = shape % (MaxControlsPerFrame + 1);
    for (int i = 0; i < controls; ++i) {
        const std::uint8_t flags = in.Byte() & 0x1F;  // disposal 0..7, user input, transparency
        out.insert(out.end(), {0x21, 0xF9, 4, flags});
        AppendWord(out, in.Range(0, 4));
        out.push_back(in.Byte());
        out.push_back(0);
    }
    if (shape & 0x04)
        AppendLoopExtension(out, in.Range(0, 3));
    if (shape & 0x08)
        out.insert(out.end(), {0x21, 0xFE, 2, 'h', 'i', 0});

    const int left = FramePosition(in, screenW);
    const int top = FramePosition(in, screenH);
    const int width = in.Range(shape & 0x10 ? 0 : 1, MaxFrameSide);
    const int height = in.Range(shape & 0x10 ? 0 : 1, MaxFrameSide);
    const std::uint8_t packed = in.Byte();
    const bool local = packed & 0x80;
    const bool interlaced = packed & 0x40;
    const int localBits = packed & 7;
    out.push_back(0x2C);
    AppendWord(out, left);
    AppendWord(out, top);
    AppendWord(out, width);
    AppendWord(out, height);
    out.push_back(static_cast<std::uint8_t>((local ? 0x80 : 0) | (interlaced ? 0x40 : 0) | localBits));
    if (local)
        AppendTable(out, in, localBits);

    const int tableBits = local ? localBits : globalBits < 0 ? 1 : globalBits;
    const int minCodeSize = std::max(2, tableBits + 1);
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::uint8_t stride = in.Byte();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(in.Exhausted() ? i * stride : in.Byte());
    // Now and then the data stops short of the frame or of its end code.
    const std::uint8_t damage = in.Byte();
    if (damage % 8 == 1)
        pixels.resize(pixels.size() / 2);
    AppendSubBlocks(out, LiteralLzw(pixels, minCodeSize, damage % 8 != 2));
}

// The picture the bytes describe, with its screen, palettes, looping
// extension and frames, cut short where they say.
inline Bytes Build(FuzzReader& in)
{
    const std::uint8_t head = in.Byte();
    Bytes out = {'G', 'I', 'F', '8', static_cast<std::uint8_t>(head & 1 ? '7' : '9'), 'a'};
    const int screenW = in.Range(head & 2 ? 0 : 1, MaxScreenSide);
    const int screenH = in.Range(head & 2 ? 0 : 1, MaxScreenSide);
    AppendWord(out, screenW);
    AppendWord(out, screenH);
    const bool global = head & 4;
    const int globalBits = global ? in.Byte() & 7 : -1;
    out.push_back(static_cast<std::uint8_t>(global ? 0x80 | 0x70 | globalBits : 0x70));
    out.push_back(in.Byte());  // background index
    out.push_back(0);
    if (global)
        AppendTable(out, in, globalBits);
    if (head & 8)
        AppendLoopExtension(out, in.Range(0, 3));

    const int frames = in.Range(0, MaxFrames);
    for (int i = 0; i < frames; ++i)
        AppendFrame(out, in, screenW, screenH, globalBits);
    if (!(head & 0x10))
        out.push_back(0x3B);
    if (head & 0x20)
        out.resize(out.size() * in.Byte() / 256);
    return out;
}

} // namespace gifrecipe
