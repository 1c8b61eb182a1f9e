// Reading the translator's output beside a large model, styling the model
// text, and replacing every occurrence of a word in it, against the plain
// costs of the same work: reading the files line by line, styling with the
// control's own Fortran highlighter, and a std::string replace loop.
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/findrepl_gui.h"
#include "editor/infread.h"
#include "editor/stmtindex.h"
#include "editor/vldlexer_gui.h"
#include "foundations/txtfile.h"

namespace {

using Clock = std::chrono::steady_clock;
// Must stay ten times kStatements, because WriteFiles writes ten lines for each statement; main
// refuses the run if the reader's LineCount differs.
constexpr int kLines = 100000;
constexpr int kStatements = 10000;
constexpr int kEchoed = 95000;

double Seconds(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// A model of 10,000 statements over 100,000 lines, its listing and its index.
void WriteFiles(const std::string& dir, std::string& modelText) {
  std::ofstream vld(dir + "/big.vld"), inf(dir + "/big.inf"), mnc(dir + "/big.mnc");
  inf << " VELDO check of big.vld\n\n";
  mnc << "#STATEMENTS\n";
  int line = 0;
  for (int s = 1; s <= kStatements; ++s) {
    const int first = line + 1;
    std::string stmt[10];
    stmt[0] = "! statement " + std::to_string(s) + " ![[! strong !]]! comment";
    stmt[1] = "Formula (all,c,COM) (all,r,REG)";
    stmt[2] = "   V" + std::to_string(s) + "(c,r) = # labelling ! text # ";
    for (int k = 3; k < 9; ++k) stmt[k] = "      A(c,r) * B(c,r) + sum(j,IND, C(c,j,r) * 1.5)";
    stmt[9] = "      + D(c,r) ;";
    for (const std::string& l : stmt) {
      ++line;
      vld << l << "\n";
      modelText += l + "\n";
      // The listing holds at most 100,000 lines: it echoes all but the tail.
      if (line <= kEchoed) {
        char num[32];
        std::snprintf(num, sizeof num, "%8d  ", line);
        inf << num << l << "\n";
      }
    }
    char rec[160];
    std::snprintf(rec, sizeof rec, "%6d%4d fm %-20s %-20s %6d%4d%4d n", first + 1, 1,
                  ("V" + std::to_string(s)).c_str(), "", line, 17, 0);
    mnc << rec << "\n";
  }
  inf << "\n 2 MESSAGE(S) ABOUT THE MODEL\n %%WARNING Coefficient 'A' declared but is not used\n\n";
  inf << "\n ++ INPUT STATEMENT TABLE\n ------------------\n";
  for (int d = 1; d <= 4000; ++d) {
    char row[128];
    // The empty string printed with %21s only makes 21 blanks. The second number grows by 25 a row
    // and reaches 100,000, the last line of the model, at row 4,000.
    std::snprintf(row, sizeof row, "%8d %8d%21sCOEFFICIENT 'V%d'", d, d * 25, "", d);
    inf << row << "\n";
  }
  mnc << "     0   0 en\n";
}

// 50,000 lines, 20,000 of them holding the word to replace once.
constexpr int kReplLines = 50000;
// Follows from the i % 5 < 2 test below: two lines in five of 50,000 is 20,000. Change the three
// together, or main's check of the replaced count fails.
constexpr int kReplHits = 20000;
std::string ReplaceText() {
  std::string t;
  for (int i = 0; i < kReplLines; ++i) {
    t += "  V" + std::to_string(i) + "(c,r) = A(c,r) * B(c,r) + sum(j,IND, C(c,j,r))";
    t += (i % 5 < 2) ? " * tariff(c) ;\n" : " ;\n";
  }
  return t;
}

// The plain loop: find, replace in place, go on after the replacement.
std::string PlainReplace(std::string s, const std::string& f, const std::string& r) {
  // Stepping p by r.size() keeps inserted text from being searched again. Each hit moves the whole
  // tail of the string, here by five bytes (6 characters become 11), so the cost grows with hits
  // times length. f must not be empty, or the loop would never end.
  for (std::size_t p = 0; (p = s.find(f, p)) != std::string::npos; p += r.size()) s.replace(p, f.size(), r);
  return s;
}

// The same bytes built in one pass into a new string: the least any
// replacement can cost.
std::string BuiltReplace(const std::string& s, const std::string& f, const std::string& r) {
  std::string out;
  // The spare eighth of a text of about 3 MB is well above the 20,000 x 5 = 100,000 bytes that the
  // longer word adds, so the string does not have to grow while it is timed.
  out.reserve(s.size() + s.size() / 8);
  std::size_t p = 0;
  for (std::size_t h; (h = s.find(f, p)) != std::string::npos; p = h + f.size()) {
    out.append(s, p, h - p);
    out += r;
  }
  // Copies what follows the last hit; with no hit p is still 0 and the whole text is copied.
  out.append(s, p, std::string::npos);
  return out;
}

// Returns the summed line lengths, which main prints, or -1 if the file cannot be opened.
long ReadPlain(const std::string& name) {
  kx::TextFile f;
  std::string err, line;
  long n = 0;
  if (!kx::TxtOpen(f, name, err)) return -1;
  while (f.ReadLine(line)) n += static_cast<long>(line.size());
  kx::TxtClose(f, err);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is built, as that is when Qt picks its platform. It lets the
  // benchmark run without a display, while a platform already set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string dir = (std::filesystem::temp_directory_path() / "kx_editor_scan").string();
  std::filesystem::create_directories(dir);
  std::string text;
  WriteFiles(dir, text);

  const int rounds = 3;
  double tPlain = 1e9, tScan = 1e9;
  // Each file's plain reading and its reader, best of the rounds.
  double tPlainOf[3] = {1e9, 1e9, 1e9}, tReadOf[3] = {1e9, 1e9, 1e9};
  long sink = 0;
  // Plain reading goes first in each round, so any cost of bringing the files into the system's
  // cache falls there, and keeping the best round drops it.
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    int k = 0;
    // The order sets the index into tPlainOf and tReadOf: 0 is INF, 1 is VLD and 2 is MNC. The
    // reader calls below use the same indices.
    for (const char* n : {"/big.inf", "/big.vld", "/big.mnc"}) {
      const auto f0 = Clock::now();
      sink += ReadPlain(dir + n);
      tPlainOf[k] = std::min(tPlainOf[k], Seconds(f0));
      ++k;
    }
    tPlain = std::min(tPlain, Seconds(t0));
    // New records every round, so no reader meets an earlier round's data. They are allocated
    // before t0 is taken again, which keeps the allocation out of tScan.
    auto info = std::make_unique<kx::TVldInfoRec>();
    auto index = std::make_unique<kx::TStatementIndex>();
    t0 = Clock::now();
    bool errorExit = false;
    std::string err;
    int32_t count = 0;
    // The reader's call is an argument, so it has finished before the body looks at the clock; f0
    // was taken in the statement before. Seconds(f0) therefore covers just that one reader.
    auto timed = [](double& best, bool ok, Clock::time_point f0) {
      best = std::min(best, Seconds(f0));
      return ok;
    };
    auto f0 = Clock::now();
    bool ok = timed(tReadOf[0], kx::ReadInfFile(dir + "/big.inf", *info, errorExit), f0);
    f0 = Clock::now();
    // After a failure && skips the remaining readers; their times mean nothing then, and the check
    // below ends the run.
    ok = ok && timed(tReadOf[1], kx::ReadModelStatements(dir + "/big.vld", *info), f0);
    f0 = Clock::now();
    ok = ok && timed(tReadOf[2], kx::ReadStatementInfo(dir + "/big.mnc", count, *index, err), f0);
    tScan = std::min(tScan, Seconds(t0));
    if (!ok || count != kStatements || info->LineCount != kLines) {
      std::fprintf(stderr, "editor_scan: reading failed (%s) count %d lines %d\n", err.c_str(), count,
                   info->LineCount);
      return 1;
    }
  }

  QsciScintilla memo;
  memo.setUtf8(false);
  memo.setText(QString::fromLatin1(text.c_str()));
  kx::TVldLexer ours;
  QsciLexerFortran fortran;
  auto style = [&](QsciLexer* lexer) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
      memo.setLexer(lexer);
      // Drops the styles of the round before, so that every timed pass colours the text from the
      // beginning.
      memo.SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
      auto t0 = Clock::now();
      memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
      best = std::min(best, Seconds(t0));
      // Detaching makes each round attach afresh. It also leaves memo without a lexer at the end,
      // which matters because both lexers are declared after memo and so are destroyed before it.
      memo.setLexer(nullptr);
    }
    return best;
  };
  const double tOurs = style(&ours);
  const double tFortran = style(&fortran);

  // Replace All without prompting, case sensitive, against the plain loop.
  const std::string replIn = ReplaceText();
  double tRepl = 1e9, tPlainRepl = 1e9, tBuilt = 1e9;
  std::string plainOut, builtOut, replOut;
  int replaced = 0;
  {
    QsciScintilla page;
    page.setUtf8(false);
    kx::TEdReplDlg dlg(nullptr);
    for (int r = 0; r < rounds; ++r) {
      // The round before left the replaced text in the page, so the original is put back, outside
      // the timed part.
      page.setText(QString::fromLatin1(replIn.c_str()));
      page.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
      dlg.Open("tariff", kx::kSearchCase, nullptr, &page);
      dlg.ReplaceBox()->setEditText("import_duty");
      dlg.PromptBox()->setChecked(false);
      auto t0 = Clock::now();
      dlg.ReplaceAllClick();
      tRepl = std::min(tRepl, Seconds(t0));
      // Skips the first nine characters of the message and takes the rest as the count. If the
      // wording changes, toInt gives 0 and the check against kReplHits fails.
      replaced = dlg.MessageLine()->text().mid(9).toInt();
      replOut = page.text().toLatin1().toStdString();
      t0 = Clock::now();
      builtOut = BuiltReplace(replIn, "tariff", "import_duty");
      tBuilt = std::min(tBuilt, Seconds(t0));
    }
    // Seconds each: once is enough.
    const auto t0 = Clock::now();
    plainOut = PlainReplace(replIn, "tariff", "import_duty");
    tPlainRepl = Seconds(t0);
  }
  // The times are worth comparing only if all three ways give identical bytes, so nothing is
  // printed before this holds.
  if (replOut != plainOut || builtOut != plainOut || replaced != kReplHits) {
    std::fprintf(stderr, "editor_scan: Replace All gave other bytes (%d replaced)\n", replaced);
    return 1;
  }

  // sink has gathered the bytes of all rounds; dividing by rounds gives those of one.
  std::printf("editor_scan: %d lines, %d statements, listing echoes %d lines (%ld bytes read plainly)\n",
              kLines, kStatements, kEchoed, sink / rounds);
  std::printf("  plain TextFile reading of INF+VLD+MNC: %8.3f ms\n", tPlain * 1e3);
  std::printf("  ReadInfFile+ReadModelStatements+ReadStatementInfo: %8.3f ms  ratio %.2f (target <= 4)\n",
              tScan * 1e3, tScan / tPlain);
  std::printf("  each file, plain against its reader: INF %.3f/%.3f ms, VLD %.3f/%.3f ms, MNC %.3f/%.3f ms\n",
              tPlainOf[0] * 1e3, tReadOf[0] * 1e3, tPlainOf[1] * 1e3, tReadOf[1] * 1e3, tPlainOf[2] * 1e3,
              tReadOf[2] * 1e3);
  std::printf("  Fortran highlighter: %8.3f ms\n", tFortran * 1e3);
  std::printf("  model-language highlighter: %8.3f ms  ratio %.2f (target <= 3)\n", tOurs * 1e3,
              tOurs / tFortran);
  std::printf("  std::string replace loop, %d of %d lines: %8.3f ms\n", kReplHits, kReplLines,
              tPlainRepl * 1e3);
  std::printf("  std::string built in one pass: %8.3f ms\n", tBuilt * 1e3);
  std::printf("  Replace All: %8.3f ms, same bytes  ratio %.2f (target 3); %.0f times the one-pass build\n",
              tRepl * 1e3, tRepl / tPlainRepl, tRepl / tBuilt);
  // Setting the variable to any value keeps the generated files. The targets printed above do not
  // affect the exit code.
  if (!std::getenv("KX_KEEP_SCAN")) std::filesystem::remove_all(dir);
  return 0;
}
