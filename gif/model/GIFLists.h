#pragma once
// The two item lists of the model: the frames of a picture and the
// extensions in front of one frame.

#include "gif/model/GIFItem.h"

class TGIFSubImage;
class TGIFExtension;

class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    GLINTARA_CLASS_NAME(TGIFImageList)
    TGIFSubImage* Frame(int index) const;
    // The block loop: frames up to the trailer, skipping zero fillers.
    void LoadEntries(TStream& stream, TGIFImage& parent);
};

class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    GLINTARA_CLASS_NAME(TGIFExtensionList)
    TGIFExtension* Extension(int index) const;
    // The extensions in front of a frame's image descriptor.
    void LoadEntries(TStream& stream, TGIFSubImage& frame);
};
