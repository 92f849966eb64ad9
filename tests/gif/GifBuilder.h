#pragma once
// Builds GIF byte streams for the tests: an LZW encoder whose code widths
// follow the decoder's table, sub-block packing and the blocks around it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace gifbuild {

using Bytes = std::vector<std::uint8_t>;

// Codes with the width each is written at, least significant bit first.
class CodeWriter {
public:
    void Put(int code, int width)
    {
        for (int bit = 0; bit < width; ++bit) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            if (code & (1 << bit))
                bytes_.back() |= static_cast<std::uint8_t>(1 << (used_ % 8));
            ++used_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// Raw codes at explicit widths, for hand-made data.
inline Bytes Codes(std::initializer_list<std::pair<int, int>> codeAndWidth)
{
    CodeWriter writer;
    for (auto [code, width] : codeAndWidth)
        writer.Put(code, width);
    return writer.bytes();
}

struct LzwOptions {
    bool clearWhenFull = true;  // otherwise keep going with a full table
    bool endCode = true;
};

// A plain LZW encoder. The decoder adds each entry one code later than the
// encoder, so code widths follow the decoder's count of entries.
inline Bytes LzwEncode(const Bytes& pixels, int minCodeSize, LzwOptions options = {})
{
    const int clear = 1 << minCodeSize;
    CodeWriter writer;
    // Code of (prefix code, value), -1 when absent; a flat table so that
    // frames of millions of pixels encode quickly.
    std::vector<int> table(std::size_t{4096} * 256, -1);
    std::vector<std::size_t> used;
    auto slot = [](int prefix, std::uint8_t value) { return static_cast<std::size_t>(prefix) * 256 + value; };
    int encoderNext = clear + 2;
    int decoderNext = clear + 2;
    bool firstAfterClear = true;
    auto width = [&] {
        int w = minCodeSize + 1;
        while (w < 12 && (1 << w) <= decoderNext)
            ++w;
        return w;
    };
    auto emit = [&](int code) {
        writer.Put(code, width());
        if (!firstAfterClear && decoderNext < 4096)
            ++decoderNext;
        firstAfterClear = false;
    };
    auto restart = [&] {
        writer.Put(clear, width());
        for (std::size_t entry : used)
            table[entry] = -1;
        used.clear();
        encoderNext = decoderNext = clear + 2;
        firstAfterClear = true;
    };
    restart();
    int current = -1;
    for (std::uint8_t value : pixels) {
        if (current < 0) {
            current = value;
            continue;
        }
        if (const int found = table[slot(current, value)]; found >= 0) {
            current = found;
            continue;
        }
        emit(current);
        if (encoderNext < 4096) {
            table[slot(current, value)] = encoderNext++;
            used.push_back(slot(current, value));
        } else if (options.clearWhenFull) {
            restart();
        }
        current = value;
    }
    if (current >= 0)
        emit(current);
    if (options.endCode)
        writer.Put(clear + 1, width());
    return writer.bytes();
}

// Data packed into sub-blocks of at most blockSize bytes, plus terminator.
inline Bytes SubBlocks(const Bytes& data, std::size_t blockSize = 255, bool terminator = true)
{
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        std::size_t n = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (terminator)
        out.push_back(0);
    return out;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void Word(Bytes& to, int value)
{
    to.push_back(static_cast<std::uint8_t>(value));
    to.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Signature, screen descriptor and a grey global table of 2^(bits) entries
// (none when bits is 0).
inline Bytes Header(int width, int height, int tableBits = 1, const char* signature = "GIF89a")
{
    Bytes out(signature, signature + 6);
    Word(out, width);
    Word(out, height);
    out.push_back(tableBits > 0 ? static_cast<std::uint8_t>(0x80 | (tableBits - 1)) : 0);
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < (tableBits > 0 ? 1 << tableBits : 0); ++i)
        out.insert(out.end(), 3, static_cast<std::uint8_t>(i));
    return out;
}

inline Bytes Descriptor(int left, int top, int width, int height, std::uint8_t flags = 0)
{
    Bytes out{0x2C};
    Word(out, left);
    Word(out, top);
    Word(out, width);
    Word(out, height);
    out.push_back(flags);
    return out;
}

// Descriptor, minimum code size and encoded data of a frame.
inline Bytes Frame(int width, int height, const Bytes& pixels, int minCodeSize = 2, std::uint8_t flags = 0)
{
    Bytes out = Descriptor(0, 0, width, height, flags);
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    Append(out, SubBlocks(LzwEncode(pixels, minCodeSize)));
    return out;
}

inline Bytes ControlExtension(std::uint8_t flags, int delay, std::uint8_t transparent)
{
    Bytes out{0x21, 0xF9, 4, flags};
    Word(out, delay);
    out.push_back(transparent);
    out.push_back(0);
    return out;
}

inline Bytes Comment(std::initializer_list<std::string> lines)
{
    Bytes out{0x21, 0xFE};
    for (const std::string& line : lines) {
        out.push_back(static_cast<std::uint8_t>(line.size()));
        out.insert(out.end(), line.begin(), line.end());
    }
    out.push_back(0);
    return out;
}

inline Bytes Application(const std::string& identifier, const Bytes& subBlocks)
{
    Bytes out{0x21, 0xFF, static_cast<std::uint8_t>(identifier.size())};
    out.insert(out.end(), identifier.begin(), identifier.end());
    Append(out, subBlocks);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        Append(out, part);
    return out;
}

inline const Bytes Trailer{0x3B};

} // namespace gifbuild
