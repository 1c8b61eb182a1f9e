/*
 * Gathers the complaints about one version folder as text lines, first for files looked up by
 * fixed names, then in passes over a listing of the whole folder. VersionReportLines puts the
 * verdict on the version's name in front and takes any line at all as a problem. The folder check
 * only appends to the caller's vector, so lines already there stay and come first. A lookup that
 * gives an empty string means the file is missing.
 */
#include "frontend/checkver.h"
#include "platform/textutil.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundations/lheyfile.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "frontend/versions.h"
#include "hardata/exesig.h"
#include "platform/pathcase.h"
#include "platform/process.h"
#include "platform/zipfile.h"

namespace kx {

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

// The extension with its dot, lower-cased, on its first four characters.
std::string Ext4(const std::string& lowerName) {
  const std::size_t dot = lowerName.rfind('.');
  // Keeps the dot and at most three characters, so "x.form" yields ".for" and is treated like a
  // Fortran source further down.
  return dot == std::string::npos ? std::string() : lowerName.substr(dot, 4);
}

std::string StemOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A program file: ".exe" by name, or an executable without an extension.
bool IsProgramFile(const std::string& path, const std::string& lowerName) {
  if (Ext4(lowerName) == ".exe") return true;
  // A name with any other extension is turned down before the disk is asked: "run.sh" is no
  // program here even when it may be executed. For names without a dot, the owner's execute bit
  // decides.
  if (lowerName.find('.') != std::string::npos) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

bool IsOldLaheyExe(const std::string& file) {
  std::string flavour, name, err;
  // The scan has to succeed before name means anything; a file it cannot judge counts as not old.
  // Searching backwards from position 0 tests only the start of the text, so whatever follows
  // "Lahey LF90" does not matter.
  return GetExeFlavour(file, flavour, name, err) && name.rfind("Lahey LF90", 0) == 0;
}

void CheckVersionFiles(const TMainState& st, const std::string& folder,
                       std::vector<std::string>& lines) {
  auto find = [&](const std::string& name) { return FindNameNoCase(folder, name); };
  const std::string basedata = find("basedata.har");
  if (basedata.empty()) lines.push_back("Missing file: basedata.har");
  if (find("sets.har").empty()) lines.push_back("Missing file: sets.har");
  if (find("Version.txt").empty()) lines.push_back("Missing file: Version.txt");
  if (!find("Vital.fil").empty()) lines.push_back("Unnecessary file: Vital.fil");

  const std::string sli = find("version.sli");
  if (sli.empty()) {
    lines.push_back("Missing file: version.sli");
  } else {
    const std::string deps[] = {FindProgramInFolder(st.ModelDir, st.MainModelName + ".exe"),
                                FindProgramInFolder(st.HomeDir, "brunixa.exe"),
                                find("CMFSTART")};
    // The first newer file ends the loop, so version.sli gets at most one obsolete line, naming
    // the earliest match in the order above.
    for (const std::string& dep : deps) {
      if (SliOlderThan(sli, dep, false)) {
        lines.push_back("Obsolete file: version.sli is older than " + BaseName(dep));
        break;
      }
    }
  }

  // When basedata.har is missing there is nothing to compare ages with; it has its own line
  // already, and these files are then checked for presence only.
  for (const char* name : {"baserate.har", "baseview.har"}) {
    const std::string f = find(name);
    if (f.empty())
      lines.push_back(std::string("Missing file: ") + name);
    else if (!basedata.empty() && FileIsOlder(f, basedata))
      lines.push_back(std::string("Obsolete file: ") + name + " is older than basedata.har");
  }
  for (const char* stem : {"to", "txs", "tms", "tf", "tgm", "tgd", "tfm", "tfd", "tpm", "tpd"}) {
    const std::string f = find(std::string(stem) + ".shk");
    if (f.empty())
      lines.push_back(std::string("Missing file: ") + stem + ".shk");
    else if (!basedata.empty() && FileIsOlder(f, basedata))
      lines.push_back(std::string("Obsolete file: ") + stem + ".shk is older than basedata.har");
  }

  struct File {
    std::string path, name;  // real path; name lower-cased
  };
  // One listing serves all the passes below, so the report groups its lines by kind of trouble
  // rather than by file.
  std::vector<File> files;
  for (const std::string& real : ListFilesByMask(folder, "*"))
    files.push_back({JoinPath(folder, real), Lower(real)});

  for (const File& f : files) {
    const std::string ext = Ext4(f.name);
    if (ext == ".bak" || ext == ".$$$" || ext == ".lib" || ext == ".for" || ext == ".f9m" ||
        ext == ".mod" || ext == ".obj") {
      lines.push_back("Unnecessary file: " + f.name);
    } else if (ext == ".prm") {
      std::string err;
      if (!IsLaheyFile(f.path, err))
        lines.push_back("Parameter file: " + f.name + " is not a HAR file");
      // The whole path is searched, folder names included. A match skips only the companion files;
      // the HAR test above has already been made.
      if (Lower(f.path).find("devurozu") != std::string::npos) continue;
      for (const char* cext : {".pel", ".gel"}) {
        // "model.prm" calls for "model.pel" and "model.gel". Each gets at most one line, as the
        // tests form a chain: missing, then older than its .prm, then older than basedata.har.
        const std::string cname = StemOf(f.name) + cext;
        const std::string c = find(cname);
        if (c.empty())
          lines.push_back("Missing file: " + cname);
        else if (FileIsOlder(c, f.path))
          lines.push_back("Obsolete file: " + cname + " is older than " + f.name);
        else if (!basedata.empty() && FileIsOlder(c, basedata))
          lines.push_back("Obsolete file: " + cname + " is older than basedata.har");
      }
    }
  }
  for (const File& f : files) {
    const std::string ext = Ext4(f.name);
    // The reverse of the pass above: a .pel or .gel whose stem has no .prm beside it.
    if ((ext == ".pel" || ext == ".gel") && find(StemOf(f.name) + ".prm").empty())
      lines.push_back("No PRM file corresponding to: " + f.name);
  }
  for (const File& f : files) {
    if (IsProgramFile(f.path, f.name)) {
      if (IsOldLaheyExe(f.path)) lines.push_back("ExeFile: " + f.name + " is of old Lahey LF90 type.");
      // Programs are judged by their signature alone and never reach the data file test below.
      continue;
    }
    bool newFujitsu = false;
    std::string err;
    // The return value must be tested along with the flag: newFujitsu starts false, so the flag
    // alone could report files that are not Lahey files at all.
    if (IsWhichLaheyFile(f.path, newFujitsu, err) && !newFujitsu)
      lines.push_back("HarFile: " + f.name + " is of old Lahey LF90 type.");
  }
  for (const File& f : files) {
    const std::string ext = Ext4(f.name);
    if (ext == ".gss" || ext == ".gst")
      lines.push_back("POLDEX file: " + f.name + " is not portable between systems.");
  }
}

}  // namespace kx

namespace kx {

std::vector<std::string> VersionReportLines(const TMainState& st, const std::string& name,
                                            const std::string& folder, bool& problems) {
  std::vector<std::string> lines;
  std::string why;
  if (!CheckFileName8(name, why)) {
    lines.push_back("Bad Version Name  \"" + name + "\"");
    std::size_t start = 0;
    // Splits the reason at its CR LF pairs: "a\r\nb" becomes two lines. The piece after the last
    // pair is added before the loop ends, even when it is empty.
    for (;;) {
      const std::size_t br = why.find("\r\n", start);
      lines.push_back(why.substr(start, br == std::string::npos ? std::string::npos : br - start));
      if (br == std::string::npos) break;
      start = br + 2;
    }
    lines.push_back("");
  }
  CheckVersionFiles(st, folder, lines);
  // Must be settled before the reassuring line is added, which would otherwise count as a problem.
  // A bad name alone sets it, even when the folder has no faults.
  problems = !lines.empty();
  if (!problems) lines.push_back("No problems were discovered");
  return lines;
}

}  // namespace kx
