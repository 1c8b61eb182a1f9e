/*
 * Text helpers for writing command and experiment files: starting a file, copying another file
 * into it, and finding or replacing text in a line. Failures come back as false with a message in
 * a string the caller passes, or in ErrorText for InsertCMFStart. That routine reads the version's
 * CMFSTART line by line, puts the real folders in place of their placeholder words and passes each
 * line on, either as it is or as a comment.
 */
#include "frontend/cmftext.h"

#include "foundations/joblines.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

void WriteMorlaneCmfHeader(TextFile& f, const std::string& fullPath) {
  WriteWrittenByHeader(f, "Morlane", true, fullPath, true, "Command", "29/Jul/2009", true,
                       "3.53");
}

bool RewriteInFolder(TextFile& f, const std::string& folder, const std::string& name,
                     std::string& err) {
  const std::string path = JoinPath(folder, name);
  if (!TxtCreate(f, path, err)) return false;
  if (LowerFileExt(name) == ".cmf") WriteMorlaneCmfHeader(f, path);
  return true;
}

bool AppendFileLines(TextFile& out, const std::string& folder, const std::string& name,
                     std::string& err) {
  std::string path = JoinPath(folder, name);
  std::string found;
  // If no entry matches in another letter case, the joined path is tried as it stands.
  if (ResolvePathCase(path, found)) path = found;
  if (!TxtAppend(out, path, err)) return false;
  // The state of the output is tested separately, so a failed write is reported even when
  // TxtAppend returned true.
  if (out.Failed()) {
    err = "Cannot write to " + out.name();
    return false;
  }
  return true;
}

void ReplaceFirstCI(std::string& text, const std::string& word, const std::string& replacement) {
  if (text.empty() || word.empty()) return;
  // The position found in the upper-case copy is used in the original text, which works only
  // because changing ASCII case keeps the length.
  const auto pos = UpperAscii(text).find(UpperAscii(word));
  if (pos == std::string::npos) return;
  text.replace(pos, word.size(), replacement);
}

// Both markers are searched from the start of the line. With "=" and ";" the line "a = b c;" gives
// "bc". On failure result holds the reason instead, so it must not be used as text without looking
// at the return value.
bool TextBetween(const std::string& line, const std::string& first, const std::string& second,
                 std::string& result) {
  if (first.empty()) {
    result = "null 1st marker";
    return false;
  }
  if (second.empty()) {
    result = "null 2nd marker";
    return false;
  }
  const auto p1 = line.find(first);
  if (p1 == std::string::npos) {
    result = "could not find " + Quoted(first);
    return false;
  }
  const auto p2 = line.find(second);
  if (p2 == std::string::npos) {
    result = "could not find " + Quoted(second);
    return false;
  }
  if (p1 >= p2) {
    result = Quoted(first) + " came after " + Quoted(second);
    return false;
  }
  const auto from = p1 + first.size();
  // With "ab" and "bc" in "abc" the first marker ends at 2 but the second starts at 1, so nothing
  // can lie between them.
  if (from >= p2) {
    result = Quoted(first) + " overlaps " + Quoted(second);
    return false;
  }
  result.clear();
  for (auto i = from; i < p2; ++i)
    if (line[i] != ' ') result += line[i];
  if (result.empty()) {
    result = "nothing between " + Quoted(first) + " and " + Quoted(second);
    return false;
  }
  return true;
}

// Failed writes to out are not looked for here; CreatExp learns of them when it closes the file.
bool InsertCMFStart(TMainState& s, TextFile& out, bool asRecord) {
  const std::string path = FindNameNoCase(s.VersionDir, "cmfstart");
  if (path.empty()) return true;
  TextFile in;
  if (!TxtOpen(in, path, s.ErrorText)) {
    s.ErrorText += "[InsertCMFStart]";
    return false;
  }
  if (asRecord) {
    out.WriteLine("");
    out.WriteLine("!@ contents of CMFStart when this EXP file was last saved");
    out.WriteLine("!@ below is a record only....not read by Morlane");
    out.WriteLine("!@ Morlane reads from the actual CMFSTART file");
  }
  std::string line;
  while (in.ReadLine(line)) {
    ReplaceFirstCI(line, "VersionDir", s.VersionDir);
    ReplaceFirstCI(line, "HomeDir", s.HomeDir);
    out.WriteLine(asRecord ? "!@ " + line : line);
  }
  // Taken before the close, so that it tells of the reading alone.
  const bool readFailed = in.Failed();
  out.WriteLine("!@ end of CMFSTART part");
  // TxtClose stands first in the condition so that the input is closed after a failed read too.
  // The read error then replaces whatever message the close left.
  if (!TxtClose(in, s.ErrorText) || readFailed) {
    if (readFailed) s.ErrorText = "Cannot read file " + path;
    s.ErrorText += "[InsertCMFStart]";
    return false;
  }
  return true;
}

}  // namespace kx
