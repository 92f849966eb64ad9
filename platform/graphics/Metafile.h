#pragma once
// Windows and enhanced metafiles. The class holds its place in the format
// registry ("wmf", "emf"); reading the records is not available yet, so a
// load fails with a clear error and the picture stays empty.

#include "platform/graphics/Graphic.h"

class TMetafile : public TGraphic {
public:
    GLINTARA_GRAPHIC_CLASS(TMetafile)
    void DrawInto(TCanvas&, const TRect&) override {}
    bool IsEmpty() const override { return true; }
    int PixelWidth() const override { return 0; }
    int PixelHeight() const override { return 0; }
    void LoadFromStream(TStream& stream) override;
};
