/*
 * Replays a metafile's records once, at construction, to work out which device-context attributes
 * are in force after each record. The attribute records and SaveDC/RestoreDC are followed through
 * a stack of saved states. A snapshot is stored each time the attributes differ from the last
 * stored ones, keyed by the byte offset where the changing record ends. Apply then searches those
 * snapshots for a record's end and copies the attributes found onto libwmf's device context, so it
 * can be called before each primitive draws without replaying anything.
 */
#include "platform/graphics/metafile/renderer/WmfDeviceAttributes.h"

#include "platform/graphics/metafile/renderer/WmfRecords.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

using wmf_records::Load16;
using wmf_records::MetaRestoreDC;
using wmf_records::MetaSaveDC;
using Attributes = WmfDeviceAttributes::Attributes;

enum Function : std::uint16_t {
    MetaSetBkColor = 0x0201,
    MetaSetBkMode = 0x0102,
    MetaSetTextColor = 0x0209,
    MetaSetTextAlign = 0x012E,
    MetaSetPolyFillMode = 0x0106,
    MetaSetROP2 = 0x0104,
    MetaSetTextCharExtra = 0x0108,
};

wmfRGB ColourAt(const std::uint8_t* p) { return {p[0], p[1], p[2]}; }

bool Same(const Attributes& a, const Attributes& b)
{
    auto same = [](const wmfRGB& x, const wmfRGB& y) { return x.r == y.r && x.g == y.g && x.b == y.b; };
    return same(a.text, b.text) && same(a.background, b.background) && a.backgroundMode == b.backgroundMode &&
           a.textAlign == b.textAlign && a.polyFillMode == b.polyFillMode && a.drawingMode == b.drawingMode &&
           a.charExtra == b.charExtra;
}

// The attribute a record sets; false for records that set none.
bool Set(Attributes& attributes, std::uint16_t function, std::span<const std::uint8_t> params)
{
    // Every attribute record takes its value from its first parameter word, so a record with less
    // than one word sets nothing.
    if (params.size() < 2)
        return false;
    const std::uint16_t word = Load16(params.data());
    switch (function) {
    case MetaSetBkMode: attributes.backgroundMode = word; return true;
    case MetaSetTextAlign: attributes.textAlign = word; return true;
    case MetaSetPolyFillMode: attributes.polyFillMode = word; return true;
    case MetaSetROP2: attributes.drawingMode = word; return true;
    case MetaSetTextCharExtra: attributes.charExtra = word; return true;
    default: break;
    }
    // The colour records need two words; ColourAt takes red, green and blue from the first three
    // bytes.
    if (params.size() < 4)
        return false;
    switch (function) {
    case MetaSetBkColor: attributes.background = ColourAt(params.data()); return true;
    case MetaSetTextColor: attributes.text = ColourAt(params.data()); return true;
    default: return false;
    }
}

} // namespace

WmfDeviceAttributes::WmfDeviceAttributes(const std::vector<std::uint8_t>& data)
{
    Attributes current;
    wmf_records::SavedStates<Attributes> saved;
    wmf_records::ForEachRecord(std::span(data), [&](std::span<const std::uint8_t> record, std::size_t end) {
        const std::uint16_t function = wmf_records::FunctionOf(record);
        const std::span<const std::uint8_t> params = wmf_records::ParamsOf(record);
        // A RestoreDC without its parameter word, like any record that sets nothing, returns early
        // and adds no snapshot.
        if (function == MetaSaveDC)
            saved.Save(current);
        else if (function == MetaRestoreDC && params.size() >= 2)
            saved.Restore(static_cast<std::int16_t>(Load16(params.data())), current, [](const Attributes&) {});
        else if (!Set(current, function, params))
            return true;
        // Comparing with the last snapshot, or with the defaults before any, means a record that
        // sets a value already in force, such as background mode 2 at the start, adds no entry;
        // the entries stay ascending by end because records are visited in order.
        const Attributes last = changes_.empty() ? Attributes{} : changes_.back().second;
        if (!Same(current, last))
            changes_.emplace_back(static_cast<long>(end), current);
        return true;
    });
}

void WmfDeviceAttributes::Apply(wmfDC* dc, long end) const
{
    // upper_bound finds the first change ending after `end`, so the one before it is the last
    // change at or before `end`, including one made by that very record. With changes at 40 and
    // 90, an end of 90 takes the second, and an end of 30 gets the defaults.
    const auto after = std::upper_bound(changes_.begin(), changes_.end(), end,
                                        [](long at, const auto& change) { return at < change.first; });
    const Attributes attributes = after == changes_.begin() ? Attributes{} : std::prev(after)->second;
    dc->textcolor = attributes.text;
    dc->bgcolor = attributes.background;
    dc->bgmode = attributes.backgroundMode;
    dc->textalign = attributes.textAlign;
    dc->polyfillmode = attributes.polyFillMode;
    dc->ROPmode = attributes.drawingMode;
    dc->charextra = attributes.charExtra;
}
