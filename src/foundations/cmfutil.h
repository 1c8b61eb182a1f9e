// Taking command files and the front end's closure and shock memos apart:
// line cleaners, readers of single statements, statement collectors and the
// keyword checks of the memos. Readers never report errors: a file that
// cannot be opened leaves the defaults.
#pragma once

#include <string>
#include <vector>

#include "foundations/solmdlg.h"

namespace kx {

// --- Line cleaners (in place unless they answer a question) ---
// A ";" with no "!" before the first ";".
bool HasStatementEnd(const std::string& line);
// Empty, all blanks, or first non-blank character "!". Only character 32 is a blank.
bool IsBlankOrComment(const std::string& line);
void DeleteLeadingBlanks(std::string& s);
void DeleteTrailingBlanks(std::string& s);
// Every control character (below 32, and 127) becomes a blank; letters beyond
// ASCII are text and stay as they are.
void BlankControlChars(std::string& s);
void SingleBlanks(std::string& s);
void DeleteBlanks(std::string& s);
// Deletes "(...)" parts, first "(" through the first ")" after it, while any remain.
void DeleteBracketed(std::string& s);
void CutComment(std::string& s);
// The whole text reads as a 32-bit integer (optional sign, digits).
bool IsInteger(const std::string& s);

// --- Statement readers ---
// The verbal description, "?" when the file cannot be opened or has none.
void ReadVerbalDescription(const std::string& fileName, std::string& description);
std::string ReadVerbalDescription(const std::string& fileName);
// Method, steps, subintervals and automatic-accuracy flag over the defaults;
// paramFile is the stem named by "file ulvoparm", "Default" when none.
void ReadSolMethodFromFile(const std::string& fileName, TSolMethodRec& m,
                           std::string& paramFile);
// Automatic-accuracy settings over the defaults.
void ReadAccuracyFromFile(const std::string& fileName, TAccuracyRec& a);

// --- Statement collectors ---
// Appends the lines of every statement beginning with one of the keywords
// (plain prefix test, empty keywords match nothing), with the comment and
// blank lines directly above or inside them. Verbal descriptions are dropped.
void ExtractStatements(const std::string& fileName, const std::string& k1,
                       const std::string& k2, const std::string& k3,
                       const std::string& k4, std::vector<std::string>& list);
void ReadShockStatements(const std::string& fileName, std::vector<std::string>& list);
void ReadClosureStatements(const std::string& fileName, std::vector<std::string>& list);

// Fills names (sorted, no duplicates, lower case) with the variables that a
// closure of exogenous, rest, xset and xsubset statements mentions. Another
// statement leaves names untouched and, unless silent, tells the user.
void GetClosureVarNames(const std::vector<std::string>& lines,
                        std::vector<std::string>& names, bool silent);

// --- Keyword checks ---
// allowed: keywords each followed by "@". True when every statement keyword,
// expanded, is in the list; else bad is the first keyword that is not.
bool CheckAllowedKeyWords(const std::string& fileName, const std::string& allowed,
                          std::string& bad);
bool CheckAllowedKeyWords(const std::vector<std::string>& lines, const std::string& allowed,
                          std::string& bad);
// These show an error box (OK and Help) on a keyword that may not stand there.
bool CheckClosureMemoKeyWords(const std::vector<std::string>& lines, int helpContext);
bool CheckShocksMemoKeyWords(const std::vector<std::string>& lines, bool alsoAshock,
                             int helpContext);

}  // namespace kx
