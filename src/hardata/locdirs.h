// Keep folder (ini files) and temporary folder (work files) of each windowed
// program: the first usable candidate folder gets a subfolder ZKKEEP/<program>
// or ZKTEMP/<program>, proven writable with a test file; every step is logged.
#pragma once

#include <string>

namespace kx {

// Candidate kinds (the label is shown in the log and the report; kinds 8, 10
// and 15 have their label as their value).
inline constexpr int kLocNamed = 0;        // "Named Folder": given by the caller
inline constexpr int kLocTmpDir = 1;       // "TMPDIR Folder": $TMPDIR
inline constexpr int kLocTmp = 2;          // "TMP Folder": $TMP
inline constexpr int kLocTemp = 3;         // "TEMP Folder": $TEMP
inline constexpr int kLocHome = 4;         // "HOME Folder": $HOME
inline constexpr int kLocSystemDrive = 5;  // "SYSTEMDRIVE": $SYSTEMDRIVE
inline constexpr int kLocZKTemp = 6;       // "ZKTEMP Folder": $ZKTEMP
inline constexpr int kLocZKKeep = 7;       // "ZKKEEP Folder": $ZKKEEP
inline constexpr int kLocSysTemp = 8;      // "/tmp"
inline constexpr int kLocZKDir = 9;        // "ZKDIR Folder": $ZKDIR
inline constexpr int kLocZKDefault = 10;   // "/opt/zk"
inline constexpr int kLocUserDocs = 11;    // "User Folder": $HOME/Documents, else $HOME
inline constexpr int kLocAppData = 12;     // "AppData Folder": $XDG_CONFIG_HOME, else ~/.config
inline constexpr int kLocCurrentDir = 13;  // "Current Directory"
inline constexpr int kLocAppFolder = 14;   // "Application Folder": folder of the running program
inline constexpr int kLocRoot = 15;        // "/"

// Help contexts that the editor and the viewer pass to CheckKeepAndTempDirs.
inline constexpr int kKeepDirHelpContext = 993721;
inline constexpr int kTempDirHelpContext = 720129;

// Temporary-folder candidates whose value is longer are refused.
inline constexpr std::size_t kMaxTempDirNameLength = 50;

// The normalised value of one candidate (trimmed, one trailing '/' removed
// except from "/", made absolute); "" when undefined. A kind outside 0 to 15
// shows "program error: unexpected case of sdt" and gives "".
std::string CandidateDir(int kind, const std::string& namedFolder);

// Searches $ZKKEEP, $XDG_CONFIG_HOME (or ~/.config), $HOME for ZKKEEP/<program>.
bool LocateKeepDir(const std::string& program, const std::string& testFile, std::string& found,
                   bool& zkkeepDefined, std::string& log);
// Searches $ZKTEMP, $TMPDIR, $TMP, $TEMP, /tmp for ZKTEMP/<program>, with the
// name checks (not for $ZKTEMP). In a folder that every user writes in (/tmp)
// the subfolder is made in this user's own folder there (kaldrex-<uid>, see
// UserFolderIn). A subfolder that is a link or belongs to another user is
// passed over, since its files are deleted at the end.
bool LocateTempDir(const std::string& program, const std::string& testFile, std::string& found,
                   bool& zktempDefined, std::string& log);
// Both searches; on failure shows the fatal message (with a Help button when
// the failing kind's help context is above 0) and gives false.
bool CheckKeepAndTempDirs(const std::string& program, const std::string& testFile,
                          std::string& tempDir, int keepHelpContext, int tempHelpContext,
                          std::string& log, std::string& keepDir);

// One line per candidate 1 to 15: label, value and whether it exists and can
// be written, judged from its permissions without writing in it.
void DescribeLocDirs(std::string& report);

// Shell folder numbers as the programs pass them: 5 documents, 26 application
// data, 28 local application data, 40 the profile (home). "" for others.
std::string GetSpecialFolder(int csidl);

// Deletes the plain files (not links, folders or hidden files) of the
// program's own temporary subfolder at the end of a run. Refuses (false,
// nothing deleted) a folder that is not ".../ZKTEMP/<program>" (".../ZKTEMP"
// for an empty word), is a link, or belongs to another user.
bool EmptyTempDir(const std::string& folder, const std::string& program);

}  // namespace kx
