// Groups of toggles: expressions selected one after the other, written as one
// program whose results header has the toggles side by side.
#include "analysis/anstmts.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"

namespace kx {

using an::I2S;
using an::Lower;

// Trims name in place and checks it in the order blank, several words, too long, stopping at the
// first failure. suggestion is what the next dialog should offer: the text as typed on success,
// otherwise a repaired form. With maxLen 12, "gdp part" fails and suggests "gdp"; a single word of
// 15 characters suggests its first 12. The caller shows the dialog again itself.
bool CheckToggleName(const std::string& kind, std::size_t maxLen, std::string& name,
                     std::string& suggestion, const std::string& fallback) {
  suggestion = name;
  std::size_t a = 0;
  std::size_t b = name.size();
  while (a < b && static_cast<unsigned char>(name[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(name[b - 1]) <= 32) --b;
  name = name.substr(a, b - a);
  if (name.empty()) {
    ShowMsg(MsgKind::Error, "The " + kind + " Name must not be all blanks.", true, ToggleHelpContext);
    suggestion = fallback;
    return false;
  }
  const std::size_t blank = name.find(' ');
  if (blank != std::string::npos) {
    ShowMsg(MsgKind::Error,
            "The " + kind + " Name \"" + name + "\" consists of two or more words.\r\nOnly one word is allowed.",
            true, ToggleHelpContext);
    suggestion = name.substr(0, blank);
    return false;
  }
  if (name.size() > maxLen) {
    ShowMsg(MsgKind::Error,
            "The " + kind + " Name " + name + " is too long.\r\nMaximum length is " + I2S(maxLen) + ".",
            true, ToggleHelpContext);
    suggestion = name.substr(0, maxLen);
    return false;
  }
  return true;
}

// The first toggle of a group clears what the previous group left behind; later ones add to it. A
// full group returns before ToggleMode or ToggleCount changes, so the toggles already defined stay
// usable.
bool TAnStatements::StartToggle() {
  if (!ToggleGroupActive) {
    ToggleCount = 0;
    ToggleLines.clear();
    FirstToggleQuants.clear();
    ToggleGroupActive = true;
  }
  if (ToggleCount >= MaxToggles) {
    ShowMsg(MsgKind::Error, "A group holds at most " + I2S(MaxToggles) +
                                " toggles: end the group before specifying another toggle.");
    return false;
  }
  ToggleMode = true;
  ++ToggleCount;
  // Toggles are numbered from 1, so slot 0 stays free. Resetting the slot drops the name and line
  // count of an earlier toggle with the same number.
  Toggles[static_cast<std::size_t>(ToggleCount)] = TToggle{};
  CurToggleQuants.clear();
  return true;
}

std::int32_t TAnStatements::RemoveCurrentToggle() {
  if (ToggleCount < 1) return 0;
  const std::size_t n = static_cast<std::size_t>(Toggles[static_cast<std::size_t>(ToggleCount)].LineCount);
  // The last toggle's lines must be at the end of ToggleLines. With line counts 3 and 2, removing
  // the second toggle cuts the store from 5 lines to 3; the size test prevents an unsigned wrap.
  ToggleLines.resize(ToggleLines.size() > n ? ToggleLines.size() - n : 0);
  // Without its only toggle the group is closed, so that the next StartToggle opens a new one and
  // takes its quantifiers afresh.
  if (ToggleCount == 1) {
    ToggleGroupActive = false;
    FirstToggleQuants.clear();
  }
  --ToggleCount;
  ToggleMode = false;
  return ToggleCount;
}

// Asks until the name is acceptable or the user cancels. Cancelling removes the toggle with its
// lines, so a caller can recognise it by the smaller ToggleCount.
void TAnStatements::GetToggleName() {
  std::string suggestion = "tog" + I2S(ToggleCount);
  for (;;) {
    TToggleAsk a;
    a.Info = "Please specify the name for this toggle.";
    a.NameLabel = "Toggle Name : ";
    a.Name = suggestion;
    if (!ToggleDialog || !ToggleDialog(a)) {
      RemoveCurrentToggle();
      return;
    }
    std::string name = a.Name;
    bool ok = CheckToggleName("Toggle", 12, name, suggestion, "tog" + I2S(ToggleCount));
    // The names become elements of one set in EndToggleGroup, so they must differ, and case does
    // not count: "Tog1" clashes with "tog1". The loop stops before the current toggle, whose name
    // is not stored yet.
    if (ok)
      for (std::int32_t i = 1; i < ToggleCount && ok; ++i)
        if (Lower(Toggles[static_cast<std::size_t>(i)].Name) == Lower(name)) {
          ShowMsg(MsgKind::Error, "This name " + name + " is the same as for a previous toggle.", true,
                  ToggleHelpContext);
          suggestion = "tog" + I2S(ToggleCount);
          ok = false;
        }
    if (ok) {
      Toggles[static_cast<std::size_t>(ToggleCount)].Name = name;
      // The toggle is complete: later typed statements are no toggles.
      ToggleMode = false;
      return;
    }
    ShowMsg(MsgKind::Information, "Please specify the name again");
  }
}

// Order does not matter: (All,i,COM)(All,j,IND) matches (All,j,IND)(All,i,COM), but a different
// index name for the same set does not. The group's formulas share one coefficient and one
// quantifier list, which is why the toggles have to agree.
bool TAnStatements::SameToggleQuants() {
  bool same = CurToggleQuants.size() == FirstToggleQuants.size();
  auto in = [](const TExtraAll& q, const std::vector<TExtraAll>& list) {
    for (const auto& x : list)
      if (x.SetNo == q.SetNo && Lower(x.Name) == Lower(q.Name)) return true;
    return false;
  };
  // Inclusion is tested both ways, since equal sizes alone would not show that each list covers
  // the other.
  for (const auto& q : CurToggleQuants) same = same && in(q, FirstToggleQuants);
  for (const auto& q : FirstToggleQuants) same = same && in(q, CurToggleQuants);
  if (same) return true;
  auto list = [&](const std::vector<TExtraAll>& l) {
    std::string s;
    for (const auto& q : l) s += "(All," + q.Name + "," + Eng.SetName(q.SetNo) + ")";
    return s;
  };
  ShowMsg(MsgKind::Error,
          "The All quantifiers for this toggle are:\r\n" + list(CurToggleQuants) +
              "\r\nThis is different from the other toggles whose quantifiers are:\r\n" +
              list(FirstToggleQuants),
          true, ToggleHelpContext);
  return false;
}

bool TAnStatements::SpecifyEndToggleInfo() {
  std::string setSugg;
  // Takes the first number whose set name is still free: with TogSet1 and TogSet2 present it
  // offers TogSet3.
  for (std::int32_t i = 1; i <= 5000; ++i) {
    std::int32_t dummy = 0;
    if (!Eng.FindSet("TogSet" + I2S(i), dummy)) {
      setSugg = "TogSet" + I2S(i);
      break;
    }
  }
  std::string indexSugg;
  for (std::int32_t i = 1; i <= 100 && indexSugg.empty(); ++i) {
    // The new index will stand beside the group's quantifiers in one statement, so the suggestion
    // avoids their names.
    bool used = false;
    for (const auto& q : FirstToggleQuants) used = used || Lower(q.Name) == Lower("itog" + I2S(i));
    if (!used) indexSugg = "itog" + I2S(i);
  }
  // Kept apart because CheckToggleName overwrites setSugg with what was typed, while a clash with
  // an existing set must return to the free name.
  const std::string firstSetSugg = setSugg;
  std::string coeffSugg = "TempCoeff";
  for (;;) {
    TToggleAsk a;
    a.EndOfGroup = true;
    a.Info = "Please specify the names associated with this group of toggles.";
    a.NameLabel = "Name for this set of Toggles : ";
    a.Name = setSugg;
    a.CoeffName = coeffSugg;
    a.IndexName = indexSugg;
    a.ArgPos = 1;
    // The toggle set adds one argument to the quantifiers: two quantifiers give positions 1 to 3.
    a.ArgPosMax = static_cast<std::int32_t>(FirstToggleQuants.size()) + 1;
    if (!ToggleDialog || !ToggleDialog(a)) {
      CancelToggleGroup();
      return false;
    }
    ToggleArgPos = std::max<std::int32_t>(1, std::min(a.ArgPos, a.ArgPosMax));
    std::string name = a.Name;
    bool ok = CheckToggleName("Toggle Set", 12, name, setSugg, firstSetSugg);
    std::int32_t dummy = 0;
    if (ok && Eng.FindSet(name, dummy)) {
      ShowMsg(MsgKind::Error, "This set name " + name + " is the same as for a previous set.", true,
              ToggleHelpContext);
      setSugg = firstSetSugg;
      ok = false;
    }
    if (!ok) {
      ShowMsg(MsgKind::Information, "Please specify the set name again");
      continue;
    }
    TogSetName = name;
    std::string coeff = a.CoeffName;
    if (!CheckToggleName("Toggle Coefficient", 12, coeff, coeffSugg, "TempCoeff")) {
      ShowMsg(MsgKind::Information, "Please specify the coefficient name again");
      continue;
    }
    ToggleCoeffName = coeff;
    std::string index = a.IndexName;
    if (!CheckToggleName("Toggle Index", 12, index, indexSugg, indexSugg)) {
      ShowMsg(MsgKind::Information, "Please specify the index name again");
      continue;
    }
    ToggleIndexName = index;
    return true;
  }
}

// FirstToggleQuants is left alone here; StartToggle clears it when the next group opens.
void TAnStatements::CancelToggleGroup() {
  ToggleGroupActive = false;
  ToggleMode = false;
  ToggleCount = 0;
  ToggleLines.clear();
}

// Writes a whole program into ExprMemo: an XSet with the toggle names as elements, a coefficient
// with one argument more than the quantifiers, one formula for each toggle and a Write. StartParse
// then runs it.
void TAnStatements::EndToggleGroup() {
  ToggleMode = false;
  ToggleGroupActive = false;
  ExprMemo.clear();
  if (!SpecifyEndToggleInfo()) return;
  const std::int32_t nq = static_cast<std::int32_t>(FirstToggleQuants.size());
  // Maps an argument position to its quantifier, skipping the toggle's position. With ToggleArgPos
  // 2, position 1 gives index 0 and position 3 gives index 1. It must not be called for
  // ToggleArgPos itself, which would give index -1 when that is 1.
  auto q = [&](std::int32_t j) -> const TExtraAll& {
    return FirstToggleQuants[static_cast<std::size_t>(j < ToggleArgPos ? j - 1 : j - 2)];
  };
  std::string line;
  // A line of just the indent is what grow leaves after breaking behind the last piece, so it is
  // dropped. The line is not reset here; the code after it assigns a new one.
  auto flush = [&]() {
    if (line != "   ") ExprMemo.push_back(line);
  };
  // Breaks after a piece, not before it, so a name is never split but a line can exceed the limit
  // by the last piece.
  auto grow = [&](std::size_t limit) {
    if (line.size() > limit) {
      ExprMemo.push_back(line);
      line = "   ";
    }
  };
  ExprMemo.push_back("XSet " + TogSetName);
  line = "  (";
  for (std::int32_t i = 1; i <= ToggleCount; ++i) {
    line += Toggles[static_cast<std::size_t>(i)].Name + (i < ToggleCount ? "," : ") ;");
    grow(40);
  }
  flush();
  line = "Coefficient ";
  for (std::int32_t j = 1; j <= nq + 1; ++j) {
    line += j == ToggleArgPos ? "(All," + ToggleIndexName + "," + TogSetName + ")"
                              : "(All," + q(j).Name + "," + Eng.SetName(q(j).SetNo) + ")";
    grow(50);
  }
  flush();
  line = "   " + ToggleCoeffName + "(";
  for (std::int32_t j = 1; j <= nq + 1; ++j) {
    line += (j == ToggleArgPos ? ToggleIndexName : q(j).Name) + (j <= nq ? "," : ") ;");
    grow(50);
  }
  flush();
  // Runs on through all toggles because their lines lie one after the other: if the first has 3
  // lines, the second starts at index 3.
  std::size_t kept = 0;
  for (std::int32_t i = 1; i <= ToggleCount; ++i) {
    line = "Formula ";
    // The toggle's index has no quantifier here, since each formula names its element in quotes
    // and so fills one slice of the coefficient.
    for (const auto& x : FirstToggleQuants) {
      line += "(All," + x.Name + "," + Eng.SetName(x.SetNo) + ")";
      grow(50);
    }
    flush();
    line = "   " + ToggleCoeffName + "(";
    for (std::int32_t j = 1; j <= nq + 1; ++j) {
      line += (j == ToggleArgPos ? "\"" + Toggles[static_cast<std::size_t>(i)].Name + "\"" : q(j).Name) +
              (j <= nq ? "," : ") =");
      grow(50);
    }
    flush();
    for (std::int32_t k = 0; k < Toggles[static_cast<std::size_t>(i)].LineCount && kept < ToggleLines.size(); ++k)
      ExprMemo.push_back(ToggleLines[kept++]);
  }
  ExprMemo.push_back("Write ;");
  // The program is complete in ExprMemo by now, so the group's store can be emptied before the
  // statements run.
  ToggleCount = 0;
  ToggleLines.clear();
  StartParse(true, true);
}

}  // namespace kx
