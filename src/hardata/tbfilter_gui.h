// The most-used extension filter in Qt file dialogs: filter texts in the form
// "Description|*.A;*.B|Description|*.C" become Qt name filters, and a chosen file is
// noted in the extension table.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QFileDialog;

namespace kx {

// "Text files|*.VLD;*.CMF|All files|*.*" -> {"Text files (*.VLD *.CMF)", "All files (*.*)"};
// a pair without patterns (an empty favourite table) is left out.
QStringList DialogNameFilters(const std::string& filter);
// The dialog's filters from such a text, the first one selected.
void ApplyDialogFilter(QFileDialog& dialog, const std::string& filter);
// Notes the extension of a chosen file with the caller's weight (see tbfilter.h).
void NoteFileUse(const QString& fileName, int32_t weight);
// Runs the dialog with the filter; when a file is chosen notes its use and gives its name.
bool ExecFileDialogWithFilter(QFileDialog& dialog, const std::string& filter, int32_t weight,
                              QString& chosen);

}  // namespace kx
