#pragma once
// Start-up and shut-down of the GIF engine: its entry in the picture
// format registry, its clipboard format and its drawing state.

#include <string>

// Registers "GIF" / "GIF Image" for TGIFImage and the clipboard format,
// then sets up the drawing side (palette display flag, idle thread).
void RegisterGifUnit();
// Drops the class from the registry and shuts the drawing side down.
void UnregisterGifUnit();

// The clipboard format bound to TGIFImage: registered at start-up, not
// otherwise used (the platform has no clipboard transfer of pictures).
// 0 while the unit is not registered.
unsigned GifClipboardFormat();
std::string GifClipboardFormatName();
