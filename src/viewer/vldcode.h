// Model-language (Veldo) statements for the real headers of a file: set
// declarations and Coefficient, Read, Update, Formula and Write statements.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "hardata/harfile.h"
#include "hardata/setstore.h"

namespace kx {

struct TVldCodeOptions {
  int WhichHeaders = 0;  // 0 all real headers, 1 the selected one
  int Grouping = 1;      // 0 by coefficient, 1 by statement type
  bool Sets = true, Coeff = true, Reads = true, Updates = false, Formulae = true,
       Writes = true, Longnames = true;
};
// The dialog's choices, kept for the run.
extern TVldCodeOptions VldCodeOptions;

struct THeaderCode {
  int NDims = 0;
  std::array<std::string, 7> SetName;
  std::array<char, 7> Index{};
  std::array<std::string, 7> Quant;
  std::string CoeffText;
};

// The declarations made so far in one run, and their keys.
struct TSetDeclarations {
  std::string Text = "\r\n";
  std::set<std::string> Keys;
};

void AddWrapped(std::string& text, const std::string& piece, std::size_t& lineLength);
std::string CleanLabel(const std::string& text);
std::string HashLabel(const std::string& text);
std::string HeaderCoeffName(const THeadRec& h);
void PrepareHeaderCode(const THeadRec& h, const TSetStore* setLib, THeaderCode& code,
                       TSetDeclarations& decl);
std::string CoeffStatementText(const THeadRec& h, const THeaderCode& code, bool withKeyword);
std::string ReadStatementText(const THeadRec& h, bool withKeyword);
std::string FormulaStatementText(const THeaderCode& code, const char* keyword, bool withKeyword);
std::string WriteStatementText(const THeadRec& h, bool withKeyword, bool longNames);

// The whole text. False with the error box's text in err, or with err empty
// when there is nothing to do.
bool MakeVldCodeText(const THarData* file, std::int32_t headNo, const TSetStore* setLib,
                     const TVldCodeOptions& o, std::string& text, std::string& err);

}  // namespace kx
