/*
 * Loads a cumulative solution and, on request, its levels and subtotal companions into a numbered
 * store, and keeps a plan that maps a variable name to its header slot in each solution.
 * GatherSolutionInformation drives the load: it reads the SLI data, then takes each solution file
 * through compaction, IncSol, the set merge and MergeSoltoFmt, in that order. Solutions, sets,
 * header slots and plan variables count from 1, and 0 stands for none. The loader does not fill
 * VarOrder, so SetVarOrder or alfasortvars has to run afterwards. ClearSol must shift the plan's
 * slots and the store together.
 */
#include "sensitivity/solstore.h"

#include <algorithm>
#include <filesystem>

#include "foundations/linecur.h"
#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// Control characters such as tabs count as blanks too. Without the cast, bytes above 127 would be
// negative where char is signed and would pass for blanks.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= ' '; }
using Cursor = LineCursor<IsBlankChar>;

std::string StoreS(std::int64_t v) { return std::to_string(v); }

// Returns false so that a caller can fail in one statement. Tags pile up as an error passes
// upwards, innermost first, for example "ElmNames<>nil[BuildElementList][MergeSolinfoToHar]".
bool StoreFail(std::string& err, const std::string& text, const char* tag) {
  err = text + tag;
  return false;
}

// The SLI sections the viewer asks for.
const std::vector<int> kViewerSections = {siSETS, siVARIABLES, siVCSTAT, siVCTP, siVBDSC};

// The companion file <stem><suffix> whatever the case of its name; "" when
// there is none. The names as written are tried before the folder is listed,
// which would cost a scan of a large folder for every subtotal.
std::string FindCompanion(const std::string& solFile, const std::string& suffix) {
  // The stem drops just the last extension, so "run/a.b.sol" with ".SU1" is sought as
  // "run/a.b.SU1", then as "run/a.b.su1", and after that by a search of the folder that ignores
  // case.
  const std::filesystem::path p(solFile);
  const std::string name = p.stem().string() + suffix;
  const std::filesystem::path folder = p.parent_path();
  std::error_code ec;
  for (const std::string& n : {name, p.stem().string() + LowerAscii(suffix)}) {
    const std::filesystem::path c = folder / n;
    // With the error code argument a missing or unreadable path counts as no file instead of
    // throwing.
    if (std::filesystem::is_regular_file(c, ec)) return c.string();
  }
  return FindNameNoCase(folder.string(), name);
}
// Builds the expected path without looking at the disk, so a message can name a file that was not
// found.
std::string CompanionName(const std::string& solFile, const std::string& suffix) {
  const std::filesystem::path p(solFile);
  return (p.parent_path() / (p.stem().string() + suffix)).string();
}

// There is no range check: the caller must pass the number of a solution that has been made, or
// this dereferences an empty slot.
TSolution& SolAt(TSolStore& st, std::int32_t n) { return *st.Sol[static_cast<std::size_t>(n)]; }

// Gives null for a solution without data and for a slot outside 1 to NHeaders. Slot 0, the plan's
// mark for an absent variable, therefore also comes back as null.
THeadRec* HeadAt(const TSolution& sol, std::int32_t slot) {
  if (!sol.FData || slot < 1 || slot > sol.FData->NHeaders) return nullptr;
  return sol.FData->Headers[static_cast<std::size_t>(slot)].get();
}

// The vector gets its full size at once, with one place more than kMaxSol because place 0 stays
// empty. IncSol relies on this when it indexes the next slot directly.
void EnsureSlots(TSolStore& st) {
  if (st.Sol.size() < static_cast<std::size_t>(kMaxSol) + 1)
    st.Sol.resize(static_cast<std::size_t>(kMaxSol) + 1);
}

// A copy of the SLI set list for one more solution read against the same SLI
// file: the result equals reading the file again.
bool CopySets(const SolInfoRec& src, TSetRecArr& dst, std::string& err) {
  dst.clear();
  dst.resize(src.SetData.size());
  // Sets count from 1, so place 0 is skipped. Gaps stay null in the copy, which keeps the set
  // numbers the same as in the source; ArgSets refers to sets by those numbers.
  for (std::size_t i = 1; i < src.SetData.size(); ++i) {
    if (!src.SetData[i]) continue;
    dst[i] = std::make_unique<TSetRec>(*src.SetData[i]);
  }
  (void)err;
  return true;
}

// Matches the solution's headers to SLI variables by short label, records exogenous marks, change
// type and argument sets in Extra, and then hands the sets to the solution. Headers without a
// matching variable keep a blank Extra entry. The solution must already own its data, so IncSol
// comes first.
bool MergeSets(const SolInfoRec& si, TSetRecArr& sets, std::int32_t nsets, TSolution& sol,
               std::string& err) {
  const char* tag = "[MergeSolinfoToHar]";
  THarData* f = sol.FData.get();
  if (f == nullptr) return StoreFail(err, "Unexpected Nil Pointer", tag);
  // FilterPos has kFilterPosSize usable places, one per set number, so a larger set list could not
  // be filtered by element.
  if (nsets > kFilterPosSize)
    return StoreFail(err, "Too many sets (" + StoreS(nsets) + "): max is " + StoreS(kFilterPosSize), tag);
  sol.Extra.assign(static_cast<std::size_t>(f->NHeaders) + 1, THeadExtra{});
  std::vector<bool> used(static_cast<std::size_t>(nsets) + 1, false);
  RBTree& tree = const_cast<RBTree&>(si.VarTree);
  for (std::int32_t i = 1; i <= f->NHeaders; ++i) {
    THeadRec* h = f->Headers[static_cast<std::size_t>(i)].get();
    if (h == nullptr) continue;
    RBNode* node = nullptr;
    if (h->ShortLabel.empty() || tree.Head == nullptr || !FindKeyInRBTree(tree, h->ShortLabel, node))
      continue;
    const std::int32_t vn = static_cast<std::int32_t>(node->Value);
    if (vn < 1 || vn > si.NSVarData) continue;
    const TVarRec& v = si.SVarData[static_cast<std::size_t>(vn)];
    if (v.Size < 1) continue;
    THeadExtra& x = sol.Extra[static_cast<std::size_t>(i)];
    // The marks are copied component by component, so a differing count would pair them with the
    // wrong values. It is treated as an error, not cut to fit.
    if (v.Size != h->NumElements)
      return StoreFail(err,
                  "Variable " + v.Name + " has " + StoreS(v.Size) + " components in the SLI file but " +
                      StoreS(h->NumElements) + " values in the solution",
                  tag);
    std::string e;
    if (!AllocBoolMat7(x.ExoMarks, h->Dims, e)) return StoreFail(err, e, tag);
    if (!v.IsExog.IsNil()) {
      // The buffer counts from 1 like IsExog, while the matrix storage counts from 0: component 1
      // lands in root[0]. Components past the end of IsExog keep the 0 they were given here.
      std::vector<char> buf(static_cast<std::size_t>(v.Size) + 1, 0);
      for (std::int32_t k = 1; k <= v.Size && k <= v.IsExog.High(); ++k)
        buf[static_cast<std::size_t>(k)] = v.IsExog[static_cast<std::size_t>(k)] ? 1 : 0;
      auto& root = x.ExoMarks.Root.Elems;
      for (std::size_t k = 0; k < root.size(); ++k) root[k] = static_cast<std::uint8_t>(buf[k + 1]);
    }
    x.NExog = v.NExog;
    x.HasSliInfo = true;
    x.ChangeType = v.VCType;
    // Extra has room for three arguments. Variables with more still get their first three
    // recorded, but MergeSoltoFmt keeps headers of over three dimensions out of the plan.
    for (int k = 1; k <= v.NArgs && k <= 3; ++k) {
      const std::int32_t sn = v.ArgSets[static_cast<std::size_t>(k)];
      x.ArgSetNo[static_cast<std::size_t>(k)] = sn;
      if (sn >= 1 && sn <= nsets && static_cast<std::size_t>(sn) < sets.size() &&
          sets[static_cast<std::size_t>(sn)]) {
        x.ArgSetName[static_cast<std::size_t>(k)] = sets[static_cast<std::size_t>(sn)]->Name;
        used[static_cast<std::size_t>(sn)] = true;
      }
    }
  }
  std::string e;
  // Sets that no matched header refers to are released, yet the array is not closed up and NSets
  // stays the same, because ArgSetNo holds positions in it.
  for (std::int32_t j = 1; j <= nsets && static_cast<std::size_t>(j) < sets.size(); ++j)
    if (!used[static_cast<std::size_t>(j)] && !FreeSetRec(sets[static_cast<std::size_t>(j)], e))
      return StoreFail(err, e, tag);
  f->Sets = std::move(sets);
  f->NSets = nsets;
  sets.clear();
  if (!BuildElementList(f->NSets, f->Sets, sol.ElmCount, e, sol.ElmNames)) return StoreFail(err, e, tag);
  return true;
}

// A stored solution keeps only the header slots it uses, and headers over the
// same set share one label vector: a load of a thousand files otherwise holds
// a thousand copies of every set's labels.
void CompactSolution(THarData& f) {
  // Slot 0 is kept as an unused place, hence the extra one; slot numbers held elsewhere stay valid
  // because nothing moves.
  f.Headers.resize(static_cast<std::size_t>(f.NHeaders) + 1);
  f.Headers.shrink_to_fit();
  std::vector<PStrVecShared> seen;
  for (std::int32_t i = 1; i <= f.NHeaders; ++i) {
    THeadRec* h = f.Headers[static_cast<std::size_t>(i)].get();
    if (h == nullptr) continue;
    for (int p = 1; p <= 7; ++p) {
      // This is a reference into the header, so assigning to it swaps the header's own vector for
      // the shared one. After this, a change to labels through one header shows in the others that
      // share them.
      PStrVecShared& v = h->SetElements[p];
      if (!v) continue;
      bool shared = false;
      for (const PStrVecShared& s : seen)
        if (s->size() == v->size() && *s == *v) {
          v = s;
          shared = true;
          break;
        }
      if (!shared) seen.push_back(v);
    }
  }
}

// Adds the base description, then the closing line, to a solution.
void SetDescription(TSolution& sol, const TDesclines& base, const std::vector<std::string>& tail) {
  // The old lines go first, because AddDescLine appends and a second call would otherwise double
  // the text.
  FreeDescLines(sol.SolDescription);
  for (std::int32_t i = 1; i <= base.Count; ++i) AddDescLine(sol.SolDescription, base.Lines[static_cast<std::size_t>(i)]);
  for (const auto& t : tail) AddDescLine(sol.SolDescription, t);
}

// The break comes before every tenth name, so the first line holds nine names and later ones up to
// ten. With 12 names, the first line has names 1 to 9 and the second 10 to 12. An empty list adds
// no line.
std::string NameList(const std::vector<std::string>& names, std::vector<std::string>& lines) {
  std::string line;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if ((i + 1) % 10 == 0) {
      lines.push_back(line);
      line = "  ";
    }
    line += "  " + names[i];
  }
  if (!line.empty()) lines.push_back(line);
  return line;
}

}  // namespace

// ---- file names and labels -----------------------------------------------------

std::string LevelsFileSuffix(int k) {
  // The numbers 2, 3 and 4 stand for pre-simulation levels, post-simulation levels and changes, as
  // in LevelsLabel. Others give a suffix of question marks.
  if (k < 2 || k > 4) return ".???";
  return ".SO" + StoreS(k);
}

// The suffix keeps three characters after the dot by dropping letters as the number grows: 7 gives
// ".SU7", 42 gives ".S42" and 137 gives ".137".
std::string SubtotalFileSuffix(int n) {
  if (n >= 1 && n <= 9) return ".SU" + StoreS(n);
  if (n >= 10 && n <= 99) return ".S" + StoreS(n);
  if (n >= 100 && n <= 999) return "." + StoreS(n);
  return ".???";
}

// Cuts at 20 bytes, extension included: "runs/tariff_cut_scenario_a.sol" becomes
// "tariff_cut_scenario_". Only a forward slash is taken as a folder separator.
std::string ShortFileLabel(const std::string& SolutionName) {
  const std::size_t slash = SolutionName.find_last_of('/');
  std::string name = slash == std::string::npos ? SolutionName : SolutionName.substr(slash + 1);
  if (name.size() > 20) name.resize(20);
  return name;
}

// The prefix is added after the name is cut, so a label can be longer than 20 bytes. Values of k
// other than 2 and 3 get the change prefix.
std::string LevelsLabel(int k, const std::string& SolutionName) {
  const char* pre = k == 2 ? "Pre " : k == 3 ? "Post " : "Ch/%Ch ";
  return pre + ShortFileLabel(SolutionName);
}

// ---- the SLI summary --------------------------------------------------------

bool ReadSLISummary(TextFile& f, TSLISummary& sum, std::string& ErrorText) {
  // Scans for three section headings, which must match the whole line, and skips the rest. The
  // checks on the values wait until the end of the file, so a missing section shows up there
  // through what the fresh summary holds.
  const char* tag = "[ReadSLISummary]";
  sum = TSLISummary{};
  bool tmdateSeen = false;
  std::string line;
  while (!f.Eof()) {
    if (!f.ReadLine(line)) break;
    if (line.empty() || line[0] != '#') continue;
    if (line == "#TMDATE") {
      std::string stamp;
      f.ReadLine(stamp);
      sum.TimeStamp = TrimRight(stamp);
      tmdateSeen = true;
      ++sum.SectionsFound;
    } else if (line == "#AVAIL") {
      std::string a;
      if (!f.ReadLine(a) || a.size() < 5) return StoreFail(ErrorText, "#AVAIL Error", tag);
      // The first five characters are flags, stored from index 1, and the number after them is the
      // count of subtotals on file. The line "yynny 3" gives Avail[3] = 'n', Avail[5] = 'y' and
      // NSubOnFile = 3.
      for (int i = 1; i <= 5; ++i) sum.Avail[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(i - 1)];
      Cursor c(std::string_view(a).substr(5));
      std::int32_t k = 0;
      if (!c.Int(k)) return StoreFail(ErrorText, "#AVAIL Error", tag);
      sum.NSubOnFile = k;
      ++sum.SectionsFound;
    } else if (line == "#NSOL") {
      std::string a;
      if (!f.ReadLine(a)) return StoreFail(ErrorText, "#NSOL read error", tag);
      Cursor c(a);
      std::int32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
      // The fourth number is demanded only when #TMDATE has been met earlier in the file, so the
      // order of the sections matters. Without it NLevSolsMade keeps its starting value.
      if (!c.Int(v1) || !c.Int(v2) || !c.Int(v3) || (tmdateSeen && !c.Int(v4)))
        return StoreFail(ErrorText, "#NSOL read error", tag);
      sum.NCumSOL = v1;
      sum.NSubSolsMade = v2;
      sum.NIndivRetained = v3;
      if (tmdateSeen) sum.NLevSolsMade = v4;
      ++sum.SectionsFound;
    }
  }
  auto yn = [](char c) { return c == 'n' || c == 'N' || c == 'y' || c == 'Y'; };
  // The error text here is the bare tag, with no explanation in front of it.
  if (sum.Avail[2] == '?' || sum.Avail[4] == '?') return StoreFail(ErrorText, "", tag);
  if (!yn(sum.Avail[3])) return StoreFail(ErrorText, "IndivRetainedOnSL4<>\"n\" or \"y\"", tag);
  if (!yn(sum.Avail[5])) return StoreFail(ErrorText, "LevsPresentOnSL4<>\"y\" or \"n\"", tag);
  if (sum.NCumSOL != 1) return StoreFail(ErrorText, "NCumSOL<>1", tag);
  if (sum.NIndivRetained != 0) return StoreFail(ErrorText, "NIndivRetained<>0", tag);
  return true;
}

bool GetSLISummary(const std::string& SliFile, TSLISummary& sum, std::string& ErrorText) {
  TextFile f;
  std::string e;
  if (!TxtOpen(f, SliFile, e)) {
    ErrorText = e + "[GetSLISummary]";
    return false;
  }
  // The file is closed whether or not the reading worked. If both steps fail, the reading error is
  // the one reported, since it came first.
  const bool ok = ReadSLISummary(f, sum, e);
  std::string ce;
  const bool closed = TxtClose(f, ce);
  if (!ok) {
    ErrorText = e + "[GetSLISummary]";
    return false;
  }
  if (!closed) {
    ErrorText = ce + "[GetSLISummary]";
    return false;
  }
  return true;
}

// Reads the subtotal count from #NSOL and the descriptions from #SBTDESC. A file without #NSOL
// leaves Count at -1 and still returns true, so the caller must compare the count with what it
// expects.
bool GetNumSubTotals(const std::string& SliFile, std::int32_t& Count, TDesclines& Descriptions,
                     std::string& ErrorText) {
  const char* tag = "[GetNumSubTotals]";
  Count = -1;
  FreeDescLines(Descriptions);
  TextFile f;
  std::string e;
  if (!TxtOpen(f, SliFile, e)) return StoreFail(ErrorText, e, tag);
  // Closes the file before reporting, and drops a closing error so that it cannot replace the
  // first one.
  auto fail = [&](const std::string& text) {
    std::string ignored;
    TxtClose(f, ignored);
    return StoreFail(ErrorText, text, tag);
  };
  // Searches forward from the current position, so #SBTDESC is found on the first pass only if it
  // stands after #NSOL.
  auto findLine = [&](const char* key) {
    std::string line;
    while (!f.Eof()) {
      if (!f.ReadLine(line)) return false;
      if (line == key) return true;
    }
    return false;
  };
  if (findLine("#NSOL")) {
    std::string a;
    f.ReadLine(a);
    Cursor c(a);
    std::int32_t first = 0, second = 0;
    if (!c.Int(first) || !c.Int(second))
      return fail("#NSOL " + StoreS(first) + " " + StoreS(second) + " Error");
    Count = second;
  }
  if (Count > 0 && findLine("#SBTDESC")) {
    if (!ReadDescNLinesUnKnown(f, Descriptions, e)) return fail(e);
    // Only 100 descriptions are kept; the count check counts the lines read.
    std::int32_t read = Descriptions.Count;
    // A full list may have been cut short, so the count is read again from the line under the
    // heading. With 130 subtotals, Descriptions.Count is 100 but the line says 130, which then
    // agrees with Count.
    if (read == MaxDescLines) {
      std::string line;
      f.Rewind();
      findLine("#SBTDESC");
      f.ReadLine(line);
      Cursor c(line);
      c.Int(read);
    }
    if (read != Count) return fail("NumSubTotals mismatch");
  }
  if (!TxtClose(f, e)) return StoreFail(ErrorText, e, tag);
  return true;
}

// ---- bad values -----------------------------------------------------------------

void NoteBadValues(TSolution& sol, TDesclines& Description) {
  if (!sol.FData) return;
  std::vector<std::string> low, nan;
  // Goes from the last header to the first, so the names are listed in reverse slot order. Only
  // headers of type "RE" are counted.
  for (std::int32_t i = sol.FData->NHeaders; i >= 1; --i) {
    THeadRec* h = HeadAt(sol, i);
    if (h == nullptr || h->Type != "RE") continue;
    CountBadValuesMat7(h->HeadMat);
    const char ct = static_cast<std::size_t>(i) < sol.Extra.size()
                        ? sol.Extra[static_cast<std::size_t>(i)].ChangeType
                        : ' ';
    // A value of -100 or less is notable just for percentage changes, so the change type must be
    // known. MergeSets fills it in, which is why this has to run after the merge; NaN is noted
    // whatever the type.
    if (ct == 'p' && h->HeadMat.NumLow > 0) low.push_back(h->ShortLabel);
    if (h->HeadMat.NumNaN > 0) nan.push_back(h->ShortLabel);
  }
  std::vector<std::string> lines;
  if (!low.empty()) {
    AddDescLine(Description, "Following " + StoreS(static_cast<std::int64_t>(low.size())) +
                                 " variables contain elements <=-100 (%change sign):");
    NameList(low, lines);
    for (const auto& l : lines) AddDescLine(Description, l);
    lines.clear();
  }
  if (!nan.empty()) {
    AddDescLine(Description, "Following " + StoreS(static_cast<std::int64_t>(nan.size())) +
                                 " variables contain NaN [eg, log(-1)] values :");
    NameList(nan, lines);
    for (const auto& l : lines) AddDescLine(Description, l);
  }
}

// ---- the store --------------------------------------------------------------------

bool IncSol(TSolStore& st, PHarData& File, const std::string& Label, std::string& ErrorText) {
  // Takes over the data by moving it, so the caller's pointer is empty after success. Both failure
  // returns come before the move and leave the data with the caller. The new solution becomes the
  // current one.
  const char* tag = "[IncSol]";
  EnsureSlots(st);
  if (st.Nsol >= kMaxSol) return StoreFail(ErrorText, "Too many solutions: Max is 1000.", tag);
  const std::int32_t n = st.Nsol + 1;
  auto& slot = st.Sol[static_cast<std::size_t>(n)];
  if (slot && slot->FData) return StoreFail(ErrorText, "FData[Nsol]<>nil", tag);
  slot = std::make_unique<TSolution>();
  slot->FData = std::move(File);
  slot->FilterPos.assign(static_cast<std::size_t>(kFilterPosSize) + 1, 0);
  slot->SolLabel = Label;
  // Blank entries, one per slot plus place 0, keep lookups in Extra valid until MergeSets fills
  // them.
  slot->Extra.assign(slot->FData ? static_cast<std::size_t>(slot->FData->NHeaders) + 1 : 1, THeadExtra{});
  st.Nsol = n;
  st.CurrentSol = n;
  return true;
}

// Removes solution n and moves later ones down by one: after clearing 2 of 4, the former 3 and 4
// are 2 and 3. Numbers held by a caller must be adjusted. Plan variables stay listed even when
// their NSols drops to 0.
bool ClearSol(TSolStore& st, std::int32_t n, std::string& ErrorText) {
  const char* tag = "[ClearSol]";
  if (n < 1 || n > st.Nsol) return StoreFail(ErrorText, "No solution " + StoreS(n), tag);
  for (std::int32_t p = 1; p <= st.Plan.Count; ++p) {
    TPlanVar& v = *st.Plan.Vars[static_cast<std::size_t>(p)];
    if (static_cast<std::size_t>(n) >= v.Slot.size()) continue;
    const std::int32_t slot = v.Slot[static_cast<std::size_t>(n)];
    if (slot != 0) {
      // Counts follow the header that goes, so clearing stays linear.
      --v.NSols;
      // The header is looked at while it still exists, because its dimension decides whether
      // NScalar falls too. Freeing the data first would lose that.
      const THeadRec* h = HeadAt(SolAt(st, n), slot);
      if (h != nullptr && h->NDim == 0) --v.NScalar;
      v.Scalar = v.NScalar > 0;
    }
    // The same shift as in st.Sol below; without it the later solutions would be looked up under
    // the wrong numbers. Variables whose Slot is too short to reach n were skipped above and need
    // no shift.
    v.Slot.erase(v.Slot.begin() + n);
  }
  TSolution& sol = SolAt(st, n);
  std::string e;
  if (sol.FData) {
    std::int32_t nsets = sol.FData->NSets;
    if (!FreeSetRecArr(sol.FData->Sets, nsets, e) ||
        !FreePStrVec(sol.ElmNames, sol.ElmCount, e) || !FreeHarData(sol.FData, e))
      return StoreFail(ErrorText, e, tag);
  }
  FreeDescLines(sol.SolDescription);
  // The erase closes the gap and the empty place added at the end restores the vector's length,
  // which IncSol counts on.
  st.Sol.erase(st.Sol.begin() + n);
  st.Sol.emplace_back();
  --st.Nsol;
  if (st.CurrentSol > st.Nsol) st.CurrentSol = st.Nsol;
  return true;
}

bool ClearAllSols(TSolStore& st, std::string& ErrorText) {
  // Clearing from the highest number down means no live solution has to change its number on the
  // way.
  while (st.Nsol > 0)
    if (!ClearSol(st, st.Nsol, ErrorText)) return false;
  return true;
}

bool BuildElementList(std::int32_t SetCount, const TSetRecArr& Sets, std::int32_t& ElmCount,
                      std::string& ErrorText, TPStrVec& ElmNames) {
  const char* tag = "[BuildElementList]";
  // The list must be empty on entry, so existing names are not overwritten; to rebuild it, free
  // the old one first.
  if (!ElmNames.IsNil()) return StoreFail(ErrorText, "ElmNames<>nil", tag);
  RBTree tree;
  InitRBTree(tree);
  for (std::int32_t i = 1; i <= SetCount && static_cast<std::size_t>(i) < Sets.size(); ++i) {
    const TSetRec* s = Sets[static_cast<std::size_t>(i)].get();
    if (s == nullptr) continue;
    if (s->SetElms.IsNil()) return StoreFail(ErrorText, "nil setelms, i: " + StoreS(i), tag);
    for (std::int32_t j = 1; j <= s->NumElements && j <= s->SetElms.High(); ++j) {
      const std::string& name = s->SetElms[static_cast<std::size_t>(j)];
      if (name.empty()) return StoreFail(ErrorText, "nil setelms^[j], i: " + StoreS(i) + " j:" + StoreS(j), tag);
      RBNode* node = nullptr;
      // The tree folds equal names into one: sets {a, b} and {b, c} give three names, not four.
      // Null sets were skipped, but a set without elements or with an empty name is an error.
      InsertKeyInRBTree(tree, name, node);
    }
  }
  ElmCount = tree.Count;
  std::string e;
  if (!AllocPStrVec(ElmNames, ElmCount, e)) return StoreFail(ErrorText, e, tag);
  std::int32_t nelm = 0;
  WalkRBTree(tree, [&](RBNode* node) {
    if (++nelm <= ElmCount) ElmNames[static_cast<std::size_t>(nelm)] = node->Key;
  });
  FreeRBTree(tree);
  if (nelm != ElmCount) return StoreFail(ErrorText, "ElmCount<>nelm", tag);
  return true;
}

bool MergeSolinfoToHar(SolInfoRec& SolInfo, TSolution& sol, std::string& ErrorText) {
  // The sets are moved out and SolInfo is left with none, so the same SolInfo cannot supply a
  // second solution this way. The loader uses CopySets for that reason.
  TSetRecArr sets = std::move(SolInfo.SetData);
  const std::int32_t n = SolInfo.NKalSet;
  SolInfo.SetData.clear();
  SolInfo.NKalSet = 0;
  return MergeSets(SolInfo, sets, n, sol, ErrorText);
}

// Stores, for each set, where the element stands in it, or 0 if it is absent. For "b", a set {a,
// b} gets 2 and a set {c} gets 0. The comparison is case-sensitive, and old positions are wiped
// first.
void SetFilterPositions(TSolStore& st, const std::string& Element) {
  for (std::int32_t s = 1; s <= st.Nsol; ++s) {
    TSolution& sol = SolAt(st, s);
    std::fill(sol.FilterPos.begin(), sol.FilterPos.end(), 0);
    if (!sol.FData) continue;
    for (std::int32_t j = 1; j <= sol.FData->NSets && j <= kFilterPosSize &&
                             static_cast<std::size_t>(j) < sol.FData->Sets.size();
         ++j) {
      const TSetRec* set = sol.FData->Sets[static_cast<std::size_t>(j)].get();
      if (set == nullptr || set->SetElms.IsNil()) continue;
      for (std::int32_t k = 1; k <= set->NumElements && k <= set->SetElms.High(); ++k)
        if (set->SetElms[static_cast<std::size_t>(k)] == Element) {
          sol.FilterPos[static_cast<std::size_t>(j)] = k;
          break;
        }
    }
  }
}

// Answers for argument k in solution s from the positions that SetFilterPositions left. False with
// Pos 0 covers a bad k or s, an argument without a set, and a set that lacks the element.
bool FilterPosOfArg(const TSolStore& st, const THeadExtra& extra, int k, std::int32_t s,
                    std::int32_t& Pos) {
  Pos = 0;
  if (k < 1 || k > 3 || s < 1 || s > st.Nsol) return false;
  const std::int32_t set = extra.ArgSetNo[static_cast<std::size_t>(k)];
  const TSolution& sol = *st.Sol[static_cast<std::size_t>(s)];
  if (set < 1 || set > kFilterPosSize || static_cast<std::size_t>(set) >= sol.FilterPos.size())
    return false;
  Pos = sol.FilterPos[static_cast<std::size_t>(set)];
  return Pos != 0;
}

// ---- the DisplayPlan ----------------------------------------------------------------

bool Freeplan(TSolStore& st, std::string& ErrorText) {
  (void)ErrorText;
  FreeRBTree(st.Plan.Tree);
  // With TreeMade false, the next AddVarToPlan makes a fresh plan through InitPlan.
  st.Plan.TreeMade = false;
  st.Plan.Vars.clear();
  st.Plan.VarOrder.clear();
  st.Plan.Count = 0;
  return true;
}

bool InitPlan(TSolStore& st, std::string& ErrorText) {
  if (st.Plan.Count > 0 && !Freeplan(st, ErrorText)) {
    ErrorText += "[InitPlan]";
    return false;
  }
  InitRBTree(st.Plan.Tree);
  st.Plan.TreeMade = true;
  st.Plan.Count = 0;
  st.Plan.Vars.clear();
  // Place 0 is a filler, so that the index stored in the tree can start at 1 and 0 can mean not
  // found.
  st.Plan.Vars.resize(1);
  st.Plan.VarOrder.assign(1, 0);
  return true;
}

// Enters one header of solution n in the plan. A name met before gets another slot on its existing
// entry; a new one gets the next index, which is also its first VarPos, so display starts in
// loading order.
bool AddVarToPlan(TSolStore& st, std::int32_t n, std::int32_t slot, std::string& ErrorText) {
  const char* tag = "[AddVarToPlan]";
  TDisplayPlan& plan = st.Plan;
  if (!plan.TreeMade && !InitPlan(st, ErrorText)) return StoreFail(ErrorText, ErrorText, tag);
  THeadRec* h = HeadAt(SolAt(st, n), slot);
  if (h == nullptr) return StoreFail(ErrorText, "Unexpected Nil Pointer", tag);
  // Lower-case keys join spellings that differ in case, such as "Xgdp" and "XGDP". The name shown
  // is the spelling of the header added last.
  const std::string key = LowerAscii(h->ShortLabel);
  RBNode* node = nullptr;
  const int r = InsertKeyInRBTree(plan.Tree, key, node);
  std::int32_t p = 0;
  if (r == 1) {
    if (plan.Count >= kMaxPlanVars) {
      // Keep the tree and the table in step: the new key goes again.
      RBTree rebuilt;
      InitRBTree(rebuilt);
      WalkRBTree(plan.Tree, [&](RBNode* x) {
        if (x->Key != key) {
          RBNode* y = nullptr;
          InsertKeyInRBTree(rebuilt, x->Key, y);
          y->Value = x->Value;
        }
      });
      plan.Tree = std::move(rebuilt);
      return StoreFail(ErrorText, "Too many variables: Max is " + StoreS(kMaxPlanVars), tag);
    }
    p = ++plan.Count;
    if (plan.Vars.size() < static_cast<std::size_t>(p) + 1) plan.Vars.resize(static_cast<std::size_t>(p) + 1);
    plan.Vars[static_cast<std::size_t>(p)] = std::make_unique<TPlanVar>();
    plan.Vars[static_cast<std::size_t>(p)]->VarPos = p;
    node->Value = p;
  } else if (r == 2) {
    p = static_cast<std::int32_t>(node->Value);
  } else if (r == 0) {
    return StoreFail(ErrorText, "Failed RBTree insert", tag);
  } else {
    return StoreFail(ErrorText, "Unknown RBStat", tag);
  }
  TPlanVar& v = *plan.Vars[static_cast<std::size_t>(p)];
  v.Name = h->ShortLabel;
  if (v.Slot.size() < static_cast<std::size_t>(n) + 1) v.Slot.resize(static_cast<std::size_t>(n) + 1, 0);
  // A filled slot means that two headers of the same solution share a name when case is ignored.
  // That is refused, as a plan entry can point to one header per solution.
  if (v.Slot[static_cast<std::size_t>(n)] != 0)
    return StoreFail(ErrorText, "Header should be nil for " + v.Name + ", sol " + StoreS(n), tag);
  v.Slot[static_cast<std::size_t>(n)] = slot;
  ++v.NSols;
  if (h->NDim == 0) ++v.NScalar;
  v.Scalar = v.NScalar > 0;
  return true;
}

bool MergeSoltoFmt(TSolStore& st, std::int32_t n, std::string& ErrorText) {
  TSolution& sol = SolAt(st, n);
  if (!sol.FData) return true;
  std::string e;
  for (std::int32_t i = 1; i <= sol.FData->NHeaders; ++i) {
    PHeadRec& h = sol.FData->Headers[static_cast<std::size_t>(i)];
    if (!h) continue;
    // The plan takes scalars and variables of up to three dimensions; larger ones are handed to
    // FreeHead and get no plan entry.
    if (h->NDim > 3) {
      if (!FreeHead(h, e)) return StoreFail(ErrorText, e, "[MergeSoltoFmt]");
      continue;
    }
    if (!AddVarToPlan(st, n, i, e)) return StoreFail(ErrorText, e, "[MergeSoltoFmt]");
  }
  return true;
}

// Turns VarPos around, so that VarOrder[position] gives the variable's index. VarPos values 2, 3,
// 1 give VarOrder 3, 1, 2. A position outside 1 to Count is reported with the same message as a
// duplicate.
bool SetVarOrder(TSolStore& st, std::string& ErrorText) {
  TDisplayPlan& plan = st.Plan;
  plan.VarOrder.assign(static_cast<std::size_t>(plan.Count) + 1, 0);
  for (std::int32_t i = 1; i <= plan.Count; ++i) {
    const std::int32_t pos = plan.Vars[static_cast<std::size_t>(i)]->VarPos;
    if (pos < 1 || pos > plan.Count || plan.VarOrder[static_cast<std::size_t>(pos)] != 0) {
      ErrorText = "Duplicate VarPos entries [SetVarOrder]";
      return false;
    }
    plan.VarOrder[static_cast<std::size_t>(pos)] = i;
  }
  for (std::int32_t i = 1; i <= plan.Count; ++i)
    if (plan.VarOrder[static_cast<std::size_t>(i)] == 0) {
      ErrorText = "Unused VarOrder entries [SetVarOrder]";
      return false;
    }
  return true;
}

bool alfasortvars(TSolStore& st, std::string& ErrorText) {
  // Numbers the variables in the order the tree walk visits their lower-case keys. Entries in Vars
  // do not move, so plan indexes held elsewhere survive the sort.
  std::int32_t pos = 0;
  if (st.Plan.TreeMade)
    WalkRBTree(st.Plan.Tree, [&](RBNode* node) {
      const auto p = static_cast<std::size_t>(node->Value);
      if (p >= 1 && p < st.Plan.Vars.size() && st.Plan.Vars[p]) st.Plan.Vars[p]->VarPos = ++pos;
    });
  if (!SetVarOrder(st, ErrorText)) {
    ErrorText += "[alfasortvars]";
    return false;
  }
  return true;
}

std::int32_t PlanIndexOf(TSolStore& st, const std::string& Name) {
  if (!st.Plan.TreeMade) return 0;
  RBNode* node = nullptr;
  // The name must be lowered exactly as AddVarToPlan lowers its keys. An unknown name gives 0,
  // which PlanHeader then answers with null.
  if (!FindKeyInRBTree(st.Plan.Tree, LowerAscii(Name), node)) return 0;
  return static_cast<std::int32_t>(node->Value);
}

THeadRec* PlanHeader(const TSolStore& st, std::int32_t p, std::int32_t n) {
  if (p < 1 || p > st.Plan.Count || n < 1 || n > st.Nsol) return nullptr;
  const TPlanVar& v = *st.Plan.Vars[static_cast<std::size_t>(p)];
  // Slot grows only when the variable turns up in a solution, so it can be shorter than the number
  // of solutions. Beyond its end the variable is absent, just as with a stored 0.
  if (static_cast<std::size_t>(n) >= v.Slot.size()) return nullptr;
  const std::int32_t slot = v.Slot[static_cast<std::size_t>(n)];
  if (slot == 0) return nullptr;
  return HeadAt(*st.Sol[static_cast<std::size_t>(n)], slot);
}

const THeadExtra* PlanExtra(const TSolStore& st, std::int32_t p, std::int32_t n) {
  // This call also does the range checks that the unchecked indexing below depends on.
  if (PlanHeader(st, p, n) == nullptr) return nullptr;
  const TPlanVar& v = *st.Plan.Vars[static_cast<std::size_t>(p)];
  const TSolution& sol = *st.Sol[static_cast<std::size_t>(n)];
  const auto slot = static_cast<std::size_t>(v.Slot[static_cast<std::size_t>(n)]);
  return slot < sol.Extra.size() ? &sol.Extra[slot] : nullptr;
}

bool VarInCurrentSol(const TSolStore& st, std::int32_t PlanVar) {
  if (PlanVar < 1 || PlanVar > st.Plan.Count) return false;
  // With no solutions left CurrentSol is 0, which PlanHeader rejects, so the answer is false.
  return st.Plan.Vars[static_cast<std::size_t>(PlanVar)]->NSols > 0 &&
         PlanHeader(st, PlanVar, st.CurrentSol) != nullptr;
}

// ---- loading ------------------------------------------------------------------------

bool GatherSolutionInformation(TSolStore& st, const std::string& SolFile,
                               const std::string& SolutionName, const std::string& SliFile,
                               bool& ShowSubtotals, bool& ShowLevels, std::string& ErrorText) {
  // ShowSubtotals and ShowLevels come in as wishes and go out false when the SLI file offers
  // nothing to show. On failure, solutions added before the error stay in the store.
  SolInfoRec si;
  std::string e;
  auto fail = [&](const std::string& text) {
    std::string ignored;
    FreeSolInfo(si, ignored);
    ErrorText = text + "\r\nFile: " + SolutionName + "\r\n [GatherSolutionInformation]";
    return false;
  };
  if (LowerFileExt(SliFile) != ".sli") return fail("Bad suffix for SLI file " + SliFile);
  if (LowerFileExt(SolFile) != ".sol") return fail("Bad suffix for SOL file " + SolFile);
  TSLISummary sum;
  if (!GetSLISummary(SliFile, sum, e)) return fail(e);
  if (sum.TimeStamp == "?") return fail("SLI file made by obsolete BRUNIX");
  if (sum.Avail[1] == 'n') {
    ShowMsg(MsgKind::Information,
            "This Solution file (presumably produced by TEMBRA) does not contain a cumulative "
            "solution\r\n and was produced by Release 8 or earlier of KALDREX.\r\nSo Pellane "
            "cannot show any of the results from this Solution file.");
    return fail("No solutions can be shown");
  }
  // The SLI file is read once; each further solution takes a copy of its sets,
  // which is what reading it again would give.
  PHarData file;
  if (!GetRealDetails(SolFile, file, e)) return fail(e);
  if (!RequestSolInfo(SliFile, kViewerSections, kSolInfoKeepIsExog, e, si)) return fail(e);
  // The order matters: IncSol must own the data before the sets are merged, and MergeSets needs
  // every header in place before MergeSoltoFmt frees the large ones.
  auto addSolution = [&](PHarData& f, const std::string& label) {
    CompactSolution(*f);
    TSetRecArr sets;
    // MergeSets takes the set list it is given, so a copy is passed and si stays whole for the
    // next file.
    CopySets(si, sets, e);
    if (!IncSol(st, f, label, e)) return false;
    TSolution& sol = SolAt(st, st.Nsol);
    if (!MergeSets(si, sets, si.NKalSet, sol, e) || !MergeSoltoFmt(st, st.Nsol, e)) return false;
    if (st.Progress) st.Progress();
    return true;
  };
  if (!addSolution(file, ShortFileLabel(SolutionName))) return fail(e);
  TSolution& cum = SolAt(st, st.Nsol);
  TDesclines base;
  for (std::int32_t i = 1; i <= si.Description.Count; ++i)
    AddDescLine(base, si.Description.Lines[static_cast<std::size_t>(i)]);
  // The notes go into base, so the descriptions of the levels and subtotal solutions repeat what
  // was found in the cumulative one. Their own values are not counted here.
  NoteBadValues(cum, base);
  const char lev = sum.Avail[5];
  if (lev == 'y' || lev == 'Y') {
    AddDescLine(base, sum.NLevSolsMade == 3
                          ? "Levels solutions are available on the SL4 file (and shown here)."
                          : "Levels solutions are available on the SL4 file (but are not shown here).");
  } else {
    AddDescLine(base, "There are no levels solutions available on the SL4 file.");
    ShowLevels = false;
  }
  std::int32_t count = 0;
  TDesclines subDesc;
  if (!GetNumSubTotals(SliFile, count, subDesc, e)) return fail(e);
  if (count != sum.NSubSolsMade) return fail("N1, NSubSolsMade mismatch");
  const std::int32_t K = sum.NSubOnFile;
  auto subDescription = [&](std::int32_t n) {
    // Fewer descriptions than subtotals may have been kept, so a number past the end gives empty
    // text instead of reading beyond the list.
    return n <= subDesc.Count ? subDesc.Lines[static_cast<std::size_t>(n)] : std::string();
  };
  if (K > 0 && sum.NSubSolsMade > 0) {
    AddDescLine(base, "There are " + StoreS(K) + " subtotals available on the SL4 file, as follows:");
    for (std::int32_t i = 1; i <= K; ++i) AddDescLine(base, StoreS(i) + ": " + subDescription(i));
  } else if (K > 0) {
    AddDescLine(base, "There are " + StoreS(K) + " subtotals available on the SL4 file");
    AddDescLine(base, " but none are shown here.");
    ShowSubtotals = false;
  } else {
    AddDescLine(base, "No subtotals are available on the SL4 file.");
    ShowSubtotals = false;
  }
  SetDescription(cum, base, {"This solution shows %-changes or changes in model variables."});
  if (ShowLevels) {
    std::array<std::string, 5> names;
    // All three names are found before the first file is read, so a missing companion stops the
    // load before a levels solution has been added. Places 0 and 1 stay empty so that k can index
    // directly.
    for (int k = 2; k <= 4; ++k) {
      names[static_cast<std::size_t>(k)] = FindCompanion(SolFile, LevelsFileSuffix(k));
      if (names[static_cast<std::size_t>(k)].empty())
        return fail("Did not find one of the 3 SOL files containing levels results:\r\n" +
                    CompanionName(SolFile, LevelsFileSuffix(k)) + "\r\n");
    }
    static const char* const kLevelsText[] = {"", "", "These are pre-simulation levels values.",
                                              "These are post-simulation levels values.",
                                              "These are ordinary change values."};
    for (int k = 2; k <= 4; ++k) {
      PHarData f;
      if (!GetRealDetails(names[static_cast<std::size_t>(k)], f, e)) return fail(e);
      if (!addSolution(f, LevelsLabel(k, SolutionName))) return fail(e);
      SetDescription(SolAt(st, st.Nsol), base, {kLevelsText[k]});
    }
  }
  if (ShowSubtotals && K > 0) {
    for (std::int32_t n = 1; n <= K; ++n) {
      const std::string name = FindCompanion(SolFile, SubtotalFileSuffix(n));
      if (name.empty())
        return fail("Did not find the SOL file containing subtotal " + StoreS(n) + ":\r\n" +
                    CompanionName(SolFile, SubtotalFileSuffix(n)) + "\r\n");
      PHarData f;
      if (!GetRealDetails(name, f, e)) return fail(e);
      const std::string d = subDescription(n);
      // A description of 1 to 15 bytes serves as the label itself; a longer or empty one gives a
      // label such as "Subtotal 3", and the text goes into the description below.
      const std::string label = !d.empty() && d.size() <= 15 ? d : "Subtotal " + StoreS(n);
      if (!addSolution(f, label)) return fail(e);
      std::vector<std::string> tail;
      if (n <= subDesc.Count) tail = {"Description of this subtotal:", d};
      SetDescription(SolAt(st, st.Nsol), base, tail);
    }
  }
  FreeSolInfo(si, e);
  return true;
}

}  // namespace kx
