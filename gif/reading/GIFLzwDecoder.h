#pragma once
// The variable-width LZW decoder of GIF image data. Codes are read least
// significant bit first from the data sub-blocks; strings come out of the
// table in reverse onto an expansion stack. All of its storage is fixed
// size and lives in the decoder object (no heap).

#include <array>
#include <cstddef>
#include <cstdint>

class TStream;
class TGIFItem;

class GifLzwDecoder {
public:
    // The largest minimum code size whose codes fit the 4096-entry table.
    static constexpr int MaxMinCodeSize = 11;

    // minCodeSize must be at most MaxMinCodeSize; warnings go to reporter.
    GifLzwDecoder(TStream& stream, int minCodeSize, TGIFItem& reporter);
    GifLzwDecoder(const GifLzwDecoder&) = delete;
    GifLzwDecoder& operator=(const GifLzwDecoder&) = delete;

    // Stores the low 8 bits of up to count values; answers how many were
    // stored before the data ran out or the end code came. With contiguous
    // set, the values of this call land one after another in out, which
    // lets repeated strings be copied from earlier output; such copies go a
    // word at a time and may write up to FillOvershoot bytes past the values
    // stored (never past count).
    std::size_t Fill(std::uint8_t* out, std::size_t count, bool contiguous);
    static constexpr std::size_t FillOvershoot = 7;
    // One value; -1 when the data ran out, -2 at the end code.
    int PullValue();

private:
    int DecodeStep();
    int RestartTable();
    int Expand(int code);
    void AddEntry();
    void Push(int value);
    std::size_t PopInto(std::uint8_t* out, std::size_t room);
    std::size_t CopyRun(std::uint8_t* out, std::size_t n, std::size_t count, std::size_t& prevStart,
                        std::size_t& prevLength);
    void AddCopyableEntry(const std::uint8_t* from, std::size_t length);
    void SkipToTerminator();
    int ReadCode(int width);
    bool Refill(int width);

    TStream& stream_;
    TGIFItem& reporter_;
    bool copyAllowed_;

    int clear_;
    int end_;
    int width_ = 0;
    int widthLimit_ = 0;
    int nextFree_ = 0;
    int highWater_ = 0;
    int firstValue_ = 0;
    int prevCode_ = 0;
    int restarts_ = 0;
    bool finished_ = false;

    // Slots from the clear code up are only read below nextFree_; every
    // other slot reads as prefix 0 and suffix 0 without being stored.
    std::array<std::uint16_t, 4096> prefix_;
    std::array<std::uint16_t, 4096> suffix_;
    std::array<std::uint16_t, 8192> stack_;
    int stackTop_ = 0;
    // Where each code's string can be copied from, and its length: the
    // values themselves for codes below the clear code, a stretch of earlier
    // output for entries made while the table was built from clean data.
    // Length 0 marks every code that needs a closer look (clear, end, codes
    // not yet in the table, entries made by the general path).
    std::array<const std::uint8_t*, 4096> stringFrom_;
    std::array<std::uint16_t, 4096> stringLength_{};

    // Two bytes carried over from the previous sub-block, then the current
    // one; spare bytes so that a code can always be fetched as one 8-byte word.
    std::array<std::uint8_t, 2 + 256 + 8> buffer_{};
    int bitPos_ = 0;
    int validBits_ = 0;
    int validBytes_ = 2;
    bool noMoreData_ = false;
    bool terminatorRead_ = false;
    bool firstCode_ = true;
};

// Skips data sub-blocks up to and including the terminator (or the end).
void SkipSubBlocks(TStream& stream);
