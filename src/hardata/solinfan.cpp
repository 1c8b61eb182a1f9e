/*
 * Fills a solution-information record from header array data: sets with their elements and subset
 * relation, then variables, then coefficients, plus small readers for counts, versions and stored
 * file names. The order matters, because the argument set numbers of variables and coefficients
 * are checked against the sets already loaded, and coefficients are appended after the last
 * variable. Templates serve the two record types, with the analysis record also getting element
 * maps between sets. Tables and vectors are used from entry 1, leaving slot 0 idle. Failures
 * return false with a text in err, which the outer routines extend with what was being read.
 */
#include "hardata/solinfan.h"
#include "platform/textutil.h"

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "hardata/harhelp.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace kx {

namespace {

std::string SolS(std::int64_t v) { return std::to_string(v); }

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Cuts blanks and control characters at both ends, since everything up to the blank character
// counts as padding. The cast to unsigned char keeps bytes above 127 from comparing as negative
// and being cut too.
std::string Trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// Puts the cause on a line of its own below the heading, and leaves out the line break when there
// is no cause to show.
std::string Prefixed(const std::string& prefix, const std::string& inner) {
  return inner.empty() ? prefix : prefix + "\n" + inner;
}

// Returns false so that callers can set the message and leave in one statement. It replaces err,
// so an inner text must already be part of msg if it is to survive.
bool SolFail(std::string& err, const std::string& msg) {
  err = msg;
  return false;
}

bool HasHeader(THarData* h, const std::string& name) { return FindHeaderNo(h, name) > 0; }

// The part after the last folder separator; names may come from either platform.
std::string FileNamePart(const std::string& path) {
  const std::string t = Trim(path);
  // Both separators are searched together and the last of either wins, so C:\runs/base.sti gives
  // base.sti. A name without a separator is returned whole, after trimming.
  const std::size_t p = t.find_last_of("/\\");
  return p == std::string::npos ? t : t.substr(p + 1);
}

// Keeps two outcomes apart: false means the file's headers could not be listed, while true with
// present == false means that the header is simply not there. Callers rely on this to treat a
// missing header as normal.
bool HeaderOnFile(const std::string& fileName, const std::string& name, bool& present,
                  std::string& err) {
  std::vector<std::string> names;
  std::int32_t count = 0;
  if (!ListHeads(fileName, names, count, err)) return false;
  // The wanted name goes through MakeHeaderName4 before it is compared with the listed names.
  std::string want;
  MakeHeaderName4(name, want);
  present = std::find(names.begin(), names.end(), want) != names.end();
  return true;
}

// Gives nullptr for a number outside the table as well as for an empty slot, so one test covers
// both. The record stays owned by the table.
TSetRec* SetAt(TSetRecArr& sets, std::int32_t i) {
  if (i < 1 || static_cast<std::size_t>(i) >= sets.size()) return nullptr;
  return sets[static_cast<std::size_t>(i)].get();
}

// Confirms that entries 1..nSets exist, which lets the readers below dereference SetAt in their
// loops without testing each time.
bool CheckSets(std::int32_t nSets, TSetRecArr& sets, std::string& err) {
  for (std::int32_t i = 1; i <= nSets; ++i)
    if (SetAt(sets, i) == nullptr) return SolFail(err, "SetData[" + SolS(i) + "]=nil");
  return true;
}

bool MapsBody(THarData* h, bool axt, std::int32_t nSets, std::int32_t maxSets, std::int32_t m,
              const TIntegerArr& ssls, const TIntegerArr& ssbs, std::string& err,
              TSlInfoRec& rec);

// Sets and the subset relation; the analysis record goes on to the element
// maps, Morlane's record stops here.
template <class Rec>
bool SetSubsetBody(THarData* h, const std::string& suffix, std::int32_t maxSets,
                   std::string& err, Rec& rec) {
  // Separates the two record types at compile time. The analysis record gets tables sized for
  // maxSets, the other record tables sized for the sets actually present.
  constexpr bool kSl = std::is_same_v<Rec, TSlInfoRec>;
  const std::string sfx = Lower(suffix);
  const bool axt = sfx == ".axt" || sfx == ".gst";
  TPStrVec names;
  std::int32_t nSets = 0;
  std::int32_t len = 0;
  if (!GetStringsFromPHarData(h, "STNM", err, nSets, len, names)) return false;
  rec.SetData.clear();
  // The count is zeroed together with the table and set again only when all set records exist, so
  // a failure in between does not leave a count that points at missing records.
  rec.NKalSet = 0;
  if (nSets > maxSets)
    return SolFail(err, "Sorry, there are " + SolS(nSets) + " sets in this model but only " +
                         SolS(maxSets) + " are allowed at present.\n"
                         "Please tell the developers of this program.");
  // One more than the number of sets, because numbering starts at 1 and slot 0 stays empty.
  rec.SetData.resize(static_cast<std::size_t>(std::max(kSl ? maxSets : nSets, 0)) + 1);
  for (std::int32_t i = 1; i <= nSets; ++i) {
    PSetRec& p = rec.SetData[static_cast<std::size_t>(i)];
    if (!AllocSetRec(p, err)) return false;
    p->Name = Trim(names[static_cast<std::size_t>(i)]);
  }
  rec.NKalSet = nSets;
  auto set = [&](std::int32_t i) -> TSetRec& { return *rec.SetData[static_cast<std::size_t>(i)]; };

  if (HasHeader(h, "STLB")) {
    TPStrVec labels;
    std::int32_t n = 0;
    if (!GetStringsFromPHarData(h, "STLB", err, n, len, labels)) return false;
    // Each per-set header must have one entry per name in STNM, as all of them are indexed by the
    // same set number.
    if (n != nSets) return SolFail(err, "STLB NumString<>NumSets");
    for (std::int32_t i = 1; i <= nSets; ++i) set(i).Label = Trim(labels[static_cast<std::size_t>(i)]);
  }

  TIntegerArr sizes;
  std::int32_t n = 0;
  if (!GetIntVecFromPHarData(h, "SSZ ", err, n, sizes)) return false;
  if (n != nSets) return SolFail(err, "SSZ NumRow<>NumSets");
  for (std::int32_t i = 1; i <= nSets; ++i) {
    const std::int32_t sz = sizes[static_cast<std::size_t>(i)];
    // Zero is a valid size and gives a set without elements; a negative one would upset the
    // allocations and loops that follow.
    if (sz < 0) return SolFail(err, "Negative size " + SolS(sz) + " of set " + set(i).Name);
    set(i).NumElements = sz;
  }

  TPStrVec elst;
  if (!GetStringsFromPHarData(h, "ELST", err, n, len, elst)) return false;
  if (n != nSets) return SolFail(err, "ELST NumString<>NumSets");
  // The mark for a set whose element names are stored in STEL depends on the kind of file. Any
  // other text counts as not known, and names are then made up further down.
  const std::string knownText = axt ? "f" : "k";
  for (std::int32_t i = 1; i <= nSets; ++i)
    set(i).ElmsKnown = elst[static_cast<std::size_t>(i)] == knownText;

  TIntegerArr elad;
  if (!GetIntVecFromPHarData(h, "ELAD", err, n, elad)) return false;
  if (n != nSets) return SolFail(err, "ELAD NumRow<>NumSets");
  TPStrVec stel;
  std::int32_t nStel = 0;
  if (HasHeader(h, "STEL") && !GetStringsFromPHarData(h, "STEL", err, nStel, len, stel))
    return false;
  // Some writers give each set the position in STEL of its first name, others
  // the position after which its names begin. Names follow one another from
  // the start of STEL, so the first set with names has 1 or 0. Files whose STEL
  // also holds names of sets not marked known start later (a one-element set
  // ahead gives an offset of 1): there the offset form is the one whose last
  // names end STEL.
  std::int64_t shift = 0;
  // first becomes the ELAD value of the first known set with elements, and end the largest value
  // of ELAD plus size. Empty sets are left out because they have no names that could show which
  // form is used.
  std::int64_t first = -1, end = 0;
  for (std::int32_t i = 1; i <= nSets; ++i) {
    if (!set(i).ElmsKnown || set(i).NumElements <= 0) continue;
    const std::int64_t e = elad[static_cast<std::size_t>(i)];
    if (first < 0) first = e;
    end = std::max(end, e + set(i).NumElements);
  }
  // With sizes 3 and 2, ELAD 1, 4 and five names in STEL, end is 6, not 5, so the values are
  // positions: shift is -1 and the sets take names 1 to 3 and 4 to 5. With six names, end equals
  // 6, the values are offsets, and the sets take names 2 to 4 and 5 to 6.
  if (first >= 1 && end != nStel) shift = -1;
  std::int64_t made = kMaxMadeElementNames;
  for (std::int32_t i = 1; i <= nSets; ++i) {
    TSetRec& s = set(i);
    const std::int32_t size = s.NumElements;
    if (s.ElmsKnown) {
      // base is the position just before the set's first name, whichever form the file uses, so
      // element k is at base + k. The 64-bit type keeps the sums below from overflowing on extreme
      // ELAD values.
      const std::int64_t base = elad[static_cast<std::size_t>(i)] + shift;
      // The names must lie in STEL: checked before room is taken for them.
      if (size >= 1) {
        if (base + 1 > nStel) return SolFail(err, "StelPos>NumStel");
        if (base + 1 < 1) return SolFail(err, "StelPos<1");
        if (base + size > nStel) return SolFail(err, "StelPos>NumStel");
      }
      if (!AllocPStrVec(s.SetElms, size, err)) return false;
      for (std::int32_t k = 1; k <= size; ++k) {
        const std::int64_t pos = base + k;
        if (pos > nStel) return SolFail(err, "StelPos>NumStel");
        if (pos < 1) return SolFail(err, "StelPos<1");
        s.SetElms[static_cast<std::size_t>(k)] = Trim(stel[static_cast<std::size_t>(pos)]);
      }
    } else {
      const std::size_t digits = SolS(size).size();
      // The set name is shortened so that name and number together fit in 12 characters. A set of
      // 150 elements needs three digits, which leaves at most nine characters of its name.
      if (!MakeElementNames(s.SetElms, s.Name.substr(0, 12 - std::min<std::size_t>(digits, 12)), size, made, err))
        return false;
      // Made-up names count as known from here on, so later code need not tell them from names
      // read from the file.
      s.ElmsKnown = true;
    }
  }

  // The dimension matches that of SetData, since both are indexed by set number.
  if (!AllocIsSubset(rec, kSl ? maxSets : nSets, err)) return false;
  TIntegerArr ssls, ssbs;
  std::int32_t m = 0, mb = 0;
  if (!GetIntVecFromPHarData(h, "SSLS", err, m, ssls) ||
      !GetIntVecFromPHarData(h, "SSBS", err, mb, ssbs))
    return false;
  // SSLS and SSBS are read in parallel: pair p says that set ssls[p] is a subset of set ssbs[p].
  if (mb != m) return SolFail(err, "SSBS NumRow<>NumSubSet");
  for (std::int32_t p = 1; p <= m; ++p) {
    const std::int32_t i = ssls[static_cast<std::size_t>(p)];
    const std::int32_t j = ssbs[static_cast<std::size_t>(p)];
    if (i < 1 || i > nSets) return SolFail(err, "SSLS value " + SolS(i) + " out of range");
    if (j < 1 || j > nSets) return SolFail(err, "SSBS value " + SolS(j) + " out of range");
    rec.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = true;
  }
  // The file lists pairs, so inclusion through a third set has to be derived: A in B and B in C
  // also gives A in C. The analysis record then needs the element maps for the same pairs.
  if constexpr (!kSl) {
    return MakeTransitiveClosure(rec, nSets, err);
  } else {
    if (!MakeTransitiveClosure(rec, err)) return false;
    return MapsBody(h, axt, nSets, maxSets, m, ssls, ssbs, err, rec);
  }
}

// Builds, for each listed pair, a map from element number in the subset to element number in the
// larger set. It works on the pairs that SetSubsetBody has already range-checked, so their set
// numbers can be used as indexes directly. Maps for derived pairs are left to CloseSubsetMaps at
// the end.
bool MapsBody(THarData* h, bool axt, std::int32_t nSets, std::int32_t maxSets, std::int32_t m,
              const TIntegerArr& ssls, const TIntegerArr& ssbs, std::string& err,
              TSlInfoRec& rec) {
  auto set = [&](std::int32_t i) -> TSetRec& { return *rec.SetData[static_cast<std::size_t>(i)]; };
  std::int32_t n = 0;
  std::int32_t len = 0;
  TPStrVec sttp;
  if (!GetStringsFromPHarData(h, "STTP", err, n, len, sttp)) return false;
  // The analysis record cannot be filled from these files. By this point the sets and the subset
  // relation are already in rec, so a caller must go by the return value and not by what the
  // record holds.
  if (axt) return SolFail(err, "Do not expect AXT/GST file here");
  if (n != nSets) return SolFail(err, "STTP NumString<>NumSets");
  TIntegerArr ssio, ssmp, ssms;
  std::int32_t d = 0;
  if (!GetIntVecFromPHarData(h, "SSIO", err, n, ssio)) return false;
  if (n != m) return SolFail(err, "SSIO NumRow<>NumSubSet");
  if (!GetIntVecFromPHarData(h, "SSMP", err, d, ssmp)) return false;
  if (!GetIntVecFromPHarData(h, "SSMS", err, n, ssms)) return false;
  if (n != m) return SolFail(err, "SSMS NumRow<>NumSubSet");

  const std::size_t slots = static_cast<std::size_t>(std::max(maxSets, 0)) + 1;
  // A square table with room for maxSets in both directions. A nil map means that no element map
  // exists for that pair, which the duplicate test below and CloseSubsetMaps both depend on.
  rec.SubSetMaps.assign(slots, std::vector<TIntegerArr>(slots));
  for (std::int32_t p = 1; p <= m; ++p) {
    const std::int32_t i = ssls[static_cast<std::size_t>(p)];
    const std::int32_t j = ssbs[static_cast<std::size_t>(p)];
    TIntegerArr& map = rec.SubSetMaps[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    // A pair may be listed once; a repeat would overwrite the map already built for it.
    if (!map.IsNil()) return SolFail(err, "SubSetMaps should be nil");
    const std::int32_t sizeI = set(i).NumElements;
    const std::int32_t sizeJ = set(j).NumElements;
    if (!AllocIntegerArr(map, sizeI, err)) return false;
    // The type of the subset, not of the larger set, decides how its elements are placed.
    const std::string type = sttp[static_cast<std::size_t>(i)];
    for (std::int32_t k = 1; k <= sizeI; ++k) {
      std::int64_t pos = 0;
      if (type == "i") {
        // Elements lie next to each other in the larger set, so one offset per pair is enough.
        // Offset 2 puts elements 1, 2, 3 at positions 3, 4, 5.
        pos = static_cast<std::int64_t>(ssio[static_cast<std::size_t>(p)]) + k;
        if (pos < 1 || pos > sizeJ)
          return SolFail(err, "SSIO offset puts element " + SolS(k) + " of set " + set(i).Name +
                               " outside set " + set(j).Name);
      } else if (type == "n") {
        // Here each element has its own position, stored in SSMP, and SSMS gives the place where
        // the pair's run starts. A start of 4 and three elements use SSMP entries 4, 5 and 6,
        // hence the - 1.
        const std::int64_t at = static_cast<std::int64_t>(ssms[static_cast<std::size_t>(p)]) + k - 1;
        if (at > d) return SolFail(err, "SSMPPos exceeds DimSSMP");
        if (at < 1) return SolFail(err, "SSMPPos below 1");
        pos = ssmp[static_cast<std::size_t>(at)];
        if (pos < 1 || pos > sizeJ)
          return SolFail(err, "SSMP value " + SolS(pos) + " outside set " + set(j).Name);
      } else {
        return SolFail(err, "Unexpected set type:" + type);
      }
      map[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(pos);
    }
  }
  return CloseSubsetMaps(rec, err);
}

}  // namespace

namespace {

// Clears err first so that an old message cannot be taken for the cause, and adds the heading and
// the routine tag in one place for both record types.
template <class Rec>
bool SetSubsetData(THarData* harData, const std::string& suffix, std::int32_t maxSets,
                   std::string& err, Rec& rec) {
  err.clear();
  if (SetSubsetBody(harData, suffix, maxSets, err, rec)) return true;
  err = err.empty() ? std::string("Error reading set data") : "Error reading set data - " + err;
  err += "[GetSetSubsetDataFromPHarData]";
  return false;
}

}  // namespace

bool GetSetSubsetDataFromPHarData(THarData* harData, const std::string& suffix,
                                  std::int32_t maxSets, std::string& err, TSlInfoRec& rec) {
  return SetSubsetData(harData, suffix, maxSets, err, rec);
}

bool GetSetSubsetDataFromPHarData(THarData* harData, const std::string& suffix,
                                  std::int32_t maxSets, std::string& err, SolInfoRec& rec) {
  return SetSubsetData(harData, suffix, maxSets, err, rec);
}

// Adds the missing element maps for sets linked through a third set, and marks those pairs in
// IsSubSet. A map that is already there is kept, so one read from the file takes precedence over a
// derived one.
bool CloseSubsetMaps(TSlInfoRec& rec, std::string& err) {
  // Bounded by the set count and by the size of the map table. Without a table the bound is -1 and
  // there is nothing to do, which counts as success.
  const std::int32_t n =
      std::min<std::int32_t>(rec.NKalSet, static_cast<std::int32_t>(rec.SubSetMaps.size()) - 1);
  if (n < 1) return true;
  auto size = [&](std::int32_t s) -> std::int32_t {
    const TSetRec* p = SetAt(rec.SetData, s);
    return p ? p->NumElements : 0;
  };
  auto map = [&](std::int32_t a, std::int32_t b) -> TIntegerArr& {
    return rec.SubSetMaps[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
  };
  bool changed = true;
  // A new map can complete a longer chain that was passed over earlier in the same pass, so the
  // passes go on until one adds nothing.
  while (changed) {
    changed = false;
    for (std::int32_t i = 1; i <= n; ++i)
      for (std::int32_t j = 1; j <= n; ++j) {
        if (map(i, j).IsNil()) continue;
        for (std::int32_t k = 1; k <= n; ++k) {
          // Skips a set's map into itself, a chain whose second link is missing, and pairs that
          // already have a map.
          if (k == i || map(j, k).IsNil() || !map(i, k).IsNil()) continue;
          const std::int32_t si = size(i);
          TIntegerArr made;
          if (!AllocIntegerArr(made, si, err)) {
            err += " [CloseSubsetMaps]";
            return false;
          }
          const TIntegerArr& ij = map(i, j);
          const TIntegerArr& jk = map(j, k);
          for (std::int32_t l = 1; l <= si; ++l) {
            // Follows element l of set i to its number in set j, then to its number in set k. With
            // ij = 2, 4 and jk = 3, 5, 6, 9 the result is 5, 9. A map shorter than its set gives 0
            // here and is reported as out of range.
            const std::int32_t mid = static_cast<std::size_t>(l) < ij.size() ? ij[static_cast<std::size_t>(l)] : 0;
            if (mid < 1 || static_cast<std::size_t>(mid) >= jk.size()) {
              err = "Element map of set " + SolS(i) + " in set " + SolS(j) + " out of range [CloseSubsetMaps]";
              return false;
            }
            made[static_cast<std::size_t>(l)] = jk[static_cast<std::size_t>(mid)];
          }
          map(i, k) = std::move(made);
          if (static_cast<std::size_t>(i) < rec.IsSubSet.size() &&
              static_cast<std::size_t>(k) < rec.IsSubSet[static_cast<std::size_t>(i)].size())
            rec.IsSubSet[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = true;
          changed = true;
        }
      }
  }
  return true;
}

// The meaning of number depends on the type: columns for 2I, string length for 1C. For other types
// it is not looked at. After a mismatch head is set back to nullptr, so a caller is not left with
// a header of the wrong shape.
bool FindTypedHeaderChecked(THarData* harData, const std::string& headName,
                            const std::string& type, std::string& err, THeadRec*& head,
                            std::int32_t number) {
  if (!SeekHeader(harData, headName, type, head, err)) return false;
  if (type == "2I" && head->NCols != number) {
    err = "NumCol<>" + SolS(number) + " at header " + headName;
    head = nullptr;
    return false;
  }
  if (type == "1C" && head->StringLength != number) {
    err = "LenString<>" + SolS(number) + " at header " + headName;
    head = nullptr;
    return false;
  }
  return true;
}

// Takes the stems as stored in STIM, one per set and at most 6 characters each.
// InferIntertemporalStems works them out from the element names instead.
bool ReadIntertemporalStems(THarData* harData, std::int32_t nSets, TSetRecArr& sets,
                            std::string& err) {
  TPStrVec stems;
  std::string inner;
  if (!CheckSets(nSets, sets, inner) ||
      !GetStringsOfCountFromPHarData(harData, "STIM", inner, nSets, stems))
    return SolFail(err, Prefixed("Error reading intertemporal elemens stems from SLC file", inner));
  for (std::int32_t i = 1; i <= nSets; ++i)
    SetAt(sets, i)->IntertempStem = Trim(stems[static_cast<std::size_t>(i)]).substr(0, 6);
  return true;
}

// Finds the stem of sets whose elements run like p[0], p[1], p[2]. Set types and element names
// must be in place before the call, because sets that are not of type 'i' or have no names are
// skipped. A set that does not fit the pattern keeps an empty stem and is not an error.
bool InferIntertemporalStems(std::int32_t nSets, TSetRecArr& sets, std::string& err) {
  std::string inner;
  if (!CheckSets(nSets, sets, inner))
    return SolFail(err, Prefixed("Error inferring intertemporal element stems", inner));
  for (std::int32_t i = 1; i <= nSets; ++i) {
    TSetRec& s = *SetAt(sets, i);
    s.IntertempStem.clear();
    if (s.SetType != 'i' || !s.ElmsKnown || s.NumElements < 1 || s.SetElms.High() < s.NumElements)
      continue;
    const std::string& first = s.SetElms[1];
    const std::size_t open = first.find_last_of('[');
    // There must be a stem before the bracket and at least one character inside: p[0] has its
    // bracket at index 1 and length 4, which is exactly open + 3.
    if (open == std::string::npos || open == 0 || first.size() < open + 3 || first.back() != ']')
      continue;
    const std::string stem = first.substr(0, open);
    const std::string digits = first.substr(open + 1, first.size() - open - 2);
    if (!IsAllDigits(digits)) continue;
    std::int64_t start = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), start);
    // Digits that do not fit a 32-bit integer stop the whole routine, unlike other mismatches,
    // which just leave this set without a stem.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || start > INT32_MAX)
      return SolFail(err, Prefixed("Error inferring intertemporal element stems",
                                "\"" + digits + "\" is not a valid integer value"));
    bool fits = true;
    // The first name fixes the start, so with p[5] element 2 must be p[6] and element 3 p[7]. The
    // full stem is compared here and is cut to 6 characters only when it is stored.
    for (std::int32_t k = 2; k <= s.NumElements && fits; ++k)
      fits = s.SetElms[static_cast<std::size_t>(k)] == stem + "[" + SolS(start + k - 1) + "]";
    if (fits) s.IntertempStem = stem.substr(0, 6);
  }
  return true;
}

// Stores one type character per set. InferIntertemporalStems tests this field, so this has to run
// before it.
bool ReadSetTypes(THarData* harData, std::int32_t nSets, TSetRecArr& sets, std::string& err) {
  TCharArr types;
  std::string inner;
  if (!CheckSets(nSets, sets, inner) ||
      !GetCharsOfCountFromPHarData(harData, "STTP", inner, nSets, types))
    return SolFail(err, Prefixed("Error reading set types from Header Array file", inner));
  for (std::int32_t i = 1; i <= nSets; ++i) SetAt(sets, i)->SetType = types[static_cast<std::size_t>(i)];
  return true;
}

bool ReadSetStistValues(THarData* harData, std::int32_t nSets, TSetRecArr& sets,
                        std::string& err) {
  TIntegerArr v;
  std::string inner;
  if (!CheckSets(nSets, sets, inner) ||
      !GetIntVecOfLenFromPHarData(harData, "SIST", inner, nSets, v))
    return SolFail(err, Prefixed("Error reading STIST values from Header Array file", inner));
  for (std::int32_t i = 1; i <= nSets; ++i) SetAt(sets, i)->STIST = v[static_cast<std::size_t>(i)];
  return true;
}

namespace {

// Loads variables 1..nVars into the record and indexes their names. The sets must already be
// loaded, since argument set numbers are checked against them. NKalVar is set last, after names,
// sizes and index have all been accepted.
template <class Rec>
bool VarsBody(THarData* h, std::int32_t nVars, std::int32_t extra, std::string& err, Rec& rec,
              bool tembra, const std::string& suffix, bool lowerCase) {
  constexpr bool kSl = std::is_same_v<Rec, TSlInfoRec>;
  // The analysis record's name table is bounded; Morlane's record has its own bound.
  constexpr std::int64_t kLimit = kSl ? MaxKalVar : kMaxSolInfoVars;
  const std::string sfx = Lower(suffix);
  const bool axt = sfx == ".axt" || sfx == ".gst";
  if (nVars < 0) return SolFail(err, "Negative number of variables");
  if (static_cast<std::int64_t>(nVars) > kLimit)
    return SolFail(err, "Too many variables: " + SolS(nVars) + " (at most " + SolS(kLimit) + ")");
  // The table is allocated only if the record has none yet, with extra entries so that
  // coefficients can follow without the table growing. The limit is tested on a 64-bit sum before
  // any room is taken.
  if (rec.NSVarData == 0) {
    const std::int64_t total = static_cast<std::int64_t>(nVars) + std::max(extra, 0);
    if (total > kLimit)
      return SolFail(err, "Too many variables and coefficients: " + SolS(total) + " (at most " +
                           SolS(kLimit) + ")");
    if (!AllocSVarData(rec, static_cast<std::int32_t>(total), err)) return false;
  }
  if (rec.NSVarData < nVars) return SolFail(err, "Too few entries for " + SolS(nVars) + " variables");
  // The same data has different header names in three layouts. The suffix is decisive: for .axt
  // and .gst the madeByTembra flag has no effect. A null name for the status header means that the
  // layout has none.
  const char* hNames = axt ? "VCNM" : (tembra ? "VARS" : "VCNM");
  const char* hNArgs = axt ? "VNIN" : (tembra ? "VCNA" : "VCNI");
  const char* hArgs = axt ? "VSTN" : (tembra ? "VCAR" : "VCSN");
  const char* hStat = axt ? "VCST" : (tembra ? nullptr : "VCS0");
  const char* hType = axt ? "VCTP" : (tembra ? "VCTP" : "VCT0");
  const char* hLab = axt ? "VCLB" : (tembra ? "VCLB" : "VCL0");

  TPStrVec names, labels;
  TIntegerArr nargs, args, sizes;
  TCharArr stat, type;
  if (!GetStringsOfSizeFromPHarData(h, hNames, err, nVars, 15, names)) return false;
  if (!GetIntVecOfLenFromPHarData(h, hNArgs, err, nVars, nargs)) return false;
  // The argument lists of all variables are stored end to end, so the sum of the counts is the
  // exact length the list must have. Counts of 2, 0 and 1 need three entries: the first two belong
  // to variable 1, the third to variable 3.
  std::int64_t total = 0;
  for (std::int32_t i = 1; i <= nVars; ++i) {
    const std::int32_t a = nargs[static_cast<std::size_t>(i)];
    if (a < 0 || a > 7)
      return SolFail(err, "Variable " + Trim(names[static_cast<std::size_t>(i)]) + " has " + SolS(a) +
                           " arguments; allowed are 0 to 7");
    total += a;
  }
  if (!GetIntVecOfLenFromPHarData(h, hArgs, err, static_cast<std::int32_t>(total), args))
    return false;
  if (hStat != nullptr && !GetCharsOfCountFromPHarData(h, hStat, err, nVars, stat)) return false;
  if (!GetCharsOfCountFromPHarData(h, hType, err, nVars, type)) return false;
  if (!GetStringsOfCountFromPHarData(h, hLab, err, nVars, labels)) return false;

  std::int32_t onFile = 0;
  std::size_t argPos = 0;
  for (std::int32_t i = 1; i <= nVars; ++i) {
    auto& v = rec.SVarData[static_cast<std::size_t>(i)];
    v.Name = Trim(names[static_cast<std::size_t>(i)]);
    v.NArgs = nargs[static_cast<std::size_t>(i)];
    v.ArgSets = {};
    for (std::int32_t k = 1; k <= v.NArgs; ++k) {
      const std::int32_t s = args[++argPos];
      // Set numbers index the set table: one outside it is damage.
      if (s < 1 || s > rec.NKalSet || static_cast<std::size_t>(s) >= rec.SetData.size() ||
          !rec.SetData[static_cast<std::size_t>(s)])
        return SolFail(err, "Argument set number " + SolS(s) + " out of range for var " + v.Name);
      v.ArgSets[static_cast<std::size_t>(k)] = s;
    }
    // Without a status header each variable is given 'c', and therefore also has an entry in VNCP.
    v.VCStat = hStat != nullptr ? stat[static_cast<std::size_t>(i)] : 'c';
    v.VCType = type[static_cast<std::size_t>(i)];
    v.Label = Trim(labels[static_cast<std::size_t>(i)]);
    if constexpr (kSl) {
      v.CSPSFlag = false;
    } else {
      // This record also keeps an upper-case copy of the name and the argument sets as text, such
      // as COM*IND for two arguments. Only the letters a to z are changed.
      std::string up = v.Name;
      for (char& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      v.UpName = up;
      v.ArgSetsText.clear();
      for (std::int32_t k = 1; k <= v.NArgs; ++k)
        v.ArgSetsText += (k > 1 ? "*" : "") +
                         rec.SetData[static_cast<std::size_t>(v.ArgSets[static_cast<std::size_t>(k)])]->Name;
    }
    // VNCP has entries just for variables with status 'b' or 'c', so they are counted first to
    // know the length to ask for.
    if (v.VCStat == 'b' || v.VCStat == 'c') ++onFile;
  }
  if (!GetIntVecOfLenFromPHarData(h, "VNCP", err, onFile, sizes)) return false;
  std::int32_t p = 0;
  for (std::int32_t i = 1; i <= nVars; ++i) {
    auto& v = rec.SVarData[static_cast<std::size_t>(i)];
    // Must be the same test as in the count above, or sizes would go to the wrong variables. If
    // the second of three variables has another status, it gets size 0 and the third takes VNCP
    // entry 2.
    if (v.VCStat == 'b' || v.VCStat == 'c') {
      v.Size = sizes[static_cast<std::size_t>(++p)];
      if (v.Size < 0) return SolFail(err, "Negative size of var " + v.Name);
    } else {
      v.Size = 0;
    }
  }
  InitRBTree(rec.VarTree);
  for (std::int32_t i = 1; i <= nVars; ++i) {
    const std::string& nm = rec.SVarData[static_cast<std::size_t>(i)].Name;
    RBNode* node = nullptr;
    // The index leads from a name to its entry number. With lowerCase the keys are lowered, so two
    // names that differ only in case are refused as duplicates, while the record keeps the name as
    // read.
    const int r = InsertKeyInRBTree(rec.VarTree, lowerCase ? Lower(nm) : nm, node);
    if (r == 2) return SolFail(err, "Duplicate name in VarInfo file");
    if (r != 1) return SolFail(err, "Variable name is blank");
    node->Value = i;
  }
  rec.NKalVar = nVars;
  return true;
}

// Appends c coefficients behind the entries already counted in NKalVar and adds their names to the
// same index. NKalVar grows only at the very end, so after a failure the new entries are not
// counted.
bool CoeffsBody(bool lowerCase, std::int32_t c, THarData* h, std::string& err, TSlInfoRec& rec) {
  if (c < 0) return SolFail(err, "Negative number of coefficients");
  TPStrVec names;
  if (!GetStringsOfSizeFromPHarData(h, "CSNM", err, c, 12, names)) return false;
  const std::int64_t sum = static_cast<std::int64_t>(rec.NKalVar) + c;
  if (sum > MaxKalVar) {
    ShowMsg(MsgKind::Error,
            "Sorry, not enough memory to load this file.\n"
            "Please notify the developers of this program that SolInfAN.MaxKalVar needs to\n"
            " to be increased to at least " + SolS(sum) + ".");
    return SolFail(err, "SolInfAN.MaxKalVar is too small");
  }
  // Needed when the table was allocated without enough extra entries. Resizing keeps the variables
  // already loaded.
  if (rec.NSVarData < sum) {
    rec.SVarData.resize(static_cast<std::size_t>(sum) + 1);
    rec.NSVarData = static_cast<std::int32_t>(sum);
  }
  TPStrVec labels;
  TCharArr types;
  TIntegerArr nargs, args, md, mc;
  if (!GetStringsOfCountFromPHarData(h, "CSLB", err, c, labels)) return false;
  if (!GetCharsOfCountFromPHarData(h, "CSTP", err, c, types)) return false;
  if (!GetIntVecOfLenFromPHarData(h, "CSNI", err, c, nargs)) return false;
  std::int64_t total = 0;
  for (std::int32_t i = 1; i <= c; ++i) {
    const std::int32_t a = nargs[static_cast<std::size_t>(i)];
    if (a < 0 || a > 7)
      return SolFail(err, "Coefficient " + Trim(names[static_cast<std::size_t>(i)]) + " has " +
                           SolS(a) + " arguments; allowed are 0 to 7");
    total += a;
  }
  if (!GetIntVecOfLenFromPHarData(h, "CSSN", err, static_cast<std::int32_t>(total), args))
    return false;
  if (!GetIntVecOfLenFromPHarData(h, "CSMD", err, c, md) ||
      !GetIntVecOfLenFromPHarData(h, "CSMC", err, c, mc))
    return false;
  TPStrVec csps;
  // CSPS and CSIU are optional. Without them the two marks stay false, but a header that is
  // present must have one string per coefficient.
  const bool hasCsps = HasHeader(h, "CSPS");
  if (hasCsps && !GetStringsOfCountFromPHarData(h, "CSPS", err, c, csps)) return false;
  TPStrVec csiu;
  const bool hasCsiu = HasHeader(h, "CSIU");
  if (hasCsiu && !GetStringsOfCountFromPHarData(h, "CSIU", err, c, csiu)) return false;

  // With 10 variables loaded, coefficient 3 goes to entry 13.
  const std::int32_t base = rec.NKalVar;
  std::size_t argPos = 0;
  for (std::int32_t i = 1; i <= c; ++i) {
    TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(base + i)];
    // Starts from an empty record, so that no field of an earlier load survives in a reused entry.
    v = TSlVarRec{};
    v.Name = Trim(names[static_cast<std::size_t>(i)]);
    v.VCStat = 'C';
    v.Label = Trim(labels[static_cast<std::size_t>(i)]);
    v.VCType = types[static_cast<std::size_t>(i)];
    v.NArgs = nargs[static_cast<std::size_t>(i)];
    // Integer coefficients with more than two arguments are kept as type 'r'. This comes before
    // the mapping test, which accepts only type 'i'.
    if (v.VCType == 'i' && v.NArgs > 2) v.VCType = 'r';
    for (std::int32_t k = 1; k <= v.NArgs; ++k) {
      const std::int32_t s = args[++argPos];
      if (s < 1 || s > rec.NKalSet)
        return SolFail(err, "Argument set number " + SolS(s) + " out of range for coefficient " + v.Name);
      v.ArgSets[static_cast<std::size_t>(k)] = s;
    }
    const std::int32_t a = md[static_cast<std::size_t>(i)];
    const std::int32_t b = mc[static_cast<std::size_t>(i)];
    // Mapping data comes as a pair: 3 and 5 make the coefficient type 'm' with those two numbers,
    // 0 and 0 mean there is none, and 3 and 0 is an error.
    if (a > 0 && b > 0) {
      if (v.VCType != 'i' || v.NArgs != 1)
        return SolFail(err, "Mapping data for coefficient " + v.Name +
                             " which is not an integer coefficient of one argument");
      v.MapInt1 = a;
      v.MapInt2 = b;
      v.VCType = 'm';
    } else if (a != 0 || b != 0) {
      return SolFail(err, "Unexpected mapping data " + SolS(a) + ", " + SolS(b) + " for coefficient " + v.Name);
    }
    // The test for an empty string must come before its first character is read.
    v.CSPSFlag = hasCsps && !csps[static_cast<std::size_t>(i)].empty() &&
                 csps[static_cast<std::size_t>(i)][0] == 'y';
    v.CSIUMark = hasCsiu && !csiu[static_cast<std::size_t>(i)].empty() &&
                 csiu[static_cast<std::size_t>(i)][0] == 'y';
  }
  // An existing index is extended, not rebuilt, so a coefficient that has the name of a variable
  // is refused as a duplicate. A new one is made only if no index exists yet.
  if (!rec.VarTree.Head) InitRBTree(rec.VarTree);
  for (std::int32_t i = 1; i <= c; ++i) {
    const std::string& nm = rec.SVarData[static_cast<std::size_t>(base + i)].Name;
    RBNode* node = nullptr;
    const int r = InsertKeyInRBTree(rec.VarTree, lowerCase ? Lower(nm) : nm, node);
    if (r == 2) return SolFail(err, "Duplicate name in VarInfo file");
    if (r != 1) return SolFail(err, "Coefficient name is blank");
    node->Value = base + i;
  }
  rec.NKalVar = base + c;
  return true;
}

}  // namespace

namespace {

// Shared by both AddVarsToSolInfo overloads, so the heading before the cause is the same for
// either record type.
template <class Rec>
bool AddVars(THarData* harData, std::int32_t nVars, std::int32_t extra, std::string& err,
             Rec& rec, bool madeByTembra, const std::string& suffix, bool lowerCase) {
  err.clear();
  if (VarsBody(harData, nVars, extra, err, rec, madeByTembra, suffix, lowerCase)) return true;
  err = err.empty() ? std::string("Error reading Variable info")
                    : "Error reading Variable info - " + err;
  return false;
}

}  // namespace

bool AddVarsToSolInfo(THarData* harData, std::int32_t nVars, std::int32_t extra,
                      std::string& err, TSlInfoRec& rec, bool madeByTembra,
                      const std::string& suffix, bool lowerCase) {
  return AddVars(harData, nVars, extra, err, rec, madeByTembra, suffix, lowerCase);
}

bool AddVarsToSolInfo(THarData* harData, std::int32_t nVars, std::int32_t extra,
                      std::string& err, SolInfoRec& rec, bool madeByTembra,
                      const std::string& suffix, bool lowerCase) {
  return AddVars(harData, nVars, extra, err, rec, madeByTembra, suffix, lowerCase);
}

// Call this after AddVarsToSolInfo, since the entries are placed after the NKalVar entries counted
// there.
bool AddCoeffsToSolInfo(bool lowerCase, std::int32_t nCoeffs, THarData* harData,
                        std::string& err, TSlInfoRec& rec) {
  err.clear();
  if (CoeffsBody(lowerCase, nCoeffs, harData, err, rec)) return true;
  err = err.empty() ? std::string("Error reading Coefficient info")
                    : "Error reading Coefficient info - " + err;
  return false;
}

// The number of variables is the length of the vector of argument counts, which has one entry per
// variable. The header chosen must be the one that VarsBody reads as hNArgs for the same layout.
bool ReadVarCountFromPHarData(THarData* harData, bool axtGst, bool madeByTembra,
                              std::string& err, std::int32_t& count) {
  const char* name = axtGst ? "VNIN" : (madeByTembra ? "VCNA" : "VCNI");
  std::string inner;
  if (!GetLenIntVecFromPHarData(harData, name, inner, count))
    return SolFail(err, "Error reading number of variables\n" + inner);
  return true;
}

// Uses CSNI when the file has it and CNIN otherwise. Either way the count is the length of the
// vector, not a value stored in it.
bool ReadCoeffCountHeader(const std::string& fileName, std::int32_t& count, std::string& err) {
  std::string inner;
  bool present = false;
  if (!HeaderOnFile(fileName, "CSNI", present, inner) ||
      !GetLenIntVecFromFile(fileName, present ? "CSNI" : "CNIN", inner, count))
    return SolFail(err, "Error reading number of coefficients\n" + inner);
  return true;
}

bool ReadVarCountHeader(const std::string& fileName, std::int32_t& count, std::string& err) {
  std::string inner;
  if (!GetLenIntVecFromFile(fileName, "VCNI", inner, count))
    return SolFail(err, "Error reading number of variables\n" + inner);
  return true;
}

// The length of the vector of set sizes is the number of sets, because SSZ has one entry for each.
bool ReadSetCountHeader(const std::string& fileName, std::int32_t& count, std::string& err) {
  std::string inner;
  if (!GetLenIntVecFromFile(fileName, "SSZ ", inner, count))
    return SolFail(err, "Error reading number of sets\n" + inner);
  return true;
}

// VRNO must hold exactly one integer, found at index 1 because these vectors count from 1.
bool ReadSLCVersion(const std::string& fileName, std::int32_t& version, std::string& err) {
  TIntegerArr v;
  std::string inner;
  if (!GetIntVecOfLenFromFile(fileName, "VRNO", inner, 1, v))
    return SolFail(err, Prefixed("Error reading version number from SLC file", inner));
  version = v[1];
  return true;
}

bool ReadUDCAVCVersion(const std::string& fileName, std::int32_t& version, std::string& err) {
  bool present = false;
  std::string inner;
  if (!HeaderOnFile(fileName, "VRNO", present, inner))
    return SolFail(err, Prefixed("Error reading version number from SLC file", inner));
  // A file without VRNO counts as version 1. Failing to list the headers is still an error, so an
  // unreadable file is not taken for version 1.
  if (!present) {
    version = 1;
    return true;
  }
  return ReadSLCVersion(fileName, version, err);
}

// TSFN must hold two strings, the VLD name first and the STI name second. Folders are dropped, so
// the caller has to supply the place to look in. The outputs are left unchanged on failure.
bool ReadVLDandSTIFromAXTGSTFile(const std::string& fileName, std::string& vldFile,
                                 std::string& stiFile, std::string& err) {
  TPStrVec t;
  if (!GetStringsOfSizeFromFile(fileName, "TSFN", err, 2, 256, t)) {
    err += " [ReadVLDandSTIFromAXTGSTFile]";
    return false;
  }
  vldFile = FileNamePart(t[1]);
  stiFile = FileNamePart(t[2]);
  return true;
}

bool ReadCMFNameFromAXTGSTFile(const std::string& fileName, std::string& cmfFile,
                               std::string& err) {
  TPStrVec t;
  if (!GetStringsOfSizeFromFile(fileName, "CMFN", err, 1, 256, t)) {
    err += " [ReadVLDandSTIFromAXTGSTFile]";
    return false;
  }
  // The folder is dropped here too, leaving the bare file name.
  cmfFile = FileNamePart(t[1]);
  return true;
}

}  // namespace kx
