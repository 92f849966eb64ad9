/*
 * Converts between Qt key codes and virtual-key codes through three routes tried in order: the
 * shared ASCII range, the F1 to F12 block by offset, and a table of named keys searched both ways.
 * Shortcuts pack a virtual key into the low byte with modifier bits above it, and can be turned
 * into a QKeySequence or its text.
 */
#include "platform/ui/QtKeys.h"

#include <array>
#include <utility>

namespace {

// Keys whose virtual code is not their Qt code (letters, digits and space
// share their ASCII values and are handled by range).
constexpr std::array<std::pair<int, Word>, 21> NamedKeys{{
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU}, {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Backtab, VK_TAB},
}};

bool IsAsciiKey(int key)
{
    return key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
           (key >= Qt::Key_A && key <= Qt::Key_Z);
}

} // namespace

Word VirtualKeyFromQt(int qtKey)
{
    if (IsAsciiKey(qtKey))
        return static_cast<Word>(qtKey);
    // The F-keys are contiguous in both codes, so Key_F5 maps to VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
    // Key_Return and Key_Enter both give VK_RETURN, and Key_Backtab gives VK_TAB.
    for (auto [qt, vk] : NamedKeys)
        if (qt == qtKey)
            return vk;
    return 0;
}

int QtKeyFromVirtualKey(Word key)
{
    if (IsAsciiKey(key))
        return key;
    if (key >= VK_F1 && key <= VK_F12)
        return Qt::Key_F1 + (key - VK_F1);
    // The first match wins, so VK_RETURN gives Key_Return and VK_TAB gives Key_Tab.
    for (auto [qt, vk] : NamedKeys)
        if (vk == key)
            return qt;
    return 0;
}

TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

QKeySequence KeySequenceFromShortCut(TShortCut shortcut)
{
    // Only the low byte is the key; a key with no Qt code gives an empty sequence, whatever the
    // modifiers.
    int key = QtKeyFromVirtualKey(shortcut & 0xFF);
    if (key == 0)
        return {};
    int modifiers = 0;
    if (shortcut & scShift) modifiers |= Qt::SHIFT;
    if (shortcut & scCtrl) modifiers |= Qt::CTRL;
    if (shortcut & scAlt) modifiers |= Qt::ALT;
    return QKeySequence(key | modifiers);
}

TShortCut ShortCut(Word key, TShiftState shift)
{
    // A key above 0xFF is cut down to its low byte.
    TShortCut result = key & 0xFF;
    if (shift & ssShift) result |= scShift;
    if (shift & ssCtrl) result |= scCtrl;
    if (shift & ssAlt) result |= scAlt;
    return result;
}

std::string ShortCutToText(TShortCut shortcut)
{
    // A shortcut without a known key gives an empty string.
    return KeySequenceFromShortCut(shortcut).toString(QKeySequence::PortableText).toStdString();
}
