// Morlane's two settings files in the program folder: Options.ini (read only)
// and Morlane.ini (read at start, written when the main window closes), and
// the choice of the experiment shown when a version loads.
#pragma once

#include <string>

namespace kx {

struct TMainState;

void ReadOptionsIni(TMainState& s);
// false reads Morlane.ini, true writes it; false when writing failed (the
// reason in ErrorText).
bool ReadWritePrefs(TMainState& s, bool write);
// Morlane.ini, as read and written.
std::string PrefsFileName(const TMainState& s);
// Reads or writes the [DefaultExp] key of the version folder's name; false
// when writing failed (the writer's words in err when given).
bool DefaultExpIni(TMainState& s, bool write, const std::string& versionFolder,
                   std::string& experimentName, std::string* err = nullptr);
// The experiment file to show for a version; "" when it has none.
void FindDefaultExperiment(TMainState& s, const std::string& versionFolder, std::string& path);
// Keeps a path naming an existing file; else looks in preferredFolder (when
// not empty), then through the package search; "" when nowhere.
void LocateProgram(const std::string& preferredFolder, const std::string& programName,
                   std::string& path);
void DropMissingPath(std::string& path);
class IniFile;
void WritePrefPath(IniFile& ini, const std::string& key, std::string& path);

}  // namespace kx
