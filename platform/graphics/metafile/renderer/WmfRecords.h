#pragma once
// Walking the records of a Windows metafile, for the passes that read or
// rewrite them before libwmf plays them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace wmf_records {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableBytes = 22;
constexpr std::size_t HeaderBytes = 18;
constexpr std::size_t RecordHeaderBytes = 6;
constexpr std::uint16_t MetaSaveDC = 0x001E;
constexpr std::uint16_t MetaRestoreDC = 0x0127;

inline std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Load32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(Load16(p)) | static_cast<std::uint32_t>(Load16(p + 2)) << 16;
}

// Where the metafile header starts: after the placeable header, if any.
inline std::size_t HeaderAt(std::span<const std::uint8_t> data)
{
    return data.size() >= 4 && Load32(data.data()) == PlaceableKey ? PlaceableBytes : 0;
}

// Calls visit(record, end) for each record up to the end-of-file record,
// record being its bytes from its size field on and end the offset just
// past it, until visit answers false or a record's size does not fit.
template <typename Byte, typename Visit>
void ForEachRecord(std::span<Byte> data, Visit visit)
{
    const std::size_t headerAt = HeaderAt(data);
    if (data.size() < headerAt + HeaderBytes)
        return;
    std::size_t at = headerAt + std::size_t{2} * Load16(data.data() + headerAt + 2);  // the header's size in words
    while (at + RecordHeaderBytes <= data.size()) {
        const std::size_t size = std::size_t{2} * Load32(data.data() + at);
        if (size < RecordHeaderBytes || size > data.size() - at || Load16(data.data() + at + 4) == 0)
            return;
        if (!visit(data.subspan(at, size), at + size))
            return;
        at += size;
    }
}

// The function of a record and its parameters.
template <typename Byte>
std::uint16_t FunctionOf(std::span<Byte> record) { return Load16(record.data() + 4); }
template <typename Byte>
std::span<Byte> ParamsOf(std::span<Byte> record) { return record.subspan(RecordHeaderBytes); }

// The states SaveDC keeps, and what RestoreDC brings back: a negative
// argument counts back from the latest state saved (-1), a positive one
// from the first (1); others name none.
template <typename State>
class SavedStates {
public:
    void Save(const State& current) { saved_.push_back(current); }

    // Makes the named state the current one and forgets those saved after
    // it; dropped(state) sees each state that goes (the current one
    // first). False, and nothing changes, when the argument names none.
    template <typename Dropped>
    bool Restore(int which, State& current, Dropped dropped)
    {
        const auto saved = static_cast<std::ptrdiff_t>(saved_.size());
        const std::ptrdiff_t index = which < 0 ? saved + which : which - 1;
        if (which == 0 || index < 0 || index >= saved)
            return false;
        dropped(std::as_const(current));
        current = saved_[static_cast<std::size_t>(index)];
        for (auto i = static_cast<std::size_t>(index) + 1; i < saved_.size(); ++i)
            dropped(std::as_const(saved_[i]));
        saved_.resize(static_cast<std::size_t>(index));
        return true;
    }

private:
    std::vector<State> saved_;
};

} // namespace wmf_records
