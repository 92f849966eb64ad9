#include "gif/reading/GIFLzwDecoder.h"

#include "gif/model/GIFItem.h"
#include "gif/reading/GIFStreamIO.h"
#include "gif/GIFTypes.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int TableSize = 4096;
constexpr int StackSize = 8192;

// Every byte value followed by slack, so that a literal code can be copied
// like any other string, 8 bytes at a time.
struct ByteValues {
    std::uint8_t values[256 + 8];
    constexpr ByteValues() : values()
    {
        for (int i = 0; i < 256 + 8; ++i)
            values[i] = static_cast<std::uint8_t>(i);
    }
};
constexpr ByteValues Literals;

// Copies a string that lies before to (or outside the output). With room
// for it, whole 8-byte words are moved; the few bytes written past the
// string are overwritten by later output or by the final fill.
[[gnu::noinline]] void CopyLongString(std::uint8_t* to, const std::uint8_t* from, std::size_t length,
                                      std::size_t room)
{
    if (length + 8 <= room) {
        for (std::size_t i = 0; i < length; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, from + i, 8);
            std::memcpy(to + i, &word, 8);
        }
    } else {
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

// Most strings are short: one word moves them, and the rare long one does
// not cost the decoding loop its registers.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::size_t length, std::size_t room)
{
    if (length <= 8 && room >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
    } else {
        CopyLongString(to, from, length, room);
    }
}

} // namespace

void SkipSubBlocks(TStream& stream)
{
    std::uint8_t count = 0;
    while (TryReadByte(stream, count) && count != 0)
        SkipForward(stream, count);
}

GifLzwDecoder::GifLzwDecoder(TStream& stream, int minCodeSize, TGIFItem& reporter)
    : stream_(stream), reporter_(reporter), copyAllowed_(minCodeSize <= 8),
      clear_(1 << minCodeSize), end_(clear_ + 1)
{
    for (int slot = 0; slot < clear_; ++slot)
        suffix_[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(slot);
    if (copyAllowed_) {
        for (int slot = 0; slot < clear_; ++slot) {
            stringFrom_[static_cast<std::size_t>(slot)] = Literals.values + slot;
            stringLength_[static_cast<std::size_t>(slot)] = 1;
        }
    }
    highWater_ = 0;
}

int GifLzwDecoder::PullValue()
{
    if (stackTop_ > 0)
        return stack_[static_cast<std::size_t>(--stackTop_)];
    return DecodeStep();
}

std::size_t GifLzwDecoder::Fill(std::uint8_t* out, std::size_t count, bool contiguous)
{
    std::size_t n = 0;
    // While clean, every entry's string is a stretch of earlier output.
    bool clean = false;
    std::size_t prevStart = 0;
    std::size_t prevLength = 0;
    while (n < count) {
        if (stackTop_ > 0) {
            n += PopInto(out + n, count - n);
            continue;
        }
        if (!clean) {
            int restarts = restarts_;
            int value = DecodeStep();
            if (value < 0)
                return n;
            if (contiguous && copyAllowed_ && restarts != restarts_ && value < clear_) {
                clean = true;
                prevStart = n;
                prevLength = 1;
            }
            out[n++] = static_cast<std::uint8_t>(value);
            continue;
        }
        n = CopyRun(out, n, count, prevStart, prevLength);
        if (n >= count)
            break;
        const int code = ReadCode(width_);
        if (code < 0)
            return n;
        const std::size_t room = count - n;
        std::size_t length = stringLength_[static_cast<std::size_t>(code)];
        if (length - 1 < room) {
            CopyString(out + n, stringFrom_[static_cast<std::size_t>(code)], length, room);
        } else if (code == clear_) {
            int value = RestartTable();
            if (value < 0)
                return n;
            clean = value < clear_;
            prevStart = n;
            prevLength = 1;
            out[n++] = static_cast<std::uint8_t>(value);
            continue;
        } else if (code == end_) {
            SkipToTerminator();
            return n;
        } else if (code == nextFree_ && prevLength + 1 <= room) {
            // The string of the previous code plus its own first value.
            length = prevLength + 1;
            CopyString(out + n, out + prevStart, prevLength, room);
            out[n + prevLength] = out[prevStart];
        } else {
            // A string crossing the end of the output, or a code beyond the
            // table: the general path takes over until the next clear code.
            clean = false;
            out[n++] = static_cast<std::uint8_t>(Expand(code));
            continue;
        }
        firstValue_ = out[n];
        AddCopyableEntry(out + prevStart, prevLength + 1);
        prevCode_ = code;
        prevStart = n;
        prevLength = length;
        n += length;
    }
    return n;
}

// The common case of clean data, kept in locals so that the stores into
// the output (which may alias anything) do not force the state back to
// memory: codes whose string is a stretch of earlier output, or the string
// of the previous code plus its first value, while their bits lie in the
// current sub-block. Stops before the first code that needs more care.
std::size_t GifLzwDecoder::CopyRun(std::uint8_t* out, std::size_t n, std::size_t count, std::size_t& prevStart,
                                   std::size_t& prevLength)
{
    const std::uint8_t* const bytes = buffer_.data();
    // Codes ending exactly at the last bit are left to ReadCode, which reads
    // on first, as it always has.
    const int bitLimit = validBits_;
    int bitPos = bitPos_;
    int width = width_;
    std::uint32_t mask = (1u << width) - 1;
    int widthLimit = widthLimit_;
    int nextFree = nextFree_;
    int prevCode = prevCode_;
    std::size_t start = prevStart;
    std::size_t previous = prevLength;
    while (bitPos + width < bitLimit) {
        std::uint64_t word;
        std::memcpy(&word, bytes + (bitPos >> 3), 8);
        const auto code = static_cast<std::size_t>((word >> (bitPos & 7)) & mask);
        const std::size_t room = count - n;
        std::size_t length = stringLength_[code];
        if (length - 1 < room) {
            CopyString(out + n, stringFrom_[code], length, room);
        } else if (code == static_cast<std::size_t>(nextFree) && previous + 1 <= room) {
            length = previous + 1;
            CopyString(out + n, out + start, previous, room);
            out[n + previous] = out[start];
        } else {
            break;
        }
        bitPos += width;
        if (nextFree < TableSize) {
            const auto slot = static_cast<std::size_t>(nextFree);
            stringFrom_[slot] = out + start;
            stringLength_[slot] = static_cast<std::uint16_t>(previous + 1);
            prefix_[slot] = static_cast<std::uint16_t>(prevCode);
            suffix_[slot] = out[n];
            ++nextFree;
            if (nextFree >= widthLimit && widthLimit < TableSize) {
                widthLimit *= 2;
                ++width;
                mask = (1u << width) - 1;
            }
        }
        prevCode = static_cast<int>(code);
        start = n;
        previous = length;
        n += length;
    }
    bitPos_ = bitPos;
    width_ = width;
    widthLimit_ = widthLimit;
    nextFree_ = nextFree;
    highWater_ = std::max(highWater_, nextFree);
    prevCode_ = prevCode;
    firstValue_ = out[start];
    prevStart = start;
    prevLength = previous;
    return n;
}

void GifLzwDecoder::AddCopyableEntry(const std::uint8_t* from, std::size_t length)
{
    if (nextFree_ < TableSize) {
        stringFrom_[static_cast<std::size_t>(nextFree_)] = from;
        stringLength_[static_cast<std::size_t>(nextFree_)] = static_cast<std::uint16_t>(length);
    }
    AddEntry();
}

int GifLzwDecoder::DecodeStep()
{
    if (finished_)
        return -2;
    int code = ReadCode(width_);
    if (code < 0)
        return code;
    if (code == clear_)
        return RestartTable();
    if (code == end_) {
        SkipToTerminator();
        return -2;
    }
    return Expand(code);
}

int GifLzwDecoder::RestartTable()
{
    // Copyable strings above the clear code were only made below highWater_.
    std::fill(stringLength_.begin() + clear_, stringLength_.begin() + std::max(highWater_, clear_), std::uint16_t{0});
    width_ = 0;
    while ((1 << width_) <= clear_)
        ++width_;
    widthLimit_ = 2 * clear_;
    nextFree_ = clear_ + 2;
    highWater_ = nextFree_;
    stackTop_ = 0;
    ++restarts_;
    int code;
    do
        code = ReadCode(width_);
    while (code == clear_);
    // Whatever follows the clear code is taken as a value, even a code that
    // names no string yet.
    firstValue_ = code;
    prevCode_ = code;
    return code;
}

int GifLzwDecoder::Expand(int code)
{
    const int incoming = code;
    if (code >= nextFree_) {
        Push(firstValue_);
        code = prevCode_;
    }
    while (code >= clear_) {
        const auto slot = static_cast<std::size_t>(code);
        const bool stored = code >= clear_ + 2 && code < nextFree_;
        const int prefix = stored ? prefix_[slot] : 0;
        Push(stored ? suffix_[slot] : 0);
        if (prefix == code)
            throw GIFException("Circular decoder table entry");
        code = prefix;
    }
    firstValue_ = suffix_[static_cast<std::size_t>(code)];
    Push(firstValue_);
    AddEntry();
    prevCode_ = incoming;
    return stack_[static_cast<std::size_t>(--stackTop_)];
}

void GifLzwDecoder::AddEntry()
{
    if (nextFree_ >= TableSize)
        return;
    const auto slot = static_cast<std::size_t>(nextFree_);
    // The previous code is a code read at no more than 12 bits; the mask
    // only keeps a value that can never arise inside the table.
    prefix_[slot] = static_cast<std::uint16_t>(prevCode_ & (TableSize - 1));
    suffix_[slot] = static_cast<std::uint16_t>(firstValue_);
    ++nextFree_;
    highWater_ = std::max(highWater_, nextFree_);
    if (nextFree_ >= widthLimit_ && widthLimit_ < TableSize) {
        widthLimit_ *= 2;
        ++width_;
    }
}

void GifLzwDecoder::Push(int value)
{
    // Only a table whose prefixes run in a cycle can expand this far.
    if (stackTop_ >= StackSize)
        throw GIFException("Circular decoder table entry");
    stack_[static_cast<std::size_t>(stackTop_++)] = static_cast<std::uint16_t>(value);
}

std::size_t GifLzwDecoder::PopInto(std::uint8_t* out, std::size_t room)
{
    std::size_t taken = std::min(room, static_cast<std::size_t>(stackTop_));
    for (std::size_t i = 0; i < taken; ++i)
        out[i] = static_cast<std::uint8_t>(stack_[static_cast<std::size_t>(--stackTop_)]);
    return taken;
}

void GifLzwDecoder::SkipToTerminator()
{
    if (!terminatorRead_)
        SkipSubBlocks(stream_);
    // The image data is over: nothing after the terminator belongs to it.
    terminatorRead_ = true;
    noMoreData_ = true;
    finished_ = true;
}

int GifLzwDecoder::ReadCode(int width)
{
    if (firstCode_) {
        // Decoding always starts as if the data began with a clear code.
        firstCode_ = false;
        return clear_;
    }
    if (bitPos_ + width >= validBits_ && (!noMoreData_ || bitPos_ + width > validBits_)) {
        // A code that fits the bits at hand is still read when no more come.
        if (!Refill(width) && bitPos_ + width > validBits_)
            return -1;
    }
    const auto at = static_cast<std::size_t>(bitPos_ >> 3);
    std::uint32_t bits = buffer_[at] | buffer_[at + 1] << 8 | static_cast<std::uint32_t>(buffer_[at + 2]) << 16;
    int code = static_cast<int>((bits >> (bitPos_ & 7)) & ((1u << width) - 1));
    bitPos_ += width;
    return code;
}

bool GifLzwDecoder::Refill(int width)
{
    do {
        if (noMoreData_) {
            reporter_.Warn(GifWarningSeverity, "Decoder bit buffer under-run");
            return false;
        }
        std::uint8_t count = 0;
        if (!TryReadByte(stream_, count))
            return false;
        // The unread bits, fewer than 16, sit in the last two valid bytes.
        buffer_[0] = buffer_[static_cast<std::size_t>(validBytes_ - 2)];
        buffer_[1] = buffer_[static_cast<std::size_t>(validBytes_ - 1)];
        int got = 0;
        if (count == 0) {
            terminatorRead_ = true;
            noMoreData_ = true;
        } else {
            got = static_cast<int>(stream_.Read(buffer_.data() + 2, count));
            if (got < count)
                reporter_.Warn(GifWarningSeverity, "Premature end of data");
        }
        validBytes_ = got + 2;
        bitPos_ = bitPos_ - validBits_ + 16;
        validBits_ = validBytes_ * 8;
    } while (bitPos_ + width > validBits_);
    return true;
}
