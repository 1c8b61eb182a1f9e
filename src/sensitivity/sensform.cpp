/*
 * Prepares a systematic sensitivity run: it lists the shocks or parameters that can vary, turns
 * each choice into lines of sensanal.dat and writes the lists that go with them. SetUpShocks or
 * SetUpParameters must come first, since they set the mode and the path and empty that file; Add
 * and Clear follow, and Finish comes last. Quantities are numbered from 1 up to VaryCount in the
 * shared run state, and the same numbers appear in the file and index the stored amounts and
 * distributions.
 */
#include "sensitivity/sensform.h"

#include <algorithm>
#include <cmath>

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/strutil.h"
#include "foundations/txtfile.h"
#include "frontend/mainstate.h"
#include "sensitivity/sensstate.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// Splits into ASCII lower-case words, with an empty word from GetNextWord marking the end.
// Comparing such lists makes case and the spacing between words irrelevant.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::string word;
  int next = 1;
  for (;;) {
    GetNextWord(s, next, word, next);
    if (word.empty()) return w;
    w.push_back(LowerAscii(word));
  }
}

// Gives the whole string when the character is absent, so a line without the separator is used in
// full.
std::string Before(const std::string& s, char c) {
  const std::size_t p = s.find(c);
  return p == std::string::npos ? s : s.substr(0, p);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& err) {
  lines.clear();
  TextFile f;
  if (!TxtOpen(f, path, err)) return false;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  return TxtClose(f, err);
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, std::string& err) {
  TextFile f;
  if (!TxtCreate(f, path, err)) return false;
  for (const std::string& l : lines) f.WriteLine(l);
  return TxtClose(f, err);
}

// Cuts as well as fills, so the result has exactly n characters.
std::string Pad(const std::string& s, std::size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

}  // namespace

bool SameWords(const std::string& a, const std::string& b) { return Words(a) == Words(b); }

// Maps zero and up to even numbers and negatives to odd ones, so the result is not negative: 3
// gives 6, -3 gives 5 and -1 gives 1.
long ZKIntToObj(int v) { return v >= 0 ? 2L * v : -2L * v - 1; }

// Reverses ZKIntToObj: 6 gives 3, and 5 gives -(5 + 1) / 2 = -3. A negative input has no
// counterpart there, so it brings a message and 0.
int ZKObjToInt(long stored) {
  if (stored < 0) {
    ShowMsg(MsgKind::Error, "Internal error in ZKObjToInt\r\n[int2 is " + std::to_string(stored) +
                                "]\r\nPlease tell the suppliers of this code.");
    return 0;
  }
  return stored % 2 == 0 ? static_cast<int>(stored / 2) : static_cast<int>(-(stored + 1) / 2);
}

// Numbers a component from 1 with the first argument fastest. With sizes 3 and 4, position (2, 3)
// is (3 - 1) * 3 + 2 = 8. Slot 0 of both arrays is unused, and the last argument's size does not
// matter.
int CompNumber(int nargs, const std::array<int, 4>& p, const std::array<int, 4>& s) {
  switch (nargs) {
    case 0:
      return 1;
    case 1:
      return p[1];
    case 2:
      return (p[2] - 1) * s[1] + p[1];
    case 3:
      return (p[3] - 1) * s[1] * s[2] + (p[2] - 1) * s[1] + p[1];
    default:
      ShowMsg(MsgKind::Error, "Function CompNumber is not implemented for VDim larger than 3.");
      return 1;
  }
}

// The count and sensanal.dat are emptied together, because Add numbers new quantities from
// VaryCount and would otherwise reuse the numbers of lines still in the file.
bool TSensSetup::InitCommon(const std::string& sinFile) {
  sinFile_ = sinFile;
  sensanal_ = JoinPath(st_.WorkDir, "sensanal.dat");
  SensState(st_).SSA.VaryCount = 0;
  SensState(st_).SSA.QuadLetter = 'n';
  items_.clear();
  return WriteLines(sensanal_, {}, st_.ErrorText);
}

bool TSensSetup::SetUpShocks(const std::string& sinFile) {
  mode_ = 's';
  if (!InitCommon(sinFile)) return false;
  const SolInfoRec& si = st_.SolInfo;
  for (const auto& [name, num] : st_.ExoVarList) {
    TSensItem it;
    it.Name = name;
    it.Number = num;
    // A number outside the variable table still gives an item, but without the details taken from
    // that table.
    if (num >= 1 && static_cast<std::size_t>(num) < si.SVarData.size()) {
      const TVarRec& v = si.SVarData[static_cast<std::size_t>(num)];
      it.Description = v.Label;
      it.NArgs = v.NArgs;
      for (int i = 1; i <= 7; ++i) it.ArgSets[static_cast<std::size_t>(i)] = v.ArgSets[static_cast<std::size_t>(i)];
    }
    items_.push_back(it);
  }
  // The shock list stays in memory for FindOriginalShock and Finish, and the search starts at its
  // first line.
  shkPos_ = 0;
  return ReadLines(JoinPath(st_.WorkDir, "ssashk.lis"), shk_, st_.ErrorText);
}

bool TSensSetup::SetUpParameters(const std::string& sinFile) {
  mode_ = 'p';
  if (!InitCommon(sinFile)) return false;
  const TParTable& pars = SensState(st_).SSA.SSAParams;
  for (int k = 1; k <= pars.Count; ++k) {
    const TParRec& p = pars.Pars[static_cast<std::size_t>(k)];
    if (!p.Eligible) continue;
    // The first eligible record of a name wins, ignoring case. Its place in the parameter table is
    // kept in Number, so the sort below does not lose it.
    const bool dup = std::any_of(items_.begin(), items_.end(), [&](const TSensItem& i) {
      return SameTextAscii(i.Name, p.Name);
    });
    if (dup) continue;
    TSensItem it;
    it.Name = p.Name;
    it.Description = p.Description;
    it.Number = k;
    it.NArgs = p.NArgs;
    for (int i = 1; i <= 7; ++i) it.ArgSets[static_cast<std::size_t>(i)] = p.ArgSets[static_cast<std::size_t>(i)];
    items_.push_back(it);
  }
  std::sort(items_.begin(), items_.end(), [](const TSensItem& a, const TSensItem& b) {
    return LowerAscii(a.Name) < LowerAscii(b.Name);
  });
  return true;
}

// Unknown set numbers and empty slots give 0, so loops over the elements do nothing and
// ElementName returns an empty string.
int TSensSetup::SetSize(int set) const {
  const SolInfoRec& si = st_.SolInfo;
  if (set < 1 || static_cast<std::size_t>(set) >= si.SetData.size() || !si.SetData[static_cast<std::size_t>(set)])
    return 0;
  return si.SetData[static_cast<std::size_t>(set)]->NumElements;
}

std::string TSensSetup::ElementName(int set, int pos) const {
  if (SetSize(set) < pos || pos < 1) return {};
  const TSetRec& s = *st_.SolInfo.SetData[static_cast<std::size_t>(set)];
  if (!s.ElmsKnown || static_cast<std::size_t>(pos) >= s.SetElms.size()) return {};
  return s.SetElms[static_cast<std::size_t>(pos)];
}

std::string TSensSetup::ArgSetsText(const TSensItem& item) const {
  std::string t;
  for (int i = 1; i <= item.NArgs && i <= 7; ++i) {
    const int s = item.ArgSets[static_cast<std::size_t>(i)];
    if (i > 1) t += "*";
    if (s >= 1 && static_cast<std::size_t>(s) < st_.SolInfo.SetData.size() &&
        st_.SolInfo.SetData[static_cast<std::size_t>(s)])
      t += st_.SolInfo.SetData[static_cast<std::size_t>(s)]->Name;
  }
  return t;
}

// The codes tell the choices apart: a positive one is an element's position in the argument's own
// set, a negative one is minus the number of a set taken whole. For set 5 with three elements the
// codes are -5, then minus the number of each subset, then 1, 2 and 3. On false, out is empty.
bool TSensSetup::ElementChoices(const TSensItem& item, std::vector<std::vector<TElemChoice>>& out) {
  out.clear();
  if (item.NArgs > 3) {
    ShowMsg(MsgKind::Information,
            item.Name + " has " + std::to_string(item.NArgs) +
                " arguments.\r\nSystematic Sensitivity Analysis can vary items of at most three "
                "arguments.");
    return false;
  }
  const SolInfoRec& si = st_.SolInfo;
  for (int i = 1; i <= item.NArgs; ++i) {
    const int s = item.ArgSets[static_cast<std::size_t>(i)];
    const bool known = s >= 1 && static_cast<std::size_t>(s) < si.SetData.size() &&
                       si.SetData[static_cast<std::size_t>(s)] &&
                       si.SetData[static_cast<std::size_t>(s)]->ElmsKnown;
    if (!known) {
      const std::string name = s >= 1 && static_cast<std::size_t>(s) < si.SetData.size() &&
                                       si.SetData[static_cast<std::size_t>(s)]
                                   ? si.SetData[static_cast<std::size_t>(s)]->Name
                                   : std::to_string(s);
      ShowMsg(MsgKind::Information,
              "Argument number " + std::to_string(i) + " ranges over set " + name +
                  ".\r\nThe elements of this set are not know so\r\nSystematic Sensitivity Analysis "
                  "with respect to variations here is not allowed.");
      out.clear();
      return false;
    }
    std::vector<TElemChoice> c;
    c.push_back({"All " + si.SetData[static_cast<std::size_t>(s)]->Name, -s});
    for (int t = 1; static_cast<std::size_t>(t) < si.SetData.size(); ++t) {
      if (t == s || !si.SetData[static_cast<std::size_t>(t)]) continue;
      // IsSubSet is read with the candidate first and the argument's set second. Both sizes are
      // tested because the table may be smaller than the set list.
      if (static_cast<std::size_t>(t) < si.IsSubSet.size() &&
          static_cast<std::size_t>(s) < si.IsSubSet[static_cast<std::size_t>(t)].size() &&
          si.IsSubSet[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)])
        c.push_back({"All " + si.SetData[static_cast<std::size_t>(t)]->Name, -t});
    }
    for (int e = 1; e <= SetSize(s); ++e) c.push_back({ElementName(s, e), e});
    out.push_back(std::move(c));
  }
  return true;
}

bool TSensSetup::VaryLine(const TSensItem& item, const std::vector<int>& chosen,
                          const std::vector<bool>& locked, char type, char dist,
                          const std::string& amountText, std::string& line) const {
  std::string amount = Trim(amountText);
  if (amount.empty()) amount = "0";
  float a = 0;
  if (!StrToRealMsg(amount, a)) return false;
  std::string l = "Vary " + item.Name;
  if (item.NArgs > 0 && !chosen.empty()) {
    l += "(";
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i > 0) l += ",";
      const int code = chosen[i];
      if (code < 0) {
        l += st_.SolInfo.SetData[static_cast<std::size_t>(-code)]->Name;
      } else {
        l += "\"" + ElementName(item.ArgSets[i + 1], code) + "\"";
      }
    }
    l += ")";
  }
  l += " = " + amount + ";";
  l += type;
  // One letter per chosen argument: T when it is locked, otherwise I. An unlocked set REG with
  // type P, amount 10 and a distribution other than t gives "Vary x(REG) = 10;PI UD".
  for (std::size_t i = 0; i < chosen.size(); ++i) l += i < locked.size() && locked[i] ? "T" : "I";
  l += dist == 't' ? " TD" : " UD";
  const std::string x = mode_ == 's' ? "S" : "P";
  std::string range;
  // With amount 10, type C spans the original minus and plus 10, and type P spans 0.9 to 1.1 times
  // the original. The remaining type divides and multiplies by the amount.
  if (type == 'C') {
    range = x + " - " + amount + " and  " + x + " + " + amount;
  } else if (type == 'P') {
    range = SingleToStr(static_cast<float>((100.0 - a) / 100.0), 6, 3) + "* " + x + "  and  " +
            SingleToStr(static_cast<float>((a + 100.0) / 100.0), 6, 3) + "* " + x;
  } else {
    range = x + "/" + amount + "  and  " + x + "*" + amount;
  }
  // Add keeps just the part before the first carriage return as the memo line, so that part has to
  // stand on its own.
  line = l + "\r\n" + (mode_ == 's' ? "i.e., Vary shocks between" : "i.e., Vary values between") +
         "\r\n" + range + "\r\nwhere " + x +
         (mode_ == 's' ? " is original shock value." : " is original parameter value.");
  return true;
}

// Searches from the last hit to the end and then once more from the top; staying on the hit spares
// a rescan when components are asked for in file order. A key ending in an equals sign belongs to
// a scalar and is compared without it. The result is the text between the equals sign and the
// semicolon, or 0.0 if no line matches.
std::string TSensSetup::FindOriginalShock(const std::string& key) {
  const bool scalar = !key.empty() && TrimRight(key).back() == '=';
  const std::string want = scalar ? Before(key, '=') : key;
  for (int pass = 0; pass < 2; ++pass) {
    for (; shkPos_ < shk_.size(); ++shkPos_) {
      const std::string& l = shk_[shkPos_];
      const std::size_t eq = l.find('=');
      if (eq == std::string::npos || !SameWords(l.substr(0, eq), want)) continue;
      const std::size_t semi = l.find(';', eq);
      return l.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
    }
    shkPos_ = 0;
  }
  return "0.0";
}

bool TSensSetup::WriteSensaLines(const TSensItem& item, const std::vector<int>& chosen,
                                 const std::vector<bool>& locked, char type, int firstQuantity,
                                 const std::string& path) {
  // One line is written per covered component, but components along a locked argument share a
  // quantity. With firstQuantity 5, an unlocked set of 3 and a locked set of 2 give six lines that
  // use quantities 5, 6 and 7 twice each. The count m in Add follows the same rule and must be
  // kept in step.
  const int nargs = std::min(item.NArgs, 3);
  // The covered positions (in the item's own argument set) of each argument.
  std::array<std::vector<int>, 4> cover;
  std::array<int, 4> sizes{1, 1, 1, 1};
  std::array<bool, 4> indep{};
  for (int i = 1; i <= nargs; ++i) {
    const int argSet = item.ArgSets[static_cast<std::size_t>(i)];
    sizes[static_cast<std::size_t>(i)] = SetSize(argSet);
    const int code = static_cast<std::size_t>(i - 1) < chosen.size() ? chosen[static_cast<std::size_t>(i - 1)] : 1;
    if (code < 0) {
      const int t = -code;
      // Component numbers refer to the argument's own set, so the elements of a chosen subset are
      // located there by name. Subset b, d of the set a, b, c, d covers positions 2 and 4.
      for (int e = 1; e <= SetSize(t); ++e) {
        const std::string name = ElementName(t, e);
        int pos = 0;
        for (int q = 1; q <= SetSize(argSet) && pos == 0; ++q)
          if (SameIgnoringBlanksAndCase(ElementName(argSet, q), name)) pos = q;
        cover[static_cast<std::size_t>(i)].push_back(pos);
      }
      indep[static_cast<std::size_t>(i)] =
          !(static_cast<std::size_t>(i - 1) < locked.size() && locked[static_cast<std::size_t>(i - 1)]);
    } else {
      cover[static_cast<std::size_t>(i)].push_back(code);
    }
  }
  std::vector<std::string> lines;
  std::array<std::size_t, 4> idx{};
  const TParRec* par = mode_ == 'p' && item.Number >= 1 && item.Number <= SensState(st_).SSA.SSAParams.Count
                           ? &SensState(st_).SSA.SSAParams.Pars[static_cast<std::size_t>(item.Number)]
                           : nullptr;
  for (;;) {
    // In qpos and qsize, a locked argument or a single element stays at 1 and so adds nothing to
    // the quantity number.
    std::array<int, 4> pos{0, 1, 1, 1}, qpos{0, 1, 1, 1}, qsize{0, 1, 1, 1};
    std::string label = item.Name, positions;
    if (nargs > 0) label += "(";
    for (int i = 1; i <= nargs; ++i) {
      const std::size_t u = static_cast<std::size_t>(i);
      pos[u] = cover[u][idx[u]];
      if (indep[u]) {
        qpos[u] = static_cast<int>(idx[u]) + 1;
        qsize[u] = static_cast<int>(cover[u].size());
      }
      if (i > 1) label += ",";
      label += "\"" + ElementName(item.ArgSets[u], pos[u]) + "\"";
      positions += std::to_string(pos[u]) + " ";
    }
    if (nargs > 0) label += ")";
    if (nargs == 0) positions = "1 ";
    // The component number is based on the full set sizes, as the shock list is searched by it,
    // while the quantity number counts only the covered elements of unlocked arguments.
    const int comp = CompNumber(nargs, pos, sizes);
    const int q = firstQuantity + CompNumber(nargs, qpos, qsize) - 1;
    const std::string head = std::string(1, type) + " " + std::to_string(q) + " = ";
    if (mode_ == 's') {
      const std::string key = nargs == 0 ? " Shock " + item.Name + " ="
                                         : " Shock " + item.Name + " " + std::to_string(comp);
      const std::string orig = FindOriginalShock(key);
      lines.push_back(" Shock " + item.Name + " " + std::to_string(comp) + " " + " * " + head +
                      orig + " ; " + label);
    } else {
      if (par == nullptr) return false;
      lines.push_back(" Vary " + item.Name + " " + std::to_string(item.NArgs) + " \\ " + positions +
                      " * " + head + par->ReadKind + " " + Pad(par->Header, 4) + " " +
                      Pad(par->LogicalFile, 20) + " ; " + label);
    }
    // Next component, first argument fastest.
    int i = 1;
    // Works like an odometer: an index past its end returns to 0 and carries into the next
    // argument, and a carry out of the last one ends the loop. A scalar has nothing to step, so it
    // gets one line.
    for (; i <= nargs; ++i) {
      const std::size_t u = static_cast<std::size_t>(i);
      if (++idx[u] < cover[u].size()) break;
      idx[u] = 0;
    }
    if (i > nargs) break;
  }
  return WriteLines(path, lines, st_.ErrorText);
}

// The text before the star names just the component, so an overlap is found even if the quantity,
// the type or the chosen set differs. One clash rejects the whole addition, and Add calls this
// before joining the lines to sensanal.dat.
bool TSensSetup::CheckAlreadyVarying(const std::string& sensa1) {
  std::vector<std::string> add, have;
  if (!ReadLines(sensa1, add, st_.ErrorText) || !ReadLines(sensanal_, have, st_.ErrorText))
    return false;
  for (const std::string& a : add)
    for (const std::string& h : have)
      if (a.find('*') != std::string::npos && h.find('*') != std::string::npos &&
          SameWords(Before(a, '*'), Before(h, '*'))) {
        const std::size_t semi = a.find(';');
        ShowMsg(MsgKind::Information,
                Trim(semi == std::string::npos ? "" : a.substr(semi + 1)) +
                    " has already been declared to vary.\r\nNothing added to the list of those "
                    "varying.");
        return false;
      }
  return true;
}

// The joined list goes to sensa2.lis first, and the target is rewritten only once that has
// succeeded.
bool TSensSetup::AppendTo(const std::string& from, const std::string& to) {
  std::vector<std::string> a, b;
  if (!ReadLines(to, a, st_.ErrorText) || !ReadLines(from, b, st_.ErrorText)) return false;
  a.insert(a.end(), b.begin(), b.end());
  const std::string scratch = JoinPath(st_.WorkDir, "sensa2.lis");
  if (!WriteLines(scratch, a, st_.ErrorText)) return false;
  return WriteLines(to, a, st_.ErrorText);
}

bool TSensSetup::Add(const TSensItem& item, const std::vector<int>& chosen,
                     const std::vector<bool>& locked, char type, char dist,
                     std::string& amountText, std::string& memoLine) {
  memoLine.clear();
  amountText = Trim(amountText);
  if (amountText.empty()) amountText = "0";
  float a = 0;
  if (!StrToRealMsg(amountText, a)) return false;
  // Counts the new quantities as the product of the sizes of whole, unlocked sets. An unlocked set
  // of 4 with a locked set of 3 makes 4, and a single element adds no factor.
  int m = 1;
  for (std::size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i] < 0 && !(i < locked.size() && locked[i])) m *= SetSize(-chosen[i]);
  // Written as "not greater" so that a NaN is refused too. A blank amount has become 0 by now and
  // fails here or in the factor test.
  if ((type == 'C' || type == 'P') && !(a > 0)) {
    ShowMsg(MsgKind::Error, "Amount of variation must be a positive number.\r\nPlease change it.",
            true, 9008);
    return false;
  }
  if (type == 'F' && !(a > 1)) {
    ShowMsg(MsgKind::Error, "Factor must be larger than 1.\r\nPlease change it.", true, 9008);
    return false;
  }
  TSSARunState& s = SensState(st_).SSA;
  const int n = s.VaryCount;
  // Tested before a file is written: the new quantities take the numbers n + 1 to n + m, which
  // also index the arrays filled below.
  if (n + m > kMaxVary) {
    ShowMsg(MsgKind::Error, "At most " + std::to_string(kMaxVary) +
                                " quantities can vary.\r\nThis addition would make " +
                                std::to_string(n + m) + ".\r\nNothing added to the list of those "
                                "varying.");
    return false;
  }
  std::string line;
  if (!VaryLine(item, chosen, locked, type, dist, amountText, line)) return false;
  const std::string sensa1 = JoinPath(st_.WorkDir, "sensa1.lis");
  if (!WriteSensaLines(item, chosen, locked, type, n + 1, sensa1)) return false;
  if (!CheckAlreadyVarying(sensa1)) return false;
  if (!AppendTo(sensa1, sensanal_)) return false;
  // Parameters tied to this one have to move with it. A line of kind s whose second name is the
  // item's brings in its first name, written with the same quantity numbers, so m does not grow.
  // If parsai1.lis cannot be read, no ties are applied.
  if (mode_ == 'p') {
    std::vector<std::string> parsai;
    std::string e;
    ReadLines(JoinPath(st_.WorkDir, "parsai1.lis"), parsai, e);
    for (const std::string& l : parsai) {
      TParsaiLine p;
      if (!ParseParsaiLine(l, p) || p.Kind != 's' || !SameIgnoringBlanksAndCase(p.NameB, item.Name))
        continue;
      RBNode* node = nullptr;
      if (!FindKeyInRBTree(s.SSAParams.Tree, LowerAscii(p.NameA), node)) continue;
      // Only the number and name change in the copy. It keeps the item's argument sets, so the
      // chosen codes still mean the same elements.
      TSensItem tied = item;
      tied.Number = static_cast<int>(node->Value);
      const TParRec& rec = s.SSAParams.Pars[static_cast<std::size_t>(tied.Number)];
      tied.Name = rec.Name;
      if (!WriteSensaLines(tied, chosen, locked, type, n + 1, sensa1) || !AppendTo(sensa1, sensanal_))
        return false;
    }
  }
  // The logarithm turns dividing and multiplying by a factor into equal steps down and up: factor
  // 2 is stored as about 0.693.
  const float amount = type == 'F' ? static_cast<float>(std::log(static_cast<double>(a))) : a;
  for (int q = n + 1; q <= n + m; ++q) {
    s.VaryAmounts[static_cast<std::size_t>(q)] = amount;
    s.VaryDists[static_cast<std::size_t>(q)] = dist;
  }
  memoLine = Before(line, '\r');
  // Raised last, so an earlier return leaves the count as it was.
  s.VaryCount = n + m;
  return true;
}

// Count and file are reset together, as in InitCommon. Items and mode stay, so Add can continue
// with quantity 1.
void TSensSetup::Clear() {
  SensState(st_).SSA.VaryCount = 0;
  WriteLines(sensanal_, {}, st_.ErrorText);
}

// In shock mode, the shocks not found in sensanal.dat, which keep their original values, go to
// ssacshk.lis. The memo lines are written in both modes.
bool TSensSetup::Finish(const std::vector<std::string>& memoLines) {
  if (mode_ == 's') {
    std::vector<std::string> sens, out;
    if (!ReadLines(sensanal_, sens, st_.ErrorText)) return false;
    for (const std::string& l : shk_) {
      // Lines that do not begin with a blank and "Shock" are left out of the result.
      if (l.rfind(" Shock", 0) != 0) continue;
      const std::vector<std::string> key = Words(Before(l, '='));
      // A variable without arguments is component 1 in sensanal.dat.
      const bool varies = std::any_of(sens.begin(), sens.end(), [&](const std::string& v) {
        const std::vector<std::string> w = Words(Before(v, '*'));
        return w == key || (key.size() == 2 && w.size() == 3 && w[0] == key[0] &&
                            w[1] == key[1] && w[2] == "1");
      });
      if (!varies) out.push_back(l);
    }
    if (!WriteLines(JoinPath(st_.WorkDir, "ssacshk.lis"), out, st_.ErrorText)) return false;
  }
  return WriteLines(JoinPath(st_.WorkDir, "ssashkv.lis"), memoLines, st_.ErrorText);
}

}  // namespace kx
