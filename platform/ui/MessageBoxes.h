#pragma once
// Message box flags and answers.

enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

#include <string>

// Shows a modal message box: CR LF line breaks, caption, buttons and icon
// from flags. Answers the button pressed.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
