/*
 * Builds declaration and statement text for the RE headers of a file. MakeVldCodeText checks the
 * options and the selection, then walks the headers: PrepareHeaderCode fills a THeaderCode and
 * adds sets not yet declared to the TSetDeclarations shared by the whole run, and the statement
 * builders turn that record into text. Long statements are put together through AddWrapped, which
 * carries the current line length from call to call. The parts are joined at the end, by statement
 * type or by coefficient.
 */
#include "viewer/vldcode.h"

#include "platform/textutil.h"

namespace kx {

TVldCodeOptions VldCodeOptions;

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A long name that only repeats the coefficient name adds nothing, so it does not count as a
// label.
bool HasLongLabel(const THeadRec& h) {
  return !h.LongName.empty() && h.LongName != GetHeaderCoeffName(&h);
}

}  // namespace

// Pieces are never split: one that would bring the line to 80 characters or more starts a new
// line, so 74 + 5 stays and 75 + 5 breaks. On entry lineLength must be the length of the last line
// in text.
void AddWrapped(std::string& text, const std::string& piece, std::size_t& lineLength) {
  if (lineLength + piece.size() >= 80) {
    text += "\r\n" + piece;
    lineLength = piece.size();
  } else {
    text += piece;
    lineLength += piece.size();
  }
}

// The result holds no '#', so HashLabel can use that character as its delimiter. The first " #" is
// taken as the border between a name and its description: "GDP #real#" becomes "GDP: real".
std::string CleanLabel(const std::string& text) {
  std::string s = Trim(text);
  const auto p = s.find(" #");
  std::string out;
  if (p != std::string::npos) {
    std::string before = s.substr(0, p), after = s.substr(p + 2);
    std::erase(before, '#');
    std::erase(after, '#');
    out = before + ": " + after;
  } else {
    out = s;
    std::erase(out, '#');
  }
  // Each pass removes one blank of a pair, so a run of three needs two passes.
  for (auto d = out.find("  "); d != std::string::npos; d = out.find("  ")) out.erase(d, 1);
  return Trim(out);
}

std::string HashLabel(const std::string& text) { return "# " + CleanLabel(text) + " #"; }

std::string HeaderCoeffName(const THeadRec& h) {
  const std::string c = Trim(GetHeaderCoeffName(&h));
  return c.empty() || c == "?" ? Trim(h.Name) : c;
}

void PrepareHeaderCode(const THeadRec& h, const TSetStore* setLib, THeaderCode& code,
                       TSetDeclarations& decl) {
  code = THeaderCode{};
  char clash = 'a';
  for (int k = 1; k <= h.NDim && k <= 7; ++k) {
    const std::string set = Trim(h.RE.StName[k]);
    if (set.empty()) continue;
    // Dimensions without a set name are skipped, so n can lag behind k, and the arrays stay filled
    // from 0 without gaps.
    const auto n = static_cast<std::size_t>(code.NDims);
    // The index is the set's first letter unless an earlier dimension has it; then letters are
    // tried from 'a' on. REG, REG, REG gives r, a, b.
    char letter = LowerAscii(set.substr(0, 1))[0];
    auto taken = [&](char l) {
      for (std::size_t i = 0; i < n; ++i)
        if (code.Index[i] == l) return true;
      return false;
    };
    while (taken(letter)) letter = clash++;
    code.SetName[n] = set;
    code.Index[n] = letter;
    code.Quant[n] = std::string("(all,") + letter + "," + set + ")";
    ++code.NDims;

    // Sizes and element lists are stored in the opposite order to the set names: name 1 belongs to
    // entry 7, name 7 to entry 1.
    const std::int32_t size = h.Dims[8 - k];
    const std::string key = MakeSetKey(size, set);
    // A set of the same size and name is declared once per run. The quantifier above is already
    // stored by then, so the header can still use the set.
    if (!decl.Keys.insert(key).second) continue;
    std::string desc = "description";
    const std::int32_t found = setLib ? FindSetByKey(setLib, key) : 0;
    if (found > 0) {
      const std::string& d = setLib->Sets[static_cast<std::size_t>(found)]->Description;
      if (!d.empty()) desc = d;
    }
    std::string line = "\r\nSet " + set + " " + HashLabel(desc);
    const PStrVecShared& labels = h.SetElements[8 - k];
    if (labels && !labels->IsNil()) {
      line += " (";
      // The count includes the line break that line starts with, so the first line wraps two
      // characters early.
      std::size_t len = line.size();
      for (std::int32_t e = 1; e <= size; ++e) {
        std::string el = Trim((*labels)[static_cast<std::size_t>(e)]).substr(0, 20);
        AddWrapped(line, el + (e < size ? ", " : ");"), len);
      }
    } else {
      line += " size " + std::to_string(size) + ";";
    }
    decl.Text += "\r\n" + line;
  }
  code.CoeffText = HeaderCoeffName(h).substr(0, 50);
  if (code.NDims > 0) {
    code.CoeffText += "(";
    for (int i = 0; i < code.NDims; ++i) {
      if (i > 0) code.CoeffText += ",";
      code.CoeffText += code.Index[static_cast<std::size_t>(i)];
    }
    code.CoeffText += ")";
  }
}

namespace {

// Restarts len and leaves it at the length of the last line, so that the caller can go on adding
// wrapped pieces to the result.
std::string QuantifiedText(const THeaderCode& code, const std::string& keyword, bool withKeyword,
                           std::size_t& len) {
  std::string s;
  len = 0;
  if (withKeyword) AddWrapped(s, keyword, len);
  for (int i = 0; i < code.NDims; ++i) AddWrapped(s, code.Quant[static_cast<std::size_t>(i)], len);
  AddWrapped(s, " " + code.CoeffText, len);
  return s;
}

}  // namespace

// Without the keyword the statement relies on the heading "Coefficient" that MakeVldCodeText puts
// before the group.
std::string CoeffStatementText(const THeadRec& h, const THeaderCode& code, bool withKeyword) {
  std::size_t len = 0;
  std::string s = QuantifiedText(code, "Coefficient ", withKeyword, len);
  if (HasLongLabel(h)) AddWrapped(s, " " + HashLabel(h.LongName), len);
  AddWrapped(s, ";", len);
  return s;
}

std::string ReadStatementText(const THeadRec& h, bool withKeyword) {
  return std::string(withKeyword ? "Read" : "") + " " + HeaderCoeffName(h) +
         " from file InFile header \"" + Trim(h.Name) + "\";";
}

std::string FormulaStatementText(const THeaderCode& code, const char* keyword, bool withKeyword) {
  std::size_t len = 0;
  std::string s = QuantifiedText(code, keyword, withKeyword, len);
  AddWrapped(s, " = 0.0;", len);
  return s;
}

std::string WriteStatementText(const THeadRec& h, bool withKeyword, bool longNames) {
  std::string s = std::string(withKeyword ? "Write" : "") + " " + HeaderCoeffName(h) +
                  " to file OutFile header \"" + Trim(h.Name) + "\"";
  std::size_t len = s.size();
  if (longNames && HasLongLabel(h)) {
    AddWrapped(s, " longname", len);
    AddWrapped(s, " \"" + CleanLabel(h.LongName) + "\"", len);
  }
  AddWrapped(s, ";", len);
  return s;
}

bool MakeVldCodeText(const THarData* file, std::int32_t headNo, const TSetStore* setLib,
                     const TVldCodeOptions& o, std::string& text, std::string& err) {
  text.clear();
  err.clear();
  if (!file) return false;
  // Longnames is not tested here, since it only changes Write statements and makes none itself.
  if (!(o.Sets || o.Coeff || o.Reads || o.Updates || o.Formulae || o.Writes)) {
    err = "Nothing to do !";
    return false;
  }
  const bool withKeyword = o.Grouping == 0;
  const bool selected = o.WhichHeaders == 1;
  if (selected) {
    if (headNo < 1 || headNo > file->NHeaders) return false;
    const THeadRec* h = file->Headers[static_cast<std::size_t>(headNo)].get();
    if (!h) return false;
    if (h->Type != "RE") {
      err = "Currently selected matrix is not of type RE.";
      return false;
    }
  }
  TSetDeclarations decl;
  std::string coeffs = "\r\nCoefficient", reads = "\r\nRead", updates = "\r\nUpdate",
              formulae = "\r\nFormula", writes = "\r\nWrite", byCoeff;
  int real = 0;
  for (std::int32_t i = 1; i <= file->NHeaders; ++i) {
    const THeadRec* h = file->Headers[static_cast<std::size_t>(i)].get();
    if (!h || h->Type != "RE") continue;
    ++real;
    if (selected && i != headNo) continue;
    THeaderCode code;
    PrepareHeaderCode(*h, setLib, code, decl);
    std::string own;
    // Each statement goes both to its type's group and to this header's own block; the grouping
    // option decides below which of the two is used.
    auto add = [&](bool on, std::string& group, const std::string& st) {
      if (!on) return;
      group += "\r\n" + st;
      own += "\r\n" + st;
    };
    add(o.Coeff, coeffs, CoeffStatementText(*h, code, withKeyword));
    add(o.Reads, reads, ReadStatementText(*h, withKeyword));
    add(o.Updates, updates, FormulaStatementText(code, "Update ", withKeyword));
    add(o.Formulae, formulae, FormulaStatementText(code, "Formula ", withKeyword));
    add(o.Writes, writes, WriteStatementText(*h, withKeyword, o.Longnames));
    byCoeff += "\r\n" + own;
  }
  std::string out;
  if (!selected) {
    if (o.Reads || o.Writes) {
      out = "File";
      if (o.Reads) out += "\r\n        InFile #  input file #;";
      if (o.Writes) out += "\r\n (new) OutFile # output file #;";
    }
    if (real == 0) {
      err = "File contains no real matrices.";
      return false;
    }
  }
  if (!withKeyword) {
    const std::pair<bool, const std::string*> groups[] = {
        {o.Sets, &decl.Text}, {o.Coeff, &coeffs},     {o.Reads, &reads},
        {o.Updates, &updates}, {o.Formulae, &formulae}, {o.Writes, &writes}};
    for (const auto& [on, g] : groups)
      if (on) out += "\r\n" + *g;
  } else {
    if (o.Sets) out += "\r\n" + decl.Text;
    out += "\r\n" + byCoeff;
  }
  out += "\r\n";
  // Empty parts leave runs of line breaks. Three in a row are cut to two until none remain, so at
  // most one blank line separates parts.
  for (auto p = out.find("\r\n\r\n\r\n"); p != std::string::npos; p = out.find("\r\n\r\n\r\n"))
    out.erase(p, 2);
  // The output is set only here, so after a failure text is still empty.
  text = std::move(out);
  return true;
}

}  // namespace kx
