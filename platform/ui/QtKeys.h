#pragma once
// Translation between Qt's key events and the forms' virtual keys. Only the
// Qt side of platform/ui includes this.

#include "platform/ui/Keys.h"

#include <QKeySequence>
#include <Qt>

// The virtual-key code of a Qt key, 0 when the key has none.
Word VirtualKeyFromQt(int qtKey);
// The Qt key of a virtual-key code, 0 when there is none.
int QtKeyFromVirtualKey(Word key);
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
QKeySequence KeySequenceFromShortCut(TShortCut shortcut);
