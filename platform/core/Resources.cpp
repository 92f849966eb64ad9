/*
 * Keeps a process-wide, mutex-guarded list of embedded resource entries that registration appends
 * to and lookup scans linearly. TResourceStream wraps a found entry's bytes in a view stream that
 * reads them in place.
 */
#include "platform/core/Resources.h"

#include "platform/core/Exception.h"

#include <mutex>
#include <vector>

namespace {

struct ResourceTable {
    std::mutex mutex;
    std::vector<ResourceEntry> entries;
};

// Built on first use: generated sources register from static initialisers,
// whose order against this file's is not defined.
ResourceTable& Table()
{
    static ResourceTable table;
    return table;
}

bool SameIgnoringCase(const char* a, const std::string& b)
{
    // Folds only ASCII A to Z, so bytes above 127 must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i == b.size() || lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Equal only when both end together: "bmp" against "bmps" fails because i stops at 3 while b
    // holds 4 characters.
    return i == b.size();
}

std::span<const std::uint8_t> BytesOf(const std::string& type, const std::string& name)
{
    const ResourceEntry* entry = FindResource(type, name);
    if (!entry)
        throw EResNotFound("Resource " + name + " not found");
    return {entry->data, entry->size};
}

}

bool RegisterResources(std::span<const ResourceEntry> entries)
{
    ResourceTable& table = Table();
    std::lock_guard guard(table.mutex);
    // Appending keeps earlier registrations ahead in the scan, which is why the first of two
    // duplicates wins.
    table.entries.insert(table.entries.end(), entries.begin(), entries.end());
    return true;
}

const ResourceEntry* FindResource(const std::string& type, const std::string& name)
{
    ResourceTable& table = Table();
    std::lock_guard guard(table.mutex);
    for (const ResourceEntry& entry : table.entries) {
        if (SameIgnoringCase(entry.type, type) && SameIgnoringCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

TResourceStream::TResourceStream(const std::string& type, const std::string& name)
    : TMemoryViewStream(BytesOf(type, name))
{
}
