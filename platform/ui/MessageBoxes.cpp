/*
 * Maps a flag word onto a QMessageBox and the button pressed back onto the ID values: the high
 * nibble of the flags picks the icon and the low nibble picks the buttons.
 */
#include "platform/ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon IconOf(unsigned flags)
{
    // MB_ICONSTOP has the value of MB_ICONERROR, so both give Critical; flags 0x24, for example,
    // give Question here and Yes|No in ButtonsOf.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Ok, and any button not listed, answers IDOK.
    default: return IDOK;
    }
}

} // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    QString body = QString::fromStdString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(IconOf(flags), QString::fromStdString(caption), body, ButtonsOf(flags),
                    QApplication::activeWindow());
    // Plain text keeps text that looks like tags from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    return AnswerOf(box.exec());
}
