// The one reader of the suite's own sources for the tests that check them
// (a door with no way around it, a name typed into a file dialog, help of one road):
// lines continued by a backslash joined first, comments left out, string and
// character literals as single tokens, statements joined over lines and
// split at ; { and }, each with the function it belongs to, and macros read:
// each body is a statement of its own and every use of a macro (the file's
// own, or one of the other sources read with it) stands for its body, its
// arguments put in and "##" pasted. Built once, optimised, in
// kx_test_sources (sourcecode.cpp).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kx::testutil {

struct Token {
  enum Kind { Word, Number, String, Char, Punct } kind;
  std::string text;  // a literal as written, quotes and prefix included
  int line;
};

struct Statement {
  std::string file;      // as the check was given it, e.g. "src/platform/process.cpp"
  int line = 0;          // of its first token
  std::string function;  // "Class::Name" of the function (or variable) it is in;
                         // "#define NAME" for a macro's body; the class for a
                         // member's declaration; "" at namespace level
  std::vector<Token> tokens;
  std::string Text() const {
    std::string t;
    for (const Token& k : tokens) {
      if (!t.empty() && (std::isalnum(static_cast<unsigned char>(t.back())) || t.back() == '_' ||
                         t.back() == '"') &&
          (k.kind != Token::Punct))
        t += ' ';
      t += k.text;
      if (k.kind == Token::Punct && (k.text == "," || k.text == ";")) t += ' ';
    }
    return t;
  }
  std::string Where() const { return file + ":" + std::to_string(line) + " (" + function + ")"; }
};

namespace sourcecode {

inline bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Macro {
  std::string name;
  std::vector<Token> body;
  int line;
  bool function = false;            // NAME(...): used only where a "(" follows
  std::vector<std::string> params;  // "__VA_ARGS__" last for "..."
};

// The text with each backslash-newline taken out, as the compiler reads it
// before anything else; the lines it joined are added after the joined line,
// so that every later line keeps its number.
std::string Spliced(const std::string& s);

// Reads one literal starting at i (at its opening quote, after any prefix);
// returns the index after it.
std::size_t LiteralEnd(const std::string& s, std::size_t i, bool raw, int& line);

// The tokens of text; preprocessor lines are left out, but a #define's body
// goes to macros.
std::vector<Token> Tokens(const std::string& text, std::vector<Macro>* macros, int firstLine = 1);

bool HeadHas(const std::vector<Token>& head, const char* word);

// Where word first stands in the head, head.size() if nowhere.
std::size_t HeadAt(const std::vector<Token>& head, const char* word);

// The qualified name before the first "(" (a function) or "=" (a variable)
// at the head's own level.
std::string HeadName(const std::vector<Token>& head, const char* stop);

}  // namespace sourcecode

namespace sourcecode {

// The tokens with each "##" pasting its neighbours into one token.
std::vector<Token> Pasted(const std::vector<Token>& in);

// The macro's body with the arguments of its use put in: "#x" a string of
// the argument, "a##b" one token.
std::vector<Token> Substituted(const Macro& m, const std::vector<std::vector<Token>>& args);

using MacroIndex = std::map<std::string, const Macro*>;

// The tokens with every use of a macro standing for its body, read again
// for the macros in it, never a macro inside its own body.
std::vector<Token> Expanded(const std::vector<Token>& in, const MacroIndex& byName,
                            std::set<std::string>& active, int depth);

}  // namespace sourcecode

using Macros = std::vector<sourcecode::Macro>;

// The macros of every file given, for the files that use one defined in
// another (a header's, by its name).
Macros MacrosOf(const std::vector<std::pair<std::string, std::string>>& files);

// The tokens of a source file, with every use of a macro (of the file's own,
// else of shared) standing for its body with its arguments put in; the
// file's macros to macros.
std::vector<Token> ExpandedTokens(const std::string& text, std::vector<sourcecode::Macro>& macros,
                                  const Macros& shared = {});

// The statements of one source file; rel names it in what a check reports.
std::vector<Statement> ReadStatements(const std::string& rel, const std::string& text,
                                      const Macros& shared = {});

// The endings of C and C++ sources and of the files they include.
bool SourceExtension(const std::string& ext);

// Every C or C++ source under root/<top> for each top, by path from root.
std::vector<std::pair<std::string, std::string>> SourceFiles(const std::filesystem::path& root,
                                                             const std::vector<std::string>& tops);

// The suite's source tree, from the tests' fixtures folder.
inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(KX_FIXTURES_DIR).parent_path().parent_path();
}

// The token at i of a statement, or an empty one past either end.
const Token& At(const Statement& s, long i);

// The arguments of the call whose "(" is at open, each as its tokens.
std::vector<std::vector<Token>> CallArgs(const Statement& s, std::size_t open);

// The code of a source as text, for checks that read it with patterns: the
// tokens on their own lines, spaced only between words, comments and
// directives left out, each string or character literal blanked to its quotes.
std::string CodeText(const std::string& text);

// One finding of a check, and whether an allowance covers it.
struct Allowance {
  const char* file;      // the exact file
  const char* function;  // the function in it (as Statement::function gives it), "*": the file is the door
  const char* kind;      // the check's kind of finding, "*": any
  const char* reason;
};

bool Allowed(const std::vector<Allowance>& allowed, const Statement& s, const std::string& kind);

}  // namespace kx::testutil
