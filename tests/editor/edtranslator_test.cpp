#include "editor/edtranslator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "editor/handover.h"
#include "editor/infread.h"
#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::TempFolder;
using testutil::ReadAll;
using testutil::WriteAll;

// An echoed source line of the listing, then the "?" under column col (1-based).
std::string Echo(int n, const std::string& text) {
  const std::string num = std::to_string(n);
  return std::string(8 - num.size(), ' ') + num + "  " + text + "\n";
}
std::string Rec(int sl, int sc, const char* kind, const char* n1, int el, int ec, char flag = 'n') {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%6d%4d %-2s %-20s %-20s %6d%4d%4d %c\n", sl, sc, kind, n1, "", el, ec, 0, flag);
  return buf;
}

const std::vector<std::string> kLines = {
    "Variable x # level of x # ;",  // 1
    "Coefficient c ;",              // 2
    "! the formula !",              // 3
    "Formula c = 2 * z ;",          // 4
    "Equation e1 x = c * y ;",      // 5
    "Update (change) c = x ;",      // 6
};

std::string ModelText() {
  std::string t;
  for (const std::string& l : kLines) t += l + "\n";
  return t;
}

void Age(const std::string& path, int seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// A model text in its folder, the translator's output written beside it
// after it (so up to date unless aged), its statuses and messages recorded.
class EditorTranslator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    Age(WriteAll(dir.File("m.vld"), ModelText()), -100);
    file.SetName(dir.File("m.vld"));
    file.Kind = fkModel;
  }
  TTranslatorReport Check() {
    return CheckTranslatorOutput(file, kLines, [this](const std::string& t, int code) {
      statuses.push_back(t + "|" + std::to_string(code));
    });
  }
  TempFolder dir{"edtrans"};
  TEditorFile file;
  std::vector<std::string> statuses;
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

// What a message at a column marks: the identifier there, else the one
// character; without a column the first word; past the end the last
// character; an empty line nothing.
TEST(EditorMarkers, SpansOfTheMarkedText) {
  const struct {
    const char* text;
    int col;
    bool marked;
    int from, length;
  } cases[] = {
      {"Equation e1 x = c * y ;", 17, true, 16, 1},
      {"Equation e1 x = c * y ;", 11, true, 9, 2},  // inside "e1"
      {"Equation e1 x = c * y ;", 16, true, 15, 1},  // a blank: itself
      {"a = b_2@x + 1", 6, true, 4, 5},              // '_' and '@' are of a name
      {"abc", 9, true, 2, 1},                        // past the end: the last character
      {"   Formula c ;", 0, true, 3, 7},             // no column: the first word
      {"   ", 0, true, 2, 1},
      {"", 3, false, 0, 0},
      {"", 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    int from = -1, length = -1;
    EXPECT_EQ(MarkerSpan(c.text, c.col, from, length), c.marked) << c.text << " @" << c.col;
    if (!c.marked) continue;
    EXPECT_EQ(from, c.from) << c.text << " @" << c.col;
    EXPECT_EQ(length, c.length) << c.text << " @" << c.col;
  }
}

TEST(EditorMarkers, NextIsOnTheFirstLineBelowTheCaret) {
  const std::vector<TMarker> markers = {{5, 16, 1, 2}, {1, 0, 8, 1}, {5, 2, 3, 3}, {9, 0, 1, 4}};
  const struct {
    int caret;
    int msgNo;  // 0: none
  } cases[] = {{0, 1}, {1, 2}, {4, 2}, {5, 4}, {8, 4}, {9, 0}, {100, 0}};
  for (const auto& c : cases) {
    const TMarker* m = NextMarkerBelow(markers, c.caret);
    EXPECT_EQ(m ? m->MsgNo : 0, c.msgNo) << c.caret;
  }
  EXPECT_EQ(NextMarkerBelow({}, 0), nullptr);
}

// Located errors become markers (the last first, so that where two meet the
// earlier shows), a line beyond the text none; the unlocated are told in one
// message; the caret goes to the first.
TEST_F(EditorTranslator, ErrorsBecomeMarkersAndTheUnlocatedAreTold) {
  WriteAll(dir.File("m.inf"), Echo(1, kLines[0]) + "          ?\n %% Syntax error: first line\n\n" +
                                  Echo(5, kLines[4]) + "                          ?\n %% Semantic error: unknown y\n\n" +
                                  Echo(40, "beyond") + "          ?\n %% Syntax error: past the end\n\n"
                                  " 1 MESSAGE(S) ABOUT\n %% Semantic note without a line\n");
  const TTranslatorReport r = Check();
  EXPECT_TRUE(file.InfoAvailable);
  ASSERT_EQ(file.Info.ErrCount, 4);
  EXPECT_TRUE(r.JumpToFirstError);
  ASSERT_EQ(r.Markers.size(), 2u);
  EXPECT_EQ((std::vector<int>{r.Markers[0].Line, r.Markers[0].Col, r.Markers[0].Length, r.Markers[0].MsgNo}),
            (std::vector<int>{5, 16, 1, 2}));
  EXPECT_EQ((std::vector<int>{r.Markers[1].Line, r.Markers[1].Col, r.Markers[1].Length, r.Markers[1].MsgNo}),
            (std::vector<int>{1, 0, 8, 1}));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Veldo did not pinpoint the location of the following errors:\n%% Semantic note without a line");
  EXPECT_EQ(msgs[0].helpContext, 837419);
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(file.StiName, dir.File("m.STI"));
}

// Companions older than the text are neither read nor deleted: they are
// the user's files, and this editor makes none. Without a listing, or with
// one that says nothing but a flag file stands beside it, the status says
// so; a clean listing loads the model information that is as young as the
// text.
TEST_F(EditorTranslator, CompanionsByAgeAndWhatTheStatusSays) {
  const std::string oldInf = Echo(2, "x") + "          ?\n %% Syntax error: old\n";
  const std::vector<std::pair<const char*, std::string>> old = {
      {"M.INF", oldInf}, {"m.LOG", "old log"}, {"m.Mnc", "old"}, {"m.min", "#SETS\n0\n"}, {"m.sti", "kept"}};
  for (const auto& [n, text] : old) Age(WriteAll(dir.File(n), text), -200);
  TTranslatorReport r = Check();
  for (const auto& [n, text] : old) EXPECT_EQ(ReadAll(dir.File(n)), text) << n;
  EXPECT_EQ(statuses, std::vector<std::string>{std::string(kOldInfStatus) + "|2"});
  EXPECT_FALSE(file.InfoAvailable);
  EXPECT_EQ(file.Info.ErrCount, 0);
  EXPECT_TRUE(r.Markers.empty());
  EXPECT_FALSE(r.JumpToFirstError);
  statuses.clear();
  Check();  // nothing changes on a second look
  EXPECT_EQ(statuses, std::vector<std::string>{std::string(kOldInfStatus) + "|2"});
  for (const auto& [n, text] : old) EXPECT_EQ(ReadAll(dir.File(n)), text) << n;
  // An old index is not set against the text either.
  TStatementIndex index;
  EXPECT_FALSE(LoadStatementIndex(file, kLines, index));
  EXPECT_EQ(index.StatementCount, 0);

  fs::remove(dir.File("M.INF"));
  statuses.clear();
  Check();
  EXPECT_EQ(statuses, std::vector<std::string>{"No up-to-date INF file was located|1"});
  EXPECT_FALSE(file.InfoAvailable);
  EXPECT_EQ(file.Info.LineAt(4), "Formula c = 2 * z ;");  // the text is read all the same

  statuses.clear();
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n");
  fs::last_write_time(dir.File("m.inf"), fs::last_write_time(dir.File("m.vld")));  // the same time is up to date
  WriteAll(dir.File("m.flg"), "");
  WriteAll(dir.File("m.min"), "#SETS\n0\n");
  Check();
  EXPECT_EQ(statuses,
            std::vector<std::string>{"There are errors which Quillet cannot locate - please view INF and LOG files|2"});
  EXPECT_TRUE(file.InfoAvailable);
  EXPECT_FALSE(file.Info.SolInfoLoaded);

  statuses.clear();
  fs::remove(dir.File("m.flg"));
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n Statement starting at line      4 'C'\n"
                              " %%WARNING formula appears to be redundant for 'C'\n\n");
  WriteAll(dir.File("m.min"), "#SETS\n0\n#VARIABLES\n1\n     1x                   1  0 N\n");
  r = Check();
  EXPECT_EQ(statuses, std::vector<std::string>{"No errors found - but there are warnings|2"});
  EXPECT_TRUE(r.Markers.empty());
  EXPECT_TRUE(file.Info.SolInfoLoaded);
  EXPECT_EQ(file.Info.SolInfo.NKalVar, 1);
  EXPECT_EQ(WarningsText(file.Info), "Line\n~4: Redundant formula for C");
  EXPECT_TRUE(msgs.empty());
}

// A model text without a file on the disk has no output to check.
TEST_F(EditorTranslator, ANewModelTextHasNoOutput) {
  file.SetName(dir.File("new.vld"));
  WriteAll(dir.File("new.inf"), Echo(1, "x") + "          ?\n %% Syntax error\n");
  const TTranslatorReport r = Check();
  EXPECT_FALSE(file.InfoAvailable);
  EXPECT_TRUE(r.Markers.empty());
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(fs::exists(dir.File("new.inf")));
}

// The statement index is the page's own MNC file's, set against the page's
// lines; a page without one gets an empty index, never the last page's.
TEST_F(EditorTranslator, TheStatementIndexIsThePagesOwn) {
  WriteAll(dir.File("M.MNC"), "#STATEMENTS\n" + Rec(1, 1, "vc", "x", 1, 27) + Rec(2, 1, "cs", "c", 2, 15) +
                                  Rec(4, 1, "fm", "c", 4, 19) + Rec(5, 1, "eq", "e1", 5, 23, 'y') +
                                  Rec(6, 1, "ud", "c", 6, 23) + Rec(0, 0, "en", "", 0, 0));
  TStatementIndex index;
  EXPECT_TRUE(LoadStatementIndex(file, kLines, index));
  ASSERT_EQ(index.StatementCount, 5);
  EXPECT_EQ(index[4].Kind, "eq");
  EXPECT_EQ(index[4].EndCol, 24);  // set against the line as the page shows it
  EXPECT_TRUE(msgs.empty());

  TEditorFile other;
  other.SetName(dir.File("n.vld"));
  EXPECT_FALSE(LoadStatementIndex(other, kLines, index));
  EXPECT_EQ(index.StatementCount, 0);

  WriteAll(dir.File("n.mnc"), "no statements here\n");
  LoadStatementIndex(other, kLines, index);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().text, "Error reading Statement Info from MNC file");
}

// The hand-over's index serves only the page it was read for: a selection on
// another page is not set against it, a hand-over spends the selection, a
// model opened brings the mode back to "veldo", and closing the index's page
// leaves it no page's.
TEST_F(EditorTranslator, TheHandOverServesTheIndexesOwnPage) {
  WriteAll(dir.File("M.MNC"), "#STATEMENTS\n" + Rec(1, 1, "vc", "x", 1, 27) + Rec(2, 1, "cs", "c", 2, 15) +
                                  Rec(4, 1, "fm", "c", 4, 19) + Rec(5, 1, "eq", "e1", 5, 23, 'y') +
                                  Rec(6, 1, "ud", "c", 6, 23) + Rec(0, 0, "en", "", 0, 0));
  TMemoText text;
  for (const std::string& l : kLines) {
    text.LineStarts.push_back(text.LineStarts.empty() ? 0 : text.LineStarts.back() +
                                                              static_cast<int32_t>(text.Lines.back().size()) + 1);
    text.Lines.push_back(l);
  }
  const auto memo = [&] { return text; };
  const int32_t inEquation = text.LineStarts[4] + 12;  // "x" of line 5

  THandOverState h;
  h.SetCoeffValueMode("pre");
  h.ModelOpened(file, kLines);
  EXPECT_EQ(h.CoeffValueMode(), "veldo");
  ASSERT_TRUE(h.IndexedFor(&file));
  ASSERT_TRUE(h.SetUpLineTable(static_cast<int32_t>(kLines.size())));

  TEditorFile other;
  other.SetName(dir.File("n.vld"));
  EXPECT_FALSE(h.Select(other, memo, inEquation, 1));
  EXPECT_FALSE(h.Selection().Valid);

  ASSERT_TRUE(h.Select(file, memo, inEquation, 1));
  EXPECT_TRUE(h.Selection().InsideOneStatement);
  TStatementHandOver out;
  ASSERT_TRUE(h.HandOver(true, "E", out));
  EXPECT_EQ(out.StartLine, 5);
  EXPECT_EQ(out.SelStartLine, 5);
  EXPECT_TRUE(msgs.empty());
  EXPECT_FALSE(h.HandOver(true, "E", out));  // spent
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs.back().text, "Error");

  h.PageClosed(other);
  EXPECT_TRUE(h.IndexedFor(&file));
  h.PageClosed(file);
  EXPECT_FALSE(h.IndexedFor(&file));
  EXPECT_FALSE(h.Select(file, memo, inEquation, 1));
}

// The glosses' texts: a declared word with the statements that mention it;
// a statement with the declarations of what it mentions, none when it
// mentions nothing declared.
TEST_F(EditorTranslator, GlossTexts) {
  auto decl = [](int line, const std::string& d) {
    const std::string num = std::to_string(line);
    return "         " + std::string(8 - num.size(), ' ') + num + std::string(21, ' ') + d + "\n";
  };
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n ++ INPUT STATEMENT TABLE\n -------\n" +
                                  decl(1, "VARIABLE 'x'") + decl(2, "COEFFICIENT 'c'") + decl(5, "EQUATION 'e1'"));
  Check();
  ASSERT_TRUE(file.InfoAvailable);
  int32_t kind = 0;
  ASSERT_EQ(FindDeclaration("X", kind, file.Info), 1);
  int32_t lines = 0;
  const std::string gloss = GlossText("X", kind, file.Info, 60, lines);
  EXPECT_EQ(gloss.substr(0, gloss.find('\n')), "Variable   X");
  EXPECT_NE(gloss.find("\n  Line\n~1: Variable x # level of x # ;\n ~5: Equation e1 x = c * y ;\n~6: "),
            std::string::npos)
      << gloss;
  EXPECT_GT(lines, 0);
  int count = -1;
  EXPECT_EQ(BriefGlossText(file.Info, 4, count), "Formula c = 2 * z ;\n~2: Coefficient c ;");
  EXPECT_EQ(count, 1);
  const TVldInfoRec none;
  EXPECT_EQ(BriefGlossText(none, 4, count), "");
  EXPECT_EQ(count, 0);
}

// What each translator button shows, or says in its place: no view off a
// model page, the reason without information, the brief gloss where the word
// at the caret is declared nowhere, the warnings only when there are some.
TEST_F(EditorTranslator, GlossViewsOrWhatIsSaidInstead) {
  auto decl = [](int line, const std::string& d) {
    const std::string num = std::to_string(line);
    return "         " + std::string(8 - num.size(), ' ') + num + std::string(21, ' ') + d + "\n";
  };
  const std::string close = "        -  right-click or spacebar or escape to close,  Ctrl-C to copy selection, click red "
                            "number to jump there";
  auto said = [](const TGlossView& v) {
    return v.Shown() ? "view:" + v.Caption.substr(0, v.Caption.find("  ")) + "|" + std::to_string(v.Help) + "|" +
                           std::to_string(v.Lines) + (v.KeepFont ? "|keep" : "")
                     : v.Status + "|" + std::to_string(v.StatusCode);
  };
  // Before the translator has run.
  EXPECT_EQ(said(WarningsView(file)), std::string(kNoInfoStatus) + "|2");
  EXPECT_EQ(said(GlossView(file, "X", 1, 60)), "No info available: run Check to generate|2");
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n ++ INPUT STATEMENT TABLE\n -------\n" +
                                  decl(1, "VARIABLE 'x'") + decl(2, "COEFFICIENT 'c'") + decl(5, "EQUATION 'e1'"));
  Check();
  ASSERT_TRUE(file.InfoAvailable);
  const struct {
    std::string word;
    int caretLine;
    std::string expected;
  } glosses[] = {
      {"X", 1, "view: Statements mentioning \"X\"|88888891|"},
      {"Z", 4, "view: Entities mentioned in statement|0|5"},  // z: declared nowhere
      {"", 4, "view: Entities mentioned in statement|0|5"},
      {"Q", 1, "view: Entities mentioned in statement|0|5"},  // line 1 declares x
  };
  for (const auto& c : glosses) {
    const std::string got = said(GlossView(file, c.word, c.caretLine, 60));
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.word << " @" << c.caretLine;
  }
  const TGlossView gloss = GlossView(file, "X", 1, 60);
  EXPECT_EQ(gloss.Caption, " Statements mentioning \"X\"" + close);
  int32_t lines = 0;
  EXPECT_EQ(gloss.Text, GlossText("X", 1, file.Info, 60, lines));
  EXPECT_EQ(gloss.Lines, lines + 3);
  EXPECT_TRUE(gloss.KeepFont);
  EXPECT_EQ(BriefGlossView(file, 4).Caption, " Entities mentioned in statement" + close);
  EXPECT_EQ(BriefGlossView(file, 4).Text, "Formula c = 2 * z ;\n~2: Coefficient c ;");
  EXPECT_EQ(said(WarningsView(file)), "No warnings|1");
  file.Info.Warnings = {"", "~3: first", "~6: second"};
  file.Info.WarnCount = 2;
  const TGlossView warnings = WarningsView(file);
  EXPECT_EQ(said(warnings), "view: Warnings|88888894|6");
  EXPECT_EQ(warnings.Caption, " Warnings" + close);
  EXPECT_EQ(warnings.Text, "Line\n~3: first\n~6: second");
  EXPECT_FALSE(warnings.KeepFont);
  // Where nothing mentioned is declared, the brief gloss says so.
  TEditorFile bare;
  bare.SetName(dir.File("n.vld"));
  bare.Kind = fkModel;
  bare.InfoAvailable = true;
  EXPECT_EQ(said(GlossView(bare, "", 1, 60)), "No info available|2");
  // Off a model page the buttons show and say nothing.
  file.Kind = fkInf;
  for (const TGlossView& v : {WarningsView(file), GlossView(file, "X", 1, 60), BriefGlossView(file, 4)})
    EXPECT_EQ(said(v), "|0");
}

// A cross-reference text's lines as HTML: escaped, the "~N:" mark a link to
// N, only where the mark comes before the first ": ".
TEST(EditorCrossRef, LinesBecomeParagraphsWithTheirMarksAsLinks) {
  const std::string a = "<a style='color:red' href='", p = "<pre style='margin:0'>", q = "</pre>";
  const struct {
    std::string text, html;
  } cases[] = {
      {"~12: Coefficient c ;", p + a + "12'>12</a>: Coefficient c ;" + q},
      {"  ~3: x & <y> \"z\"", p + "  " + a + "3'>3</a>: x &amp; &lt;y&gt; &quot;z&quot;" + q},
      {"<~7: a", p + "&lt;" + a + "7'>7</a>: a" + q},
      {"Line", p + "Line" + q},
      {"note: ~4 later", p + "note: ~4 later" + q},
      {"~5:none", p + "~5:none" + q},
      {"~8: a: b", p + a + "8'>8</a>: a: b" + q},
      {"one\n~2: two\n", p + "one" + q + p + a + "2'>2</a>: two" + q + p + q},
      {"", p + q},
      {std::string("caf\xe9 ~9: \xe9t\xe9"), p + "caf\xe9 " + a + "9'>9</a>: \xe9t\xe9" + q},
  };
  for (const auto& c : cases) EXPECT_EQ(CrossRefHtml(c.text), c.html) << c.text;
}

// The message a marker's value stands for: only 1..ErrCount.
TEST_F(EditorTranslator, MarkerValuesAndTheINFPage) {
  std::string inf, status;
  EXPECT_FALSE(InfPageOf(file, inf, status));
  EXPECT_EQ(status, ".INF file not found: run Check to generate");
  WriteAll(dir.File("m.inf"), Echo(1, kLines[0]) + "          ?\n %% Syntax error: first line\n\n" +
                                  Echo(5, kLines[4]) + "                          ?\n %% Semantic error: unknown y\n\n");
  Check();
  ASSERT_EQ(file.Info.ErrCount, 2);
  const struct {
    long value;
    bool told;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    const std::string got = MarkerMessage(file.Info, c.value);
    EXPECT_EQ(got, c.told ? " " + file.Info.Error(static_cast<int32_t>(c.value)).Msg : "") << c.value;
  }
  EXPECT_NE(MarkerMessage(file.Info, 2).find("unknown y"), std::string::npos);
  EXPECT_TRUE(InfPageOf(file, inf, status));
  EXPECT_EQ(inf, dir.File("m.inf"));
  file.Kind = fkInf;
  EXPECT_FALSE(InfPageOf(file, inf, status));
  EXPECT_EQ(status, "To see INF, you must be viewing a VLD file");
  EXPECT_EQ(inf, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
