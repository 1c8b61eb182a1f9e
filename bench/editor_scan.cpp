// Reading the translator's output beside a large model, and styling the model
// text, against the plain costs of the same work: reading the files line by
// line, and styling with the control's own Fortran highlighter.
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/infread.h"
#include "editor/stmtindex.h"
#include "editor/vldlexer_gui.h"
#include "foundations/txtfile.h"

namespace {

using Clock = std::chrono::steady_clock;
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
    std::snprintf(row, sizeof row, "%8d %8d%21sCOEFFICIENT 'V%d'", d, d * 25, "", d);
    inf << row << "\n";
  }
  mnc << "     0   0 en\n";
}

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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string dir = (std::filesystem::temp_directory_path() / "kx_editor_scan").string();
  std::filesystem::create_directories(dir);
  std::string text;
  WriteFiles(dir, text);

  const int rounds = 3;
  double tPlain = 1e9, tScan = 1e9;
  long sink = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (const char* n : {"/big.inf", "/big.vld", "/big.mnc"}) sink += ReadPlain(dir + n);
    tPlain = std::min(tPlain, Seconds(t0));
    auto info = std::make_unique<kx::TVldInfoRec>();
    auto index = std::make_unique<kx::TStatementIndex>();
    t0 = Clock::now();
    bool errorExit = false;
    std::string err;
    int32_t count = 0;
    bool ok = kx::ReadInfFile(dir + "/big.inf", *info, errorExit) &&
              kx::ReadModelStatements(dir + "/big.vld", *info) &&
              kx::ReadStatementInfo(dir + "/big.mnc", count, *index, err);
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
      memo.SendScintilla(QsciScintillaBase::SCI_CLEARDOCUMENTSTYLE);
      auto t0 = Clock::now();
      memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
      best = std::min(best, Seconds(t0));
      memo.setLexer(nullptr);
    }
    return best;
  };
  const double tOurs = style(&ours);
  const double tFortran = style(&fortran);

  std::printf("editor_scan: %d lines, %d statements, listing echoes %d lines (%ld bytes read plainly)\n",
              kLines, kStatements, kEchoed, sink / rounds);
  std::printf("  plain TextFile reading of INF+VLD+MNC: %8.3f ms\n", tPlain * 1e3);
  std::printf("  ReadInfFile+ReadModelStatements+ReadStatementInfo: %8.3f ms  ratio %.2f (target <= 4)\n",
              tScan * 1e3, tScan / tPlain);
  std::printf("  Fortran highlighter: %8.3f ms\n", tFortran * 1e3);
  std::printf("  model-language highlighter: %8.3f ms  ratio %.2f (target <= 3)\n", tOurs * 1e3,
              tOurs / tFortran);
  if (!std::getenv("KX_KEEP_SCAN")) std::filesystem::remove_all(dir);
  return 0;
}
