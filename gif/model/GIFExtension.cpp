/*
 * Reads and writes the two-byte introducer of extension blocks and keeps two registries: one maps
 * a label byte to an extension class, the other maps an eleven-byte application identifier to a
 * class. ResolveExtensionClass peeks at the label and looks it up. It then lets each class refine
 * the choice by reading further, until a class keeps itself, and puts the stream back where it
 * found it. An extension belongs to a frame and unlinks itself from that frame's extension list
 * when destroyed.
 */
#include "gif/model/GIFExtension.h"

#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "gif/reading/GIFStreamIO.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFTextExtension.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream&)
{
    return &self;
}

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.OwnerImage()), ownerFrame_(&frame)
{
}

TGIFExtension::~TGIFExtension()
{
    // Detaching releases the entry without destroying it, so the list does not delete this object
    // a second time.
    ownerFrame_->ExtensionBlocks().Detach(this);
}

void TGIFExtension::ReadIntroducer(TStream& stream)
{
    std::uint8_t bytes[2];
    ReadExact(stream, bytes, 2);
    if (bytes[0] != 0x21)
        throw GIFException("Invalid extension introducer");
    if (bytes[1] != LabelByte())
        throw GIFException("Internal error: Extension Instance does not match Extension Label");
}

void TGIFExtension::WriteIntroducer(TStream& stream)
{
    const std::uint8_t bytes[2] = {0x21, LabelByte()};
    stream.WriteBuffer(bytes, 2);
}

TExtensionList& TExtensionList::Instance()
{
    // The lambda runs once, on the first call; later Add calls extend this same instance.
    static TExtensionList registry = [] {
        TExtensionList seeded;
        seeded.Add(0x01, TGIFTextExtension::ClassInfo());
        seeded.Add(0xF9, TGIFGraphicControlExtension::ClassInfo());
        seeded.Add(0xFE, TGIFCommentExtension::ClassInfo());
        seeded.Add(0xFF, TGIFApplicationExtension::ClassInfo());
        return seeded;
    }();
    return registry;
}

void TExtensionList::Add(std::uint8_t label, const TGIFExtensionClass& type)
{
    // Duplicate labels are kept; Find walks from the back, so a later Add of 0xF9 shadows the
    // seeded graphic control class.
    entries_.emplace_back(label, &type);
}

const TGIFExtensionClass* TExtensionList::Find(std::uint8_t label) const
{
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->first == label)
            return entry->second;
    return nullptr;
}

TAppExtensionList& TAppExtensionList::Instance()
{
    static TAppExtensionList registry = [] {
        TAppExtensionList seeded;
        seeded.Add("NETSCAPE2.0", TGIFAppExtNSLoop::ClassInfo());
        seeded.Add("ANIMEXTS1.0", TGIFAppExtNSLoop::ClassInfo());
        return seeded;
    }();
    return registry;
}

void TAppExtensionList::Add(const char (&identifier)[12], const TGIFExtensionClass& type)
{
    TAppIdentifier key;
    // Copies the 11 characters and drops the literal's terminating null.
    std::memcpy(key.data(), identifier, key.size());
    entries_.emplace_back(key, &type);
}

const TGIFExtensionClass* TAppExtensionList::Find(const TAppIdentifier& identifier) const
{
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->first == identifier)
            return entry->second;
    return nullptr;
}

const TGIFExtensionClass* ResolveExtensionClass(TStream& stream)
{
    std::int64_t start = stream.Position();
    std::uint8_t label = 0;
    const TGIFExtensionClass* type = nullptr;
    // At end of stream no label is read and the result stays nullptr.
    if (TryReadByte(stream, label))
        type = TExtensionList::Instance().Find(label);
    // A refinement that changes the class either consumes bytes of the
    // stream or settles on the unrecognised application class, which keeps
    // itself; so this ends at the latest when the stream does.
    while (type != nullptr) {
        const TGIFExtensionClass* refined = type->refine(*type, stream);
        if (refined == type)
            break;
        type = refined;
    }
    // The position is restored on every path that does not throw, so the chosen class reads the
    // block from the same point.
    stream.SetPosition(start);
    return type;
}
