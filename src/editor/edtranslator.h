// What the translator left beside a model text, as a model page shows it:
// companions older than the text passed over, the listing's errors as marker
// ranges on the page's lines, the status it reports, the model information,
// the statement index, and the texts of the warnings and glosses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/edfile.h"
#include "editor/stmtindex.h"

namespace kx {

// A translator message's range on the page: line 1-based, column 0-based,
// length in characters, the message's number (1..ErrCount).
struct TMarker {
  int Line = 0, Col = 0, Length = 0, MsgNo = 0;
};

// The range of text that a message at col (1-based; 0 none) marks: the
// identifier there, else the one character; without a column the first
// word. An empty line has none: false.
bool MarkerSpan(const std::string& text, int col, int& from, int& length);

struct TTranslatorReport {
  std::vector<TMarker> Markers;  // the errors the listing located
  bool JumpToFirstError = false;  // errors: the caret goes to the first
};
// A model page's translator output, read once its companions' pages are
// closed: an INF file older than the text is not read (kOldInfStatus); else
// the listing read into file.Info, the unlocated errors told, and with none
// the model information loaded from a MIN or MNC file as young as the text.
// No companion is deleted. lines are the page's lines (lines[0] is line 1).
TTranslatorReport CheckTranslatorOutput(TEditorFile& file, const std::vector<std::string>& lines,
                                        const TStatusHook& status);

// The marker on the first line below caretLine (1-based; 0 from the top),
// null without one.
const TMarker* NextMarkerBelow(const std::vector<TMarker>& markers, int caretLine);

// The statement index of a model page from its MNC file, its extents set
// against lines and its levels equations marked from the INF file, each when
// as young as the text; true when the index was read from this page's MNC
// file.
bool LoadStatementIndex(const TEditorFile& file, const std::vector<std::string>& lines,
                        TStatementIndex& index);

// The warnings' cross-reference text ("Line" and one line each).
std::string WarningsText(const TVldInfoRec& info);
// What the gloss of a declared word says: its kind, how the model treats it,
// the statements that mention it broken to width; lines counts the listing.
std::string GlossText(const std::string& word, int32_t kind, const TVldInfoRec& info, int32_t width,
                      int32_t& lines);
// The statement at or above line with the declarations of what it mentions;
// count 0: it mentions nothing declared.
std::string BriefGlossText(const TVldInfoRec& info, int32_t line, int& count);

// What a model page's buttons show of its translator information: a
// cross-reference view (caption, text whose "~line:" marks lead to that line,
// help context, the lines it wants, whether its font size is kept as the
// glosses'), else a status said in its place (code as the status bar's), else
// nothing (not a model page).
struct TGlossView {
  std::string Caption, Text;
  int Help = 0, Lines = 0;
  bool KeepFont = false;
  std::string Status;
  int StatusCode = 0;
  bool Shown() const { return !Caption.empty(); }
};
// The status of a model page without translator information.
extern const char* const kNoInfoStatus;
// The status of a model page whose INF file is older than its text.
extern const char* const kOldInfStatus;
TGlossView WarningsView(const TEditorFile& file);
// The gloss of word (the word at the caret, in capitals) where the model
// declares it, its statements broken to width characters; else the brief
// gloss of the statement at caretLine (1-based).
TGlossView GlossView(const TEditorFile& file, const std::string& word, int caretLine, int32_t width);
TGlossView BriefGlossView(const TEditorFile& file, int caretLine);
// A cross-reference text as HTML, one preformatted paragraph a line, each
// line's "~N:" mark a red link to N.
std::string CrossRefHtml(const std::string& text);

// The message a marker (its value at the caret) stands for, " " first; empty
// where no message is marked.
std::string MarkerMessage(const TVldInfoRec& info, long value);
// The INF page of a model page: true with its name when the file is there,
// else false with the status that says why.
bool InfPageOf(const TEditorFile& file, std::string& inf, std::string& status);

}  // namespace kx
