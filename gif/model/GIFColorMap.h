#pragma once
// Colour tables: the global one of the header and the local one of a frame.
// Entries are red, green, blue bytes in file order.

#include "platform/core/Object.h"
#include "platform/gdi/Handles.h"
#include "platform/gdi/Unique.h"

#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TGIFHeader;
class TGIFSubImage;

class TGIFColorMap : public TPersistent {
public:
    TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;
    GLINTARA_CLASS_NAME(TGIFColorMap)

    void CopyFrom(const TPersistent* source) override;

    virtual void Warn(int severity, const std::string& message) = 0;
    // Tells the owner that cached palettes made from the table are stale.
    virtual void ColorsChanged() = 0;

    void RemoveAll();
    void Reserve(int count);
    // Reads count (2 to 256) entries; a short read raises "Premature end of data".
    void ReadTable(TStream& stream, int count);
    gdi::COLORREF ColorAt(int index);
    int IndexBits() const;
    // A new no-collapse palette of the entries in use (none for an empty
    // table).
    gdi::UniquePalette MakePaletteHandle() const;

    int ColorCount() const { return colorCount_; }
    int TableCapacity() const { return capacity_; }
    bool IsSorted() const { return sorted_; }
    void SetSorted(bool value) { sorted_ = value; }
    // The entries in use, 3 bytes each.
    const std::uint8_t* Table() const { return table_.empty() ? nullptr : table_.data(); }

private:
    std::vector<std::uint8_t> table_;
    std::int32_t colorCount_ = 0;
    std::int32_t capacity_ = 0;
    bool sorted_ = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& owner) : ownerHeader_(&owner) {}
    ~TGIFGlobalColorMap() override;
    GLINTARA_CLASS_NAME(TGIFGlobalColorMap)
    TGIFHeader& OwnerHeader() const { return *ownerHeader_; }
    void Warn(int severity, const std::string& message) override;
    void ColorsChanged() override;

private:
    TGIFHeader* ownerHeader_;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& owner) : ownerFrame_(&owner) {}
    ~TGIFLocalColorMap() override;
    GLINTARA_CLASS_NAME(TGIFLocalColorMap)
    TGIFSubImage& OwnerFrame() const { return *ownerFrame_; }
    void Warn(int severity, const std::string& message) override;
    void ColorsChanged() override;

private:
    TGIFSubImage* ownerFrame_;
};
