/*
 * Finds the program that opens files with a given extension in three steps, each feeding the next:
 * the extension gives a MIME type, the type gives a description and a default application id, and
 * the id gives the Exec line of a desktop entry. The steps that read files walk the same ordered
 * list of data folders and stop at the first folder that settles the question.
 * LookupFileAssociation runs the chain and stops at the first step that fails, leaving a report of
 * how far it came; HasFileAssociation and GetOpenCommand are thin calls to it.
 */
#include "hardata/extassoc.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/batchrun.h"
#include "platform/readfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

const char kQ = '"';

// The data folders of the desktop, most personal first.
std::vector<std::string> DataDirs() {
  // The order matters: callers take the first folder that settles the question, so a user's own
  // entry overrides a system one. An unset or empty variable falls back to a default, and empty
  // parts of the colon list are skipped.
  std::vector<std::string> dirs;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) {
    dirs.emplace_back(home);
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dirs.push_back(std::string(h) + "/.local/share");
  }
  const char* sys = std::getenv("XDG_DATA_DIRS");
  std::string list = (sys && *sys) ? sys : "/usr/local/share:/usr/share";
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t c = list.find(':', pos);
    std::string d = list.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
    if (!d.empty()) dirs.push_back(d);
    if (c == std::string::npos) break;
    pos = c + 1;
  }
  return dirs;
}

std::string XmlText(std::string s) {
  // "&amp;" is decoded last, so that "&amp;lt;" becomes the text "&lt;" and not "<".
  const std::pair<const char*, const char*> ents[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : ents) {
    std::string f = from;
    for (std::size_t p = s.find(f); p != std::string::npos; p = s.find(f, p + 1)) s.replace(p, f.size(), to);
  }
  return s;
}

// The untranslated comment of a MIME type, from mime/<type>.xml.
bool MimeComment(const std::string& type, std::string& comment) {
  if (type.find("..") != std::string::npos) return false;
  for (const std::string& d : DataDirs()) {
    std::string xml;
    if (!ReadWholeFile(d + "/mime/" + type + ".xml", xml)) continue;
    std::size_t p = xml.find("<comment>");
    // A type file without a comment still counts as found, with an empty description.
    if (p == std::string::npos) {
      comment.clear();
      return true;
    }
    p += 9;
    std::size_t e = xml.find("</comment>", p);
    comment = XmlText(TrimWhitespace(xml.substr(p, e == std::string::npos ? std::string::npos : e - p)));
    return true;
  }
  return false;
}

// The Exec line of a desktop entry, looked for in the applications folders.
bool DesktopExec(const std::string& id, std::string& exec) {
  if (id.empty() || id.find('/') != std::string::npos) return false;
  for (const std::string& d : DataDirs()) {
    std::string bytes;
    if (!ReadWholeFile(d + "/applications/" + id, bytes)) continue;
    std::istringstream in(bytes);
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
      std::string t = TrimWhitespace(line);
      if (!t.empty() && t.front() == '[') {
        inEntry = t == "[Desktop Entry]";
        continue;
      }
      // The prefix test also lets through longer keys such as "ExecFoo", so the text before "=" is
      // then compared whole.
      if (inEntry && t.rfind("Exec", 0) == 0) {
        std::size_t eq = t.find('=');
        if (eq != std::string::npos && TrimWhitespace(t.substr(0, eq)) == "Exec") {
          exec = TrimWhitespace(t.substr(eq + 1));
          return !exec.empty();
        }
      }
    }
    // The first folder holding the entry decides, even when it has no Exec line; later folders are
    // not asked.
    return false;
  }
  return false;
}

}  // namespace

std::string MimeTypeForExtension(const std::string& extWithDot) {
  if (extWithDot.empty()) return {};
  const std::string glob = "*" + extWithDot;
  for (const std::string& d : DataDirs()) {
    std::string bytes;
    if (!ReadWholeFile(d + "/mime/globs2", bytes)) continue;
    std::istringstream in(bytes);
    std::string best;
    long bestWeight = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      // weight:type:glob[:flags]
      std::size_t a = line.find(':');
      // For "50:text/plain:*.txt" a is 2 and b is 13, so the weight is "50", the type "text/plain"
      // and the glob "*.txt".
      std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      std::size_t c = line.find(':', b + 1);
      std::string g = TrimWhitespace(line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1));
      std::string flags = c == std::string::npos ? "" : line.substr(c + 1);
      bool cs = flags.find("cs") != std::string::npos;
      if (!(cs ? g == glob : LowerAscii(g) == LowerAscii(glob))) continue;
      long w = std::strtol(line.substr(0, a).c_str(), nullptr, 10);
      // The strict comparison keeps the first line among equal weights. Weights compete within one
      // folder; a match there ends the search.
      if (w > bestWeight) {
        bestWeight = w;
        best = line.substr(a + 1, b - a - 1);
      }
    }
    if (!best.empty()) return best;
  }
  return {};
}

bool LookupFileAssociation(const std::string& extWithDot, std::string& fileType,
                           std::string& description, std::string& report, std::string& command) {
  fileType.clear();
  description.clear();
  report.clear();
  command.clear();
  fileType = MimeTypeForExtension(extWithDot);
  if (fileType.empty()) {
    report = std::string("No file type registered for extension ") + kQ + extWithDot + kQ;
    return false;
  }
  report = std::string("For ") + kQ + extWithDot + kQ + " filetype is " + kQ + fileType + kQ;
  if (!MimeComment(fileType, description)) {
    report += std::string("\ncould not locate key ") + kQ + fileType + kQ;
    return false;
  }
  report += std::string("\nDescription is ") + kQ + description + kQ;
  std::string out, id;
  int code = 0;
  // When the query fails, id stays empty and DesktopExec refuses it, so that case ends in the same
  // report as a missing entry.
  if (CaptureProgramOutput({"xdg-mime", "query", "default", fileType}, out, code) && code == 0) {
    std::istringstream ls(out);
    std::getline(ls, id);
    id = TrimWhitespace(id);
  }
  if (!DesktopExec(id, command)) {
    command.clear();
    report += std::string("\ncould not locate key ") + kQ + fileType + "\\shell\\open\\command" + kQ;
    return false;
  }
  report += std::string("\n\\shell\\open\\command was ") + kQ + command + kQ;
  return true;
}

bool HasFileAssociation(const std::string& extWithDot) {
  std::string t, d, r, c;
  return LookupFileAssociation(extWithDot, t, d, r, c);
}

void GetOpenCommand(const std::string& extWithDot, std::string& command) {
  std::string t, d, r;
  if (!LookupFileAssociation(extWithDot, t, d, r, command)) command.clear();
}

}  // namespace kx
