#include "foundations/childsaid.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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
  // Each line not blank, and whether it is a command to type: the lines
  // indented below the one that asks for them.
  std::vector<std::pair<std::string, bool>> lines;
  std::ptrdiff_t head = -1;
  bool inSteps = false;
  for (const std::string& l : said.Lines) {
    const std::string t = Trim(Printable(l));
    inSteps = inSteps && !t.empty() && l.find_first_not_of(' ') >= 2;
    if (t.empty()) continue;
    lines.emplace_back(inSteps ? t : Cut(t, kSaidWide), inSteps);
    if (!inSteps && head < 0 && t.find("type these commands") != std::string::npos) {
      head = static_cast<std::ptrdiff_t>(lines.size()) - 1;
      inSteps = true;
    }
  }
  if (lines.empty()) return {};
  std::string name = said.Program;
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  std::string text = Cut(Printable(name), kSaidWide / 2) + " said:";
  // The last few lines; where commands are given, the few up to the line
  // that asks for them, every command whole, and the few after.
  auto from = static_cast<std::ptrdiff_t>(lines.size()) - static_cast<std::ptrdiff_t>(kSaidLines);
  auto to = static_cast<std::ptrdiff_t>(lines.size());
  if (head >= 0) {
    std::ptrdiff_t after = head + 1;
    while (after < to && lines[static_cast<std::size_t>(after)].second) ++after;
    from = head + 1 - static_cast<std::ptrdiff_t>(kSaidLines);
    to = std::min(to, after + 2);
  }
  if (from > 0) text += "\r\n  ...";
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 0); i < to; ++i) {
    const auto& [line, step] = lines[static_cast<std::size_t>(i)];
    text += (step ? "\r\n    " : "\r\n  ") + line;
  }
  return text;
}

}  // namespace kx
