/*
 * Turns the closure text into the list of exogenous variables and builds the text of one shock
 * statement, with the tax-rate figures shown beside it. ClosureChanged runs the check and then
 * reaches the window's controls through ShockPageHooks. ComposeShockLine works on plain strings
 * and numbers: the entries come from ElementItems, the type text from ShockTypeItems and the base
 * rates from LoadShockRates. LoadShockRates must run first for a newly chosen variable, because
 * the mode and header it leaves in ShockPage decide which types are offered and which arithmetic
 * applies.
 */
#include "frontend/shockpage.h"

#include <algorithm>
#include <cstdio>

#include "foundations/txtfile.h"
#include "foundations/cmfutil.h"
#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/vyutil.h"
#include "frontend/guards.h"
#include "frontend/mainstate.h"
#include "frontend/smallwin.h"
#include "hardata/commapnt.h"
#include "hardata/mystrucs.h"
#include "hardata/rdkaltxt.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

// One instance serves the whole program and is made on first use. Its functions are empty until
// the window sets them, so each is tested before it is called.
TShockPageHooks& ShockPageHooks() {
  static TShockPageHooks hooks;
  return hooks;
}

// Variables are numbered from 1, so slot 0 of SVarData is passed over. The second bound keeps the
// loop inside the vector if NKalVar is larger than what it holds.
void ListExogenousFromSolInfo(TMainState& s) {
  s.ExoVarList.clear();
  for (int v = 1; v <= s.SolInfo.NKalVar && v < static_cast<int>(s.SolInfo.SVarData.size()); ++v) {
    const TVarRec& r = s.SolInfo.SVarData[static_cast<std::size_t>(v)];
    if (r.VCStat == 'c') s.ExoVarList.emplace_back(r.Name, v);
  }
}

// Starts from the names with status 'c' in the model information, has GetClosureVarNames work the
// closure lines into them, then looks up a number for each resulting name. ExoVarList is rebuilt
// even when the result is false.
bool CheckClosure(TMainState& s, const std::vector<std::string>& closureLines) {
  ListExogenousFromSolInfo(s);
  std::vector<std::string> names;
  for (const auto& [n, v] : s.ExoVarList) names.push_back(LowerAscii(n));
  // std::unique removes only neighbours, so the sort must come first. Lower case makes TAX and tax
  // one entry.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  GetClosureVarNames(closureLines, names, true);
  s.ExoVarList.clear();
  for (const auto& n : names) s.ExoVarList.emplace_back(n, 0);
  if (s.SolInfo.NKalVar >= 1 && s.ExoVarList.empty()) {
    ShowLuskMessage("No exogenous variables !", "Please amend closure", 0);
    return false;
  }
  // Without a name tree there is nothing to look names up in: the closure is accepted and the
  // numbers stay 0.
  if (s.SolInfo.VarTree.Count == 0) return true;
  bool ok = true;
  // The loop goes on after a bad name, so the user gets one box for each, and the bad names stay
  // in the list.
  for (auto& [name, number] : s.ExoVarList) {
    number = GetSolInfoVarNum(name, s.SolInfo);
    if (number > 0) continue;
    ShowLuskMessage("Please amend closure",
                    "Bad Closure: \"" + name + "\"\r\nis not a variable.", 333992);
    ok = false;
  }
  return ok;
}

bool ClosureChanged(TMainState& s, const std::vector<std::string>& closureLines) {
  // Marked before the check, so the change is recorded even when the closure is refused.
  MarkChanged(s, "Closure");
  if (!CheckClosure(s, closureLines)) return false;
  auto& h = ShockPageHooks();
  if (h.FillExoCombo) h.FillExoCombo(s);
  if (h.ClearClosureModified) h.ClearClosureModified(s);
  if (h.ShockPageInit) h.ShockPageInit(s);
  return true;
}

// A set number out of range or a set without a record gives an empty list. For a set COM with
// subset MAR and elements wool and coal the entries are "All COM" 0, "All MAR" 0, "wool" 1, "coal"
// 2. ComposeShockLine uses that number as the index into the base rates, so it must stay the
// element's position in the set.
std::vector<TElemItem> ElementItems(const SolInfoRec& si, int setNo) {
  std::vector<TElemItem> items;
  if (setNo < 1 || setNo > si.NKalSet) return items;
  if (!si.SetData[static_cast<std::size_t>(setNo)]) return items;
  const TSetRec& set = *si.SetData[static_cast<std::size_t>(setNo)];
  items.push_back({"All " + set.Name, 0});
  for (int j = 1; j <= si.NKalSet; ++j) {
    // The set itself already heads the list. Row j, column setNo tells whether set j lies within
    // setNo.
    if (j == setNo || j >= static_cast<int>(si.IsSubSet.size())) continue;
    const auto& row = si.IsSubSet[static_cast<std::size_t>(j)];
    if (setNo < static_cast<int>(row.size()) && row[static_cast<std::size_t>(setNo)] &&
        si.SetData[static_cast<std::size_t>(j)])
      items.push_back({"All " + si.SetData[static_cast<std::size_t>(j)]->Name, 0});
  }
  if (set.ElmsKnown)
    for (int e = 1; e <= set.NumElements; ++e)
      items.push_back({set.SetElms[static_cast<std::size_t>(e)], e});
  return items;
}

std::string FloatText(float value) {
  char buf[64];
  // The largest float has 39 digits before the point, so sign, point and four decimals still fit
  // the buffer.
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(value));
  return buf;
}

// ComposeShockLine recognises these texts by their wording, so a change here needs the same change
// there. The first entry is the one the page selects.
std::vector<std::string> ShockTypeItems(const std::string& versionDir, const std::string& name,
                                        bool rateMode) {
  std::vector<std::string> items;
  if (rateMode)
    items = {"%change rate", "%change power", "%target rate"};
  else
    items = {"%change variable"};
  // The entry carries the name as built here, not the spelling found on disk.
  for (int k = 0; k <= 9; ++k) {
    const std::string file = name + std::to_string(k) + ".pre";
    if (!FindNameNoCase(versionDir, file).empty()) items.push_back("file " + file);
  }
  return items;
}

// Without a .shk file the mode goes off but the old header stays, so ShockRates means something
// only while RateShockMode is true.
bool LoadShockRates(TMainState& s, const std::string& name) {
  TShockPageState& p = s.ShockPage;
  const std::string path = FindNameNoCase(s.VersionDir, name + ".shk");
  p.RateShockMode = !path.empty();
  if (!p.RateShockMode) return false;
  PHarData data;
  std::int32_t lineNo = 0;
  std::string err;
  if (!ReadKalTextFile(path, data, lineNo, {}, false, err) || !data || data->NHeaders < 1 ||
      !data->Headers[1]) {
    ShowMsg(MsgKind::Error, "Problem reading file " + path + "\r\n" + WithoutRoutineTrace(err));
    p.RateShockMode = false;
    return false;
  }
  if (p.ShockRates && !FreeHead(p.ShockRates, err))
    ShowMsg(MsgKind::Error, "Problem freeing shock data\r\n" + err);
  // The header is moved out before the rest of the file's data is freed, otherwise it would be
  // freed with them. A failure to free is reported but does not undo the load.
  p.ShockRates = std::move(data->Headers[1]);
  if (!FreeHarData(data, err))
    ShowMsg(MsgKind::Error, "Problem freeing shock file " + path + "\r\n" + err);
  return true;
}

bool ComposeShockLine(const std::string& var, const std::vector<TElemItem>& chosen,
                      const std::string& typeText, const std::string& valueText, bool rateMode,
                      const THeadRec* rates, std::string& line, TShockLabels& labels) {
  // Both outputs are started afresh, so nothing of the previous statement is left when a branch
  // sets only some labels.
  labels = TShockLabels{};
  line = " Shock " + var;
  std::vector<std::string> args;
  bool allSingle = true;
  std::array<int, 3> elems{1, 1, 1};
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const TElemItem& c = chosen[i];
    // "All MAR" becomes the bare set name MAR, an element becomes a quoted name: with "wool" as
    // second entry the result is tax(MAR,"wool"). One "All" entry is enough to make the shock
    // uniform.
    if (c.Text.rfind("All ", 0) == 0) {
      args.push_back(c.Text.substr(4));
      allSingle = false;
    } else {
      args.push_back("\"" + c.Text + "\"");
      if (i < 3) elems[i] = c.ElementNo;
    }
  }
  if (!args.empty()) {
    line += "(";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + args[i];
    line += ")";
  }
  // A single base rate can be shown only if each entry is one element and the header is read with
  // two or three dimensions. Otherwise the rate and target types leave the calculation to the
  // statement's reference to the .shk file.
  const bool ratesShown = rateMode && allSingle && (chosen.size() == 2 || chosen.size() == 3) &&
                          rates != nullptr && rates->HeadMat.HoldsData();
  float p = 0, r0 = 0, w0 = 1;
  if (ratesShown) {
    // A header's first dimension stands at position 7 of the array.
    p = rates->HeadMat.At(1, 1, 1, 1, chosen.size() == 3 ? elems[2] : 1, elems[1], elems[0]);
    // p is the percentage change in the power that would bring the rate to zero. With p = 25, r0 =
    // -2500 / 125 = -20 and the power w0 = 0.8; 0.8 raised by 25 per cent is 1.
    r0 = -100.0f * p / (p + 100.0f);
    w0 = r0 / 100.0f + 1.0f;
    labels.RatesShown = true;
    labels.Lib = "file " + LowerAscii(var) + ".shk: " + FloatText(p);
    labels.InitRate = "initial AV% rate: " + FloatText(r0);
  }
  std::string value = valueText.empty() ? "0" : CommaToPoint(valueText);
  float v = 0;
  std::int32_t code = 0;
  // The code is not looked at here, since this runs while the user is still typing.
  // AddShockButtonClick checks the number before the line is added.
  ShortStrToSingle(value, v, code);
  const std::string plainEnd = (allSingle ? " = " : " = uniform ") + value + ";";
  if (typeText.find("change variable") != std::string::npos) {
    line += plainEnd;
  } else if (typeText.find("change power") != std::string::npos) {
    line += plainEnd;
    if (ratesShown) {
      // With w0 = 0.8 and a power shock of 10, w1 = 0.88 and the final rate is -12.
      const float w1 = (v / 100.0f + 1.0f) * w0;
      labels.PerCentPower = "%power shock: " + FloatText(v);
      labels.FinalRate = "final AV% rate: " + FloatText((w1 - 1.0f) * 100.0f);
    }
  } else if (typeText.find("change rate") != std::string::npos) {
    if (ratesShown) {
      // The value is a percentage change in the rate itself. With p = 25, r0 = -20 and v = 10, the
      // final rate is -22 and the power shock is -2.5, which takes 0.8 to 0.78.
      const float sh = -p * v / 100.0f;
      const float r1 = (v / 100.0f + 1.0f) * r0;
      labels.PerCentPower = "%power shock: " + FloatText(sh);
      labels.FinalRate = "final AV% rate: " + FloatText(r1);
      line += " = " + FloatText(sh) + ";";
    } else {
      line += " = rate% " + value + " from file " + var + ".shk;";
    }
  } else if (typeText.rfind("file ", 0) == 0) {
    line += " = select from " + typeText + ";! prepared shock file";
    labels.ValueHidden = true;
  } else if (typeText.find("target") != std::string::npos) {
    if (ratesShown) {
      // The value is the rate to arrive at. From w0 = 0.8, a target of -10 gives w1 = 0.9 and a
      // power shock of 12.5.
      const float w1 = v / 100.0f + 1.0f;
      const float sh = (w1 - w0) * 100.0f / w0;
      labels.PerCentPower = "%power shock: " + FloatText(sh);
      labels.FinalRate = "final AV% rate: " + FloatText(v);
      line += " = " + FloatText(sh) + ";";
    } else {
      line += " = target% " + value + " from file " + var + ".shk;";
    }
  } else {
    // The line then holds only the part before the equals sign and must not be used.
    return false;
  }
  return true;
}

char FilterShockValueKey(char c) {
  // Control characters such as backspace must pass for editing to work. The cast keeps characters
  // above 127 out of this test where char is signed.
  if (static_cast<unsigned char>(c) < 32) return c;
  if (c == ',') return '.';
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'E' || c == 'e')
    return c;
  return 0;
}

}  // namespace kx
