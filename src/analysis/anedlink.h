// What the analysis window asks of the model-text editor, its owner. The
// editor's form implements it through anedlink_gui; tests plug a recording
// double. Without one the window runs alone and ends the program itself.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace kx {

class TAnEditorSeam {
 public:
  virtual ~TAnEditorSeam() = default;
  virtual QWidget* Window() = 0;
  virtual void OpenEditorFile(const std::string& file) = 0;
  // Closes every page, asking about modified ones.
  virtual void CloseAll() = 0;
  virtual bool SetUpLineToStatementInfo() = 0;
  virtual void FlashCaption(const std::string& text, int intervalMs) = 0;
  // Copies the scheme with the colour lines added and reloads the lexer;
  // false (after its own message) when that failed.
  virtual bool AddNewColors(const std::string& scheme, const std::string& newScheme,
                            const std::vector<std::string>& lines) = 0;
  virtual void DoIni(bool write) = 0;
  virtual void BringToFront() = 0;
  // Closes the editor after the analysis window's own close has returned;
  // that ends the program.
  virtual void CloseFromAnalysis() = 0;
};

}  // namespace kx
