// The name step of every save dialog: a chosen name that differs only in
// letter case from a file there means that file, and is asked about as a save
// dialog asks about the name itself.
#pragma once

#include <string>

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

// False, after saying why, when the chosen name is one of own's files or lies
// in a folder of the suite's programs (ChosenNameRefusal).
bool AcceptChosenName(const std::string& chosen, const TOwnFiles& own);

// Runs a save dialog until a name is chosen and confirmed as above and
// accepted by AcceptChosenName; "" when the dialog is cancelled. A refused
// name brings the dialog back in its folder.
std::string ExecSaveDialog(QFileDialog& d);
std::string ExecSaveDialog(QFileDialog& d, const TOwnFiles& own);

}  // namespace kx
