// The closure check that turns the closure into the list of exogenous
// variables, and the shock builder of the Shocks page: element choices, shock
// types, tax-rate arithmetic and the composed shock statement.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hardata/harfile.h"

namespace kx {

struct TMainState;
struct SolInfoRec;

// The Shocks page's own values.
struct TShockPageState {
  bool RateShockMode = false;  // the chosen variable has a base tax file that was read
  PHeadRec ShockRates;         // its first header, kept until the next such file
};

// What the page's window parts do when the closure is accepted; set by the
// window.
struct TShockPageHooks {
  std::function<void(TMainState&)> FillExoCombo;
  std::function<void(TMainState&)> ClearClosureModified;
  std::function<void(TMainState&)> ShockPageInit;
};
TShockPageHooks& ShockPageHooks();

void ListExogenousFromSolInfo(TMainState& s);
// Rebuilds ExoVarList from the closure; false after its message boxes.
bool CheckClosure(TMainState& s, const std::vector<std::string>& closureLines);
bool ClosureChanged(TMainState& s, const std::vector<std::string>& closureLines);

// One entry of an element list: "All <set>" (ElementNo 0) or an element.
struct TElemItem {
  std::string Text;
  int ElementNo = 0;
};
// "All " + the set, "All " + each of its subsets in set order, then its
// elements (when known).
std::vector<TElemItem> ElementItems(const SolInfoRec& si, int setNo);

// The value with four decimals: -12.5 gives "-12.5000".
std::string FloatText(float value);

// The shock types offered for a variable: the rate types with a base tax
// file, else "%change variable", then the prepared files name0.pre ... name9.pre.
std::vector<std::string> ShockTypeItems(const std::string& versionDir, const std::string& name,
                                        bool rateMode);
// Reads versionDir/name.shk into the page state; false (rate mode off) after
// the error box when it cannot be read, false quietly when there is none.
bool LoadShockRates(TMainState& s, const std::string& name);

// What SetShockLineLabel shows besides the statement.
struct TShockLabels {
  bool RatesShown = false;
  bool ValueHidden = false;
  std::string Lib, InitRate, FinalRate, PerCentPower;
};
// The composed statement for a variable, its chosen entries (one per visible
// element list), the type text and the value text. False for a type it does
// not know.
bool ComposeShockLine(const std::string& var, const std::vector<TElemItem>& chosen,
                      const std::string& typeText, const std::string& valueText, bool rateMode,
                      const THeadRec* rates, std::string& line, TShockLabels& labels);
// The value edit's key filter: the character to enter, or 0 to drop it.
char FilterShockValueKey(char c);

}  // namespace kx
