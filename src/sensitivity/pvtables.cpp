/*
 * Builds the viewer's two string tables from the solutions in the store. Both list makers walk the
 * variables in plan order, give each a sort key and an item, let ContentsBuilder merge equal keys,
 * and render the outcome through MakeContentsTable. GetContentsItem then copies the item of a
 * chosen row into pv.CurrentItem, and BuildDataTable turns that item into values, marks and
 * labels. Items refer to a plan variable rather than to data, so headers are looked up again for
 * the solution wanted. BuildDataTable relies on the variable order that the list makers set up
 * through SetVarOrder.
 */
#include "sensitivity/pvtables.h"

#include <algorithm>

#include "foundations/baltree.h"

namespace kx {

namespace {

std::string S(std::int64_t v) { return std::to_string(v); }

// Writes the text plus the method's tag and returns false, so a caller can fail in one statement.
// Callers pass the inner error as text, which makes the tags pile up from the innermost call
// outwards.
bool Fail(std::string& err, const std::string& text, const char* tag) {
  err = text + tag;
  return false;
}

// Position of argument k (1-based) in the seven positions.
int PosOf(int k) { return 8 - k; }

// Arguments sit right-aligned in the seven positions: argument 1 at position 7, argument 2 at 6.
// An argument the variable lacks has size 1, which lets Offset treat vectors and matrices as
// three-argument arrays.
std::int32_t ArgSize(const THeadRec* h, int k) { return k >= 1 && k <= h->NDim ? h->Dims[PosOf(k)] : 1; }

// Element label of argument k, or its number when the file gives none.
std::string ElementName(const THeadRec* h, int k, std::int32_t i) {
  // The label vector may be absent, shorter than the dimension or blank at this element. Each of
  // these falls through to the number, so a label is never empty.
  const PStrVecShared& v = h->SetElements[PosOf(k)];
  if (v && i <= v->High() && !(*v)[static_cast<std::size_t>(i)].empty()) return (*v)[static_cast<std::size_t>(i)];
  return S(i);
}

// Flat offset of (i1, i2, i3), first argument fastest.
std::size_t Offset(const THeadRec* h, std::int32_t i1, std::int32_t i2, std::int32_t i3) {
  // Indices count from 1. In a 3 by 4 matrix, element (2, 3) lies at 1 + 3 * 2 = 7. The sizes are
  // widened first so that the products are formed in 64 bits.
  const std::int64_t d1 = ArgSize(h, 1), d2 = ArgSize(h, 2);
  return static_cast<std::size_t>((i1 - 1) + d1 * (i2 - 1) + d1 * d2 * (i3 - 1));
}

// An offset past the stored values yields MissingValue, so a header with absent or short data
// shows n.a. instead of being read beyond its end.
float ValueAt(const THeadRec* h, std::size_t off) {
  return off < h->HeadMat.Root.size() ? h->HeadMat.Root[off] : MissingValue;
}
// Marks are optional: a missing extra record, no mark data or too short a vector all count as
// unmarked.
bool MarkAt(const THeadExtra* x, std::size_t off) {
  return x != nullptr && x->ExoMarks.HoldsData() && off < x->ExoMarks.Root.size() &&
         x->ExoMarks.Root[off] != 0;
}

// Joins the arguments with stars, such as REG*COM, or REG*12 where the second has no set name. A
// scalar has no arguments and gives its element count, 1.
std::string SetNamesText(const THeadRec* h, const THeadExtra* x) {
  if (h->NDim == 0) return "1";
  std::string s;
  for (int k = 1; k <= h->NDim; ++k) s += (k > 1 ? "*" : "") + ArgSetOrSize(h, x, k);
  return s;
}

// A table under construction: values and marks by row and column, labels.
struct TableBuild {
  // Rows, columns and labels count from 1. Allocs must succeed before Set is called or a label is
  // stored, since it gives the storage its size.
  TMat2 Vals;
  TBoolMat2 Marks;
  TPStrVec RowLabs, ColLabs;
  std::int32_t NRows = 0, NCols = 0;

  bool Allocs(std::int32_t rows, std::int32_t cols, std::string& err) {
    NRows = rows;
    NCols = cols;
    if (!AllocMat2(Vals, rows, cols, err) || !AllocBoolMat2(Marks, rows, cols, err) ||
        !AllocPStrVec(RowLabs, rows, err) || !AllocPStrVec(ColLabs, cols, err)) {
      err += "[Allocs]";
      return false;
    }
    // Cells start as missing because BuildDataTable skips those whose solution lacks the variable
    // or the element, and they must show n.a.
    for (std::int32_t r = 1; r <= rows; ++r)
      for (std::int32_t c = 1; c <= cols; ++c) Vals(r, c) = MissingValue;
    return true;
  }
  // Value and mark are read at the same offset, so the header and the extra record must belong to
  // the same variable and solution.
  void Set(std::int32_t r, std::int32_t c, const THeadRec* h, const THeadExtra* x, std::size_t off) {
    Vals(r, c) = ValueAt(h, off);
    Marks(r, c) = MarkAt(x, off) ? 1 : 0;
  }
};

// The contents list from sort keys: one item per distinct key, rows in key order.
class ContentsBuilder {
 public:
  ContentsBuilder() { InitRBTree(tree_); }
  // Adds the variable under key; a key met again counts one more variable.
  bool Add(const std::string& key, const ContentsItem& item, std::string& err) {
    // The node's value is the 1-based place of the key's item in items_. The item kept is the one
    // met first, so a grouped row holds that variable's PlanVar, and later ones raise only the
    // count.
    RBNode* node = nullptr;
    const int r = InsertKeyInRBTree(tree_, key, node);
    if (r == 1) {
      // The limit applies to distinct keys, not variables. The key is already in the tree when
      // this fails, so the builder must be dropped, as both callers do by returning.
      if (static_cast<std::int32_t>(items_.size()) >= kMaxContentsItems) {
        err = "Too many contents items: Max is " + S(kMaxContentsItems);
        return false;
      }
      items_.push_back(item);
      items_.back().NVars = 1;
      // Taken after push_back, so the first item gets 1 and matches its slot in pv.Contents.
      node->Value = static_cast<std::intptr_t>(items_.size());
      return true;
    }
    if (r == 2) {
      ++items_[static_cast<std::size_t>(node->Value - 1)].NVars;
      return true;
    }
    err = "Prog error #31";
    return false;
  }
  void Finish(TPVState& pv) {
    // Slot 0 of both vectors is a filler, which lets item numbers and table rows count from 1.
    pv.Contents.assign(1, ContentsItem{});
    pv.ContentsOrder.assign(1, 0);
    // With nothing to list, a single item of kind 0 goes in, so the table still has a row, and
    // that row says no data matches.
    if (items_.empty()) {
      pv.Contents.push_back(ContentsItem{});
      pv.ContentsOrder.push_back(1);
      pv.NContents = 1;
      return;
    }
    for (auto& it : items_) pv.Contents.push_back(it);
    // The walk follows key order while items_ stays in order of arrival. If key B arrives before
    // key A, Contents holds B then A, and ContentsOrder holds 2 then 1 after its filler.
    WalkRBTree(tree_, [&](RBNode* n) { pv.ContentsOrder.push_back(static_cast<std::int32_t>(n->Value)); });
    pv.NContents = static_cast<std::int32_t>(items_.size());
  }

 private:
  RBTree tree_;
  std::vector<ContentsItem> items_;
};

}  // namespace

// Keys are compared as text, so numbers need leading zeros to sort by size: 0007 comes before
// 0012, whereas a plain 7 would follow 12. Longer numbers keep their digits, so this order holds
// up to 9999.
std::string Pad4(std::int64_t n) {
  std::string s = S(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

// Prefers the set name in the extra record, looked up for the first three arguments, then the name
// in the header, then the size as text. Grouped rows compare this text, so two variables share a
// group only if it comes out the same for both. A null header or an argument out of range gives an
// empty string.
std::string ArgSetOrSize(const THeadRec* Header, const THeadExtra* extra, int k) {
  if (Header == nullptr || k < 1 || k > Header->NDim) return "";
  if (extra != nullptr && k <= 3 && !extra->ArgSetName[static_cast<std::size_t>(k)].empty())
    return extra->ArgSetName[static_cast<std::size_t>(k)];
  const std::string& file = Header->DimNames[PosOf(k)];
  return file.empty() ? S(ArgSize(Header, k)) : file;
}

// Gives a text such as "x(REG) [%-change]: long name". A slice from the caller replaces the list
// of sets, and a scalar without a slice gets no brackets. The header must not be null, but extra
// may be.
std::string VarStatusText(const THeadRec* Header, const THeadExtra* extra, const std::string& Slice) {
  std::string sets = Slice;
  if (sets.empty() && Header->NDim > 0) {
    sets = "(";
    for (int k = 1; k <= Header->NDim; ++k) sets += (k > 1 ? "," : "") + ArgSetOrSize(Header, extra, k);
    sets += ")";
  }
  const char ct = extra != nullptr ? extra->ChangeType : ' ';
  const std::string kind = ct == 'p' ? " [%-change]" : ct == 'c' ? " [change]" : "";
  return Header->ShortLabel + sets + kind + ": " + Header->LongName;
}

// Expects Contents and ContentsOrder as ContentsBuilder::Finish leaves them. Row 0 takes the
// headings and row r the item numbered ContentsOrder[r], the same step GetContentsItem uses to get
// from a row back to its item.
bool MakeContentsTable(const TSolStore& st, TPVState& pv, SimTab& Table, std::string& ErrorText) {
  const char* tag = "[MakeContentsTable]";
  std::string e;
  if (!InitSimTab(Table, pv.NContents, 3, 1, 0, e)) return Fail(ErrorText, e, tag);
  Table.LeftAlign = true;
  const char* heads[] = {"Variable", "Size", "No.", "Name"};
  for (int c = 0; c < 4; ++c)
    if (!SetSimTabString(Table, 0, c, heads[c], e)) return Fail(ErrorText, e, tag);
  const std::string& elm = pv.FilterElement;
  for (std::int32_t r = 1; r <= pv.NContents; ++r) {
    const ContentsItem& it = pv.Contents[static_cast<std::size_t>(pv.ContentsOrder[static_cast<std::size_t>(r)])];
    // A null header is allowed for: name, description and set text then stay blank and the row is
    // still made.
    const THeadRec* h = PlanHeader(st, it.PlanVar, st.CurrentSol);
    const THeadExtra* x = PlanExtra(st, it.PlanVar, st.CurrentSol);
    const std::string name = h != nullptr ? h->ShortLabel : "";
    const std::string desc = h != nullptr ? h->LongName : "";
    std::array<std::string, 4> c;
    const int k = it.FiltArg;
    switch (it.Kind) {
      case 1:
        c = {"Macros", "1", S(it.NVars), "Scalar variables (just one element)"};
        break;
      case 2:
        c = {name, h ? ArgSetOrSize(h, x, 1) : "", "1", desc};
        break;
      case 3:
        c = {"Vectors size:", it.SizeText, S(it.NVars),
             "Vector variables ranging over set " + it.SetName + " (size " + S(it.Size) + " )"};
        break;
      case 4:
      case 5:
        c = {name, h ? SetNamesText(h, x) : "", "1", desc};
        break;
      case 6:
        c = {"Vector elements:", "1", S(it.NVars), "matching filter: " + elm};
        break;
      case 7:
        // The element stands in the filtered argument's place, and the size shown is that of the
        // other argument: 3 - k turns 1 into 2 and 2 into 1.
        c = {k == 1 ? name + "[" + elm + ",*]" : name + "[*," + elm + "]",
             h ? ArgSetOrSize(h, x, 3 - k) : "", "1", desc};
        break;
      case 8:
        c = {"Matrix row/cols size:", it.SizeText, S(it.NVars), "matching filter: " + elm};
        break;
      case 9: {
        std::string v = k == 1 ? "[" + elm + ",*,*]" : k == 2 ? "[*," + elm + ",*]" : "[*,*," + elm + "]";
        std::string sz;
        // Joins the two free arguments, so filtering argument 2 of A*B*C gives A*C.
        for (int a = 1; a <= 3; ++a)
          if (a != k && h) sz += (sz.empty() ? "" : "*") + ArgSetOrSize(h, x, a);
        c = {name + v, sz, "1", desc};
        break;
      }
      default:
        c = {" ", " ", " ", "No data matching current criteria"};
        break;
    }
    for (int col = 0; col < 4; ++col)
      if (!SetSimTabString(Table, r, col, c[static_cast<std::size_t>(col)], e)) return Fail(ErrorText, e, tag);
  }
  if (!SetUpSimTab(Table, e)) return Fail(ErrorText, e, tag);
  return true;
}

// The first letter of the key sets the order of the blocks: scalars, then grouped vectors, then
// single rows. Vectors over REG of sizes 12 and 7 get B0012REG and B0007REG, so the smaller group
// comes first. The filter must be off.
bool MakeContentsList(TSolStore& st, TPVState& pv, std::string& ErrorText) {
  const char* tag = "[MakeContentsList]";
  if (pv.ElmFiltered) return Fail(ErrorText, "ElmFiltered set wrong", tag);
  std::string e;
  if (!SetVarOrder(st, e)) return Fail(ErrorText, e, tag);
  ContentsBuilder b;
  for (std::int32_t p = 1; p <= st.Plan.Count; ++p) {
    const std::int32_t v = st.Plan.VarOrder[static_cast<std::size_t>(p)];
    const THeadRec* h = PlanHeader(st, v, st.CurrentSol);
    // Variables absent from the current solution get no row, so the list has to be made again when
    // CurrentSol changes.
    if (h == nullptr) continue;
    const THeadExtra* x = PlanExtra(st, v, st.CurrentSol);
    ContentsItem it;
    it.PlanVar = v;
    it.Size = h->NumElements;
    std::string key;
    if (h->NDim == 0) {
      // One shared key folds the scalars into a single row.
      key = "A";
      it.Kind = 1;
    } else if (h->NDim == 1 && pv.ContentsFormat == 2) {
      it.SetName = ArgSetOrSize(h, x, 1);
      key = "B" + Pad4(h->NumElements) + it.SetName;
      it.Kind = 3;
      it.SizeText = (h->DimSizeText + " " + it.SetName).substr(0, 30);
    } else {
      // The plan position makes the key unique, so the variable has a row to itself, in plan
      // order.
      key = "C" + Pad4(p);
      it.Kind = h->NDim == 1 ? 2 : h->NDim == 2 ? 4 : 5;
    }
    if (!b.Add(key, it, e)) return Fail(ErrorText, e, tag);
  }
  b.Finish(pv);
  if (!MakeContentsTable(st, pv, pv.ContentsTab, e)) return Fail(ErrorText, e, tag);
  return true;
}

// Lists matches of the filter element with an argument, not variables, so one variable can appear
// more than once. In a grouped list, a square matrix over one set with the element in both
// arguments counts twice in its row, just as BuildDataTable makes two columns of it.
bool MakeFilteredContentsList(TSolStore& st, TPVState& pv, std::string& ErrorText) {
  const char* tag = "[MakeFilteredContentsList]";
  if (!pv.ElmFiltered) return Fail(ErrorText, "ElmFiltered set wrong", tag);
  std::string e;
  if (!SetVarOrder(st, e)) return Fail(ErrorText, e, tag);
  ContentsBuilder b;
  for (std::int32_t p = 1; p <= st.Plan.Count; ++p) {
    const std::int32_t v = st.Plan.VarOrder[static_cast<std::size_t>(p)];
    const THeadRec* h = PlanHeader(st, v, st.CurrentSol);
    if (h == nullptr || h->NDim < 1 || h->NDim > 3) continue;
    const THeadExtra* x = PlanExtra(st, v, st.CurrentSol);
    for (int k = 1; k <= h->NDim; ++k) {
      std::int32_t pos = 0;
      // The position serves only as a test here. BuildDataTable looks it up again, as the lookup
      // is made per solution.
      if (x == nullptr || !FilterPosOfArg(st, *x, k, st.CurrentSol, pos)) continue;
      ContentsItem it;
      it.PlanVar = v;
      it.FiltArg = k;
      std::string key;
      if (h->NDim == 1) {
        key = "A";
        it.Kind = 6;
        it.Size = 1;
      } else if (h->NDim == 2) {
        // The free argument decides size and group, because the row or column cut from the matrix
        // runs over it.
        const int free = 3 - k;
        it.Size = ArgSize(h, free);
        it.SetName = ArgSetOrSize(h, x, free);
        if (pv.ContentsFormat == 2) {
          key = "B" + Pad4(it.Size) + it.SetName;
          it.Kind = 8;
          it.SizeText = (S(it.Size) + " " + it.SetName).substr(0, 30);
        } else {
          // The argument number keeps two matches of one variable apart: the third variable in the
          // plan gives C00030001 and C00030002.
          key = "C" + Pad4(p) + Pad4(k);
          it.Kind = 7;
        }
      } else {
        key = "C" + Pad4(p) + Pad4(k);
        it.Kind = 9;
        // The slice holds the elements divided by the filtered argument's size: a 2 by 3 by 4
        // variable filtered on argument 2 gives 24 / 3 = 8. The max prevents division by zero.
        it.Size = h->NumElements / std::max(1, ArgSize(h, k));
        it.SizeText = h->DimSizeText.substr(0, 30);
      }
      if (!b.Add(key, it, e)) return Fail(ErrorText, e, tag);
    }
  }
  b.Finish(pv);
  if (!MakeContentsTable(st, pv, pv.ContentsTab, e)) return Fail(ErrorText, e, tag);
  return true;
}

// A row outside the list, such as heading row 0, resets the current item to kind 0 instead of
// keeping the previous one. The item is copied, so rebuilding the list does not change it.
void GetContentsItem(TPVState& pv, std::int32_t Row) {
  if (Row < 1 || Row > pv.NContents || Row >= static_cast<std::int32_t>(pv.ContentsOrder.size())) {
    pv.CurrentItem = ContentsItem{};
    return;
  }
  pv.CurrentItem = pv.Contents[static_cast<std::size_t>(pv.ContentsOrder[static_cast<std::size_t>(Row)])];
}

// Each case picks variables or solutions, allocates, fills labels and cells, and then sets
// haveData. Leaving a case before that means nothing matched, which is no error: the end of the
// method makes a one-cell table and returns true.
bool BuildDataTable(TSolStore& st, TPVState& pv, std::string& StatusText, std::string& ErrorText) {
  const char* tag = "[BuildDataTable]";
  const ContentsItem& it = pv.CurrentItem;
  const std::int32_t cur = st.CurrentSol;
  const std::string& elm = pv.FilterElement;
  StatusText = "No data matching current contents item for current solution";
  std::string corner = S(it.Kind);
  std::string e;
  TableBuild t;
  bool haveData = false;
  const THeadRec* h = PlanHeader(st, it.PlanVar, cur);
  const THeadExtra* x = PlanExtra(st, it.PlanVar, cur);
  auto solLabels = [&](std::int32_t col, std::int32_t s) {
    t.ColLabs[static_cast<std::size_t>(col)] = st.Sol[static_cast<std::size_t>(s)]->SolLabel;
  };
  // Collects the variables of the current solution that pass the test, in the order left by
  // SetVarOrder, which is not called here. The test has to repeat the list makers' grouping rule,
  // or the table would differ from the count in its row.
  auto alphaVars = [&](auto pick) {
    std::vector<std::int32_t> vars;
    for (std::int32_t p = 1; p <= st.Plan.Count && p < static_cast<std::int32_t>(st.Plan.VarOrder.size()); ++p) {
      const std::int32_t v = st.Plan.VarOrder[static_cast<std::size_t>(p)];
      const THeadRec* vh = PlanHeader(st, v, cur);
      if (vh != nullptr && pick(v, vh)) vars.push_back(v);
    }
    return vars;
  };
  const std::string tooMany = "Too many variables";
  switch (it.Kind) {
    case 1: {
      const auto vars = alphaVars([](std::int32_t, const THeadRec* vh) { return vh->NDim == 0; });
      if (vars.empty()) break;
      if (static_cast<std::int32_t>(vars.size()) > kMaxTableVars) return Fail(ErrorText, tooMany, tag);
      if (!t.Allocs(static_cast<std::int32_t>(vars.size()), st.Nsol, e)) return Fail(ErrorText, e, tag);
      for (std::size_t r = 0; r < vars.size(); ++r) {
        const auto row = static_cast<std::int32_t>(r + 1);
        t.RowLabs[r + 1] = st.Plan.Vars[static_cast<std::size_t>(vars[r])]->Name;
        // Rows come from the current solution and columns from all of them. Where another solution
        // lacks the variable, the cell stays missing. A scalar's value is at offset 0.
        for (std::int32_t s = 1; s <= st.Nsol; ++s) {
          const THeadRec* vh = PlanHeader(st, vars[r], s);
          if (vh != nullptr) t.Set(row, s, vh, PlanExtra(st, vars[r], s), 0);
        }
      }
      for (std::int32_t s = 1; s <= st.Nsol; ++s) solLabels(s, s);
      StatusText = "Macros";
      corner = "Macros";
      haveData = true;
      break;
    }
    case 2: {
      if (h == nullptr) break;
      // Only solutions with as many elements as the current one get a column, since the rows would
      // not line up otherwise. The row labels come from the current solution.
      std::vector<std::int32_t> sols;
      for (std::int32_t s = 1; s <= st.Nsol; ++s) {
        const THeadRec* sh = PlanHeader(st, it.PlanVar, s);
        if (sh != nullptr && sh->NumElements == h->NumElements) sols.push_back(s);
      }
      const std::int32_t n = h->NumElements;
      if (!t.Allocs(n, static_cast<std::int32_t>(sols.size()), e)) return Fail(ErrorText, e, tag);
      for (std::int32_t i = 1; i <= n; ++i) t.RowLabs[static_cast<std::size_t>(i)] = ElementName(h, 1, i);
      for (std::size_t c = 0; c < sols.size(); ++c) {
        const auto col = static_cast<std::int32_t>(c + 1);
        solLabels(col, sols[c]);
        const THeadRec* sh = PlanHeader(st, it.PlanVar, sols[c]);
        const THeadExtra* sx = PlanExtra(st, it.PlanVar, sols[c]);
        for (std::int32_t i = 1; i <= n; ++i) t.Set(i, col, sh, sx, static_cast<std::size_t>(i - 1));
      }
      StatusText = VarStatusText(h, x, "");
      corner = h->ShortLabel;
      haveData = true;
      break;
    }
    case 3: {
      // The same facts as in the grouped key: one argument, equal size and equal set name. The
      // first variable lends its element labels to the whole group.
      const auto vars = alphaVars([&](std::int32_t v, const THeadRec* vh) {
        return vh->NDim == 1 && vh->NumElements == it.Size &&
               ArgSetOrSize(vh, PlanExtra(st, v, cur), 1) == it.SetName;
      });
      if (vars.empty()) break;
      if (static_cast<std::int32_t>(vars.size()) > kMaxTableVars) return Fail(ErrorText, tooMany, tag);
      const THeadRec* first = PlanHeader(st, vars[0], cur);
      if (!t.Allocs(it.Size, static_cast<std::int32_t>(vars.size()), e)) return Fail(ErrorText, e, tag);
      for (std::int32_t i = 1; i <= it.Size; ++i) t.RowLabs[static_cast<std::size_t>(i)] = ElementName(first, 1, i);
      for (std::size_t c = 0; c < vars.size(); ++c) {
        const auto col = static_cast<std::int32_t>(c + 1);
        const THeadRec* vh = PlanHeader(st, vars[c], cur);
        t.ColLabs[c + 1] = vh->ShortLabel;
        for (std::int32_t i = 1; i <= it.Size; ++i)
          t.Set(i, col, vh, PlanExtra(st, vars[c], cur), static_cast<std::size_t>(i - 1));
      }
      StatusText = "Vectors size: " + it.SizeText;
      corner = it.SizeText;
      haveData = true;
      break;
    }
    case 4: {
      if (h == nullptr || h->NDim != 2) break;
      const std::int32_t n1 = ArgSize(h, 1), n2 = ArgSize(h, 2);
      if (!t.Allocs(n1, n2, e)) return Fail(ErrorText, e, tag);
      for (std::int32_t i = 1; i <= n1; ++i) t.RowLabs[static_cast<std::size_t>(i)] = ElementName(h, 1, i);
      for (std::int32_t j = 1; j <= n2; ++j) t.ColLabs[static_cast<std::size_t>(j)] = ElementName(h, 2, j);
      for (std::int32_t i = 1; i <= n1; ++i)
        for (std::int32_t j = 1; j <= n2; ++j) t.Set(i, j, h, x, Offset(h, i, j, 1));
      StatusText = VarStatusText(h, x, "");
      corner = h->ShortLabel;
      haveData = true;
      break;
    }
    case 6: {
      const auto vars = alphaVars([&](std::int32_t v, const THeadRec* vh) {
        const THeadExtra* vx = PlanExtra(st, v, cur);
        std::int32_t pos = 0;
        return vh->NDim == 1 && vx != nullptr && FilterPosOfArg(st, *vx, 1, cur, pos);
      });
      if (vars.empty()) break;
      if (static_cast<std::int32_t>(vars.size()) > kMaxTableVars) return Fail(ErrorText, tooMany, tag);
      if (!t.Allocs(static_cast<std::int32_t>(vars.size()), st.Nsol, e)) return Fail(ErrorText, e, tag);
      for (std::size_t r = 0; r < vars.size(); ++r) {
        const auto row = static_cast<std::int32_t>(r + 1);
        t.RowLabs[r + 1] = st.Plan.Vars[static_cast<std::size_t>(vars[r])]->Name;
        for (std::int32_t s = 1; s <= st.Nsol; ++s) {
          const THeadRec* sh = PlanHeader(st, vars[r], s);
          const THeadExtra* sx = PlanExtra(st, vars[r], s);
          // The position is found for each solution separately, as the element may stand elsewhere
          // in another one's set. Position 3 reads offset 2.
          std::int32_t pos = 0;
          if (sh != nullptr && sh->NDim == 1 && sx != nullptr && FilterPosOfArg(st, *sx, 1, s, pos))
            t.Set(row, s, sh, sx, static_cast<std::size_t>(pos - 1));
        }
      }
      for (std::int32_t s = 1; s <= st.Nsol; ++s) solLabels(s, s);
      StatusText = "Vector Elements matching " + elm;
      corner = "V[" + elm + "]";
      haveData = true;
      break;
    }
    case 7: {
      const int k = it.FiltArg, fr = 3 - k;
      std::int32_t pos = 0;
      if (h == nullptr || h->NDim != 2 || x == nullptr || (k != 1 && k != 2) ||
          !FilterPosOfArg(st, *x, k, cur, pos))
        break;
      const std::int32_t n = ArgSize(h, fr);
      std::vector<std::int32_t> sols;
      // A solution joins only if its matrix has the same free size and holds the element, so each
      // column can fill all n rows.
      for (std::int32_t s = 1; s <= st.Nsol; ++s) {
        const THeadRec* sh = PlanHeader(st, it.PlanVar, s);
        const THeadExtra* sx = PlanExtra(st, it.PlanVar, s);
        std::int32_t sp = 0;
        if (sh != nullptr && sh->NDim == 2 && ArgSize(sh, fr) == n && sx != nullptr &&
            FilterPosOfArg(st, *sx, k, s, sp))
          sols.push_back(s);
      }
      if (!t.Allocs(n, static_cast<std::int32_t>(sols.size()), e)) return Fail(ErrorText, e, tag);
      for (std::int32_t i = 1; i <= n; ++i) t.RowLabs[static_cast<std::size_t>(i)] = ElementName(h, fr, i);
      for (std::size_t c = 0; c < sols.size(); ++c) {
        const auto col = static_cast<std::int32_t>(c + 1);
        solLabels(col, sols[c]);
        const THeadRec* sh = PlanHeader(st, it.PlanVar, sols[c]);
        const THeadExtra* sx = PlanExtra(st, it.PlanVar, sols[c]);
        std::int32_t sp = 0;
        // This lookup already succeeded when the solution was chosen, so its result is not tested
        // again.
        FilterPosOfArg(st, *sx, k, sols[c], sp);
        // In a 3 by 4 matrix with the element at position 2, filtering argument 1 reads offsets 1,
        // 4, 7 and 10, while filtering argument 2 reads 3, 4 and 5.
        for (std::int32_t i = 1; i <= n; ++i)
          t.Set(i, col, sh, sx, k == 1 ? Offset(sh, sp, i, 1) : Offset(sh, i, sp, 1));
      }
      StatusText = VarStatusText(h, x, "") + ": \"" + elm + "\"" + (k == 2 ? " column" : " row");
      corner = k == 2 ? h->ShortLabel + "[*" + elm + "]" : h->ShortLabel + "[" + elm + "*]";
      haveData = true;
      break;
    }
    case 8: {
      struct Slice {
        std::int32_t var;
        int k;
      };
      std::vector<Slice> cols;
      for (std::int32_t v : alphaVars([](std::int32_t, const THeadRec* vh) { return vh->NDim == 2; })) {
        const THeadRec* vh = PlanHeader(st, v, cur);
        const THeadExtra* vx = PlanExtra(st, v, cur);
        // Both arguments are tried and may both match, which gives two columns. The limit on
        // columns is therefore tested on cols, not on the number of matrices.
        for (int k = 1; k <= 2; ++k) {
          std::int32_t pos = 0;
          if (vx != nullptr && FilterPosOfArg(st, *vx, k, cur, pos) && ArgSize(vh, 3 - k) == it.Size &&
              ArgSetOrSize(vh, vx, 3 - k) == it.SetName)
            cols.push_back({v, k});
        }
      }
      if (cols.empty()) break;
      if (static_cast<std::int32_t>(cols.size()) > kMaxTableVars) return Fail(ErrorText, tooMany, tag);
      if (!t.Allocs(it.Size, static_cast<std::int32_t>(cols.size()), e)) return Fail(ErrorText, e, tag);
      const THeadRec* first = PlanHeader(st, cols[0].var, cur);
      for (std::int32_t i = 1; i <= it.Size; ++i)
        t.RowLabs[static_cast<std::size_t>(i)] = ElementName(first, 3 - cols[0].k, i);
      for (std::size_t c = 0; c < cols.size(); ++c) {
        const auto col = static_cast<std::int32_t>(c + 1);
        const THeadRec* vh = PlanHeader(st, cols[c].var, cur);
        const THeadExtra* vx = PlanExtra(st, cols[c].var, cur);
        const int k = cols[c].k;
        std::int32_t pos = 0;
        if (!FilterPosOfArg(st, *vx, k, cur, pos)) return Fail(ErrorText, "Prog Err 666", tag);
        t.ColLabs[c + 1] = vh->ShortLabel + (k == 1 ? "[" + elm + ",*]" : "[*," + elm + "]");
        for (std::int32_t i = 1; i <= it.Size; ++i)
          t.Set(i, col, vh, vx, k == 1 ? Offset(vh, pos, i, 1) : Offset(vh, i, pos, 1));
      }
      StatusText = "Matrix row/cols size: " + it.SizeText + ", matching \"" + elm + "\"";
      corner = "M[" + elm + "]";
      haveData = true;
      break;
    }
    case 9: {
      const int k = it.FiltArg;
      if (k < 1 || k > 3) return Fail(ErrorText, "Dim must be 1, 2, or 3", tag);
      std::int32_t pos = 0;
      if (h == nullptr || h->NDim != 3 || x == nullptr || !FilterPosOfArg(st, *x, k, cur, pos)) break;
      // The free arguments in rising order, for rows and columns: k = 1 leaves 2 and 3, k = 2
      // leaves 1 and 3, k = 3 leaves 1 and 2.
      const int a = k == 1 ? 2 : 1, b = k == 3 ? 2 : 3;
      const std::int32_t na = ArgSize(h, a), nb = ArgSize(h, b);
      if (!t.Allocs(na, nb, e)) return Fail(ErrorText, e, tag);
      for (std::int32_t i = 1; i <= na; ++i) t.RowLabs[static_cast<std::size_t>(i)] = ElementName(h, a, i);
      for (std::int32_t j = 1; j <= nb; ++j) t.ColLabs[static_cast<std::size_t>(j)] = ElementName(h, b, j);
      for (std::int32_t i = 1; i <= na; ++i)
        for (std::int32_t j = 1; j <= nb; ++j) {
          // Indexed by argument number with slot 0 unused, so one Offset call serves whichever
          // argument is fixed.
          std::array<std::int32_t, 4> idx{};
          idx[static_cast<std::size_t>(k)] = pos;
          idx[static_cast<std::size_t>(a)] = i;
          idx[static_cast<std::size_t>(b)] = j;
          t.Set(i, j, h, x, Offset(h, idx[1], idx[2], idx[3]));
        }
      const std::string slice = k == 1 ? "(" + elm + ",*,*)" : k == 2 ? "(*," + elm + ",*)" : "(*,*," + elm + ")";
      StatusText = VarStatusText(h, x, slice);
      corner = h->ShortLabel + (k == 1 ? "[" + elm + "**]" : k == 2 ? "[*" + elm + "*]" : "[**" + elm + "]");
      haveData = true;
      break;
    }
    default:
      return Fail(ErrorText, "Invalid ContentsItemType", tag);
  }
  bool ok;
  // A table without rows or columns is treated like no match, and the status is set again because
  // the case may already have replaced it.
  if (haveData && t.NRows > 0 && t.NCols > 0) {
    ok = MakeSimpleR2Table(pv.DataTab, t.Vals, corner, t.NRows, t.NCols, pv.Decimals, t.RowLabs,
                           t.ColLabs, t.Marks, false, e);
  } else {
    StatusText = "No data matching current contents item for current solution";
    corner = S(it.Kind);
    const TMat2 none;
    const TBoolMat2 noMarks;
    const TPStrVec noLabs;
    ok = MakeSimpleR2Table(pv.DataTab, none, corner, 1, 1, pv.Decimals, noLabs, noLabs, noMarks,
                           false, e);
  }
  if (!ok) return Fail(ErrorText, e, tag);
  return true;
}

}  // namespace kx
