// The name steps of every file dialog: the name it proposes is never a
// pattern, and a chosen name that differs only in letter case from a file
// there means that file, and is asked about as a save dialog asks about the
// name itself.
#pragma once

#include <string>

#include "foundations/savename.h"

class QFileDialog;
class QString;

namespace kx {

struct TOwnFiles;

// The folder a file dialog opens in for path: its folder made absolute from
// the current one (a bare name is in the current folder), else the nearest
// folder above it that exists; never "" (which opens at the root or a list of
// drives).
QString DialogFolder(const std::string& path);

// True with chosen the file's own name, false when the user says No. The
// question belongs to the window in front (BoxOwner), as every box does.
bool ConfirmNameInOtherCase(const QString& title, std::string& chosen);

// The one door through which a file dialog proposes a name. A name whose
// file part holds a wildcard (* or ?) is a pattern, not a name: Enter would
// write a file named after it. ProposedFileName gives path unchanged, or for
// a pattern its folder part with a trailing '/' ("" for a bare pattern), for
// the folder argument of a dialog; ProposeFileName puts the name in the
// dialog's name box, or leaves the box empty for a pattern.
std::string ProposedFileName(const std::string& path);
void ProposeFileName(QFileDialog& d, const std::string& name);

// Runs a save dialog until a name is chosen and confirmed as above and
// accepted by AcceptChosenName; "" when the dialog is cancelled. A refused
// name brings the dialog back in its folder. A dialog that confirms replacing
// a file asks it here, once it has gone, as ConfirmNameInOtherCase does;
// No brings the dialog back. Without askReplace the name is given back as
// chosen and nothing is asked, for a caller that makes the name it writes of
// it and asks about that file itself.
std::string ExecSaveDialog(QFileDialog& d);
std::string ExecSaveDialog(QFileDialog& d, const TOwnFiles& own, bool askReplace = true);

}  // namespace kx
