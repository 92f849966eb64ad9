/*
 * Implements the base graphic's shared behaviour. The sizing, emptiness, drawing and stream
 * operations raise the abstract error unless a subclass overrides them. Content comparison, file
 * loading and saving, and stored-data reading and writing are all built on LoadFromStream and
 * SaveToStream. Changes go through NotifyChanged, which sets the modified flag and then calls
 * OnChange.
 */
#include "platform/graphics/Graphic.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"

const TGraphicClass& TGraphic::ClassInfo()
{
    // Base and create are both null, so every InheritsFrom walk ends here and the registry cannot
    // make a bare TGraphic.
    static const TGraphicClass info{"TGraphic", nullptr, nullptr};
    return info;
}

void TGraphic::NotifyChanged(TObject*)
{
    // The flag is set before the handler runs, so OnChange already sees Modified() as true.
    modified_ = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::DrawInto(TCanvas&, const TRect&) { AbstractError(); }
bool TGraphic::IsEmpty() const { AbstractError(); }
int TGraphic::PixelHeight() const { AbstractError(); }
int TGraphic::PixelWidth() const { AbstractError(); }
void TGraphic::SetPixelHeight(int) { AbstractError(); }
void TGraphic::SetPixelWidth(int) { AbstractError(); }
void TGraphic::LoadFromStream(TStream&) { AbstractError(); }
void TGraphic::SaveToStream(TStream&) { AbstractError(); }

bool TGraphic::SameContent(TGraphic& other)
{
    // Two empty graphics count as equal; one empty and one filled never do.
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    // Graphics of different classes never match, even when their saved bytes would.
    if (&ClassType() != &other.ClassType())
        return false;
    TMemoryStream mine, theirs;
    SaveToStream(mine);
    other.SaveToStream(theirs);
    // Equality rests entirely on each class's SaveToStream output, compared byte for byte.
    return mine.Bytes() == theirs.Bytes();
}

void TGraphic::ReadStoredData(TStream& stream) { LoadFromStream(stream); }
void TGraphic::WriteStoredData(TStream& stream) { SaveToStream(stream); }

void TGraphic::ChangeTransparent(bool flag)
{
    // Setting the current value again raises no change notification.
    if (flag != transparent_) {
        transparent_ = flag;
        NotifyChanged(this);
    }
}

void TGraphic::LoadFromFilePath(const std::string& path)
{
    TFileStream file(path, FileMode::OpenRead);
    LoadFromStream(file);
}

void TGraphic::SaveToFilePath(const std::string& path)
{
    TFileStream file(path, FileMode::Create);
    SaveToStream(file);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow,
                        const TRect& rect, const std::string& message)
{
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}
