#pragma once
// Windows metafiles (.wmf, placeable or standard) and enhanced metafiles
// (.emf, EMF+ records of dual files included). One class serves both: the
// kind is told from the content. A load reads the file once, checks its
// header and record stream (MetafileStructure.h), keeps the bytes and
// renders once, small, so that a file the record interpreters cannot play
// fails at the load with EInvalidGraphic "Metafile is not valid".
//
// Size: pixels at 96 per inch. A placeable file takes its bounding box and
// units per inch, an enhanced one its frame (hundredths of a millimetre),
// a standard one its viewport extent, else its window extent, else 256 x
// 256.
//
// Drawing plays the records into the target rectangle itself (scaled as
// vectors, never a scaled-up bitmap) in the renderer process (see
// MetafileRenderer.h) and composites the anti-aliased result with its
// alpha over what the canvas shows; where the metafile draws nothing the
// canvas stays as it was. The last render is kept, so that drawing again
// at the same size (the star moving by a pixel) only composites; a target
// too large for one render is rendered where it meets the canvas and a
// margin around, which serves the next moves too. A render that failed
// is not tried again at that size, unless it ran out of time.
//
// Playback starts from a fresh device context: white brush, black pen,
// black text on a white text background, opaque background mode. The
// canvas's brush and font colours do not carry into the metafile.

#include "platform/graphics/Graphic.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <cstdint>
#include <memory>
#include <vector>

class MetafileRenderer;
struct MetafilePixels;

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    GLINTARA_GRAPHIC_CLASS(TMetafile)

    // A copy of another metafile (bytes, size and kept render); copying
    // nothing empties this one.
    void CopyFrom(const TPersistent* source) override;
    void DrawInto(TCanvas& canvas, const TRect& rect) override;
    bool IsEmpty() const override { return data_.empty(); }
    int PixelWidth() const override { return width_; }
    int PixelHeight() const override { return height_; }
    // The size drawn at; the records scale to it.
    void SetPixelWidth(int width) override;
    void SetPixelHeight(int height) override;
    void LoadFromStream(TStream& stream) override;
    // Writes the file as it was loaded.
    void SaveToStream(TStream& stream) override;

    // What the load found, for tools and tests.
    const MetafileStructure& Structure() const { return structure_; }
    bool Enhanced() const { return structure_.kind == metafile_render::Kind::Emf; }

    // Renders through this renderer instead of the default one.
    void UseRenderer(const MetafileRenderer* renderer) { renderer_ = renderer; }

    // Starts the default renderer's process ahead of the first metafile,
    // where one is likely soon (a file dialog opens), so that the first
    // load does not wait for it. Never fails: a missing renderer shows at
    // the load.
    static void StartRendererAhead();

private:
    struct Render;
    void Reset();
    // The kept render when it covers needed, else a new one of region.
    std::shared_ptr<const Render> RenderFor(int width, int height, const TRect& needed, const TRect& region);
    static TRect RegionToRender(int width, int height, const TRect& area);
    const MetafileRenderer& Renderer() const;

    std::vector<std::uint8_t> data_;
    MetafileStructure structure_;
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<const Render> lastRender_;
    const MetafileRenderer* renderer_ = nullptr;
};
