#pragma once
// The abstract graphic that every picture class implements, and the class
// descriptions that the picture format registry keeps.

#include "platform/core/Object.h"
#include "platform/gdi/Handles.h"
#include "platform/gdi/Unique.h"

#include <functional>
#include <memory>
#include <string>

class TCanvas;
class TStream;
class TGraphic;

using TRect = gdi::RECT;

enum class TProgressStage { Starting, Running, Ending };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, int percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

// Describes a graphic class: its name, its base and how to make one.
// Each graphic class answers its description from a static ClassInfo().
struct TGraphicClass {
    const char* name;
    const TGraphicClass* base;
    std::unique_ptr<TGraphic> (*create)();

    bool InheritsFrom(const TGraphicClass& other) const
    {
        for (const TGraphicClass* c = this; c != nullptr; c = c->base)
            if (c == &other)
                return true;
        return false;
    }
};

// Declares ClassName(), ClassType() and a static ClassInfo() for a graphic.
#define GLINTARA_GRAPHIC_CLASS(Name)                                          \
    const char* ClassName() const override { return #Name; }                  \
    const TGraphicClass& ClassType() const override { return ClassInfo(); }   \
    static const TGraphicClass& ClassInfo();

// Defines ClassInfo() in a .cpp file: GLINTARA_DEFINE_GRAPHIC_CLASS(TBitmap, TGraphic).
#define GLINTARA_DEFINE_GRAPHIC_CLASS(Name, Base)                             \
    const TGraphicClass& Name::ClassInfo()                                    \
    {                                                                         \
        static const TGraphicClass info{#Name, &Base::ClassInfo(),            \
            []() -> std::unique_ptr<TGraphic> { return std::make_unique<Name>(); }}; \
        return info;                                                          \
    }

class TGraphic : public TPersistent {
public:
    TGraphic() = default;
    ~TGraphic() override = default;
    const char* ClassName() const override { return "TGraphic"; }
    virtual const TGraphicClass& ClassType() const { return ClassInfo(); }
    static const TGraphicClass& ClassInfo();

    // The operations, in the framework's order. Abstract ones raise
    // EAbstractError "Abstract Error" unless the class supplies them.
    // (CopyInto and CopyFrom come from TPersistent.)
    virtual void Construct() {}
    virtual void NotifyChanged(TObject* sender);
    virtual void DrawInto(TCanvas& canvas, const TRect& rect);
    virtual bool SameContent(TGraphic& other);
    virtual bool IsEmpty() const;
    virtual int PixelHeight() const;
    virtual gdi::HPALETTE GraphicPalette() { return {}; }
    virtual bool HasTransparency() const { return transparent_; }
    virtual int PixelWidth() const;
    virtual void ReadStoredData(TStream& stream);
    virtual void SetPixelHeight(int height);
    // Hands the graphic a palette of its own; the base drops it.
    virtual void SetGraphicPalette(gdi::UniquePalette) {}
    virtual void ChangeTransparent(bool flag);
    virtual void SetPixelWidth(int width);
    virtual void WriteStoredData(TStream& stream);
    // Opens the file for reading, other writers denied, and loads it.
    virtual void LoadFromFilePath(const std::string& path);
    virtual void SaveToFilePath(const std::string& path);
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);

    // Notifications and flags.
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool value) { paletteModified_ = value; }
    // Raises the progress notification when one is set.
    void Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow,
                  const TRect& rect, const std::string& message);

private:
    bool modified_ = false;
    bool paletteModified_ = false;
    bool transparent_ = false;
};
