// One ini value read or saved by a single call whose direction is a flag, so that one
// list of keys serves both loading and saving a window's settings.
#pragma once

#include <string>

namespace kx {

class IniFile;

// Saving writes into the IniFile object only: the caller writes the file with
// IniFile::UpdateFile once all its keys are done.

// save: writes value and returns it; otherwise the stored value, or def when missing.
bool IniReadWriteBool(bool save, IniFile& ini, const std::string& section, const std::string& key,
                      bool value, bool def);
int IniReadWriteInt(bool save, IniFile& ini, const std::string& section, const std::string& key,
                    int value, int def);
// save: writes value and sets result to it; otherwise result is the stored text, or def.
void IniReadWriteStr(bool save, IniFile& ini, const std::string& section, const std::string& key,
                     const std::string& value, const std::string& def, std::string& result);

}  // namespace kx
