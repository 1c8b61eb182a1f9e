/*
 * Reads a text file into LF-only text for the editor and writes it back trimmed, with the line
 * ends the caller asks for. LoadEditorText reports the CR LF flag that a caller can hand to
 * SaveEditorText later; nothing is kept here between the two calls. A save resolves the target,
 * trims the text, backs up an existing file and only then replaces it.
 */
#include "frontend/orfedit.h"

#include "foundations/vyutil.h"
#include "platform/inifile.h"
#include "platform/readfile.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace fs = std::filesystem;

std::string EditorBackupName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  // A dot counts only after the last slash: "run.1/notes" becomes "run.1/notes.BAK", while
  // "notes.txt" becomes "notes.BAK".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? fileName.substr(0, dot) : fileName) + ".BAK";
}

bool LoadEditorText(const std::string& fileName, std::string& text, std::string& err,
                    bool* crLf) {
  std::error_code ec;
  // A directory is refused up front and gives the same message as a failed open.
  const ReadStream in(fs::is_directory(fileName, ec) ? nullptr : OpenStreamToRead(fileName));
  if (!in) {
    err = "Cannot open file " + fileName;
    return false;
  }
  std::string raw;
  if (!ReadRest(in.get(), raw)) {
    err = "Cannot read file " + fileName;
    return false;
  }
  if (crLf) {
    // The first line end speaks for the whole file, so a save with this flag makes mixed line ends
    // uniform.
    const std::size_t lf = raw.find('\n');
    *crLf = lf != std::string::npos && lf > 0 && raw[lf - 1] == '\r';
  }
  text.clear();
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return true;
}

namespace {

// With crLf, "a  \nb" becomes "a\r\nb\r\n"; tabs are kept, and empty text stays empty.
std::string TrimLines(const std::string& text, bool crLf) {
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::size_t e = end;
    while (e > start && text[e - 1] == ' ') --e;
    out.append(text, start, e - start);
    if (last) break;
    if (crLf) out += '\r';
    out += '\n';
    start = end + 1;
  }
  // A last line without its line end still gets one.
  if (!out.empty() && out.back() != '\n') out += crLf ? "\r\n" : "\n";
  return out;
}

}  // namespace

bool SaveEditorText(const std::string& fileName, const std::string& text, std::string& err,
                    bool crLf) {
  if (fileName.empty()) {
    err = "Cannot save: no file name";
    return false;
  }
  const std::string target = UserFileTarget(fileName);
  const std::string body = TrimLines(text, crLf);
  struct stat st{};
  const std::string backup = EditorBackupName(target);
  std::string why;
  if (::stat(target.c_str(), &st) == 0 && HoldsAFileToKeep(fileName) && CopyFileBuffered(target, backup, why) != 0) {
    // Without its backup the file is not replaced: say so, or the user takes
    // the edit for saved.
    err = "Cannot write backup file " + UserFileName(backup) + "\r\n" + why + "\r\n" + UserFileName(fileName) +
          " was not saved";
    return false;
  }
  return ReplaceFileContents(fileName, body, err);
}

}  // namespace kx
