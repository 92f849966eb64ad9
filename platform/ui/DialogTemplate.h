#pragma once
// Dialog templates as resources carry them: the dialog's style, place and
// size, and its items, all in dialog units. Only what laying out a template
// needs is read; item classes, texts and creation data are skipped.

#include "platform/core/Exception.h"
#include "platform/gdi/Handles.h"

#include <cstdint>
#include <span>
#include <vector>

GLINTARA_DECLARE_EXCEPTION(EInvalidDialogTemplate, Exception);

struct TDialogTemplateItem {
    std::uint32_t style = 0;
    int id = 0;
    gdi::RECT bounds{0, 0, 0, 0};  // dialog units
};

struct TDialogTemplate {
    std::uint32_t style = 0;
    gdi::RECT bounds{0, 0, 0, 0};  // dialog units
    std::vector<TDialogTemplateItem> items;
};

// Reads a standard (not extended) template; a truncated or extended one
// fails with EInvalidDialogTemplate "Dialog template is not valid".
TDialogTemplate ParseDialogTemplate(std::span<const std::uint8_t> bytes);

// Dialog units to pixels. The unit is a quarter of the average character
// width and an eighth of the character height of the template's font; that
// font does not exist here, so the base units are fixed at 6 x 13 pixels.
gdi::RECT DialogUnitsToPixels(const gdi::RECT& units);
