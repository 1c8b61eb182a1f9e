/*
 * Does the editor's text work that needs no window: camel capitals, surplus blank lines, the end
 * of a nested strong comment and the rewrite of the word script. The text functions keep no state
 * and only return results, which the caller applies to its own document. The script rewrite copies
 * one file to another line by line and reports through its result and err.
 */
#include "editor/edtools.h"

#include "foundations/txtfile.h"

namespace kx {
namespace {

bool IsAlnumAscii(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Bytes up to the space count as blank, so a line of tabs or a bare line end comes out empty.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The quoted word at the start of a word line, both quotes included; empty
// when the line has no closing quote.
std::string QuotedWord(const std::string& line) {
  const auto close = line.find('\'', 1);
  return close == std::string::npos ? std::string() : line.substr(0, close + 1);
}

}  // namespace

std::string CamelCaps(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only the first character of a run is raised, and a digit can be that first one: "my 2nd-try"
  // gives "My2ndTry".
  bool inRun = false;
  for (char c : text) {
    if (IsAlnumAscii(c)) {
      out += (!inRun && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      inRun = true;
    } else {
      if (c == '\r' || c == '\n') out += c;
      inRun = false;
    }
  }
  return out;
}

std::vector<int> DoubleBlankLines(const std::vector<std::string>& lines) {
  std::vector<int> out;
  bool belowBlank = false;
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
    const bool blank = Trimmed(lines[static_cast<std::size_t>(i)]).empty();
    if (blank && belowBlank) out.push_back(i);
    belowBlank = blank;
  }
  return out;
}

std::string DoubleBlankMessage(int n) {
  if (n == 0) return "Found no double-blank lines";
  if (n == 1) return "Removed 1 double-blank line";
  return "Removed " + std::to_string(n) + " double-blank lines";
}

std::size_t ParseStrongComment(std::string_view text, std::size_t pos) {
  int depth = 1;
  std::size_t i = pos + 4;  // past the opening mark
  while (i < text.size()) {
    // With pos 0, "![[!a![[!b!]]!c!]]!" takes depth through 1, 2, 1 and 0, and 19 is returned.
    if (text.compare(i, 4, "![[!") == 0) {
      ++depth;
      i += 4;
    } else if (text.compare(i, 4, "!]]!") == 0) {
      i += 4;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

bool MakeNewScriptFile(const std::string& currentScript, const std::string& newScript,
                       const std::vector<std::string>& wordLines, std::string& err) {
  const char* const tag = "[MakeNewScriptFile]";
  TextFile in, out;
  if (!TxtOpen(in, currentScript, err)) {
    err += tag;
    return false;
  }
  if (!TxtCreate(out, newScript, err)) {
    // The reason to report is the one TxtCreate left in err, so a closing error must not overwrite
    // it.
    std::string ignored;
    TxtClose(in, ignored);
    err += tag;
    return false;
  }
  bool inWords = false, marker = false;
  std::string line;
  while (in.ReadLine(line)) {
    if (!marker && inWords && !line.empty() && line[0] == '\'') {
      const std::string word = QuotedWord(line);
      bool listed = false;
      // An empty word would match each list line. The closing quote takes part in the comparison,
      // so 'ab' does not match a list line that begins with 'abc'.
      if (!word.empty())
        for (const auto& w : wordLines)
          if (w.compare(0, word.size(), word) == 0) {
            listed = true;
            break;
          }
      out.WriteLine(listed ? "//" + line : line);
      continue;
    }
    out.WriteLine(line);
    if (!inWords && line.rfind("%%words", 0) == 0) inWords = true;
    if (!marker && line.find(kScriptMarker) != std::string::npos) {
      marker = true;
      for (const auto& w : wordLines) out.WriteLine(w);
    }
  }
  std::string e1, e2;
  // Both files are closed before either result is looked at; if both fail, the output's error is
  // reported.
  const bool closedIn = TxtClose(in, e1);
  const bool closedOut = TxtClose(out, e2);
  if (!closedOut || !closedIn) {
    err = (closedOut ? e1 : e2) + tag;
    return false;
  }
  // This shows only at the end, when the new file already holds a copy without the list.
  if (!marker) {
    err = std::string("did not find marker \"") + kScriptMarker + "\"" + tag;
    return false;
  }
  return true;
}

std::string LaunchFailText(const std::string& program, const std::string& parameters,
                           const std::string& folder, const std::string& why) {
  return "Could not launch task !\n" + program + "\n" + parameters + "\n" + folder + "\n" + why;
}

}  // namespace kx
