/*
 * Looks up fixed texts by id with a binary search over a compile-time array.
 */
#include "platform/core/StringTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by id.
constexpr std::array<std::pair<int, const char*>, 12> Texts{{
    {65295, "JPEG Image File"},
    {65300, "GIF Image"},
    {65350, "(None)"},
    {65351, "All"},
    {65355, "Picture:"},
    {65356, " (%dx%d)"},
    {65357, "Preview"},
    {65377, "Metafiles"},
    {65378, "Enhanced Metafiles"},
    {65379, "Icons"},
    {65380, "Bitmaps"},
    {65438, "Unknown picture file extension (.%s)"},
}};

// lower_bound needs the order, so an out-of-order entry fails the build.
static_assert(std::is_sorted(Texts.begin(), Texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

}

std::string LoadStr(int id)
{
    auto found = std::lower_bound(Texts.begin(), Texts.end(), id,
                                  [](const auto& entry, int key) { return entry.first < key; });
    // lower_bound gives the first id not below the key: 65301 lands on 65350, so the mismatch
    // returns empty.
    if (found == Texts.end() || found->first != id)
        return {};
    return found->second;
}
