// The choices of the sensitivity set-up window apart from its widgets: the
// items that may vary with their element choices, the variation line, the
// lines of sensanal.dat that one "Add to list" writes, and the files written
// on OK.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sensitivity/ssastart.h"

namespace kx {

struct SolInfoRec;
struct TMainState;

// Codes of element-combo items: v >= 0 is stored as 2v, v < 0 as -2v - 1.
long ZKIntToObj(int v);
// 0 after the error box for a negative stored value.
int ZKObjToInt(long stored);

// Component number with the first argument varying fastest; 1 for none.
// More than three arguments: the error box and 1.
int CompNumber(int nargs, const std::array<int, 4>& pos, const std::array<int, 4>& sizes);

// One item that may vary: a shocked exogenous variable or a parameter.
struct TSensItem {
  std::string Name;
  std::string Description;
  int Number = 0;  // variable number (shocks) or parameter record number
  int NArgs = 0;
  std::array<int, 8> ArgSets{};
};

// One entry of an element combo.
struct TElemChoice {
  std::string Text;  // "All <set>" or the element's name
  int Code = 0;      // -set for "All <set>", else the element's position
};

class TSensSetup {
 public:
  explicit TSensSetup(TMainState& st) : st_(st) {}

  // Prepares a shock or parameter analysis: empties sensanal.dat, sets
  // VaryCount to 0, fills the item list; shock mode reads ssashk.lis.
  bool SetUpShocks(const std::string& sinFile);
  bool SetUpParameters(const std::string& sinFile);

  char Mode() const { return mode_; }
  const std::vector<TSensItem>& Items() const { return items_; }

  // The element choices of argument i (1..3) of an item; false after the
  // message when a set's elements are not known or the item has more than
  // three arguments.
  bool ElementChoices(const TSensItem& item, std::vector<std::vector<TElemChoice>>& out);
  std::string ArgSetsText(const TSensItem& item) const;

  // The variation line shown in red; its first line goes to the memo.
  // chosen[i] is the code of argument i's chosen entry; locked[i] its box.
  // False (line unchanged) after the message when the amount is no number.
  bool VaryLine(const TSensItem& item, const std::vector<int>& chosen,
                const std::vector<bool>& locked, char type, char dist, const std::string& amount,
                std::string& line) const;

  // "Add to list". amountText is trimmed and "0" when empty (given back).
  // True when quantities were added; the memo line is then in memoLine.
  bool Add(const TSensItem& item, const std::vector<int>& chosen, const std::vector<bool>& locked,
           char type, char dist, std::string& amountText, std::string& memoLine);
  void Clear();
  // OK: ssacshk.lis (shock mode) and ssashkv.lis from the memo's lines.
  bool Finish(const std::vector<std::string>& memoLines);

  // ssashk.lis, read on from the previous match; "0.0" when not shocked.
  std::string FindOriginalShock(const std::string& key);

 private:
  bool InitCommon(const std::string& sinFile);
  int SetSize(int set) const;
  std::string ElementName(int set, int pos) const;
  bool WriteSensaLines(const TSensItem& item, const std::vector<int>& chosen,
                       const std::vector<bool>& locked, char type, int firstQuantity,
                       const std::string& path);
  bool CheckAlreadyVarying(const std::string& sensa1);
  bool AppendTo(const std::string& from, const std::string& to);

  TMainState& st_;
  char mode_ = ' ';
  std::string sinFile_, sensanal_;
  std::vector<TSensItem> items_;
  std::vector<std::string> shk_;  // ssashk.lis
  std::size_t shkPos_ = 0;
};

// Equal word by word, letter case ignored: " Shock x 11" and " Shock x1 1"
// differ.
bool SameWords(const std::string& a, const std::string& b);

}  // namespace kx
