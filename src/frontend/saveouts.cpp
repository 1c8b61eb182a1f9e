/*
 * Copies a run's result files out of the work folder, singly or packed into zip archives. Each
 * save goes through the same steps: ask for a name, force the extension, refuse or confirm it,
 * warn if it lies in the work folder, then write. For an archive the list of entries is built from
 * what exists on disk once the name is settled, and the writing is handed to a runner if one is
 * installed. The dialogs and runners are replaceable functions; without a save dialog nothing is
 * saved, while without an archive runner the job runs directly. The export of inputs first packs
 * the batch files and then puts that archive into a second one.
 */
#include "frontend/saveouts.h"
#include "platform/outputcheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "foundations/txtfile.h"
#include "foundations/msgsink.h"
#include "foundations/settingsfile.h"
#include "foundations/vyutil.h"
#include "frontend/guards.h"
#include "frontend/pageseams.h"
#include "frontend/smallwin.h"
#include "frontend/workfiles.h"
#include "hardata/harfile.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"
#include "platform/userfile.h"
#include "platform/zipfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// Gives the path as it is spelled on disk, or an empty text when no file matches. Callers use the
// result for copying, so a file made as "GDATA.UPD" is found under "gdata.upd".
std::string Existing(const std::string& path) {
  std::string found;
  return ResolvePathCase(path, found) ? found : std::string();
}

std::string UpperExt(const std::string& path) { return UpperAscii(LowerFileExt(path)); }

// The name with its extension replaced (or added).
std::string WithExt(const std::string& name, const std::string& ext) {
  // "run1.txt" with ".SL4" becomes "run1.SL4", and "run1" becomes the same.
  const std::string base = LowerFileExt(name).empty() ? name : RemoveExt(name);
  return base + ext;
}

std::string BareName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Adds a file by its bare name unless that name is in the list already.
void AddEntry(std::vector<TArchiveEntry>& list, const std::string& path) {
  // Entries count as equal by name alone, in any letters: of two files "sets.har" from different
  // folders only the one added first goes in, so the order of the calls decides.
  const std::string name = BareName(path);
  if (name.empty() || name == "." || name == "..") return;
  for (const auto& e : list)
    if (SameTextAscii(e.Name, name)) return;
  list.push_back({path, name});
}

}  // namespace

// The proposed name's extension matters beyond the dialog, because AskSaveFileName forces it on
// whatever the user picks. An unknown item gives a row of empty texts.
TOutputRow OutputRow(TMainState& st, int item) {
  const std::string sim = st.SimName;
  switch (item) {
    case oiSolution:
      return {sim + ".sl4", st.ExperimentName + ".sl4", "Save Solution File", "SL4 File|*.sl4"};
    case oiXac:
      return {sim + ".xac", st.ExperimentName + ".xac", "Save XAC File", "XAC File|*.xac"};
    case oiUpdCore:
      return {"gdata.upd", st.ExperimentName + ".upd", "Save Updated Data", "UPD File|*.upd"};
    case oiUpdView:
      return {"newview.har", "UlvoView.upd", "Save Updated UlvoView", "UPD File|*.upd"};
    case oiDecomp:
      return {"decomp.har", "decomp.har", "Save Decomp OutPut", "HAR File|*.har"};
    case oiVolume:
      return {"UlvoVol.har", "UlvoVol.har", "Save UlvoVol OutPut", "HAR File|*.har"};
    default:
      return {};
  }
}

TSaveOutputsMenu SaveOutputsMenuState(TMainState& st) {
  TSaveOutputsMenu m;
  // Without a valid version folder Changed stays false and the items are not looked up, so the
  // result says nothing about the files.
  if (!CheckVersionFolder(st)) return m;
  m.Changed = true;
  for (int i = 0; i < oiCount; ++i) {
    m.Items[static_cast<std::size_t>(i)] =
        !Existing(JoinPath(st.WorkDir, OutputRow(st, i).WorkFile)).empty();
    // The zip command is available as soon as one single output exists.
    m.Zip = m.Zip || m.Items[static_cast<std::size_t>(i)];
  }
  return m;
}

bool AskSaveFileName(TMainState& st, std::string& name, const std::string& filter,
                     int helpContext, const std::string& title) {
  // The extension is taken from the proposed name before the dialog runs, so name must come in
  // with one. On success name holds the full path to write; after a cancel it may already hold a
  // choice that was turned down, so it should not be used then.
  const std::string ext = UpperExt(name);
  std::string proposed;
  RemoveBlanks(name, proposed);
  auto& dialog = PageSeams().SaveDialog;
  if (!dialog) return false;
  // The work folder is never offered: every Solve and version load empties
  // it of the runs' files. Picked all the same, it is saved there only after
  // a warning.
  for (;;) {
    // A refused name, a declined replacement or a declined warning brings the dialog back; only an
    // empty answer ends the loop without saving.
    const std::string chosen = dialog(st, KeepFolder(st), proposed, filter, helpContext, title);
    if (chosen.empty()) return false;
    if (!NameWithForcedExt(chosen, ext, name)) continue;
    if (!InWorkFolder(st, name) || ConfirmSaveInWork(st, name)) break;
  }
  SavedByUser(st, name);
  return true;
}

// The order matters: the extension is forced first, so that the refusal and the replace question
// concern the file really written. Typing "run1" when "run1.ZIP" exists asks about "run1.ZIP".
bool NameWithForcedExt(const std::string& chosen, const std::string& ext, std::string& name) {
  const std::string written = UserFileName(WithExt(chosen, ext));
  // The name the extension made is judged, and asked about, as the file written.
  if (const std::string why = ChosenNameRefusal(written); !why.empty()) {
    ShowMsg(MsgKind::Error, why);
    return false;
  }
  name = written;
  // A link whose file is not there yet makes a new file: nothing to replace.
  struct stat there{};
  if (::stat(written.c_str(), &there) != 0) return true;
  return AskMsg(MsgKind::Warning, BareName(written) + " already exists.\r\nDo you want to replace it?",
                kMbYes | kMbNo, 0, kMbNo) == kMbYes;
}

bool SaveOutputFile(TMainState& st, const std::string& proposed, const std::string& workFile,
                    const std::string& title, const std::string& filter,
                    const std::string& sourceFolder) {
  std::string name = proposed;
  if (!AskSaveFileName(st, name, filter, 6782, title)) return false;
  std::string source = JoinPath(sourceFolder, workFile);
  // Takes the spelling on disk if there is one; otherwise the plain path stays, and the copy below
  // reports the missing file.
  if (const std::string found = Existing(source); !found.empty()) source = found;
  std::error_code same;
  // Copied onto itself, a file would be emptied before it is read.
  std::string why;
  // A target not there yet makes equivalent answer false, with the error put into same instead of
  // thrown, so the copy goes ahead. CopyOneFile gives 0 for success.
  if (!std::filesystem::equivalent(source, name, same) && CopyOneFile(source, name, why) != 0) {
    ShowMsg(MsgKind::Error, "Could not save file:\r\n" + name + "\r\ncopying " + source + " failed\r\n" + why,
            true, 6782);
    return false;
  }
  std::string message = "Saved " + name;
  if (UpperExt(workFile) == ".SL4") {
    const std::string slc = Existing(JoinPath(sourceFolder, RemoveExt(workFile) + ".SLC"));
    if (!slc.empty()) {
      // The companion goes with the solution; a file there in other letters is it.
      const std::string target = UserFileName(WithExt(name, ".SLC"));
      // The same check as for the solution is needed here, as the user may have picked the source
      // itself, and then the companion is its own target too.
      if (!std::filesystem::equivalent(slc, target, same) && CopyOneFile(slc, target, why) != 0) {
        ShowMsg(MsgKind::Error, "Could not save file:\r\n" + target + "\r\ncopying " + slc + " failed\r\n" + why,
                true, 6782);
        // The solution has been copied by now, so false here does not mean that nothing was
        // written.
        return false;
      }
      message += "\r\nand " + target;
    }
  }
  ShowTempMessage(message, "File saved OK", 2000);
  return true;
}

bool SaveOutputItem(TMainState& st, int item) {
  const TOutputRow r = OutputRow(st, item);
  return SaveOutputFile(st, r.ProposedName, r.WorkFile, r.Title, r.Filter, st.WorkDir);
}

std::string TSavOptItem::Caption() const { return Text + " (" + LowerAscii(WorkFile) + ")"; }

// The order is fixed: SetOutputItems pairs these names by index with its texts and settings keys.
// Index 4, the .sl4 file, goes with "Solution file" and SavSl4, so a change here must be made in
// both tables there.
std::array<std::string, 7> OutputWorkFiles(TMainState& st) {
  const std::string sim = st.SimName;
  return {"newview.har", "newrate.har", "decomp.har", "UlvoVol.har", sim + ".sl4", "gdata.upd",
          sim + ".xac"};
}

TSavOptItems SetOutputItems(const std::array<std::string, 7>& workFiles,
                            const std::string& iniFile, const std::string& sourceFolder) {
  static const char* const kTexts[7] = {
      "Updated UlvoView output", "Updated tax rates file", "DECOMP output", "UlvoVol output",
      "Solution file", "Updated data file", "Extrapolation accuracy file"};
  static const char* const kKeys[7] = {"SavNewView", "SavNewRates", "SavDecomp", "SavVol",
                                       "SavSl4", "SavUpd", "SavXAC"};
  const IniFile ini(iniFile);
  TSavOptItems items;
  for (std::size_t i = 0; i < 7; ++i) {
    items[i].Text = kTexts[i];
    items[i].WorkFile = workFiles[i];
    items[i].Key = kKeys[i];
    // A key that is not in the settings file counts as ticked, so every output is offered until
    // the user decides otherwise.
    items[i].Ticked = ini.ReadBool("Options", kKeys[i], true);
    // Enabled follows the disk and Ticked the settings, so an item may be ticked although its file
    // is missing.
    items[i].Enabled = !Existing(JoinPath(sourceFolder, workFiles[i])).empty();
  }
  return items;
}

bool AnyOutputToSave(const TSavOptItems& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const TSavOptItem& i) { return i.Ticked && i.Enabled; });
}

// A tick on a missing file does not count: if only such items are ticked, the message appears and
// the answer is false.
bool AcceptOutputTicks(const TSavOptItems& items) {
  if (AnyOutputToSave(items)) return true;
  ShowMsg(MsgKind::Information, "No files to save !");
  return false;
}

bool WriteOutputTicks(const TSavOptItems& items, const std::string& iniFile, std::string& err) {
  IniFile ini(iniFile);
  // Ticks of items without a file are written as well, so the user's choice lasts until a run
  // makes that output again.
  for (const auto& i : items) ini.WriteBool("Options", i.Key, i.Ticked);
  return ini.UpdateFile(err);
}

std::vector<TArchiveEntry> OutputsArchiveEntries(const TSavOptItems& items,
                                                 const std::string& sourceFolder) {
  std::vector<TArchiveEntry> list;
  for (const auto& i : items) {
    if (!i.Ticked) continue;
    // The file is looked up again instead of trusting Enabled, which was set before the dialogs;
    // one that has gone since is left out.
    const std::string file = Existing(JoinPath(sourceFolder, i.WorkFile));
    if (file.empty()) continue;
    AddEntry(list, file);
    if (UpperExt(i.WorkFile) == ".SL4") {
      // The companion goes in with the solution without a tick of its own, and its absence is no
      // error.
      const std::string slc = Existing(JoinPath(sourceFolder, RemoveExt(i.WorkFile) + ".slc"));
      if (!slc.empty()) AddEntry(list, slc);
    }
  }
  return list;
}

std::vector<TArchiveEntry> BatsArchiveEntries(const std::string& workDir) {
  std::vector<TArchiveEntry> list;
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives no names through the error code, and so an empty list.
  for (const auto& e : std::filesystem::directory_iterator(workDir, ec))
    if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
  for (const char* ext : {".BAT", ".INP", ".CMF"}) {
    std::vector<std::string> match;
    for (const auto& n : names)
      if (UpperExt(n) == ext) match.push_back(n);
    // Sorting makes the archive's order independent of the folder's. Names alike but for their
    // letters are ordered by their bytes: "A.BAT" comes before "a.bat", and AddEntry then drops
    // the second.
    std::sort(match.begin(), match.end(), [](const std::string& a, const std::string& b) {
      const std::string ua = UpperAscii(a), ub = UpperAscii(b);
      return ua != ub ? ua < ub : a < b;
    });
    for (const auto& n : match) AddEntry(list, JoinPath(workDir, n));
  }
  return list;
}

std::vector<TArchiveEntry> PackageArchiveEntries(TMainState& st) {
  std::vector<TArchiveEntry> list;
  // Files that do not exist are passed over silently, so the package may be short of some of them
  // without a message.
  auto add = [&](const std::string& path) {
    const std::string found = Existing(path);
    if (!found.empty()) AddEntry(list, found);
  };
  add(JoinPath(st.ModelDir, st.MainModelName + ".VLD"));
  add(JoinPath(st.ModelDir, st.MainModelName + ".STI"));
  add(JoinPath(st.WorkDir, st.SimCmfName));
  // This archive must have been written before the call, as ExportToKALDREX does, or an older one
  // or none at all would go in.
  add(JoinPath(st.WorkDir, "bats.zip"));
  for (const auto& f : st.InputFiles) add(f);
  return list;
}

// Empty at first; RunArchiveJob then calls the job directly. A runner that is installed has to
// return the job's result and pass on its error text.
TArchiveRunner& ArchiveRunner() {
  static TArchiveRunner runner;
  return runner;
}

// Empty at first, and ZipOutputFiles then returns false without writing anything.
TSavOptDialogRunner& SavOptDialogRunner() {
  static TSavOptDialogRunner runner;
  return runner;
}

std::function<std::string()>& MainCaption() {
  static std::function<std::string()> caption;
  return caption;
}

namespace {

std::string CaptionText() {
  auto& c = MainCaption();
  return c ? c() : std::string("Morlane");
}

bool RunArchiveJob(const std::function<bool(std::string&)>& job, std::string& err) {
  auto& runner = ArchiveRunner();
  return runner ? runner(job, err) : job(err);
}

}  // namespace

bool ZipOutputFiles(TMainState& st, int helpContext, const std::string& comment,
                    const std::string& iniFile, const std::array<std::string, 7>& workFiles,
                    const std::string& startFolder, const std::string& sourceFolder,
                    const std::string& stem) {
  TSavOptItems items = SetOutputItems(workFiles, iniFile, sourceFolder);
  auto& dialog = SavOptDialogRunner();
  if (!dialog || !dialog(items, helpContext)) return false;
  std::string err;
  // A failure to store the ticks is only reported; the archive is still made from the ticks in
  // memory. They are written before the name is asked, so they last even if the user cancels
  // there.
  if (!WriteOutputTicks(items, iniFile, err)) TellSettingsNotWritten(iniFile, err);
  auto& save = PageSeams().SaveDialog;
  if (!save) return false;
  std::string archive;
  for (;;) {
    const std::string chosen = save(st, startFolder, stem + ".ZIP", "Zip archives|*.zip",
                                    helpContext, "Choose name and location for archive");
    if (chosen.empty()) return false;
    // The same loop as in AskSaveFileName, but starting from the folder the caller gives.
    if (!NameWithForcedExt(chosen, ".ZIP", archive)) continue;
    if (!InWorkFolder(st, archive) || ConfirmSaveInWork(st, archive)) break;
  }
  if (InWorkFolder(st, archive)) SavedByUser(st, archive);
  // Collected only after the name is settled, so the list reflects the files on disk at that
  // moment.
  const auto entries = OutputsArchiveEntries(items, sourceFolder);
  if (!RunArchiveJob([&](std::string& e) { return WriteArchive(archive, comment, entries, e); },
                     err)) {
    ShowMsg(MsgKind::Error, "Could not write archive " + archive + ":\r\n" + WithoutRoutineTrace(err), true, helpContext);
    return false;
  }
  ShowMsg(MsgKind::Information, "Archived outputs as:\r\n" + archive, true, helpContext);
  return true;
}

bool ZipOutputs(TMainState& st) {
  return ZipOutputFiles(st, 6782, "Solution outputs for " + CaptionText(), st.IniFileName,
                        OutputWorkFiles(st), KeepFolder(st), st.WorkDir, st.ExperimentName);
}

bool WriteArchive(const std::string& path, const std::string& comment,
                  const std::vector<TArchiveEntry>& entries, std::string& err) {
  std::vector<std::string> files;
  files.reserve(entries.size());
  // Only the paths are handed on, so changing an entry's Name would not rename the file in the
  // archive; Name serves to find duplicates.
  for (const auto& e : entries) files.push_back(e.Path);
  return WriteZipArchive(path, files, comment, err);
}

bool ExportToKALDREX(TMainState& st) {
  if (!CheckVersionFolder(st)) return false;
  const std::string bats = JoinPath(st.WorkDir, "bats.zip");
  std::string err;
  // The list takes only .BAT, .INP and .CMF files, so a bats.zip left from an earlier export is
  // not packed into the new one.
  const auto batsEntries = BatsArchiveEntries(st.WorkDir);
  if (!RunArchiveJob(
          [&](std::string& e) { return WriteArchive(bats, "BAT, INP and CMF files", batsEntries, e); },
          err)) {
    ShowMsg(MsgKind::Error, "Could not write archive " + bats + ":\r\n" + WithoutRoutineTrace(err), true, 333816);
    return false;
  }
  NoteRunFile(st, bats);
  std::string name = st.ExperimentName + ".ZIP";
  // A cancel here leaves bats.zip in the work folder, where NoteRunFile has already recorded it.
  if (!AskSaveFileName(st, name, "Zip Files|*.ZIP", 333816, "Choose Name for KALDREX inputs ZIP"))
    return false;
  // The dialog's name has the extension already, in the spelling of a file there.
  const std::string& archive = name;
  const auto entries = PackageArchiveEntries(st);
  const std::string comment = "KALDREX inputs for " + CaptionText();
  if (!RunArchiveJob([&](std::string& e) { return WriteArchive(archive, comment, entries, e); },
                     err)) {
    ShowMsg(MsgKind::Error, "Could not write archive " + archive + ":\r\n" + WithoutRoutineTrace(err), true, 333816);
    return false;
  }
  ShowMsg(MsgKind::Information, "Archived KALDREX inputs as:\r\n" + archive, true, 333816);
  return true;
}

}  // namespace kx
