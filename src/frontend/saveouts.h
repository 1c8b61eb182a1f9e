// Saving the outputs of the last simulation and exporting the package
// inputs: single outputs copied to named files, the outputs archive, bats.zip
// and the package-inputs archive.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "frontend/mainstate.h"

namespace kx {

// One output of the "Save Outputs" submenu.
enum TOutputItem : int { oiSolution, oiXac, oiUpdCore, oiUpdView, oiDecomp, oiVolume, oiCount };
struct TOutputRow {
  std::string WorkFile, ProposedName, Title, Filter;
};
TOutputRow OutputRow(TMainState& st, int item);

// The submenu when it opens: each item enabled when its work file exists;
// the zip item when any is. Changed false: the version folder has gone.
struct TSaveOutputsMenu {
  bool Changed = false;
  std::array<bool, oiCount> Items{};
  bool Zip = false;
};
TSaveOutputsMenu SaveOutputsMenuState(TMainState& st);

// The save dialog of an output or archive: blanks removed from the proposed
// name, the proposed extension forced in upper case on the chosen one, and
// SaveDir moved to the chosen file's folder. False when cancelled.
bool AskSaveFileName(TMainState& st, std::string& name, const std::string& filter,
                     int helpContext, const std::string& title);
// The file that a dialog's chosen name is saved as once ext (".ZIP") is
// forced on it: a file there whose name differs only in letter case keeps its
// own spelling. The
// dialog asks nothing, so that the file asked about is the file written: it is
// asked about here when it exists. False on No, and when the name is one the
// output check refuses (said in a box).
bool NameWithForcedExt(const std::string& chosen, const std::string& ext, std::string& name);
// Copies one work file (with the .SLC companion of a solution file) to a
// chosen name. False when cancelled or when a copy failed (after an error).
bool SaveOutputFile(TMainState& st, const std::string& proposed, const std::string& workFile,
                    const std::string& title, const std::string& filter,
                    const std::string& sourceFolder);
bool SaveOutputItem(TMainState& st, int item);

// The seven items of the outputs dialog.
struct TSavOptItem {
  std::string Text, WorkFile, Key;
  bool Ticked = true, Enabled = false;
  std::string Caption() const;  // text + " (" + work file in lower case + ")"
};
using TSavOptItems = std::array<TSavOptItem, 7>;
// Texts and keys with the work files given; ticks from the ini file (true
// when absent); enabled when the file exists in the source folder.
TSavOptItems SetOutputItems(const std::array<std::string, 7>& workFiles, const std::string& iniFile,
                            const std::string& sourceFolder);
std::array<std::string, 7> OutputWorkFiles(TMainState& st);
// True when a box is both ticked and enabled.
bool AnyOutputToSave(const TSavOptItems& items);
// The dialog's OK: false after "No files to save !" when nothing is to be
// saved (the dialog then ends as cancelled).
bool AcceptOutputTicks(const TSavOptItems& items);
bool WriteOutputTicks(const TSavOptItems& items, const std::string& iniFile, std::string& err);

// An entry of an archive: the full path of the file and its bare name.
struct TArchiveEntry {
  std::string Path, Name;
};
std::vector<TArchiveEntry> OutputsArchiveEntries(const TSavOptItems& items,
                                                 const std::string& sourceFolder);
std::vector<TArchiveEntry> BatsArchiveEntries(const std::string& workDir);
std::vector<TArchiveEntry> PackageArchiveEntries(TMainState& st);
// Writes a complete archive beside path and renames it over any old one.
bool WriteArchive(const std::string& path, const std::string& comment,
                  const std::vector<TArchiveEntry>& entries, std::string& err);

// How the windowed program runs a long archive write: off its own thread,
// with the main window disabled. Empty: runs the job at once.
using TArchiveRunner = std::function<bool(const std::function<bool(std::string&)>& job,
                                          std::string& err)>;
TArchiveRunner& ArchiveRunner();

// The outputs dialog: shows the items and gives true on OK with the ticks
// taken over. Set by the windowed program.
using TSavOptDialogRunner = std::function<bool(TSavOptItems& items, int helpContext)>;
TSavOptDialogRunner& SavOptDialogRunner();

// "Save all outputs as ZIP".
bool ZipOutputFiles(TMainState& st, int helpContext, const std::string& comment,
                    const std::string& iniFile, const std::array<std::string, 7>& workFiles,
                    const std::string& startFolder, const std::string& sourceFolder,
                    const std::string& stem);
// "Save all outputs as ZIP" of the File menu.
bool ZipOutputs(TMainState& st);
// "Export to KalDREX".
bool ExportToKALDREX(TMainState& st);
// The main window's caption, for the archive comments.
std::function<std::string()>& MainCaption();

}  // namespace kx
