// Experiment files: writing the EXP file of the current experiment, loading
// one into the pages, the Load and Save buttons of the Solve page and the
// change of the parameter file.
#pragma once

#include <string>
#include <vector>

#include "frontend/mainstate.h"

namespace kx {

// The parts of the experiment that live in the main window's controls: the
// closure and shock memos, the description edit and the two labels of the
// Solve page. The window gives its controls; tests give TExpPagesData.
class TExpPages {
 public:
  virtual ~TExpPages() = default;
  virtual std::vector<std::string> ClosureLines() const = 0;
  virtual void SetClosureLines(const std::vector<std::string>& lines) = 0;
  virtual std::vector<std::string> ShockLines() const = 0;
  virtual void SetShockLines(const std::vector<std::string>& lines) = 0;
  virtual std::string Description() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual void SetSolMethodLabel(const std::string& text) = 0;
  virtual void SetParamFileLabel(const std::string& text) = 0;
};

class TExpPagesData : public TExpPages {
 public:
  std::vector<std::string> Closure, Shocks;
  std::string Desc, SolMethodLabel, ParamFileLabel;

  std::vector<std::string> ClosureLines() const override { return Closure; }
  void SetClosureLines(const std::vector<std::string>& l) override { Closure = l; }
  std::vector<std::string> ShockLines() const override { return Shocks; }
  void SetShockLines(const std::vector<std::string>& l) override { Shocks = l; }
  std::string Description() const override { return Desc; }
  void SetDescription(const std::string& t) override { Desc = t; }
  void SetSolMethodLabel(const std::string& t) override { SolMethodLabel = t; }
  void SetParamFileLabel(const std::string& t) override { ParamFileLabel = t; }
};

// Writes the EXP file beside the old one and renames it over it, so that a
// failed write leaves the old file as it was. False with the reason and
// "[CreatExp]" at the end of ErrorText.
bool CreatExp(TMainState& st, const TExpPages& pages, const std::string& path);

// Loads an experiment into the pages; an empty path loads the empty one.
void LoadExperiment(TMainState& st, TExpPages& pages, const std::string& path);

// The statements (their ends) among shock lines, and the count the warning
// names: rounded down to a whole hundred.
int CountStatements(const std::vector<std::string>& lines);
int RoundedShockCount(int n);
constexpr int kManyShocks = 500;

// The buttons of the Solve page.
void LoadExpBtnClick(TMainState& st, TExpPages& pages);
// True when the experiment was saved.
bool SaveExpBtnClick(TMainState& st, TExpPages& pages);
void ChangeParamFileBtnClick(TMainState& st, TExpPages& pages);
// After the solution-method dialog: the label and the change record when the
// user confirmed a change.
void SolMethodDialogClosed(TMainState& st, TExpPages& pages, bool changed);

}  // namespace kx
