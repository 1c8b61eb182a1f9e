/*
 * Gathers what a file dialog shows for a folder: names, full paths and a one-line description of
 * each entry. FillFileList selects and sorts the entries, then asks EntryDescription, which picks
 * a reader by extension. Ordinary text files go through FileDescription, which hands their lines
 * one at a time to MemoDescription. A "?" stands for no description throughout, so callers compare
 * against it.
 */
#include "frontend/fileform.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "foundations/cmfutil.h"
#include "foundations/txtfile.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "hardata/harfile.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

namespace fs = std::filesystem;

// With comments, "x ! y ! z" gives "y ! z". A line with nothing after its "!" is passed over and
// the search goes on.
std::string MemoDescription(const std::vector<std::string>& lines, bool comments) {
  for (const std::string& line : lines) {
    std::string t;
    if (comments) {
      const std::size_t bang = line.find('!');
      if (bang == std::string::npos) continue;
      t = Trim(line.substr(bang + 1));
    } else {
      t = Trim(line);
    }
    if (!t.empty()) return t;
  }
  return "?";
}

void DescribeMemo(std::vector<std::string>& lines, const std::string& description) {
  const std::string first = "! " + description;
  // rfind with position 0 tests only the start of the text. A first line such as "  ! old" is
  // replaced whole, blanks included.
  if (!lines.empty() && TrimBlanks(lines.front()).rfind('!', 0) == 0)
    lines.front() = first;
  else
    lines.insert(lines.begin(), first);
}

std::string FileDescription(const std::string& fileName, bool comments) {
  TextFile f;
  std::string err;
  if (!TxtOpen(f, fileName, err)) return "?";
  std::vector<std::string> lines;
  std::string line;
  // Reads only as far as the description: the first line that gives one.
  while (f.ReadLine(line)) {
    lines.assign(1, line);
    // A line whose description is itself "?" looks the same as none, so reading goes on past it.
    const std::string d = MemoDescription(lines, comments);
    if (d != "?") {
      TxtClose(f, err);
      return d;
    }
  }
  TxtClose(f, err);
  return "?";
}

// The dot counts among the four characters: ".prmx" becomes ".PRM".
std::string FileFormExtension(const std::string& ext) {
  std::string e = UpperAscii(ext);
  if (e.size() > 4) e.resize(4);
  return e;
}

std::string EntryDescription(const std::string& path, const std::string& ext, bool versionsMode) {
  // A fifo or a device listed is not read: it would wait for a writer, or
  // take what its reader waits for.
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file is still read. Version folders are
  // exempt because they are not regular files.
  if (!versionsMode && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return "?";
  if (versionsMode) {
    const std::string txt = FindNameNoCase(path, "Version.txt");
    return txt.empty() ? "?" : FileDescription(txt, false);
  }
  const std::string e = FileFormExtension(ext);
  if (e == ".PRM") {
    PHeadRec h;
    std::string err;
    if (!ReadHeaderFromHarFile(path, "XXHS", true, h, err)) return "?? not in HAR file format";
    // The header pointer is tested first, since a successful read can still leave it null. Strings
    // are counted from 1, so High() below 1 means there is none.
    if (!h || h->Type != "1C" || h->NStrings < 1 || h->StringRec.High() < 1 ||
        TrimRightBlanks(h->StringRec[1]).empty())
      return "no description available";
    return TrimRightBlanks(h->StringRec[1]);
  }
  if (e == ".EXP") return ReadVerbalDescription(path);
  return FileDescription(path, true);
}

TFileFormList FillFileList(const std::string& folder, const std::string& ext, bool versionsMode) {
  const std::string e = FileFormExtension(ext);
  std::vector<std::pair<std::string, std::string>> entries;  // name, name on disk
  std::error_code ec;
  // The error-code forms do not throw. A folder that cannot be opened gives an empty list, and an
  // error midway ends the loop with the entries found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code ec2;
    if (versionsMode) {
      std::string why;
      if (!it->is_directory(ec2) || n.empty() || n[0] == '.' || !CheckFileName8(n, why)) continue;
      if (FindNameNoCase(it->path().string(), "Version.txt").empty()) continue;
      entries.emplace_back(n, n);
    } else {
      // The length test keeps the subtraction below from wrapping round, and drops a file named
      // just ".EXP", which would have an empty name.
      if (it->is_directory(ec2) || n.size() <= e.size()) continue;
      if (UpperAscii(n.substr(n.size() - e.size())) != e) continue;
      entries.emplace_back(n.substr(0, n.size() - e.size()), n);
    }
  }
  // Sorts by the bytes of the name, so capitals come before small letters, then by the name on
  // disk. "A.EXP" and "A.exp" both stay, in a fixed order.
  std::sort(entries.begin(), entries.end());
  TFileFormList out;
  // The three lists grow together, so one index means the same entry in each. Paths use the name
  // on disk, which keeps its letter case.
  for (const auto& [name, onDisk] : entries) {
    out.Names.push_back(name);
    out.Paths.push_back(JoinPath(folder, onDisk));
    out.Descriptions.push_back(EntryDescription(out.Paths.back(), e, versionsMode));
  }
  return out;
}

// Letter case is ignored: with "NEW1.EXP" and "new2.exp" present the answer is "NEW3", without the
// extension. Nothing is created, so the name is not reserved.
std::string ProposeNewName(const std::string& folder, const std::string& ext) {
  const std::string e = FileFormExtension(ext);
  for (int n = 1;; ++n) {
    const std::string name = "NEW" + std::to_string(n);
    if (FindNameNoCase(folder, name + e).empty()) return name;
  }
}

}  // namespace kx
