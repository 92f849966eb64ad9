/*
 * Keeps a colour table as red, green, blue triples, with a count in use and a larger capacity. The
 * global and local subclasses pass warnings to the owning image. When colours change, they drop
 * the image's global palette or clear the frame's palette.
 */
#include "gif/model/GIFColorMap.h"

#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/reading/GIFStreamIO.h"
#include "gif/model/GIFSubImage.h"

#include <algorithm>
#include <cstring>

void TGIFColorMap::RemoveAll()
{
    table_.clear();
    table_.shrink_to_fit();
    colorCount_ = 0;
    capacity_ = 0;
    sorted_ = false;
}

void TGIFColorMap::Reserve(int count)
{
    if (count < capacity_)
        return;
    // Small counts get 16 slots, and others round up to a multiple of 32, capped at 256. For
    // example, 20 becomes 32 and 200 becomes 224.
    int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
    capacity_ = std::min(capacity, 256);
    table_.resize(static_cast<std::size_t>(capacity_) * 3);
}

void TGIFColorMap::ReadTable(TStream& stream, int count)
{
    RemoveAll();
    Reserve(count);
    ReadExact(stream, table_.data(), std::int64_t{count} * 3);
    colorCount_ = count;
}

gdi::COLORREF TGIFColorMap::ColorAt(int index)
{
    // An out-of-range index warns and falls back to entry 0. Only an empty table throws.
    if (index < 0 || index >= colorCount_) {
        Warn(GifWarningSeverity, "Invalid color index");
        if (colorCount_ == 0)
            throw GIFException("Color table is empty");
        index = 0;
    }
    const std::uint8_t* entry = table_.data() + static_cast<std::size_t>(index) * 3;
    return gdi::RGB(entry[0], entry[1], entry[2]);
}

int TGIFColorMap::IndexBits() const
{
    if (colorCount_ == 0)
        return 0;
    // Returns the smallest bit count whose power of two reaches the count, never below 1. For
    // example, 3 colours need 2 bits and 256 need 8.
    int bits = 1;
    while ((1 << bits) < colorCount_)
        ++bits;
    return bits;
}

void TGIFColorMap::CopyFrom(const TPersistent* source)
{
    auto* other = dynamic_cast<const TGIFColorMap*>(source);
    if (other == nullptr) {
        TPersistent::CopyFrom(source);
        return;
    }
    if (other == this)
        return;
    RemoveAll();
    capacity_ = other->capacity_;
    colorCount_ = other->colorCount_;
    sorted_ = other->sorted_;
    // Capacity and flags are copied, but only the used entries are filled. The remaining slots
    // stay zero.
    table_.assign(static_cast<std::size_t>(capacity_) * 3, 0);
    if (colorCount_ > 0)
        std::memcpy(table_.data(), other->table_.data(), static_cast<std::size_t>(colorCount_) * 3);
    ColorsChanged();
}

TGIFGlobalColorMap::~TGIFGlobalColorMap()
{
    RemoveAll();
    ColorsChanged();
}

void TGIFGlobalColorMap::Warn(int severity, const std::string& message)
{
    if (TGIFImage* image = ownerHeader_->OwnerImage())
        image->Warn(this, severity, message);
}

void TGIFGlobalColorMap::ColorsChanged()
{
    if (TGIFImage* image = ownerHeader_->OwnerImage())
        image->DropGlobalPalette();
}

TGIFLocalColorMap::~TGIFLocalColorMap()
{
    RemoveAll();
    ColorsChanged();
}

void TGIFLocalColorMap::Warn(int severity, const std::string& message)
{
    if (TGIFImage* image = ownerFrame_->OwnerImage())
        image->Warn(this, severity, message);
}

void TGIFLocalColorMap::ColorsChanged()
{
    // An empty palette clears the frame's cached one. If the frame's bitmap was using a palette,
    // SetFramePalette also releases the bitmap.
    ownerFrame_->SetFramePalette({});
}
