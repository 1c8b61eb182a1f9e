// The one door through which a program tells that its settings file could not
// be written at the end of a session (a copy shared by users whose settings
// file belongs to another, a read-only folder, a full disk): said once, at
// the point the settings are written, naming the file and the reason, never
// dropped. A windowed program says it in a warning box; without a display,
// and for a batch run, it is one line on standard error.
#pragma once

#include <string>

namespace kx {

class IniFile;

// The warning's text for file, whose writer failed with err.
std::string SettingsNotWrittenText(const std::string& file, const std::string& err);

// Tells the warning: a box (or, headless, standard error through the message
// sink); on standard error alone for a batch run, whose boxes nobody answers.
void TellSettingsNotWritten(const std::string& file, const std::string& err, bool batch = false);

// Writes ini's changes to its file; false, once told as above, when that fails.
bool WriteSettingsFile(IniFile& ini, bool batch = false);

}  // namespace kx
