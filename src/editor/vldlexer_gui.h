// Highlighters of the editor pages: the model language and command files are
// ours; plain text has one style. A scheme is a one-line text of a lexer's
// styles (colours, font styles) that the settings file keeps.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <string>
#include <unordered_map>

namespace kx {

// Styles of the model-language lexer.
enum TVldStyle : int {
  vsDefault = 0,
  vsComment = 1,
  vsStrongComment = 2,
  vsLabel = 3,     // text between "#" marks
  vsString = 4,
  vsKeyword = 5,
  vsNumber = 6,
  vsEndog = 7,     // the colour classes of the analysis window
  vsShockedVar = 8,
  vsExoNotShocked = 9,
  vsSubbedOut = 10,
  vsMixedClos = 11,
  kNumVldStyles = 12
};

class TVldLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  explicit TVldLexer(QObject* parent = nullptr);
  const char* language() const override { return "Veldo"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;

  // Word classes from a scheme script: lines after the one that begins with
  // "%%words" that begin with a quoted word ('NAME' ... Class); lines put out
  // of use with "//" are skipped. False (words kept) when it cannot be read.
  bool LoadWordScript(const std::string& fileName, std::string& err);
  // The style of a word (any case); vsDefault when it has none.
  int WordStyle(const std::string& word) const;
  // The style number of a class name of the script.
  static int ClassStyle(const std::string& className);

 private:
  std::unordered_map<std::string, int> words_;  // lower-case word -> style
};

// Command files: "!" comments to the line end, the statement word before "=".
class TCmfLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  explicit TCmfLexer(QObject* parent = nullptr);
  const char* language() const override { return "CMF"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
};

class TPlainLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  explicit TPlainLexer(QObject* parent = nullptr);
  const char* language() const override { return "Text"; }
  QString description(int style) const override;
  void styleText(int start, int end) override;
};

// The one-line scheme of a lexer, and its application (false when the text
// is no scheme; nothing is changed then).
std::string SaveLexerScheme(const QsciLexer& lexer);
bool LoadLexerScheme(QsciLexer& lexer, const std::string& scheme);

}  // namespace kx
