#pragma once
// The picture container and the format registry that picks a graphic class
// by file extension.

#include "platform/core/Object.h"
#include "platform/graphics/Graphic.h"

#include <memory>
#include <string>
#include <vector>

class TBitmap;

struct TPictureFormat {
    std::string extension;  // lower case, without the dot
    std::string description;
    const TGraphicClass* graphicClass = nullptr;
};

// Appends an entry (the extension is stored in lower case).
void RegisterPictureFormat(const std::string& extension, const std::string& description,
                           const TGraphicClass& graphicClass);
// Drops the entries of the class and of its descendants.
void UnregisterPictureClass(const TGraphicClass& graphicClass);
// The registry, oldest entry first (seeded with the platform's formats).
std::vector<TPictureFormat> PictureFormats();
// The class registered for an extension (no dot; case ignored), newest
// entry first; none when unknown.
const TGraphicClass* FindPictureClass(const std::string& extension);
// The message of a load whose extension has no class.
std::string UnknownExtensionMessage(const std::string& extension);
// A file-dialog filter of the entries whose class descends from base: a
// pair "All (*.a;*.b)|*.a;*.b" when two or more match, then one pair
// "<description> (*.<ext>)|*.<ext>" each, newest entry first.
std::string BuildPictureFilter(const TGraphicClass& base);

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    GLINTARA_CLASS_NAME(TPicture)

    TGraphic* Graphic() const { return graphic_.get(); }
    // Takes ownership of graphic (none empties the picture).
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // The picture's bitmap; a picture holding something else first gets a
    // new, empty bitmap.
    TBitmap& Bitmap();
    int Width() const;
    int Height() const;

    // Loads by the file's extension. A failing load keeps the old graphic.
    void LoadFromFile(const std::string& path);
    // From none: empties the picture. From a picture or a graphic: a new
    // graphic of the source graphic's class that copies it.
    void CopyFrom(const TPersistent* source) override;

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

private:
    void Changed();
    void Attach(TGraphic& graphic);
    void AttachProgress(TGraphic& graphic);
    std::unique_ptr<TGraphic> graphic_;
};
