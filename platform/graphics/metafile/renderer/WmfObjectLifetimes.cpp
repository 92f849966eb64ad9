#include "platform/graphics/metafile/renderer/WmfObjectLifetimes.h"

#include "platform/graphics/metafile/renderer/WmfRecords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <functional>
#include <queue>
#include <span>

namespace {

using wmf_records::Load16;
using wmf_records::MetaRestoreDC;
using wmf_records::MetaSaveDC;

void PutU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::size_t ObjectCountAt = 10;  // in the metafile header
// Object tables hold at most this many slots (a 16-bit count).
constexpr int MostSlots = 0xFFFF;

enum Function : std::uint16_t {
    MetaSelectObject = 0x012D,
    MetaSelectPalette = 0x0234,
    MetaDeleteObject = 0x01F0,
    MetaSelectClipRegion = 0x012C,
    MetaInvertRegion = 0x012A,
    MetaPaintRegion = 0x012B,
    MetaFillRegion = 0x0228,
    MetaFrameRegion = 0x0429,
};

// What the device context selects, one of each; regions are copied into
// the clipping when selected, never selected themselves.
enum Kind { PenKind, BrushKind, FontKind, PaletteKind, SelectableKinds, RegionKind = SelectableKinds };

std::optional<Kind> KindCreatedBy(std::uint16_t function)
{
    switch (function) {
    case 0x02FA: return PenKind;
    case 0x02FC: case 0x01F9: case 0x0142: return BrushKind;
    case 0x02FB: return FontKind;
    case 0x00F7: return PaletteKind;
    case 0x06FF: return RegionKind;
    default: return std::nullopt;
    }
}

// How many leading parameter words of a record name objects by slot.
int SlotWords(std::uint16_t function)
{
    switch (function) {
    case MetaSelectObject: case MetaSelectPalette: case MetaDeleteObject: case MetaSelectClipRegion: case MetaInvertRegion:
    case MetaPaintRegion: return 1;
    case MetaFillRegion: case MetaFrameRegion: return 2;  // region, brush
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
        if (freed_.empty())
            return next_ < capacity_ ? next_++ : -1;
        const int slot = freed_.top();
        freed_.pop();
        return slot;
    }
    void Free(int slot) { freed_.push(slot); }
    // One past the highest slot ever taken.
    int Used() const { return next_; }

private:
    std::priority_queue<int, std::vector<int>, std::greater<>> freed_;
    int next_ = 0;
    int capacity_;
};

using Selection = std::array<int, SelectableKinds>;  // slots, -1 for none

// Plays the object records as the format defines them, with the file's
// slots and with libwmf's, and notes the slots to write.
class Rewrite {
public:
    explicit Rewrite(int fileSlots) : fileSlots_(fileSlots), file_(fileSlots), ours_(MostSlots)
    {
        current_.fill(-1);
        mapped_.assign(static_cast<std::size_t>(fileSlots), -1);
    }

    // False when a table overflows: the file is then left as it is.
    bool Play(std::span<std::uint8_t> record);
    void Apply(std::span<std::uint8_t> header) const;
    // Only files that keep an object change, and only while the slot that
    // stays empty fits in 16 bits.
    bool Needed() const { return kept_ && EmptySlot() < MostSlots; }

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
    int Refer(std::uint8_t* at, int fileSlot);
    void Count(const Selection& selection, int step);

    int fileSlots_;
    SlotTable file_, ours_;
    std::vector<int> mapped_;          // our slot by the file's, -1 for empty
    std::vector<Kind> kinds_;          // by our slot
    std::vector<int> selections_;      // by our slot: states that select it
    Selection current_;
    wmf_records::SavedStates<Selection> saved_;
    std::vector<Edit> edits_;
    bool kept_ = false;
};

bool Rewrite::Play(std::span<std::uint8_t> record)
{
    const std::uint16_t function = wmf_records::FunctionOf(record);
    std::uint8_t* params = wmf_records::ParamsOf(record).data();
    const std::size_t words = wmf_records::ParamsOf(record).size() / 2;
    if (const std::optional<Kind> kind = KindCreatedBy(function))
        return Create(*kind);
    if (function == MetaSaveDC) {
        Save();
    } else if (function == MetaRestoreDC) {
        if (words >= 1)
            saved_.Restore(static_cast<std::int16_t>(Load16(params)), current_,
                           [this](const Selection& dropped) { Count(dropped, -1); });
    } else if (function == MetaDeleteObject) {
        if (words >= 1)
            Delete(params, Load16(params));
    } else if (static_cast<std::size_t>(SlotWords(function)) <= words) {
        int slot = -1;
        for (int i = 0; i < SlotWords(function); ++i)
            slot = Refer(params + 2 * i, Load16(params + 2 * i));
        if ((function == MetaSelectObject || function == MetaSelectPalette) && slot >= 0)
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
    if (kind == RegionKind)
        return;
    Count(current_, -1);
    current_[kind] = slot;
    Count(current_, +1);
}

// The file's slot is free again. An object that a saved state selects
// keeps its own slot, and the record deletes the slot that stays empty
// instead. One selected only now is left to libwmf, which draws with it
// until another object takes its slot (and so is selected: libwmf selects
// what it creates); writers select anew before they draw again, and
// keeping every such object would grow the table by one for each shape.
void Rewrite::Delete(std::uint8_t* at, int fileSlot)
{
    const int slot = fileSlot < fileSlots_ ? mapped_[static_cast<std::size_t>(fileSlot)] : -1;
    if (slot < 0) {
        Refer(at, fileSlot);
        return;
    }
    mapped_[static_cast<std::size_t>(fileSlot)] = -1;
    file_.Free(fileSlot);
    const int selectedNow = static_cast<int>(std::count(current_.begin(), current_.end(), slot));
    if (selections_[static_cast<std::size_t>(slot)] > selectedNow) {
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
    saved_.Save(current_);
    Count(current_, +1);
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
    PutU16(header.data() + ObjectCountAt, static_cast<std::uint16_t>(empty + 1));
}

} // namespace

void KeepSelectedWmfObjects(std::vector<std::uint8_t>& data)
{
    const std::size_t headerAt = wmf_records::HeaderAt(data);
    if (data.size() < headerAt + wmf_records::HeaderBytes)
        return;
    const std::span<std::uint8_t> header(data.data() + headerAt, wmf_records::HeaderBytes);
    // A header that says it is shorter than its own fields has records
    // where its object count lies: writing the count would change them.
    if (std::size_t{2} * Load16(header.data() + 2) < wmf_records::HeaderBytes)
        return;
    Rewrite rewrite(Load16(header.data() + ObjectCountAt));
    bool complete = true;
    wmf_records::ForEachRecord(std::span(data), [&](std::span<std::uint8_t> record, std::size_t) {
        complete = rewrite.Play(record);
        return complete;
    });
    if (complete && rewrite.Needed())
        rewrite.Apply(header);
}
