#pragma once
// The base of extension blocks, the descriptions of extension classes, and
// the two process-wide registries that map a label, or an application
// identifier, to the class that reads the block.

#include "gif/model/GIFItem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TGIFSubImage;
class TGIFExtension;

// Describes an extension class: its label, how it refines itself after
// peeking at the block, and how to make one for a frame.
struct TGIFExtensionClass {
    const char* name;
    std::uint8_t label;
    // Given the stream just after the label, the class that should read
    // the block (nullptr for none).
    const TGIFExtensionClass* (*refine)(const TGIFExtensionClass& self, TStream& stream);
    std::unique_ptr<TGIFExtension> (*create)(TGIFSubImage& frame);
};

// The refinement of classes that need no second look.
const TGIFExtensionClass* RefineToSelf(const TGIFExtensionClass& self, TStream& stream);

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage& frame);
    // Removes itself from its frame's extension list.
    ~TGIFExtension() override;
    GLINTARA_CLASS_NAME(TGIFExtension)

    GifVersion RequiredVersion() const override { return gv89a; }
    virtual const TGIFExtensionClass& ExtensionClass() const = 0;
    std::uint8_t LabelByte() const { return ExtensionClass().label; }
    TGIFSubImage& OwnerFrame() const { return *ownerFrame_; }

protected:
    // Reads the introducer and label, checking both.
    void ReadIntroducer(TStream& stream);
    void WriteIntroducer(TStream& stream);

private:
    TGIFSubImage* ownerFrame_;
};

// Label to class; seeded with the four standard labels on first use.
class TExtensionList {
public:
    static TExtensionList& Instance();
    void Add(std::uint8_t label, const TGIFExtensionClass& type);
    // Searches from the newest entry; nullptr when no class has the label.
    const TGIFExtensionClass* Find(std::uint8_t label) const;

private:
    std::vector<std::pair<std::uint8_t, const TGIFExtensionClass*>> entries_;
};

using TAppIdentifier = std::array<std::uint8_t, 11>;

// Application identifier plus authentication code (11 bytes, exact) to class.
class TAppExtensionList {
public:
    static TAppExtensionList& Instance();
    void Add(const char (&identifier)[12], const TGIFExtensionClass& type);
    const TGIFExtensionClass* Find(const TAppIdentifier& identifier) const;

private:
    std::vector<std::pair<TAppIdentifier, const TGIFExtensionClass*>> entries_;
};

// Picks the class of the block whose introducer was just read; the stream
// position is unchanged afterwards. nullptr when no class fits.
const TGIFExtensionClass* ResolveExtensionClass(TStream& stream);

// Declares the class description and ExtensionClass() of an extension.
#define GLINTARA_EXTENSION_CLASS(Name)                                              \
    GLINTARA_CLASS_NAME(Name)                                                       \
    static const TGIFExtensionClass& ClassInfo();                                   \
    const TGIFExtensionClass& ExtensionClass() const override { return ClassInfo(); }
