/*
 * Connects Qt file dialogs with the extension table. ExecFileDialogWithFilter sets the name
 * filters, runs the dialog and passes the first chosen file to NoteFileUse, which hands its
 * extension to NoteExtUse. A cancelled dialog leaves both the table and the caller's file name as
 * they were.
 */
#include "hardata/tbfilter_gui.h"
#include "foundations/bytetext_gui.h"

#include "hardata/tbfilter.h"
#include "platform/pathname_gui.h"

#include <QFile>
#include <QFileDialog>

namespace kx {

QStringList DialogNameFilters(const std::string& filter) {
    QStringList parts = BytesText(filter)
                            .split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs of description and patterns; a last description without a partner
    // is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString t = p.trimmed();
            if (!t.isEmpty()) patterns << t;
        }
        if (patterns.isEmpty()) continue;
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

void ApplyDialogFilter(QFileDialog& dialog, const std::string& filter) {
    QStringList filters = DialogNameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
}

void NoteFileUse(const QString& fileName, int32_t weight) {
    std::string name = QStringToPath(fileName);
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // A point before the last slash belongs to a folder: in "/a.b/file" the point is at 2 and the
    // slash at 4, so nothing is noted.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
    NoteExtUse(name.substr(dot), weight);
}

bool ExecFileDialogWithFilter(QFileDialog& dialog, const std::string& filter, int32_t weight,
                              QString& chosen) {
    ApplyDialogFilter(dialog, filter);
    if (dialog.exec() != QDialog::Accepted) return false;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    chosen = files.first();
    NoteFileUse(chosen, weight);
    return true;
}

}  // namespace kx
