#pragma once
// Shared vocabulary of the GIF engine: its exception, versions, draw
// options and the process-wide defaults every new picture copies.

#include "platform/core/Exception.h"
#include "platform/gdi/Handles.h"

#include <cstdint>

// Every error the GIF engine raises; carries the message text only.
GLINTARA_DECLARE_EXCEPTION(GIFException, EInvalidGraphic);

enum GifVersion : std::uint8_t { gvNone = 0, gv87a = 1, gv89a = 2 };

// The three characters written after "GIF" for a version ("" for none).
const char* GifVersionText(GifVersion version);

// Draw options: member n is bit n.
using GifDrawOptions = std::uint16_t;
enum GifDrawOption : GifDrawOptions {
    doAsync = 0x001,
    doTransparent = 0x002,
    doAnimate = 0x004,
    doLoop = 0x008,
    doLoopForever = 0x010,
    doValidateCanvas = 0x020,
    doDirectDraw = 0x040,
    doClearOnLoop = 0x080,
    doTile = 0x100,
    doDither = 0x200,
    doAutoDither = 0x400,
};

// Every warning of the engine carries this severity.
constexpr int GifWarningSeverity = 1;

// The background colour value meaning "none".
constexpr gdi::COLORREF GifNoBackground = 0x1FFFFFFF;

// Process-wide defaults, copied into every new picture.
// The options every picture starts with (1551) until the star window adds
// doDirectDraw (1615).
constexpr GifDrawOptions InitialGifDrawOptions = doAsync | doTransparent | doAnimate | doLoop | doDither | doAutoDither;
extern GifDrawOptions DefaultGifDrawOptions;   // InitialGifDrawOptions
extern std::uint8_t DefaultReductionMethod;    // 6
extern std::int32_t DefaultReductionBits;      // 8
extern std::uint8_t DefaultDitherMode;         // 0
extern std::uint8_t DefaultEncoderKind;        // 0
extern std::uint8_t DefaultPainterPriority;    // 3 (normal)
extern std::int32_t DefaultAnimationSpeed;     // 100 percent

