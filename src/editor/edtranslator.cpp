/*
 * Reads what a translator left beside a model text and turns it into what an editor page shows.
 * CheckTranslatorOutput compares file dates, reads the statements and the INF listing into
 * file.Info, makes markers of the errors it can place, and loads the model information when no
 * error stands in the way. The views, the gloss texts and MarkerMessage then work from that same
 * file.Info, so they have something to show once a check has filled it. The texts carry "~line: "
 * marks, which CrossRefHtml turns into links. LoadStatementIndex stands apart: it fills an index
 * from the MNC and INF files.
 */
#include "editor/edtranslator.h"

#include <algorithm>

#include "editor/infread.h"
#include "foundations/vyutil.h"
#include "platform/textutil.h"

namespace kx {
namespace {

// A companion as young as the model text (a text not on the disk has none
// older).
bool UpToDate(const TEditorFile& file, const std::string& companion) {
  // Equal times count as up to date, so a companion written within the same clock tick as the text
  // is still used.
  return GetFileDateTime(companion) >= GetFileDateTime(file.FileName);
}

// The model information beside an error-free model text: the MIN file, else
// the MNC file, whichever is as young as the text.
void LoadModelInformation(TEditorFile& file) {
  // MIN is tried first; MNC gets its turn when MIN is absent or older than the text, so a stale
  // MIN does not hide a fresh MNC.
  const std::string min = file.CompanionName(".MIN"), mnc = file.CompanionName(".MNC");
  std::string info;
  if (SafeFileExists(min) && UpToDate(file, min))
    info = min;
  else if (SafeFileExists(mnc) && UpToDate(file, mnc))
    info = mnc;
  // With neither file usable the record is left alone; the caller has already set SolInfoLoaded to
  // false.
  if (info.empty()) return;
  std::string err;
  // The old record is released before it is overwritten, and err is emptied afterwards so that a
  // failure message below speaks of the new reading.
  FreeSolInfo(file.Info.SolInfo, err);
  file.Info.SolInfo = SolInfoRec();
  err.clear();
  const std::vector<int> items = {siFILES, siSETS, siVARIABLES, siVCTP, siCOEFFICIENTS,
                                  siEQUATIONS, siNCVARIABLES, siZKVER, siPRVER, siFINAL_LEVEL};
  if (RequestSolInfo(info, items, 0, err, file.Info.SolInfo))
    file.Info.SolInfoLoaded = true;
  else
    ShowMsg(MsgKind::Information, "Error: " + err);
}

}  // namespace

// With a column, the span grows both ways from that character: in "set abc;" column 6 is the 'b'
// at index 5, from moves back to 4, to runs on to 7, and the length is 3. A column on a character
// outside an identifier marks that one character.
bool MarkerSpan(const std::string& text, int col, int& from, int& length) {
  const int size = static_cast<int>(text.size());
  const auto at = [&](int i) { return text[static_cast<std::size_t>(i)]; };
  int to = 0;
  from = 0;
  if (col > 0) {
    // A column past the end is pulled back to size, which is no valid index; the test of from <
    // size must therefore come before the character is read.
    from = std::min(col - 1, size);
    if (from < size && IsIdentChar(at(from))) {
      while (from > 0 && IsIdentChar(at(from - 1))) --from;
      to = from;
      while (to < size && IsIdentChar(at(to))) ++to;
    } else {
      to = from + 1;
    }
  } else {
    while (from < size && at(from) == ' ') ++from;
    to = from;
    while (to < size && at(to) != ' ') ++to;
    // This happens on an empty or all-blank line, where from has reached the end.
    if (to == from) to = from + 1;
  }
  to = std::min(to, size);
  if (to <= from) {  // nothing there: the marker still needs one position
    if (text.empty()) return false;
    // The last character stands in: for "ab" with column 9, from and to both end up at 2, so the
    // mark becomes index 1 with length 1.
    from = std::max(0, size - 1);
    to = size;
  }
  length = to - from;
  return true;
}

// Runs in stages, and an early return leaves out what follows: an INF older than the text stops it
// before anything is read, a missing INF after the statements are read, and errors before the
// model information is loaded. The markers rely on lines matching the text the listing was made
// from, which is why the dates are compared first.
TTranslatorReport CheckTranslatorOutput(TEditorFile& file, const std::vector<std::string>& lines,
                                        const TStatusHook& status) {
  const auto say = [&](const std::string& text, int code) {
    if (status) status(text, code);
  };
  TTranslatorReport report;
  file.StiName = JoinPath(file.Dir, file.BaseName + ".STI");
  if (!SafeFileExists(file.FileName)) return report;
  // The companions are the translator's and the user's: this editor never
  // runs the translator, so one older than the text is passed over, never
  // deleted (a text saved after its check, or copied without its dates, would
  // otherwise cost the user the listing and the model information).
  const std::string inf = file.CompanionName(".INF");
  if (SafeFileExists(inf) && !UpToDate(file, inf)) {
    say(kOldInfStatus, 2);
    return report;
  }
  file.Info.SolInfoLoaded = false;
  // The statements come from the file on the disk, not from the page's lines.
  ReadModelStatements(file.FileName, file.Info);
  if (!SafeFileExists(inf)) {
    say("No up-to-date INF file was located", 1);
    return report;
  }
  bool errorExit = false;
  const bool read = ReadInfFile(inf, file.Info, errorExit);
  file.InfoAvailable = true;
  if (!read) return report;  // the reader has said why; an unread listing proves nothing
  std::string unlocated;
  // From the last: where two ranges meet, the earlier message shows.
  for (int32_t i = file.Info.ErrCount; i >= 1; --i) {
    const TErrRec& r = file.Info.Error(i);
    if (r.Line == 0) {
      unlocated += "\n" + r.Msg;
      continue;
    }
    // A line number outside the page has no text to mark, and it would index past the end of
    // lines.
    if (r.Line < 1 || r.Line > static_cast<int32_t>(lines.size())) continue;
    TMarker m;
    if (!MarkerSpan(lines[static_cast<std::size_t>(r.Line - 1)], r.Col, m.Col, m.Length)) continue;
    m.Line = r.Line;
    // The message's 1-based number travels with the marker, and MarkerMessage takes such a number
    // to find the text again.
    m.MsgNo = i;
    report.Markers.push_back(m);
  }
  if (file.Info.ErrCount > 0) {
    if (!unlocated.empty())
      ShowMsg(MsgKind::Warning, "Veldo did not pinpoint the location of the following errors:" + unlocated,
              true, 837419);
    report.JumpToFirstError = true;
    return report;
  }
  // No error was counted, yet the reader signalled a bad end or an FLG file exists, so the run is
  // not reported as free of errors.
  if (errorExit || SafeFileExists(file.CompanionName(".FLG"))) {
    say("There are errors which Quillet cannot locate - please view INF and LOG files", 2);
    return report;
  }
  if (file.Info.WarnCount == 0)
    say("No errors found", 1);
  else
    say("No errors found - but there are warnings", 2);
  LoadModelInformation(file);
  return report;
}

const TMarker* NextMarkerBelow(const std::vector<TMarker>& markers, int caretLine) {
  const TMarker* best = nullptr;
  for (const TMarker& m : markers)
    if (m.Line > caretLine && (!best || m.Line < best->Line)) best = &m;
  return best;
}

bool LoadStatementIndex(const TEditorFile& file, const std::vector<std::string>& lines,
                        TStatementIndex& index) {
  // The index describes one model text: a new model text never keeps the last one's.
  index.Clear();
  bool own = false;
  std::string err;
  // An index older than the text would set its statements on lines that moved.
  const std::string mnc = file.CompanionName(".mnc");
  if (SafeFileExists(mnc) && UpToDate(file, mnc)) {
    int32_t count = 0;
    if (!ReadStatementInfo(mnc, count, index, err))
      ShowMsg(MsgKind::Information, "Error reading Statement Info from MNC file");
    own = true;
  }
  // The extents are set after the statements are read and before the levels equations are marked,
  // since both steps work on index.StatementCount.
  NormaliseStatementExtents(lines, index.StatementCount, index);
  const std::string inf = file.CompanionName(".inf");
  if (SafeFileExists(inf) && UpToDate(file, inf) && !MarkLinearisedEquations(inf, index.StatementCount, index, err))
    ShowMsg(MsgKind::Information, "Error reading which are levels equations from INF file");
  return own;
}

// Warnings are counted from 1, so two warnings give three lines with the heading.
std::string WarningsText(const TVldInfoRec& info) {
  std::string text = "Line";
  for (int32_t i = 1; i <= info.WarnCount; ++i) text += "\n" + info.Warnings[static_cast<std::size_t>(i)];
  return text;
}

// kind indexes the table of kind names directly, so it must be one that FindDeclaration returned
// for word.
std::string GlossText(const std::string& word, int32_t kind, const TVldInfoRec& info, int32_t width,
                      int32_t& lines) {
  std::string text = std::string(VldKindNames[static_cast<std::size_t>(kind)]) + "   " + word;
  // The readers take the record as they would to change it; these only look.
  SolInfoRec& si = const_cast<SolInfoRec&>(info.SolInfo);
  if (kind == 1 && info.SolInfoLoaded) {
    const int32_t v = GetSolInfoVarNum(word, si);
    // Variable numbers start at 1; the upper test guards the vector against a number it does not
    // hold.
    if (v > 0 && v < static_cast<int32_t>(si.SVarData.size())) {
      const TVarRec& vr = si.SVarData[static_cast<std::size_t>(v)];
      if (!vr.IsNC) {
        if (vr.VCType == 'p') text += " (% change) ";
        else if (vr.VCType == 'c') text += " (ordinary change) ";
        else text += std::string(" (") + (vr.VCType ? vr.VCType : '?') + "?) ";
      }
      // Case matters here: 'B' and 'b' are different states.
      switch (vr.VCStat) {
        case 'B': text += " (system-initiated backsolve) "; break;
        case 'b': text += " (backsolved) "; break;
        case 'o': text += " (omitted) "; break;
        case 's': text += " (substituted) "; break;
        default: break;
      }
      if (si.NKalSet > 0 && vr.FinalLevelKind == "lv")
        text += "    corresponding to levels variable " + vr.LevelsName;
    }
  }
  if (kind == 2 && info.SolInfoLoaded && si.NKalSet > 0) {
    // The reverse of the link above: from a coefficient to its linear variable, whose number is
    // checked again before use.
    const int32_t c = GetSolInfoCoeffNum(word, si);
    if (c > 0 && c < static_cast<int32_t>(si.CoeffData.size())) {
      const int32_t lv = si.CoeffData[static_cast<std::size_t>(c)].LinearVar;
      if (lv > 0 && lv < static_cast<int32_t>(si.SVarData.size()))
        text += "    corresponding to linear variable " + si.SVarData[static_cast<std::size_t>(lv)].Name;
    }
  }
  std::string listing;
  lines = 0;
  BuildGlossListing(word, "", kind, listing, lines, width, info);
  return text + "\n  Line" + listing;
}

std::string BriefGlossText(const TVldInfoRec& info, int32_t line, int& count) {
  int32_t l = line;
  while (l > 1 && info.LineAt(l).empty()) --l;
  const std::string stmt = info.LineAt(l);
  std::vector<std::string> ids;
  IdentifiersOf(stmt, ids);
  std::string lines;
  count = 0;
  for (const std::string& id : ids) {
    int32_t kind = 0;
    const int32_t decl = FindDeclaration(id, kind, info);
    if (decl <= 0 || kind == 4) continue;
    std::string d = info.LineAt(decl);
    const std::string kindName = VldKindNames[static_cast<std::size_t>(kind)];
    // A declaration that already begins with its kind name, in whatever case, does not get it a
    // second time.
    if (!SameTextAscii(d.substr(0, kindName.size()), kindName)) d = kindName + " " + d;
    lines += "\n~" + std::to_string(decl) + ": " + d;
    ++count;
  }
  // The first entry's leading line break is cut off. The test of count must come first, because
  // substr(1) on an empty string would throw.
  return count == 0 ? std::string() : stmt + "\n" + lines.substr(1);
}

namespace {

const char* const kCrossRefCloseHint =
    "        -  right-click or spacebar or escape to close,  Ctrl-C to copy selection, click red "
    "number to jump there";

// A model page whose information is there; the refusal said otherwise.
bool GlossableInfo(const TEditorFile& file, TGlossView& v) {
  if (file.Kind != fkModel) return false;
  if (file.InfoAvailable) return true;
  v.Status = kNoInfoStatus;
  v.StatusCode = 2;
  return false;
}

std::string CrossRefEscaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

const char* const kNoInfoStatus = "No info available: run Check to generate";
const char* const kOldInfStatus = "INF file older than the model text, not read: run Check to get info";

TGlossView WarningsView(const TEditorFile& file) {
  TGlossView v;
  if (!GlossableInfo(file, v)) return v;
  if (file.Info.WarnCount == 0) {
    v.Status = "No warnings";
    v.StatusCode = 1;
    return v;
  }
  v.Caption = std::string(" Warnings") + kCrossRefCloseHint;
  v.Text = WarningsText(file.Info);
  v.Help = 88888894;
  v.Lines = file.Info.WarnCount + 4;
  return v;
}

TGlossView GlossView(const TEditorFile& file, const std::string& word, int caretLine, int32_t width) {
  TGlossView v;
  if (!GlossableInfo(file, v)) return v;
  int32_t kind = 0;
  const int32_t declLine = word.empty() ? 0 : FindDeclaration(word, kind, file.Info);
  // An empty or undeclared word falls back to the statement around the caret.
  if (declLine <= 0) return BriefGlossView(file, caretLine);
  int32_t lines = 0;
  v.Text = GlossText(word, kind, file.Info, width, lines);
  v.Caption = " Statements mentioning \"" + word + "\"" + kCrossRefCloseHint;
  v.Help = 88888891;
  v.Lines = lines + 3;
  v.KeepFont = true;
  return v;
}

TGlossView BriefGlossView(const TEditorFile& file, int caretLine) {
  TGlossView v;
  // InfoAvailable is not tested here; without statements the count stays 0 and the status below is
  // given.
  if (file.Kind != fkModel) return v;
  int count = 0;
  v.Text = BriefGlossText(file.Info, caretLine, count);
  if (count == 0) {
    v.Text.clear();
    v.Status = "No info available";
    v.StatusCode = 2;
    return v;
  }
  v.Caption = std::string(" Entities mentioned in statement") + kCrossRefCloseHint;
  v.Lines = count + 4;
  return v;
}

// Escaping comes before the search for the mark, so the link's own tags stay intact. "~12: x"
// gives t = 0 and c = 3, hence the number 12, and the ": x" follows the link. If the first ": "
// stands before the "~", the line stays plain. An empty text still yields one empty paragraph.
std::string CrossRefHtml(const std::string& text) {
  std::string html;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    std::string line = CrossRefEscaped(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    const std::size_t t = line.find('~'), c = line.find(": ");
    if (t != std::string::npos && c != std::string::npos && c > t) {
      const std::string num = line.substr(t + 1, c - t - 1);
      line = line.substr(0, t) + "<a style='color:red' href='" + num + "'>" + num + "</a>" + line.substr(c);
    }
    html += "<pre style='margin:0'>" + line + "</pre>";
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return html;
}

std::string MarkerMessage(const TVldInfoRec& info, long value) {
  // Zero and negative values mean no marker; the upper bound also keeps the narrowing cast below
  // within range.
  if (value <= 0 || value > info.ErrCount) return {};
  return " " + info.Error(static_cast<int32_t>(value)).Msg;
}

// Dates are not compared here, so an INF older than the text can still be opened. status is
// written on failure alone.
bool InfPageOf(const TEditorFile& file, std::string& inf, std::string& status) {
  inf.clear();
  if (file.Kind != fkModel) {
    status = "To see INF, you must be viewing a VLD file";
    return false;
  }
  const std::string name = file.CompanionName(".INF");
  if (!SafeFileExists(name)) {
    status = ".INF file not found: run Check to generate";
    return false;
  }
  inf = name;
  return true;
}

}  // namespace kx
