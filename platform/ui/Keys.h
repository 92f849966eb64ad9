#pragma once
// Keys as the forms see them: the platform's virtual-key codes, the shift
// state, and menu shortcuts (a key code plus modifier bits).

#include <cstdint>
#include <string>

using Word = std::uint16_t;

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
enum : Word {
    VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
    VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
    VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
    VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112, VK_F12 = 123
};

// The shift state: modifier keys and mouse buttons held during an event.
enum TShiftFlag : unsigned {
    ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = unsigned;

// A shortcut: the key code in the low byte, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt. Ctrl+R is 0x4052 (16466).
using TShortCut = std::uint16_t;
enum : TShortCut { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };

TShortCut ShortCut(Word key, TShiftState shift);
// "Ctrl+R", "Shift+Alt+F1", "" for none: the platform's wording.
std::string ShortCutToText(TShortCut shortcut);
