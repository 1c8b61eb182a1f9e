// Which files of the work folder Morlane's runs made. Every Solve and version
// load empties the work folder of those alone: a file a user saved or put
// there stays. A hidden list in the folder names them across sessions.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kx {

struct TMainState;

// The work folder's plain files as they were when a command began writing
// there, each with what tells a change (date, size, file number).
struct TWorkSnapshot {
  bool Taken = false;
  std::map<std::string, std::string> Files;
};

// The hidden list's name in the work folder.
inline constexpr const char* kRunFilesList = ".morlane-runfiles";
// What the folder held when a run began, kept there until the run ends: a
// run killed on the way leaves it, and the next session lists by it the
// files that run made.
inline constexpr const char* kRunFilesBefore = ".morlane-runbefore";

// Gives each file of the work folder that has other names (a copy made with
// hard links, cp -al, a snapshot) a file of its own under its name, bytes,
// mode and dates kept, as cp -p then mv do; the other names keep the older.
void GiveWorkFilesTheirOwn(const std::string& work);
// Before Morlane or a program it starts writes to the work folder for a run:
// gives its files their own (GiveWorkFilesTheirOwn) and notes what is there
// now, in memory and in the folder.
void BeginRunFiles(TMainState& s);
// After the run's process has ended: every file that appeared or changed since
// BeginRunFiles goes on the list of files runs made.
void EndRunFiles(TMainState& s);
// A file Morlane itself wrote to the work folder outside a run.
void NoteRunFile(TMainState& s, const std::string& path);
// Deletes the files on the list, those a killed run made (by the note it
// left), the temporaries of saves that killed runs left, the commit files of
// console programs' runs that no longer run (settled first where they can
// be), and the signal files (*.flg) that a batch tests for, whoever made them,
// and empties the list.
// Other hidden files and folders stay. Gives each file that could not be
// deleted, or list that could not be written, as "<path>: <reason>" (a file
// stays on the list).
std::vector<std::string> EmptyRunFiles(TMainState& s);
// True when path names the work folder or a file or folder inside it.
bool InWorkFolder(const TMainState& s, const std::string& path);

// Saving results the user keeps. The folder a save dialog opens in: SaveDir,
// unless it is empty, not writable or in the work folder; else the user's
// documents folder.
std::string KeepFolder(const TMainState& s);
// The question when the user picks a name in the work folder all the same:
// true to save there.
bool ConfirmSaveInWork(const TMainState& s, const std::string& path);
// The text of that question.
std::string SaveInWorkText(const TMainState& s, const std::string& path);
// After a save: SaveDir follows the file's folder, but never into the work
// folder; a file saved there is the user's, so no longer on the list.
void SavedByUser(TMainState& s, const std::string& path);

}  // namespace kx
