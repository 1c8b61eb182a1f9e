/*
 * Builds the folder of a new model version and keeps the wizard's choices from one run to the
 * next. One TVerWizState carries those choices: ReadWizardSettings fills it, the dialog changes
 * it, WizardFinish acts on it and WriteWizardSettings stores it. The name, data-file and archive
 * checks stand apart from the copying, so the dialog can refuse a choice before Finish touches the
 * disk. WizardFinish fills the folder from the current version, from an archive or from three
 * chosen files, and sets WizardDone only once the needed files are in place.
 */
#include "frontend/verwiz.h"
#include "platform/textutil.h"

#include <sys/stat.h>

#include <filesystem>

#include "foundations/txtfile.h"
#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "hardata/harfile.h"
#include "platform/inifile.h"
#include "platform/newentry.h"
#include "platform/pathcase.h"
#include "platform/zipfile.h"

namespace kx {

namespace {

constexpr const char* kSection = "NVWiz";

std::string WizLower(std::string_view s) { return LowerAscii(s); }

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives the last suffix with its dot, so "a.b.har" yields ".har" and a name without a dot yields
// "". Expects a bare name, since a dot in a folder name would be found too.
std::string ExtOf(const std::string& lowerName) {
  const std::size_t dot = lowerName.rfind('.');
  return dot == std::string::npos ? std::string() : lowerName.substr(dot);
}

// The existing entry of that name in folder, whatever its case, else the name
// joined to the folder.
std::string WizInFolder(const std::string& folder, const std::string& name) {
  const std::string found = FindNameNoCase(folder, name);
  return found.empty() ? JoinPath(folder, name) : found;
}

}  // namespace

void ReadWizardSettings(TVerWizState& w) {
  IniFile ini(w.IniPath);
  w.FlowsFile = ini.ReadString(kSection, "WizFlowsFile", "??");
  w.SetsFile = ini.ReadString(kSection, "WizSetsFile", "??");
  w.ParmFile = ini.ReadString(kSection, "WizParmFile", "??");
  w.ZipFile = ini.ReadString(kSection, "WizZipFile", "??");
  std::error_code ec;
  const std::string temp = std::filesystem::temp_directory_path(ec).string();
  w.LocateDir = ini.ReadString(kSection, "LocateDir", temp);
  w.SameAgg = ini.ReadBool(kSection, "SameAgg", true);
  w.FromZip = ini.ReadBool(kSection, "FromZip", true);
  w.PromptBeforeOverWrite = ini.ReadBool(kSection, "PromptBeforeOverWrite", true);
  w.AdaptMethod = ini.ReadInteger(kSection, "AdaptMethod", 0);
  for (std::string* f : {&w.FlowsFile, &w.SetsFile, &w.ParmFile, &w.ZipFile})
    if (!SafeFileExists(*f)) *f = "??";
  if (!IsFolder(w.LocateDir)) w.LocateDir = IsFolder(temp) ? temp : "??";
}

bool WriteWizardSettings(const TVerWizState& w, std::string& err) {
  IniFile ini(w.IniPath);
  // Stops before UpdateFile replaces the old file, whose contents could not be read and so could
  // not be carried over.
  if (ini.LoadFailed()) {
    err = "Could not read " + w.IniPath;
    return false;
  }
  ini.WriteString(kSection, "WizFlowsFile", w.FlowsFile);
  ini.WriteString(kSection, "WizSetsFile", w.SetsFile);
  ini.WriteString(kSection, "WizParmFile", w.ParmFile);
  ini.WriteString(kSection, "WizZipFile", w.ZipFile);
  ini.WriteString(kSection, "LocateDir", w.LocateDir);
  ini.WriteBool(kSection, "SameAgg", w.SameAgg);
  ini.WriteBool(kSection, "FromZip", w.FromZip);
  ini.WriteBool(kSection, "PromptBeforeOverWrite", w.PromptBeforeOverWrite);
  ini.WriteInteger(kSection, "AdaptMethod", w.AdaptMethod);
  return ini.UpdateFile(err);
}

// The search ignores case: with "newver1" and "NewVer3" on disk the result is "NewVer2". Stopping
// at 99 keeps the name within the 8 characters that NormaliseNewVersionName allows.
std::string DefaultNewVersionName(const std::string& versionsDir) {
  for (int n = 1; n <= 99; ++n) {
    const std::string name = "NewVer" + std::to_string(n);
    if (FindNameNoCase(versionsDir, name).empty()) return name;
  }
  return {};
}

// The cut comes before the spaces go, so the result can be shorter than 8: "My Model 12" is cut to
// "my model" and becomes "mymodel".
std::string NormaliseNewVersionName(const std::string& typed) {
  std::string name = WizLower(typed).substr(0, 8);
  std::string out;
  for (char c : name)
    if (c != ' ') out += c;
  return out;
}

// Expects a name already through NormaliseNewVersionName, because capitals are refused here. The
// empty test must come first, as the next one reads name[0]. oldName is held in capitals and is
// lowered before comparing.
std::string NewVersionNameProblem(const std::string& name, const std::string& oldName) {
  if (name.empty()) return "Version Name is blank";
  if (name[0] < 'a' || name[0] > 'z') return "First letter of new version name must be a letter";
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return "New version name must contain only letters and numbers";
  if (name == WizLower(oldName)) return "New version name must be different from old version name";
  return {};
}

// The record test runs first, and only a file that passes it is read in full. The data is thrown
// away at once, since only the success of the reading counts; h is freed even after a failed read
// if it was set.
bool CheckDataFile(const std::string& file) {
  if (!SafeFileExists(file)) {
    ShowMsg(MsgKind::Error, "Cannot find file:\r\n" + file);
    return false;
  }
  std::string err;
  bool ok = IsLaheyFile(file, err);
  if (ok) {
    PHarData h;
    bool skipped = false;
    ok = ReadHarFile(file, h, false, false, skipped, err);
    std::string ferr;
    if (h) FreeHarData(h, ferr);
  }
  if (!ok) ShowMsg(MsgKind::Error, "File:" + file + "\r\nis not a HAR file", true, 797214);
  return ok;
}

// Each test runs only if those before it passed, and an empty msg at the end means the archive is
// accepted.
bool CheckZipArchive(const std::string& zip) {
  std::vector<ZipEntryInfo> entries;
  std::string comment, err, msg;
  if (!ReadZipDirectory(zip, entries, comment, err)) {
    msg = zip + "\r\nis not a valid ZIP archive";
  } else if (entries.empty()) {
    msg = "Zip Archive: " + zip + "\r\ncontains no files.";
  } else if (!CheckZipEntries(entries, err)) {
    // Extraction would refuse it: say so now, naming the entry.
    msg = "Zip Archive: " + zip + "\r\n" + err;
  } else {
    for (const char* need : {"basedata.har", "sets.har", "default.prm"}) {
      bool found = false;
      // Folders inside the archive are ignored, so "data/SETS.HAR" satisfies "sets.har", while a
      // directory entry of that name does not. Only the first missing file is reported.
      for (const ZipEntryInfo& e : entries)
        if (!e.isDir && WizLower(ZipBareName(e.name)) == need) found = true;
      if (!found) {
        msg = "Zip Archive: " + zip + "\r\ndoes not contain data file: " + need;
        break;
      }
    }
  }
  if (msg.empty()) return true;
  ShowMsg(MsgKind::Error, msg, true, 835216);
  return false;
}

namespace {

bool CopyChecked(const std::string& source, const std::string& target) {
  std::string why;
  const int code = CopyOneFile(source, target, why);
  if (code == 0) return true;
  ShowMsg(MsgKind::Error, "Could not copy file \"" + source + "\"\r\nto \"" + target + "\"\r\n" + why);
  return false;
}

// The target's existing name whatever its case; asks when asking is on.
// False when the user declined.
bool MayWrite(std::string& target, bool ask) {
  // Splits the target at its last slash; a bare name is looked up in the current folder.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string existing =
      FindNameNoCase(folder, slash == std::string::npos ? target : target.substr(slash + 1));
  if (existing.empty()) return true;
  // Writing goes to the name already on disk. If "BASEDATA.HAR" exists, a target "basedata.har" is
  // turned into it, so a case-sensitive file system does not end up with both.
  target = existing;
  // A link whose file is not there yet makes a new file: nothing to overwrite.
  struct stat there{};
  return !ask || ::stat(existing.c_str(), &there) != 0 ||
         AskMsg(MsgKind::Confirmation, "Overwrite existing file?\r\n" + target, kMbYes | kMbNo, 0, kMbNo) ==
             kMbYes;
}

}  // namespace

bool CopyWithPrompt(const std::string& source, const std::string& target, bool ask) {
  if (!SafeFileExists(source)) {
    ShowMsg(MsgKind::Error, "File \"" + source + "\" does not exist");
    return false;
  }
  // A bare file name has an empty parent and needs no folder.
  const std::string parent = std::filesystem::path(target).parent_path().string();
  if (std::string err; !parent.empty()) CreateFolders(parent, err);
  std::string to = target;
  if (!MayWrite(to, ask)) return true;
  return CopyChecked(source, to);
}

// Declining one file moves on to the next, but a failed copy ends the loop and leaves the files
// copied so far in place.
bool CopyFileList(const std::string& from, const std::string& to,
                  const std::vector<std::string>& names, bool ask) {
  if (std::string err; !CreateFolders(to, err)) {
    ShowMsg(MsgKind::Error, "Cannot create folder " + err);
    return false;
  }
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    if (!SafeFileExists(source)) {
      ShowMsg(MsgKind::Warning, "File \"" + source + "\" does not exist");
      continue;
    }
    std::string target = to + "/" + name;
    if (!MayWrite(target, ask)) continue;
    if (!CopyChecked(source, target)) return false;
  }
  return true;
}

// Each early return leaves WizardDone unset, so the caller can keep the dialog open for another
// try. The parts are ordered: the main files first, then version.txt if it is still lacking, then
// the optional ulvo.exp.
bool WizardFinish(TVerWizState& w, const std::string& homeDir, const std::string& workDir) {
  const bool extract = !w.SameAgg && w.FromZip;
  std::error_code ec;
  // An archive is extracted beside the folder and moved in whole, so that a
  // failed extraction leaves no half-made version behind.
  if (std::string err; !extract && !CreateFolders(w.NewDir, err)) {
    ShowMsg(MsgKind::Error, "Cannot create folder " + err);
    return false;
  }
  const bool ask = w.PromptBeforeOverWrite;
  if (w.SameAgg) {
    std::vector<std::string> names;
    // The lower-cased name serves only the tests; the name as it is on disk goes into the list, so
    // the copy keeps its case.
    for (const std::string& real : ListFilesByMask(w.OldDir, "*")) {
      const std::string low = WizLower(real);
      const std::string ext = ExtOf(low);
      if (ext == ".bak") continue;
      // With method 1 the new version gets other base data, so the old basedata.har and the files
      // listed here stay behind. The ten .shk names are those of kTaxShockFiles in versions.h.
      if (w.AdaptMethod == 1) {
        if (ext == ".pel" || ext == ".gel") continue;
        static const char* const kSkip[] = {
            "basedata.har", "baseview.har", "baserate.har", "test.exp", "version.sli",
            "to.shk",       "txs.shk",      "tms.shk",      "tf.shk",   "tgm.shk",
            "tgd.shk",      "tfm.shk",      "tfd.shk",      "tpm.shk",  "tpd.shk"};
        bool skip = false;
        for (const char* s : kSkip) skip = skip || low == s;
        if (skip) continue;
      }
      names.push_back(real);
    }
    if (!CopyFileList(w.OldDir, w.NewDir, names, ask)) return false;
    // The updated data of the last simulation becomes the new basedata.har. It is copied without
    // asking, because this method rests on it, and replaces one already in the folder.
    if (w.AdaptMethod == 1) {
      std::string target = WizInFolder(w.NewDir, "basedata.har");
      if (!CopyWithPrompt(WizInFolder(workDir, "gdata.upd"), target, false)) return false;
    }
  } else {
    if (w.FromZip) {
      std::string err;
      if (!ExtractZipArchive(w.ZipFile, w.NewDir, err)) {
        ShowMsg(MsgKind::Error, "Could not extract the archive " + w.ZipFile + "\r\n" + WithoutRoutineTrace(err));
        return false;
      }
    } else {
      // The chosen files may have any names; here they get the fixed ones. Declining to overwrite
      // counts as success, so the file already there is kept and Finish goes on.
      if (!CopyWithPrompt(w.FlowsFile, w.NewDir + "/basedata.har", ask)) return false;
      if (!CopyWithPrompt(w.SetsFile, w.NewDir + "/sets.har", ask)) return false;
      if (!CopyWithPrompt(w.ParmFile, w.NewDir + "/default.prm", ask)) return false;
    }
    // An archive or an existing folder may already hold a version.txt, which is then kept; the
    // blank one only fills the gap.
    if (FindNameNoCase(w.NewDir, "version.txt").empty() &&
        !CopyWithPrompt(WizInFolder(homeDir, "blankver.txt"), w.NewDir + "/version.txt", ask))
      return false;
  }
  // This file is optional: one already in the new folder stays, and a failed copy is shown but
  // does not stop Finish.
  const std::string exp = FindNameNoCase(homeDir, "ulvo.exp");
  if (!exp.empty() && FindNameNoCase(w.NewDir, "ulvo.exp").empty())
    CopyWithPrompt(exp, w.NewDir + "/ulvo.exp", false);
  w.WizardDone = true;
  ShowMsg(MsgKind::Information,
          "About to switch to new version -\r\nplease wait while test simulation is performed.",
          true, 836193);
  return true;
}

}  // namespace kx
