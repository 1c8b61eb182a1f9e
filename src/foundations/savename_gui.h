// The name step of every save dialog: a chosen name that differs only in
// letter case from a file there means that file, and is asked about as a save
// dialog asks about the name itself.
#pragma once

#include <string>

class QFileDialog;
class QString;

namespace kx {

// True with chosen the file's own name, false when the user says No. The
// question belongs to the window in front (BoxOwner), as every box does.
bool ConfirmNameInOtherCase(const QString& title, std::string& chosen);

// Runs a save dialog until a name is chosen and confirmed as above; "" when
// the dialog is cancelled.
std::string ExecSaveDialog(QFileDialog& d);

}  // namespace kx
