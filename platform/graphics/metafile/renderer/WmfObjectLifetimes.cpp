#include "platform/graphics/metafile/renderer/WmfObjectLifetimes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>

namespace {

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}
void PutU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kHeaderBytes = 18;
constexpr std::size_t kObjectCountAt = 10;  // in the metafile header
constexpr std::size_t kRecordHeaderBytes = 6;
// Object tables hold at most this many slots (a 16-bit count).
constexpr int kMostSlots = 0xFFFF;

enum Function : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRestoreDc = 0x0127,
    kSelectObject = 0x012D,
    kSelectPalette = 0x0234,
    kDeleteObject = 0x01F0,
    kSelectClipRegion = 0x012C,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kFillRegion = 0x0228,
    kFrameRegion = 0x0429,
};

// What the device context selects, one of each; regions are copied into
// the clipping when selected, never selected themselves.
enum Kind { kPen, kBrush, kFont, kPalette, kSelectableKinds, kRegion = kSelectableKinds };

std::optional<Kind> KindCreatedBy(std::uint16_t function)
{
    switch (function) {
    case 0x02FA: return kPen;
    case 0x02FC: case 0x01F9: case 0x0142: return kBrush;
    case 0x02FB: return kFont;
    case 0x00F7: return kPalette;
    case 0x06FF: return kRegion;
    default: return std::nullopt;
    }
}

// How many leading parameter words of a record name objects by slot.
int SlotWords(std::uint16_t function)
{
    switch (function) {
    case kSelectObject: case kSelectPalette: case kDeleteObject: case kSelectClipRegion: case kInvertRegion:
    case kPaintRegion: return 1;
    case kFillRegion: case kFrameRegion: return 2;  // region, brush
    default: return 0;
    }
}

// An object table that hands out its lowest free slot, as players do.
class SlotTable {
public:
    explicit SlotTable(int capacity) : capacity_(capacity) {}

    // -1 when the table is full.
    int Take()
    {
        if (!freed_.empty())
            return freed_.extract(freed_.begin()).value();
        return next_ < capacity_ ? next_++ : -1;
    }
    void Free(int slot) { freed_.insert(slot); }
    // One past the highest slot ever taken.
    int Used() const { return next_; }

private:
    std::set<int> freed_;
    int next_ = 0;
    int capacity_;
};

using Selection = std::array<int, kSelectableKinds>;  // slots, -1 for none

// Plays the object records as the format defines them, with the file's
// slots and with libwmf's, and notes the slots to write.
class Rewrite {
public:
    explicit Rewrite(int fileSlots) : fileSlots_(fileSlots), file_(fileSlots), ours_(kMostSlots)
    {
        current_.fill(-1);
        mapped_.assign(static_cast<std::size_t>(fileSlots), -1);
    }

    // False when a table overflows: the file is then left as it is.
    bool Play(std::span<std::uint8_t> record);
    void Apply(std::span<std::uint8_t> header) const;
    // Only files that keep an object change, and only while the slot that
    // stays empty fits in 16 bits.
    bool Needed() const { return kept_ && EmptySlot() < kMostSlots; }

private:
    struct Edit {
        std::uint8_t* at;
        int slot;  // -1: the slot that stays empty
    };

    int EmptySlot() const { return std::max(fileSlots_, ours_.Used()); }
    bool Create(Kind kind);
    void Select(int slot);
    void Delete(std::uint8_t* at, int fileSlot);
    void Save();
    void Restore(int which);
    int Refer(std::uint8_t* at, int fileSlot);
    void Count(const Selection& selection, int step);

    int fileSlots_;
    SlotTable file_, ours_;
    std::vector<int> mapped_;          // our slot by the file's, -1 for empty
    std::vector<Kind> kinds_;          // by our slot
    std::vector<int> selections_;      // by our slot: states that select it
    Selection current_;
    std::vector<Selection> saved_;
    std::vector<Edit> edits_;
    bool kept_ = false;
};

bool Rewrite::Play(std::span<std::uint8_t> record)
{
    const std::uint16_t function = U16(record.data() + 4);
    std::uint8_t* params = record.data() + kRecordHeaderBytes;
    const std::size_t words = (record.size() - kRecordHeaderBytes) / 2;
    if (const std::optional<Kind> kind = KindCreatedBy(function))
        return Create(*kind);
    if (function == kSaveDc) {
        Save();
    } else if (function == kRestoreDc) {
        if (words >= 1)
            Restore(static_cast<std::int16_t>(U16(params)));
    } else if (function == kDeleteObject) {
        if (words >= 1)
            Delete(params, U16(params));
    } else if (static_cast<std::size_t>(SlotWords(function)) <= words) {
        int slot = -1;
        for (int i = 0; i < SlotWords(function); ++i)
            slot = Refer(params + 2 * i, U16(params + 2 * i));
        if ((function == kSelectObject || function == kSelectPalette) && slot >= 0)
            Select(slot);
    }
    return true;
}

bool Rewrite::Create(Kind kind)
{
    const int fileSlot = file_.Take(), slot = ours_.Take();
    if (fileSlot < 0 || slot < 0)
        return false;
    mapped_[static_cast<std::size_t>(fileSlot)] = slot;
    if (static_cast<std::size_t>(slot) >= kinds_.size()) {
        kinds_.resize(static_cast<std::size_t>(slot) + 1);
        selections_.resize(static_cast<std::size_t>(slot) + 1);
    }
    kinds_[static_cast<std::size_t>(slot)] = kind;
    selections_[static_cast<std::size_t>(slot)] = 0;
    return true;
}

void Rewrite::Select(int slot)
{
    const Kind kind = kinds_[static_cast<std::size_t>(slot)];
    if (kind == kRegion)
        return;
    Count(current_, -1);
    current_[kind] = slot;
    Count(current_, +1);
}

// The file's slot is free again. An object still selected somewhere keeps
// its own slot, and the record deletes the slot that stays empty instead.
void Rewrite::Delete(std::uint8_t* at, int fileSlot)
{
    const int slot = fileSlot < fileSlots_ ? mapped_[static_cast<std::size_t>(fileSlot)] : -1;
    if (slot < 0) {
        Refer(at, fileSlot);
        return;
    }
    mapped_[static_cast<std::size_t>(fileSlot)] = -1;
    file_.Free(fileSlot);
    if (selections_[static_cast<std::size_t>(slot)] > 0) {
        kept_ = true;
        edits_.push_back({at, -1});
        return;
    }
    ours_.Free(slot);
    if (slot != fileSlot)
        edits_.push_back({at, slot});
}

void Rewrite::Save()
{
    saved_.push_back(current_);
    Count(current_, +1);
}

// which: negative counts back from the latest saved state, positive
// counts from the first (1); others are ignored.
void Rewrite::Restore(int which)
{
    const auto saved = static_cast<std::ptrdiff_t>(saved_.size());
    const std::ptrdiff_t index = which < 0 ? saved + which : which - 1;
    if (which == 0 || index < 0 || index >= saved)
        return;
    Count(current_, -1);
    current_ = saved_[static_cast<std::size_t>(index)];
    for (auto i = static_cast<std::size_t>(index) + 1; i < saved_.size(); ++i)
        Count(saved_[i], -1);
    saved_.resize(static_cast<std::size_t>(index));
}

// A slot the record names goes to where libwmf has its object; an empty
// one to the slot that stays empty, so that no kept object answers it.
// Slots beyond the file's table stay as they are: libwmf refuses them.
// Answers our slot, -1 for none.
int Rewrite::Refer(std::uint8_t* at, int fileSlot)
{
    if (fileSlot >= fileSlots_)
        return -1;
    const int slot = mapped_[static_cast<std::size_t>(fileSlot)];
    if (slot != fileSlot)
        edits_.push_back({at, slot});
    return slot;
}

void Rewrite::Count(const Selection& selection, int step)
{
    for (const int slot : selection)
        if (slot >= 0)
            selections_[static_cast<std::size_t>(slot)] += step;
}

void Rewrite::Apply(std::span<std::uint8_t> header) const
{
    const int empty = EmptySlot();
    for (const Edit& edit : edits_)
        PutU16(edit.at, static_cast<std::uint16_t>(edit.slot < 0 ? empty : edit.slot));
    PutU16(header.data() + kObjectCountAt, static_cast<std::uint16_t>(empty + 1));
}

} // namespace

void KeepSelectedWmfObjects(std::vector<std::uint8_t>& data)
{
    const std::size_t headerAt = data.size() >= 4 && U32(data.data()) == kPlaceableKey ? kPlaceableBytes : 0;
    if (data.size() < headerAt + kHeaderBytes)
        return;
    const std::span<std::uint8_t> header(data.data() + headerAt, kHeaderBytes);
    Rewrite rewrite(U16(header.data() + kObjectCountAt));
    std::size_t at = headerAt + std::size_t{2} * U16(header.data() + 2);  // the header's size in words
    while (at + kRecordHeaderBytes <= data.size()) {
        const std::size_t size = std::size_t{2} * U32(data.data() + at);
        if (size < kRecordHeaderBytes || size > data.size() - at || U16(data.data() + at + 4) == kEof)
            break;
        if (!rewrite.Play(std::span(data).subspan(at, size)))
            return;
        at += size;
    }
    if (rewrite.Needed())
        rewrite.Apply(header);
}
