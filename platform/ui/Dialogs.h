#pragma once
// The plain file-open dialog.

#include "platform/core/Object.h"

#include <QStringList>

#include <string>

// Turns a filter of "description|patterns" pairs (patterns separated by
// ";") into Qt's name filters, "description (pattern pattern)".
QStringList NameFiltersFromFilter(const std::string& filter);

class TOpenDialog : public TPersistent {
public:
    GLINTARA_CLASS_NAME(TOpenDialog)

    std::string Filter;
    // 1-based index of the filter in use.
    int FilterIndex = 1;
    std::string FileName;
    std::string InitialDir;
    std::string Title;

    // Runs the dialog modally; true when the user accepted a name. Typed
    // names are accepted without checking that the file exists.
    virtual bool Execute();
};
