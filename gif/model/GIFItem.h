#pragma once
// The base of every block of a GIF stream, and the owning list of blocks.
// Each item knows its picture, so that it can report warnings and reach the
// header; each item destroyed directly first unlinks itself from its owner.

#include "gif/GIFTypes.h"
#include "platform/core/Object.h"

#include <memory>
#include <string>
#include <vector>

class TGIFImage;
class TStream;

class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* owner) : ownerImage_(owner) {}
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;
    GLINTARA_CLASS_NAME(TGIFItem)

    TGIFImage* OwnerImage() const { return ownerImage_; }

    // The version the item needs when written.
    virtual GifVersion RequiredVersion() const { return gv87a; }
    // Passes the warning to the owning picture, with this item as sender.
    virtual void Warn(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream);
    virtual void LoadFromStream(TStream& stream);
    void WriteToFile(const std::string& fileName);
    void ReadFromFile(const std::string& fileName);

private:
    TGIFImage* ownerImage_;
};

class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* owner) : ownerImage_(owner) {}
    ~TGIFList() override { DestroyAll(); }
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;
    GLINTARA_CLASS_NAME(TGIFList)

    TGIFImage* OwnerImage() const { return ownerImage_; }

    virtual void Warn(int severity, const std::string& message);
    // Writes every entry in order.
    virtual void SaveEntries(TStream& stream);

    int EntryCount() const { return static_cast<int>(entries_.size()); }
    // Fails with EListError "List index out of bounds (%d)" outside the list.
    TGIFItem* EntryAt(int index) const;
    int Append(std::unique_ptr<TGIFItem> item);
    // Removes the first occurrence without destroying it; the caller takes
    // over the item. Answers nullptr when the item is not listed.
    TGIFItem* Detach(TGIFItem* item);
    void DestroyAt(int index);
    void DestroyAll();

private:
    std::vector<std::unique_ptr<TGIFItem>> entries_;
    TGIFImage* ownerImage_;
};
