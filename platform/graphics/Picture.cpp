/*
 * Keeps a registry of picture formats, each an extension, a description and a graphic class,
 * searched newest entry first so that a later registration of an extension shadows an earlier one.
 * TPicture owns one graphic and forwards its change and progress events to its own OnChange and
 * OnProgress. It raises OnChange whenever the graphic is replaced; a file load replaces it only
 * after the load succeeds.
 */
#include "platform/graphics/Picture.h"

#include "platform/core/Exception.h"
#include "platform/core/StringTable.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/metafile/Metafile.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps negative char values, which std::tolower does not accept,
    // away from it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<TPictureFormat>& Registry()
{
    // A function-local static exists from the first call, whichever registration or lookup comes
    // first.
    static std::vector<TPictureFormat> formats{
        {"wmf", LoadStr(65377), &TMetafile::ClassInfo()},
        {"emf", LoadStr(65378), &TMetafile::ClassInfo()},
        {"ico", LoadStr(65379), &TIcon::ClassInfo()},
        {"bmp", LoadStr(65380), &TBitmap::ClassInfo()},
    };
    return formats;
}

// The extension of a path as written: the text after the last dot of its
// file name, empty without one.
std::string ExtensionOf(const std::string& path)
{
    const std::size_t name = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" gives an empty extension,
    // "dir/pic.JPG" gives "JPG".
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return {};
    return path.substr(dot + 1);
}

std::string Replace(std::string text, const std::string& marker, const std::string& value)
{
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

} // namespace

void RegisterPictureFormat(const std::string& extension, const std::string& description,
                           const TGraphicClass& graphicClass)
{
    // Duplicates are kept; the newer entry wins in lookups.
    Registry().push_back({Lower(extension), description, &graphicClass});
}

void UnregisterPictureClass(const TGraphicClass& graphicClass)
{
    auto& formats = Registry();
    // InheritsFrom also drops the entries of descendants, seeded entries included.
    std::erase_if(formats, [&](const TPictureFormat& f) { return f.graphicClass->InheritsFrom(graphicClass); });
}

std::vector<TPictureFormat> PictureFormats() { return Registry(); }

const TGraphicClass* FindPictureClass(const std::string& extension)
{
    const std::string wanted = Lower(extension);
    const auto& formats = Registry();
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (it->extension == wanted)
            return it->graphicClass;
    return nullptr;
}

std::string BuildPictureFilter(const TGraphicClass& base)
{
    std::string filter, all;
    int taken = 0;
    const auto& formats = Registry();
    // Newest first: with a registered before b, b's pair comes first and the combined list reads
    // "*.b;*.a"; entries without an extension are skipped.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        if (it->extension.empty() || !it->graphicClass->InheritsFrom(base))
            continue;
        if (taken > 0) {
            filter += '|';
            all += ';';
        }
        filter += it->description + " (*." + it->extension + ")|*." + it->extension;
        all += "*." + it->extension;
        ++taken;
    }
    // A single match gets no combined pair; no match gives an empty string.
    if (taken >= 2)
        filter = LoadStr(65351) + " (" + all + ")|" + all + "|" + filter;
    return filter;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPicture::Attach(TGraphic& graphic)
{
    AttachProgress(graphic);
    graphic.OnChange = [this](TObject*) { Changed(); };
}

void TPicture::AttachProgress(TGraphic& graphic)
{
    graphic.OnProgress = [this](TObject* sender, TProgressStage stage, int percent, bool redraw,
                                const TRect& rect, const std::string& message) {
        // OnProgress is read at each notification, so a handler set later still receives them.
        if (OnProgress)
            OnProgress(sender, stage, percent, redraw, rect, message);
    };
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    if (graphic_)
        Attach(*graphic_);
    Changed();
}

TBitmap& TPicture::Bitmap()
{
    // Derived bitmap classes count too; anything else, or nothing, is replaced by a new empty
    // bitmap, which destroys the old graphic and raises OnChange.
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return *bitmap;
    auto bitmap = std::make_unique<TBitmap>();
    TBitmap& result = *bitmap;
    SetGraphic(std::move(bitmap));
    return result;
}

int TPicture::Width() const { return graphic_ ? graphic_->PixelWidth() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->PixelHeight() : 0; }

std::string UnknownExtensionMessage(const std::string& extension)
{
    return Replace(LoadStr(SUnknownExtension), "%s", extension);
}

void TPicture::LoadFromFile(const std::string& path)
{
    const std::string extension = ExtensionOf(path);
    const TGraphicClass* graphicClass = FindPictureClass(extension);
    if (graphicClass == nullptr)
        throw EInvalidGraphic(UnknownExtensionMessage(extension));
    std::unique_ptr<TGraphic> graphic = graphicClass->create();
    // Only progress is forwarded during the load, so change events raised while reading don't
    // reach OnChange; one OnChange follows once graphic_ is replaced.
    AttachProgress(*graphic);
    // Other exceptions pass through unchanged; either way graphic_ is untouched and the new
    // graphic is destroyed with its owner.
    try {
        graphic->LoadFromFilePath(path);
    } catch (const std::bad_alloc&) {
        // A picture its file describes honestly may still not fit the
        // memory at hand; users see the framework's text, not the
        // library's.
        throw EOutOfMemory("Out of memory");
    }
    Attach(*graphic);
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::CopyFrom(const TPersistent* source)
{
    if (source == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    const TGraphic* graphic = nullptr;
    if (auto* picture = dynamic_cast<const TPicture*>(source))
        graphic = picture->Graphic();
    else if (auto* other = dynamic_cast<const TGraphic*>(source))
        graphic = other;
    else
        return TPersistent::CopyFrom(source);
    if (graphic == nullptr) {
        SetGraphic(nullptr);
        return;
    }
    // The copy is complete before SetGraphic destroys the current graphic, so copying a picture
    // from itself works and a failing copy leaves the picture as it was.
    std::unique_ptr<TGraphic> copy = graphic->ClassType().create();
    copy->Construct();
    copy->CopyFrom(graphic);
    SetGraphic(std::move(copy));
}
