/*
 * Gives each GIF block, and each owning list of blocks, a route to its picture's warning handler.
 * It adds file helpers built on the virtual stream methods, and list operations that append, look
 * up, release or destroy entries by index.
 */
#include "gif/model/GIFItem.h"

#include "gif/model/GIFImage.h"
#include "platform/core/Stream.h"

#include <algorithm>

void TGIFItem::Warn(int severity, const std::string& message)
{
    // Items without a picture drop their warnings.
    if (ownerImage_ != nullptr)
        ownerImage_->Warn(this, severity, message);
}

// Calling these on an item that does not override them raises the abstract error.
void TGIFItem::SaveToStream(TStream&) { AbstractError(); }
void TGIFItem::LoadFromStream(TStream&) { AbstractError(); }

void TGIFItem::WriteToFile(const std::string& fileName)
{
    TFileStream file(fileName, FileMode::Create);
    SaveToStream(file);
}

void TGIFItem::ReadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, FileMode::OpenRead);
    LoadFromStream(file);
}

void TGIFList::Warn(int severity, const std::string& message)
{
    if (ownerImage_ != nullptr)
        ownerImage_->Warn(this, severity, message);
}

void TGIFList::SaveEntries(TStream& stream)
{
    for (auto& entry : entries_)
        entry->SaveToStream(stream);
}

TGIFItem* TGIFList::EntryAt(int index) const
{
    if (index < 0 || index >= EntryCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return entries_[static_cast<std::size_t>(index)].get();
}

int TGIFList::Append(std::unique_ptr<TGIFItem> item)
{
    entries_.push_back(std::move(item));
    return EntryCount() - 1;
}

TGIFItem* TGIFList::Detach(TGIFItem* item)
{
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [item](const auto& entry) { return entry.get() == item; });
    if (found == entries_.end())
        return nullptr;
    TGIFItem* released = found->release();
    entries_.erase(found);
    return released;
}

void TGIFList::DestroyAt(int index)
{
    // Validates the index, throwing EListError before anything changes.
    EntryAt(index);
    // The entry leaves the list before the item is destroyed, so a destructor that detaches
    // itself, as extensions do, no longer finds it.
    auto doomed = std::move(entries_[static_cast<std::size_t>(index)]);
    entries_.erase(entries_.begin() + index);
    doomed.reset();
}

void TGIFList::DestroyAll()
{
    while (!entries_.empty())
        DestroyAt(0);
}
