// XSET, XSUBSET and COMPLEMENTARITY: carried out while pass 2 reads them.
#include "analysis/anstmts.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"
#include "hardata/harhelp.h"
#include "hardata/solinfan.h"

namespace kx {

using an::Cut;
using an::I2S;
using an::Lower;
using an::Upper;

namespace {

// Returns false so that a body can record its error and leave in one statement. The kind, "u" for
// the user's or "i" for an internal error, decides the wording in SetStatementFailed.
bool AnxsetErr(TAnEngine& e, const char* kind, const std::string& text) {
  e.ParseErrorText = text;
  e.ParseErrorKind = kind;
  return false;
}

}  // namespace

// Reads the kind and text that AnxsetErr left on the engine; with another kind no box is shown.
void TAnStatements::SetStatementFailed(const std::string& what, int helpContext) {
  if (Eng.ParseErrorKind == "u")
    FailBox("User Error during processing " + what + " statement : " + Eng.ParseErrorText, true,
            helpContext);
  else if (Eng.ParseErrorKind == "i")
    FailBox("Internal Error during processing " + what + " statement : " + Eng.ParseErrorText,
            true, helpContext);
}

// The name tables were sized for the model's sets; a new set needs a row and
// a column of the subset relation and maps.
bool TAnStatements::GrowSetTables(std::int32_t n, std::string& err) {
  // Sets are numbered from 1, so n sets need n + 1 rows. Tables grow and never shrink, and NKalSet
  // is left to the caller, which raises it once the new set is in place.
  TSlInfoRec& rec = *Eng.SlInfo;
  if (static_cast<std::int32_t>(rec.SetData.size()) < n + 1)
    rec.SetData.resize(static_cast<std::size_t>(n) + 1);
  if (rec.NIsSubSet < n || rec.IsSubSet.IsNil()) {
    TBoolArr2 grown;
    if (!AllocBoolArr2(grown, n, n, err)) return false;
    // The old relation is copied before it is replaced, row and column 0 included; a relation that
    // was nil has nothing to copy.
    for (std::int32_t i = 0; i <= rec.NIsSubSet && !rec.IsSubSet.IsNil(); ++i)
      for (std::int32_t j = 0; j <= rec.NIsSubSet; ++j)
        grown[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            rec.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    rec.IsSubSet = std::move(grown);
    rec.NIsSubSet = n;
  }
  if (static_cast<std::int32_t>(rec.SubSetMaps.size()) < n + 1)
    rec.SubSetMaps.resize(static_cast<std::size_t>(n) + 1);
  // Runs over old and new rows alike: the old ones lack the new column, the rows just added have
  // no columns yet.
  for (auto& row : rec.SubSetMaps)
    if (static_cast<std::int32_t>(row.size()) < n + 1) row.resize(static_cast<std::size_t>(n) + 1);
  return true;
}

bool TAnStatements::ProcessXSet(TAnEngine&) {
  if (XSetBody()) return true;
  SetStatementFailed("XSET", XSetHelpContext);
  return false;
}

// Token 2 is the name, token 3 the bracket, and the elements start at token 4. The statement is
// read and checked in full before the model's tables are touched, so a mistake in it leaves them
// unchanged.
bool TAnStatements::XSetBody() {
  TSlInfoRec* rec = Eng.SlInfo;
  if (rec == nullptr) return AnxsetErr(Eng, "i", "No model loaded");
  if (rec->NKalSet >= MaxSets) return AnxsetErr(Eng, "i", "Sorry, no more sets are allowed");
  // Six tokens make the smallest statement, such as XSET S ( a ) ; with a single element.
  if (Eng.NumShortTokens < 6) return AnxsetErr(Eng, "i", "Not enough tokens for an XSET statement");
  // A set name is cut to 12 bytes without a message, so two names that agree in their first 12
  // count as the same set. Element names are treated differently: longer ones are refused below.
  const std::string setName = Cut(Eng.ShortTokenText(2), 12);
  std::int32_t dummy = 0;
  if (Eng.FindSet(setName, dummy)) return AnxsetErr(Eng, "u", "This set has already been defined");
  if (!IsLetterText(setName.substr(0, 1))) return AnxsetErr(Eng, "u", "Set names must begin with a letter");
  if (!IsNameText(setName))
    return AnxsetErr(Eng, "u", "Only letters, digits, \"_\" and \"@\" are allowed in set names");
  if (Eng.ShortTokenText(3) != "(")
    return AnxsetErr(Eng, "u", "Expecting \"(\" after set name to start list of set elements");
  // One more than the commas is enough room: "a , b , c" has 2 commas and gets 3 places. Commas
  // after the closing bracket could only make the list roomier.
  std::int32_t capacity = 0;
  for (std::int32_t k = 5; k <= Eng.NumShortTokens; ++k)
    if (Eng.ShortTokens[static_cast<std::size_t>(k)].Code == "o" && Eng.ShortTokenText(k) == ",")
      ++capacity;
  ++capacity;
  TPStrVec elems;
  std::string err;
  if (!AllocPStrVec(elems, capacity, err)) return AnxsetErr(Eng, "i", err);
  std::int32_t count = 0;
  // Elements and separators must alternate. A bracket is accepted only after an element, so both
  // an empty list and "a , )" are refused as a bad element name.
  bool expectElement = true;
  bool closed = false;
  for (std::int32_t k = 4; k <= Eng.NumShortTokens && !closed; ++k) {
    // Cut at 50 and not at 12, so that the test for length still sees a name that is too long and
    // can show it.
    const std::string text = Cut(Eng.ShortTokenText(k), 50);
    if (expectElement) {
      const std::string first12 = Cut(text, 12);
      if (!IsLetterText(first12.substr(0, 1))) return AnxsetErr(Eng, "u", "Element names must begin with a letter");
      if (!IsNameText(first12))
        return AnxsetErr(Eng, "u", "Only letters, digits, \"_\" and \"@\" are allowed in element names");
      if (text.size() > 12) return AnxsetErr(Eng, "u", "Element name " + text + " is too long");
      // Case is ignored, so "Food" and "FOOD" are a repetition.
      for (std::int32_t i = 1; i <= count; ++i)
        if (Lower(elems[static_cast<std::size_t>(i)]) == Lower(text))
          return AnxsetErr(Eng, "u", "Element " + text + " is repeated");
      if (count >= capacity) return AnxsetErr(Eng, "i", "SetSize/SetSize0 problem");
      elems[static_cast<std::size_t>(++count)] = text;
      expectElement = false;
    } else if (text == ",") {
      expectElement = true;
    } else if (text == ")") {
      closed = true;
    } else {
      return AnxsetErr(Eng, "u", "Expected \",\" or \")\" after each element name");
    }
  }
  if (!closed) return AnxsetErr(Eng, "u", "XSET statement unfinished");
  const std::int32_t n = rec->NKalSet + 1;
  // The tables must have row n before the record is put there.
  if (!GrowSetTables(n, err)) return AnxsetErr(Eng, "i", err);
  auto s = std::make_unique<TSetRec>();
  s->NumElements = count;
  s->Name = setName;
  s->Label = Eng.ParseText;
  s->ElmsKnown = true;
  s->SetType = 'n';
  // The set gets a list of exactly count elements; the working list may have been larger.
  TPStrVec exact;
  if (!AllocPStrVec(exact, count, err)) return AnxsetErr(Eng, "i", err);
  for (std::int32_t i = 1; i <= count; ++i)
    exact[static_cast<std::size_t>(i)] = elems[static_cast<std::size_t>(i)];
  s->SetElms = std::move(exact);
  // The record goes in before NKalSet is raised, so a set within the count has its record.
  rec->SetData[static_cast<std::size_t>(n)] = std::move(s);
  rec->NKalSet = n;
  return true;
}

bool TAnStatements::ProcessXSubset(TAnEngine&) {
  if (XSubsetBody()) return true;
  SetStatementFailed("XSUBSET", XSubsetHelpContext);
  return false;
}

// Links two sets that are already defined, the subset named by token 2 and the larger set by token
// 6. The map holds, for each element of the subset, its position in the larger set.
bool TAnStatements::XSubsetBody() {
  TSlInfoRec* rec = Eng.SlInfo;
  if (rec == nullptr) return AnxsetErr(Eng, "i", "No model loaded");
  if (Eng.NumShortTokens < 6 || Lower(Eng.ShortTokenText(3)) != "is" ||
      Lower(Eng.ShortTokenText(4)) != "subset" || Lower(Eng.ShortTokenText(5)) != "of")
    return AnxsetErr(Eng, "u", "Expect words 3,4,5 to be \"is subset of\"");
  const std::string subName = Cut(Eng.ShortTokenText(2), 50);
  const std::string supName = Cut(Eng.ShortTokenText(6), 50);
  std::int32_t sub = 0;
  std::int32_t sup = 0;
  if (!Eng.FindSet(subName, sub)) return AnxsetErr(Eng, "u", "Unknown set " + subName);
  if (!Eng.FindSet(supName, sup)) return AnxsetErr(Eng, "u", "Unknown set " + supName);
  std::string err;
  // Must come before the reference below is taken: growing the tables could move the rows and
  // leave the reference dangling.
  if (!GrowSetTables(rec->NKalSet, err)) return AnxsetErr(Eng, "i", err);
  auto& map = rec->SubSetMaps[static_cast<std::size_t>(sub)][static_cast<std::size_t>(sup)];
  // A map that is already there means the relation is known; it is refused and not replaced.
  if (!map.IsNil()) return AnxsetErr(Eng, "u", "This subset already known");
  const TSetRec* a = Eng.SetAt(sub);
  const TSetRec* b = Eng.SetAt(sup);
  if (!a->ElmsKnown) return AnxsetErr(Eng, "u", "Elements of set " + subName + " are not known");
  if (!b->ElmsKnown) return AnxsetErr(Eng, "u", "Elements of set " + supName + " are not known");
  TIntegerArr made;
  if (!AllocIntegerArr(made, a->NumElements, err)) return AnxsetErr(Eng, "i", err);
  // Builds the map in a local array, so an element that is not found leaves the tables alone. For
  // the subset b, d of a, b, c, d it holds 2 and 4.
  for (std::int32_t i = 1; i <= a->NumElements; ++i) {
    const std::string e = a->SetElms[static_cast<std::size_t>(i)];
    std::int32_t pos = 0;
    if (!Eng.FindElement(Cut(e, 12), sup, pos))
      return AnxsetErr(Eng, "u", "Element \"" + e + "\" in " + subName + " is not in " + supName);
    made[static_cast<std::size_t>(i)] = pos;
  }
  // A failing closure leaves the relation and maps as they were.
  const TBoolArr2 keepFlags = rec->IsSubSet;
  const auto keepMaps = rec->SubSetMaps;
  map = std::move(made);
  rec->IsSubSet[static_cast<std::size_t>(sub)][static_cast<std::size_t>(sup)] = true;
  if (!CloseSubsetMaps(*rec, err)) {
    rec->IsSubSet = keepFlags;
    rec->SubSetMaps = keepMaps;
    return AnxsetErr(Eng, "i", err);
  }
  return true;
}

bool TAnStatements::ProcessComplementarity(TAnEngine&) {
  if (ComplementarityBody()) return true;
  SetStatementFailed("COMPLEMENTARITY", ComplementarityHelpContext);
  return false;
}

// Looks among the value headers for the one whose long name is "Complementarity" and the given
// name, then hands the viewer two headers under matching names: a text header with that long name
// and a copy of the values.
bool TAnStatements::ComplementarityBody() {
  if (Eng.NumShortTokens < 2)
    return AnxsetErr(Eng, "u", "Expect Complementarity name after \"COMPLEMENTARITY\"");
  const std::string name = Cut(Eng.ShortTokenText(2), 50);
  if (Eng.NumShortTokens < 3 || Eng.ShortTokenText(3) != ";")
    return AnxsetErr(Eng, "u", "Expect ; after Complementarity name");
  THarData* har = Eng.ValueHarData;
  const THeadRec* found = nullptr;
  if (har != nullptr) {
    // A bound of 0 or less is taken as unset: the search then starts at header 1 or runs to the
    // last header.
    const std::int32_t first = CoeffValuesFirst > 0 ? CoeffValuesFirst : 1;
    const std::int32_t last = CoeffValuesLast > 0 ? CoeffValuesLast : har->NHeaders;
    const std::string want = Upper("Complementarity " + name);
    for (std::int32_t i = first; i <= last && i <= har->NHeaders; ++i) {
      const THeadRec* h = har->Headers[static_cast<std::size_t>(i)].get();
      if (h == nullptr || h->Name.size() < 4) continue;
      // Only names of the form C and three digits, such as C012, are considered.
      if (Upper(h->Name.substr(0, 1)) != "C" || !IsAllDigits(h->Name.substr(1, 3))) continue;
      // Trailing blanks are dropped, since the wanted text has none and the comparison is for the
      // whole name.
      std::string ln = h->LongName;
      while (!ln.empty() && ln.back() == ' ') ln.pop_back();
      // The search goes on after a match, so the last matching header is the one used.
      if (Upper(ln) == want) found = h;
    }
  }
  if (found == nullptr) return AnxsetErr(Eng, "u", "Unknown Complementarity \"" + name + "\"");
  std::string resName;
  if (!NextResultsHeaderName(resName)) return AnxsetErr(Eng, "u", "At present only allow 999 results arrays");
  // Both names share their three digits: a result whose name ends in 007 has its text under E007.
  const std::string exprName = "E" + resName.substr(1, 3);
  std::string err;
  TPStrVec texts;
  if (!AllocPStrVec(texts, 1, err)) return AnxsetErr(Eng, "i", err);
  // Cut to 40, the same width that is passed to Create1C.
  texts[1] = Cut(found->LongName, 40);
  PHeadRec expr;
  if (!Create1C(expr, exprName, exprName, texts, 1, 40, err)) return AnxsetErr(Eng, "i", err);
  // Both headers are made before either is handed over.
  PHeadRec res;
  if (!CloneHeader(found, res, err)) return AnxsetErr(Eng, "i", "Error cloning header");
  res->Name = resName;
  if (Viewer == nullptr) return AnxsetErr(Eng, "i", "No viewer for the results");
  if (!Viewer->AddIncomingHeader(expr, "Dravik", false, err)) return AnxsetErr(Eng, "i", err);
  if (!Viewer->AddIncomingHeader(res, "Dravik", true, err)) return AnxsetErr(Eng, "i", err);
  // The viewer is shown and the record written only after both headers were accepted.
  ShowViewerForResults();
  NoteResultInRecord(SaveMemo1, exprName, resName);
  return true;
}

}  // namespace kx
