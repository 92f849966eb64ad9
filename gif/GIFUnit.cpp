#include "gif/GIFUnit.h"

#include "gif/drawing/GIFDisplayState.h"
#include "gif/model/GIFImage.h"
#include "platform/core/StringTable.h"
#include "platform/graphics/Picture.h"

namespace {

// String-table text of the registry description and the clipboard format.
constexpr int GifImageText = 65300;
// Registered clipboard formats are numbered from here, as the system does.
constexpr unsigned FirstRegisteredFormat = 0xC000;

unsigned clipboardFormat = 0;

} // namespace

void RegisterGifUnit()
{
    const std::string description = LoadStr(GifImageText);
    RegisterPictureFormat("GIF", description, TGIFImage::ClassInfo());
    clipboardFormat = FirstRegisteredFormat;
    InitializeGifDrawing();
}

void UnregisterGifUnit()
{
    UnregisterPictureClass(TGIFImage::ClassInfo());
    clipboardFormat = 0;
    FinalizeGifDrawing();
}

unsigned GifClipboardFormat()
{
    return clipboardFormat;
}

std::string GifClipboardFormatName()
{
    return LoadStr(GifImageText);
}
