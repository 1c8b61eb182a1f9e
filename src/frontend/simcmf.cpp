/*
 * Builds the command file of the main model from the state and the experiment text. CreateCMF
 * writes the header, the start lines, the core statements and then the shocks, passing each shock
 * line through ProcessShockLine, which cleans it and replaces the files it names by full paths.
 * Rate and target shocks also produce a new shock file in the work folder on the way. Failures
 * travel back as false with the reason in s.ErrorText, and files used by shocks are appended to
 * s.InputFiles, so the caller has to fill that list with its own entries beforehand.
 */
#include "frontend/simcmf.h"

#include "foundations/msgsink.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/cmftext.h"
#include "frontend/mainstate.h"
#include "frontend/taxrates.h"
#include "hardata/harfile.h"
#include "hardata/mystrucs.h"
#include "hardata/rdkaltxt.h"
#include "platform/inputfile.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

namespace {

std::string SimcmfQ(const std::string& p) { return QuotePath(p); }

constexpr int kFileHelp = 8472;

// A version file named in a shock statement: its real spelling when it exists
// under another letter case; otherwise "", with the "Cannot find file" box
// and "Missing File" as why, or, for a folder or a file this user may not
// read, a box and why that say so.
std::string VersionFileOrSay(const TMainState& s, const std::string& name, std::string& why) {
  const std::string path = JoinPath(s.VersionDir, name);
  std::string found;
  // A bare name is matched against the entries of the version folder; a name with a folder part is
  // resolved as a whole path instead.
  if (name.find('/') == std::string::npos)
    found = FindNameNoCase(s.VersionDir, name);
  else if (!ResolvePathCase(path, found))
    found.clear();
  if (!found.empty()) {
    const InputCheck in = CheckInputFile(found);
    // Both tests must pass; something readable that fails SafeFileExists falls through to the
    // "Cannot find file" box.
    if (in.state == InputState::Readable && SafeFileExists(found)) return found;
    if (in.state != InputState::Readable && in.state != InputState::Missing) {
      ShowMsg(MsgKind::Error, "Cannot read file:\r\n" + found + "\r\n(" + InputReason(in) + ")", true, kFileHelp);
      why = "Cannot read file: " + InputReason(in);
      return {};
    }
  }
  ShowMsg(MsgKind::Error, "Cannot find file:\r\n" + path, true, kFileHelp);
  why = "Missing File";
  return {};
}

bool GEElastJobsOn(const TMainState& s) {
  // The job table counts from 1. The first job of that name decides, and a table without one
  // counts as off.
  for (int j = 1; j <= s.JobCount; ++j)
    if (s.JobTable[j].Name == "TEMBRA") return s.JobTable[j].Run;
  return false;
}

// A shock line in lower case, without its comment, with " = " and single
// blanks, no leading blank.
std::string CleanShockLine(const std::string& original) {
  // Lower case also changes the file names in the line, which is why VersionFileOrSay has to look
  // them up without regard to case.
  std::string line = LowerAscii(original);
  if (auto bang = line.find('!'); bang != std::string::npos) line.erase(bang);
  ReplaceFirstCI(line, "=", " = ");
  // Removes one blank per pass and searches again from the start, so a run of any length shrinks
  // to one. "Shock  X=Rate% 5 from file A.shk;" ends as "shock x = rate% 5 from file a.shk;".
  for (auto p = line.find("  "); p != std::string::npos; p = line.find("  ")) line.erase(p, 1);
  line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                   : line.find_first_not_of(' '));
  return line;
}

// The marker of a rate (kind 1) or target (kind 2) shock; kind 0 for others.
int RateShockKind(const std::string& line, std::string& marker) {
  marker.clear();
  // "rate%" is tested first, so a line holding both markers counts as a rate shock.
  if (line.find("rate%") != std::string::npos) marker = "rate%";
  else if (line.find("target%") != std::string::npos) marker = "target%";
  return marker.empty() ? 0 : marker == "rate%" ? 1 : 2;
}

// One shock line made ready for the command file; false with s.ErrorText set.
bool ProcessShockLine(TMainState& s, TextFile& f, std::string& line) {
  line = CleanShockLine(line);
  std::string marker;
  const int kind = RateShockKind(line, marker);
  if (kind != 0) {
    const auto at = line.find(marker);
    std::string valueText, source;
    // On failure TextBetween leaves its message in the output string, which is why valueText
    // becomes the error text here.
    if (!TextBetween(line, marker, "from file", valueText)) {
      s.ErrorText = valueText;
      return false;
    }
    float value = 0.0f;
    std::int32_t code = 0;
    ShortStrToSingle(valueText, value, code);
    if (code != 0) {
      s.ErrorText = "\"" + valueText + "\" is not a number";
      return false;
    }
    if (!TextBetween(line, "from file", ";", source)) {
      s.ErrorText = source;
      return false;
    }
    std::string why;
    const std::string path = VersionFileOrSay(s, source, why);
    if (path.empty()) {
      s.ErrorText = why;
      return false;
    }
    std::string newPath;
    // Takes the first free number: with calc1.shk and calc2.shk present the new file is calc3.shk.
    // Several rate shocks in one experiment thus get a file each, because each file is written
    // before the next line is processed.
    for (int n = 1;; ++n) {
      newPath = JoinPath(s.WorkDir, "calc" + std::to_string(n) + ".shk");
      if (!SafeFileExists(newPath)) break;
    }
    PHarData data;
    std::int32_t lineNo = 0;
    std::string err;
    if (!ReadKalTextFile(path, data, lineNo, {}, false, err)) {
      ShowMsg(MsgKind::Error, "Problem reading file " + path + "\r\n" + WithoutRoutineTrace(err));
      s.ErrorText = err;
      return false;
    }
    // Headers count from 1. The pointer is null for a file without headers, and it points into
    // data, so data may be freed only after the new file is written.
    const THeadRec* rates = data && data->NHeaders >= 1 ? data->Headers[1].get() : nullptr;
    if (!WriteTransformedRates(newPath, rates, kind, err, value)) {
      ShowMsg(MsgKind::Error, "Problem writing new file of shocks: " + newPath +
                                  "\r\n calculated from existing shock file: " + path + "\r\n" +
                                  WithoutRoutineTrace(err));
      s.ErrorText = err;
      return false;
    }
    // The computed file is recorded as an input, not the version file it was computed from.
    s.InputFiles.push_back(newPath);
    if (!FreeHarData(data, err)) {
      ShowMsg(MsgKind::Error, "Problem freeing shock data\r\n" + err);
      s.ErrorText = err;
      return false;
    }
    // Goes straight into the command file, ahead of the line the caller writes on return, so the
    // original shock stands as a comment just above its replacement.
    f.WriteLine("!Was: " + line);
    // Keeps the text before the marker and drops the rest: "shock x = rate% 5 from file a.shk;"
    // becomes "shock x = select from file", then the quoted path of calc1.shk and ";".
    line = line.substr(0, at) + "select from file " + SimcmfQ(newPath) + ";";
    return true;
  }
  // A file shock names its file after the "file " that follows the "=";
  // a variable whose name holds "file" must not be taken for it.
  const auto eq = line.find('=');
  const auto fileAt = line.find("file ", eq == std::string::npos ? 0 : eq);
  if (fileAt != std::string::npos) {
    const std::string tail = line.substr(fileAt);
    // The search starts at 5 to skip "file " itself. With a header the name ends at that word,
    // otherwise at the semicolon.
    const bool hasHeader = tail.find("header", 5) != std::string::npos;
    std::string name;
    if (!TextBetween(tail, "file", hasHeader ? "header" : ";", name)) {
      s.ErrorText = name;
      return false;
    }
    std::string why;
    const std::string path = VersionFileOrSay(s, name, why);
    if (path.empty()) {
      s.ErrorText = why;
      return false;
    }
    s.InputFiles.push_back(path);
    // Only the part from "file " on is searched, so the same text in the variable name to its left
    // stays as it is.
    std::string rest = line.substr(fileAt);
    ReplaceFirstCI(rest, name, SimcmfQ(path));
    line = line.substr(0, fileAt) + rest;
  }
  return true;
}

}  // namespace

std::vector<std::string> RateShockSources(const std::vector<std::string>& shockLines) {
  std::vector<std::string> sources;
  for (const auto& original : shockLines) {
    // The same cleaning as in ProcessShockLine, so the names given here match those looked up
    // later. A file named by two lines is listed twice.
    const std::string line = CleanShockLine(original);
    std::string marker, source;
    if (RateShockKind(line, marker) != 0 && TextBetween(line, "from file", ";", source))
      sources.push_back(source);
  }
  return sources;
}

ExperimentTextFn& ExperimentTextSource() {
  // One function shared by the whole program, empty until someone assigns it;
  // CurrentExperimentText then gives an empty experiment.
  static ExperimentTextFn source;
  return source;
}

TExperimentText CurrentExperimentText(const TMainState& s) {
  auto& source = ExperimentTextSource();
  return source ? source(s) : TExperimentText{};
}

std::string CleanDescription(const std::string& text) {
  // Trimming comes before the deletion, so a blank next to a deleted mark survives: "! abc" gives
  // " abc".
  std::string t = TrimBlanks(text);
  std::string out;
  for (char c : t)
    if (c != '!' && c != ';') out += c;
  return out;
}

void WriteCoreStatements(const TMainState& s, const TExperimentText& e, TextFile& f,
                         bool withFiles, char mode) {
  const std::string& ver = s.VersionDir;
  if (withFiles) {
    const TJobModule m = JobModule(s, 1);
    f.WriteLine("aux files = " + SimcmfQ(JoinPath(m.Folder, m.ModelName)) + ";");
    f.WriteLine("file ulvoSETS = " + SimcmfQ(JoinPath(ver, "sets.har")) + ";");
    f.WriteLine("file ulvoDATA = " + SimcmfQ(JoinPath(ver, "basedata.har")) + ";");
    // The equations file and model statements are written only when the TEMBRA job is switched on.
    if (GEElastJobsOn(s)) {
      f.WriteLine("Equations File  = " + s.SimName + ";");
      f.WriteLine("Model = " + s.MainModelName + ";");
    }
    f.WriteLine("Updated file ulvoDATA = gdata.upd;");
    if (mode == kModeSim) f.WriteLine("Solution file = " + SimcmfQ(JoinPath(s.WorkDir, s.SimName)) + ";");
    // Parameter sensitivity is the one mode that gets no ulvoPARM statement here. Without
    // withFiles the statement is written in every mode, with the bare file name and no folder.
    if (mode != kModeParams)
      f.WriteLine("file ulvoPARM = " + SimcmfQ(JoinPath(ver, s.ParamStem + ".prm")) + ";");
  } else {
    f.WriteLine("file ulvoPARM = " + SimcmfQ(s.ParamStem + ".prm") + ";");
  }
  f.WriteLine("Verbal Description =");
  f.WriteLine(CleanDescription(e.Description) + ";");
  WriteMethodStatements(f);
  for (const auto& l : e.ClosureLines) f.WriteLine(l);
}

bool CreateCMF(TMainState& s, const std::string& fileName, char mode) {
  return CreateCMF(s, CurrentExperimentText(s), fileName, mode);
}

bool CreateCMF(TMainState& s, const TExperimentText& e, const std::string& fileName, char mode) {
  TextFile f;
  std::string problemLine;
  bool inShock = false;
  // Shared exit for every failure: tags s.ErrorText, closes the file without letting a close error
  // replace the first reason, and shows the box. The second box appears only while inShock is set,
  // that is, when ProcessShockLine failed.
  auto fail = [&]() {
    s.ErrorText += "[CreateCMF]";
    std::string ignored;
    TxtClose(f, ignored);
    ShowMsg(MsgKind::Error, "CreateCMF error:\r\n" + WithoutRoutineTrace(s.ErrorText), true, 700);
    if (inShock) ShowMsg(MsgKind::Error, "Problem shock line was:\r\n" + problemLine, true, 602);
    return false;
  };
  if (!TxtCreate(f, fileName, s.ErrorText)) return fail();
  WriteMorlaneCmfHeader(f, fileName);
  if (!InsertCMFStart(s, f, false)) return fail();
  WriteCoreStatements(s, e, f, true, mode);
  // In the remaining mode, sensitivity to shocks, the file ends after the closure and no shock
  // line is processed.
  if (mode == kModeSim || mode == kModeParams) {
    for (const auto& original : e.ShockLines) {
      std::string line = original;
      // Kept apart because ProcessShockLine rewrites line in place, and the box should show the
      // shock as it was entered, though in lower case.
      problemLine = LowerAscii(original);
      inShock = true;
      if (!ProcessShockLine(s, f, line)) return fail();
      inShock = false;
      // A blank line, or one that held only a comment, is empty after cleaning and is left out.
      if (!line.empty()) f.WriteLine(line);
    }
  }
  // Single writes are not checked, so this flag is what reveals a failed one. It is read before
  // the file is closed, and a close error is reported first.
  const bool failed = f.Failed();
  if (!TxtClose(f, s.ErrorText)) return fail();
  if (failed) {
    s.ErrorText = "Cannot write file " + fileName;
    return fail();
  }
  return true;
}

}  // namespace kx
