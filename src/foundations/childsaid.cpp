#include "foundations/childsaid.h"

#include <cstddef>

#include "foundations/txtfile.h"
#include "platform/batchrun.h"
#include "platform/textutil.h"

namespace kx {

namespace {

constexpr std::size_t kSaidLines = 6, kSaidWide = 160;

std::string Printable(const std::string& s) {
  std::string t;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    t += (u < 0x20 || u == 0x7f) ? ' ' : c;
  }
  return t;
}

std::string Cut(std::string s, std::size_t wide) {
  if (s.size() > wide) s = s.substr(0, wide - 3) + "...";
  return s;
}

}  // namespace

std::vector<TProgramSaid> ReadProgramsSaid(const std::string& errorFile) {
  std::vector<TProgramSaid> parts;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, errorFile, err)) return parts;
  const std::string_view mark = kBatchSectionMark;
  bool open = false;
  while (f.ReadLine(line)) {
    if (line.compare(0, mark.size(), mark) == 0) {
      const std::string rest = line.substr(mark.size());
      const std::size_t colon = rest.find(": ");
      if (colon != std::string::npos && colon > 0 && colon <= 9 &&
          rest.find_first_not_of("0123456789") == colon) {
        int number = 0;
        for (std::size_t i = 0; i < colon; ++i) number = number * 10 + (rest[i] - '0');
        parts.push_back({number, rest.substr(colon + 2), {}});
        open = true;
        continue;
      }
    }
    // The interpreter's own lines end what a program wrote.
    if (line.compare(0, 7, "kxcmd: ") == 0) {
      open = false;
      continue;
    }
    if (open) parts.back().Lines.push_back(line);
  }
  TxtClose(f, err);
  return parts;
}

TProgramSaid ReadProgramSaid(const std::string& program, const std::string& errorFile) {
  TProgramSaid said;
  said.Program = program;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, errorFile, err)) return said;
  while (f.ReadLine(line)) said.Lines.push_back(line);
  TxtClose(f, err);
  return said;
}

std::string SaidText(const TProgramSaid& said) {
  std::vector<std::string> shown;
  for (const std::string& l : said.Lines) {
    const std::string t = Trim(Printable(l));
    if (!t.empty()) shown.push_back(Cut(t, kSaidWide));
  }
  if (shown.empty()) return {};
  std::string name = said.Program;
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  std::string text = Cut(Printable(name), kSaidWide / 2) + " said:";
  if (shown.size() > kSaidLines) {
    text += "\r\n  ...";
    shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(kSaidLines));
  }
  for (const std::string& l : shown) text += "\r\n  " + l;
  return text;
}

}  // namespace kx
