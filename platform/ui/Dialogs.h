#pragma once
// The file-open dialog, on Qt's own (not the desktop's) file dialog so that
// it can carry an extension window: the area of a dialog template, whose
// place-holder item 1119 the standard controls fill while the rest of the
// template stays free for the program's own controls.

#include "platform/core/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QWidget;

// Turns a filter of "description|patterns" pairs (patterns separated by
// ";") into Qt's name filters, "description (pattern pattern)". The dialog
// shows each description exactly as written.
QStringList NameFiltersFromFilter(const std::string& filter);

enum TOpenOption : unsigned {
    ofHideReadOnly = 1u << 0,    // Qt's dialog has no read-only box: always hidden
    ofFileMustExist = 1u << 1,   // only names of existing files are accepted
    ofOldStyleDialog = 1u << 2,  // no extension window, whatever the template
    ofEnableSizing = 1u << 3,    // the user may resize the dialog
};
using TOpenOptions = unsigned;

// The template item whose rectangle the standard controls fill.
constexpr int StandardControlsItem = 1119;

// The window made from a dialog template inside the open dialog. Its client
// area is the template's, grown by what the standard controls need beyond
// the place-holder; when the user resizes the dialog the place-holder grows
// with it, and the items and controls to the right of (below) the
// place-holder move with the right (bottom) edge, keeping their size.
class TDialogTemplateWindow : public TWinControl {
public:
    // Lays the standard controls, at their natural size or the
    // place-holder's if larger, into the place-holder inside host.
    TDialogTemplateWindow(QWidget& host, const TDialogTemplate& dialogTemplate, QWidget& standardControls);
    GLINTARA_CLASS_NAME(TDialogTemplateWindow)

    // The rectangle of a template item in client coordinates; empty when
    // the template has no such item.
    gdi::RECT ItemRect(int id) const;
    gdi::RECT ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }

protected:
    void BoundsChanged(bool resized) override;

private:
    struct Item {
        int id;
        gdi::RECT bounds;
    };
    gdi::RECT PlaceHolder() const;
    // Grows the place-holder; what lies to its right or below follows.
    void GrowPlaceHolder(int dx, int dy);
    void PlaceStandardControls();

    QWidget& standard_;
    std::vector<Item> items_;
    int laidOutWidth_ = 0;
    int laidOutHeight_ = 0;
};

class TOpenDialog : public TPersistent {
public:
    TOpenDialog();
    ~TOpenDialog() override;
    GLINTARA_CLASS_NAME(TOpenDialog)

    std::string Filter;
    // 1-based index of the filter in use.
    int FilterIndex = 1;
    std::string FileName;
    std::string InitialDir;
    std::string Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    // Name of a "DIALOG" resource to extend the dialog with; none when empty.
    std::string Template;

    // Raised after the class's own handling of each notification.
    TNotifyEvent OnShow;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnClose;

    // Runs the dialog modally; true when the user accepted a name, which is
    // then in FileName. Typed names are accepted without checking that the
    // file exists (unless ofFileMustExist). A template that cannot be found
    // or read fails before anything is shown.
    virtual bool Execute();

    // While the dialog runs: the full path of the current selection (a file
    // or a folder in the list, else the name typed, else the folder shown).
    // Otherwise FileName.
    std::string SelectedPath() const;
    // The extension window while a dialog with a template runs, else none.
    TDialogTemplateWindow* ExtensionWindow() const;

protected:
    // The dialog is shown (its extension window exists).
    virtual void DoShow();
    // The selection, SelectedPath(), changed.
    virtual void DoSelectionChange();
    // The dialog closes.
    virtual void DoClose();

private:
    class Session;
    Session* session_ = nullptr;
};
