/*
 * Builds and uses a library of the sets found in a file's headers, one record per upper-cased name
 * and size, held in slots that count from 1 so that 0 can mean no set. StoreHARFileSets passes the
 * headers to StoreHeaderSets, which adds sets through AddToSetStore, then sorts the library and
 * renumbers the headers' SetStoreIndex. FindSubsets keys its maps by slot number, so it has to run
 * again whenever slots move. The other routines look sets up by key, to refresh header labels, or
 * walk the library to write sets out as headers or text.
 */
#include "hardata/setstore.h"

#include "platform/textutil.h"
#include "foundations/txtfile.h"
#include "hardata/kaltypes.h"
#include "hardata/rdkaltxt.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kx {

namespace {

std::string SetS(std::int64_t v) { return std::to_string(v); }

std::string SetstoreCut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

bool SetstoreNameChar(char c) {
  return (c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_';
}

// A nil Elements means the names are unknown. A known empty set holds slot 0 only and still passes
// this test, so callers must look at NumElements before reading slot 1.
bool SetstoreHasElements(const TSetStoreRecxx* s) { return s != nullptr && !s->Elements.IsNil(); }

// A slot past the end reads as an empty string, returned by reference to a static so that the
// result stays valid. s must not be null, and i must not be negative.
const std::string& Elem(const TSetStoreRecxx* s, std::int32_t i) {
  static const std::string empty;
  return static_cast<std::int64_t>(i) <= s->Elements.High() ? s->Elements[static_cast<std::size_t>(i)]
                                                            : empty;
}

// The check runs on a copy and its message is dropped, so the caller sees neither a changed name
// nor an error text.
bool LegalHeaderName(const std::string& name) {
  std::string n = name;
  std::string e;
  return CheckHeaderName(n, e);
}

// An element name's match key packed into 16 bytes: its first 12
// characters upper-cased (names hold no NUL characters).
struct Key12 {
  // a holds characters 1 to 8 and b characters 9 to 12. Unused bytes stay zero, so a shorter name
  // never equals a longer one.
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const Key12&) const = default;
};
// Only spreads the keys over the buckets. Equality compares both words in full, so a collision
// costs time but never merges two names.
struct Key12Hash {
  std::size_t operator()(const Key12& k) const noexcept {
    std::uint64_t h = k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull + (k.a << 6) + (k.a >> 2));
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};
// Cuts and folds case as SetElementMatchKey does. The two must stay in step, or FindSubsets and
// CheckDupeElms would disagree on which names are the same. "coal" packs as C, O, A, L in the four
// lowest bytes of a, with b zero.
Key12 PackKey12(const std::string& name) {
  unsigned char c[16] = {};
  const std::size_t n = std::min<std::size_t>(name.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    char ch = name[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    c[i] = static_cast<unsigned char>(ch);
  }
  Key12 k;
  for (int i = 0; i < 8; ++i) k.a |= static_cast<std::uint64_t>(c[i]) << (8 * i);
  for (int i = 0; i < 8; ++i) k.b |= static_cast<std::uint64_t>(c[8 + i]) << (8 * i);
  return k;
}

}  // namespace

std::string SetElementMatchKey(const std::string& name) { return UpperAscii(SetstoreCut(name, 12)); }

// The Check routines return true when their condition is broken. A store that is already held is
// therefore refused here, not replaced.
bool InitSetStore(PSetStore& store, std::string& err) {
  if (CheckIsNil(store.get(), err)) {
    err += "[InitSetStore]";
    return false;
  }
  store = std::make_unique<TSetStore>();
  return true;
}

bool FreeSetStore(PSetStore& store, std::string&) {
  store.reset();
  return true;
}

// Drops this holder's reference only; the record lives on while another holder shares it.
bool FreeSetStoreRec(PSetStoreRec& set, std::string&) {
  set.reset();
  return true;
}

// The size is part of the identity, so one name with two sizes makes two sets: "com" with 57
// elements gives "COM(57)". Lookups compare this text exactly, so keys should be built here.
void MakeSetKey(std::int32_t size, const std::string& name, std::string& key) {
  key = UpperAscii(name) + "(" + SetS(size) + ")";
}

std::string MakeSetKey(std::int32_t size, const std::string& name) {
  std::string k;
  MakeSetKey(size, name, k);
  return k;
}

// Keeps the case of the name as given, so the result is for display and is not a key for
// FindSetByKey.
std::string SetNameAndSize(const TSetStoreRecxx* set) {
  if (set == nullptr) return "?";
  return set->SetName + "(" + SetS(set->NumElements) + ")";
}

std::int32_t FindSetByKey(const TSetStore* store, const std::string& key) {
  if (store == nullptr) return 0;
  for (std::int32_t i = 1; i <= store->NumSets; ++i) {
    const auto& s = store->Sets[static_cast<std::size_t>(i)];
    if (s && s->Key == key) return i;
  }
  return 0;
}

// Returns true for a set whose names are unknown, with index filled in and elements null, so
// callers must test both. The pointer given back reaches into the library's own record and must
// not outlive it.
bool FindSetInStore(const TSetStore* store, const std::string& name, std::int32_t size,
                    std::int32_t& index, const TPStrVec*& elements) {
  elements = nullptr;
  // The name is cut as AddToSetStore cuts it; without that, an overlong name would be stored but
  // never found again.
  index = FindSetByKey(store, MakeSetKey(size, SetstoreCut(name, MaxSetNameLen)));
  if (index == 0) return false;
  const auto& s = store->Sets[static_cast<std::size_t>(index)];
  if (!s->Elements.IsNil()) elements = &s->Elements;
  return true;
}

// Repeated names are reported through found, with a true result; false is kept for a list that is
// too short to check.
bool CheckDupeElms(const TPStrVec& elements, std::int32_t size, std::int32_t& first,
                   std::int32_t& second, bool& found, std::string& err) {
  first = 0;
  second = 0;
  found = false;
  if (size > 0 && elements.High() < size) {
    err = "Element list shorter than the set[CheckDupeElms]";
    return false;
  }
  // The first pair in the order (i, then j > i): the smallest i that has a
  // later namesake, with its nearest namesake.
  std::unordered_map<std::string, std::int32_t> firstSeen;
  firstSeen.reserve(static_cast<std::size_t>(std::max(size, 0)));
  for (std::int32_t j = 1; j <= size; ++j) {
    auto [it, fresh] = firstSeen.try_emplace(SetElementMatchKey(elements[static_cast<std::size_t>(j)]), j);
    // The map keeps the first position of each name, and a later hit replaces the pair only if its
    // first position is smaller. For A, B, B, A the third name gives 2 and 3, then the fourth
    // gives 1 and 4, which stands.
    if (!fresh && (!found || it->second < first)) {
      found = true;
      first = it->second;
      second = j;
    }
  }
  return true;
}

// The key is looked up before anything else, so a set already present is found even when the
// library is full, and its stored element names are neither compared nor replaced. Since a refusal
// also returns true, callers tell it from success by index being 0.
bool AddToSetStore(TSetStore* store, const std::string& name, const std::string& description,
                   std::int32_t size, const std::string& headerName, bool fromHeader,
                   const TPStrVec* elements, bool& added, std::int32_t& index, std::string& err) {
  added = false;
  index = 0;
  if (CheckNotNil(store, err)) {
    err += "[AddToSetStore]";
    return false;
  }
  const std::string setName = SetstoreCut(name, MaxSetNameLen);
  const std::string key = MakeSetKey(size, setName);
  if (const std::int32_t at = FindSetByKey(store, key); at != 0) {
    index = at;
    auto& s = store->Sets[static_cast<std::size_t>(at)];
    // The first description that is not empty wins; later ones are ignored.
    if (s->Description.empty()) s->Description = Trim(description);
    return true;
  }
  if (store->NumSets >= SetStoreCapacity) {
    err = "Too many sets[AddToSetStore]";
    return false;
  }
  // A nil vector is treated like no vector at all: the set is stored with its names unknown and
  // the name checks are passed over.
  if (elements != nullptr && elements->IsNil()) elements = nullptr;
  if (elements != nullptr) {
    if (size > 0 && elements->High() < size) {
      err = "Set " + setName + " has fewer element names than its size";
      return true;
    }
    for (std::int32_t i = 1; i <= size; ++i)
      if (!CheckElementName((*elements)[static_cast<std::size_t>(i)], err)) return true;
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool dup = false;
    if (!CheckDupeElms(*elements, size, a, b, dup, err)) return true;
    if (dup) {
      err = "Elements " + SetS(a) + " and " + SetS(b) + " are the same";
      return true;
    }
  }
  auto s = std::make_shared<TSetStoreRecxx>();
  s->SetName = setName;
  s->HeaderName = SetstoreCut(Trim(headerName), 4);
  s->FromHeader = fromHeader;
  s->NumElements = size;
  s->Description = Trim(description);
  s->Key = key;
  // The names are copied one by one, so the record does not depend on the header's vector.
  // MaxElementLength is gathered on the way, because SetRecToHeadRec takes the string length from
  // it.
  if (elements != nullptr && size > 0) {
    if (!AllocPStrVec(s->Elements, size, err)) {
      err += "[AddToSetStore]";
      return false;
    }
    for (std::int32_t i = 1; i <= size; ++i) {
      s->Elements[static_cast<std::size_t>(i)] = (*elements)[static_cast<std::size_t>(i)];
      s->MaxElementLength = std::max<std::int32_t>(
          s->MaxElementLength, static_cast<std::int32_t>(s->Elements[static_cast<std::size_t>(i)].size()));
    }
  } else if (elements != nullptr) {
    // A known empty set: slot 0 only, so that it still counts as having names.
    s->Elements.TryAllocate(1);
  }
  // The record enters the library only after every check and allocation has succeeded, so a
  // failure or refusal leaves NumSets and the slots as they were.
  store->Sets[static_cast<std::size_t>(++store->NumSets)] = std::move(s);
  added = true;
  index = store->NumSets;
  return true;
}

// Takes the first word other than "Set" as the name and the text behind it as the description:
// "Set COM commodities" gives COM and "commodities". An empty setName tells the callers that the
// header is a mapping and holds no set.
void ParseSetLongName(const std::string& longName, std::int32_t size,
                      const std::string& headerName, std::string& description,
                      std::string& setName) {
  std::string rest = longName;
  std::string word;
  bool last = false;
  for (;;) {
    std::size_t a = 0;
    while (a < rest.size() && !SetstoreNameChar(rest[a])) ++a;
    // Leading punctuation goes first, so a word always starts with a name character; marks inside
    // it are removed below, and "CO-M" becomes "COM". Each pass cuts off a word with its blank, so
    // the loop ends at the last word at the latest.
    rest.erase(0, a);
    const std::size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
      word = rest.substr(0, blank);
      rest.erase(0, blank + 1);
    } else {
      word = rest;
      last = true;
    }
    word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return !SetstoreNameChar(c); }),
               word.end());
    if (UpperAscii(word) == "SET" && !last) continue;
    break;
  }
  if (UpperAscii(word) == "MAPPING") {
    setName.clear();
    description.clear();
    return;
  }
  // With nothing usable as a name, one is made from the size and the header: 5 elements in header
  // "H1" give "Set5_H1".
  if (word.empty() || UpperAscii(word) == "SET") word = "Set" + SetS(size) + "_" + Trim(headerName);
  setName = SetstoreCut(word, MaxSetNameLen);
  description = Trim(rest);
}

// Describes the set in a 1C header without touching any library: the key, a blank and the
// description, as in "COM(57) commodities". On failure text stays empty and err tells why the
// header does not qualify.
bool SetFrom1CHeader(const THeadRec* h, std::string& text, std::string& err) {
  text.clear();
  auto fail = [&](const std::string& m) {
    err = m + "[SetFrom1CHeader]";
    return false;
  };
  if (h == nullptr) return fail("nil header");
  if (h->Type != "1C") return fail("not a 1C header");
  if (h->StringLength > MaxSetNameLen) return fail("Strings too long -- max is " + SetS(MaxSetNameLen));
  std::string desc;
  std::string name;
  ParseSetLongName(h->LongName, h->NStrings, h->Name, desc, name);
  if (name.empty()) return fail("Seems to be a mapping");
  TPStrVec empty;
  const TPStrVec& v = h->StringRec.IsNil() ? empty : h->StringRec;
  for (std::int32_t i = 1; i <= h->NStrings; ++i) {
    // A name that the vector does not hold is checked as an empty string, so the vector is never
    // read past its end.
    const std::string s = static_cast<std::int64_t>(i) <= v.High() ? v[static_cast<std::size_t>(i)] : "";
    std::string why;
    if (!CheckElementName(s, why)) return fail("Illegal element name \"" + s + "\"\n" + why);
  }
  if (h->NStrings > 0 && !v.IsNil()) {
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool dup = false;
    std::string why;
    if (CheckDupeElms(v, h->NStrings, a, b, dup, why) && dup)
      return fail("Elements " + SetS(a) + " and " + SetS(b) + " are the same: \"" +
                  v[static_cast<std::size_t>(a)] + "\"");
  }
  text = MakeSetKey(h->NStrings, name) + " " + desc;
  return true;
}

// A 1C header yields at most one set, a RE header one for each named dimension, and other types
// none. A mapping, an overlong 1C header or a type without sets is not an error: the result is
// true with numAdded 0.
bool StoreHeaderSets(TSetStore* store, THeadRec* h, std::int32_t& numAdded, std::string& err) {
  numAdded = 0;
  if (CheckNotNil(store, err) || CheckNotNil(h, err)) {
    err += "[StoreHeaderSets]";
    return false;
  }
  if (h->Type == "1C" && h->StringLength <= MaxSetNameLen) {
    std::string desc;
    std::string name;
    ParseSetLongName(h->LongName, h->NStrings, h->Name, desc, name);
    if (name.empty()) return true;
    bool added = false;
    std::int32_t index = 0;
    const TPStrVec* el = h->StringRec.IsNil() ? nullptr : &h->StringRec;
    // A header with no strings has a nil vector, which AddToSetStore would take as names unknown.
    // The shared vector with slot 0 only marks the set as known and empty instead.
    if (el == nullptr && h->NStrings == 0) {
      static const TPStrVec none = [] {
        TPStrVec v;
        v.TryAllocate(1);
        return v;
      }();
      el = &none;
    }
    // A set refused for its element names does not end up here, since AddToSetStore returns true
    // for it; the header is then passed over with added false.
    if (!AddToSetStore(store, name, desc, h->NStrings, h->Name, true, el, added, index, err)) {
      err += "[StoreHeaderSets]";
      return false;
    }
    if (added) ++numAdded;
    return true;
  }
  if (h->Type != "RE") return true;
  TInt7 idx{};
  for (int k = 1; k <= h->NDim && k <= 7; ++k) {
    // Dims, DimNames and SetElements are filled from the back, while RDelst counts from the front:
    // dimension 1 sits in slot 7, dimension 2 in slot 6.
    const int p = 8 - k;
    // Dimensions skipped here keep index 0 in idx, which means no set.
    if (h->Dims[p] <= 0 || h->RE.RDelst[k] == 'e' || h->DimNames[p].empty()) continue;
    bool same = false;
    for (int j = 1; j < k; ++j) {
      // A name that an earlier dimension of this header already used takes over that dimension's
      // index, with no second lookup.
      if (h->RE.RDelst[j] != 'e' && h->DimNames[8 - j] == h->DimNames[p]) {
        idx[p] = idx[8 - j];
        same = true;
        break;
      }
    }
    if (same) continue;
    bool added = false;
    std::int32_t index = 0;
    const TPStrVec* el = h->SetElements[p] ? h->SetElements[p].get() : nullptr;
    if (!AddToSetStore(store, h->DimNames[p], "", h->Dims[p], h->Name, false, el, added, index,
                       err)) {
      err += "[StoreHeaderSets]";
      return false;
    }
    if (added) ++numAdded;
    idx[p] = index;
  }
  // Assigned only when every dimension has gone through, so a failure part way leaves the header's
  // former indices in place.
  h->SetStoreIndex = idx;
  return true;
}

// Expects slots 1 to NumSets to be filled. SubsetMaps is not renumbered here, so FindSubsets must
// run after the sort. With REG(5) in slot 1 and COM(57) in slot 2, perm[1] becomes 2 and perm[2]
// becomes 1.
void SortSetStore(TSetStore* store, std::vector<std::int32_t>* perm) {
  if (store == nullptr) return;
  const std::int32_t n = store->NumSets;
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  // Keys are unique within a library, so every correct sort gives one order.
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    // Keys compare as plain text, so sizes do not sort as numbers: "COM(10)" comes before
    // "COM(9)". The bracket sorts below digits and letters, which puts "COM(57)" before "COM2(3)".
    return store->Sets[static_cast<std::size_t>(a)]->Key < store->Sets[static_cast<std::size_t>(b)]->Key;
  });
  // Keeps the full slot count and not just NumSets, because AddToSetStore writes to the next slot
  // without growing the vector.
  std::vector<PSetStoreRec> sorted(store->Sets.size());
  if (perm) perm->assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t from = order[static_cast<std::size_t>(i)];
    sorted[static_cast<std::size_t>(i + 1)] = std::move(store->Sets[static_cast<std::size_t>(from)]);
    if (perm) (*perm)[static_cast<std::size_t>(from)] = i + 1;
  }
  store->Sets = std::move(sorted);
}

namespace {

// 1C headers go first because the first record stored for a key wins. Were a RE header to come
// earlier, the set would carry that header's name and FromHeader false.
bool IsSetHeaderCandidate(const THeadRec* h, bool firstPass) {
  return h != nullptr && ((h->Type == "1C") == firstPass);
}

}  // namespace

// Adds to the library it is given, or starts one when store is nil. A failure leaves the sets
// added so far in place, which is why ReFreshSetsFromHAR works on a separate store.
bool StoreHARFileSets(PSetStore& store, THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[StoreHARFileSets]";
    return false;
  }
  if (!store && !InitSetStore(store, err)) {
    err += "[StoreHARFileSets]";
    return false;
  }
  for (bool firstPass : {true, false}) {
    for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
      THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
      if (!IsSetHeaderCandidate(r, firstPass)) continue;
      std::int32_t n = 0;
      std::string why;
      if (!StoreHeaderSets(store.get(), r, n, why)) {
        err = why + "[StoreHARFileSets]";
        return false;
      }
    }
  }
  std::vector<std::int32_t> perm;
  SortSetStore(store.get(), &perm);
  // The sort moved the sets: the headers' indices follow them.
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r == nullptr) continue;
    for (int p = 1; p <= 7; ++p) {
      // perm covers the slots in use before the sort. Index 0, for no set, stays 0.
      const std::int32_t old = r->SetStoreIndex[p];
      if (old > 0 && old < static_cast<std::int32_t>(perm.size()))
        r->SetStoreIndex[p] = perm[static_cast<std::size_t>(old)];
    }
  }
  return true;
}

// Builds a new library from the file, then carries over the old sets that the file no longer
// yields. The new library has no subset maps, so FindSubsets has to be run again afterwards.
bool ReFreshSetsFromHAR(PSetStore& store, THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[ReFreshSetsFromHAR]";
    return false;
  }
  // Keep the headers' indices so that a refused rebuild leaves them as they were.
  std::vector<TInt7> savedIdx(static_cast<std::size_t>(h->NHeaders) + 1);
  for (std::int32_t i = 1; i <= h->NHeaders; ++i)
    if (const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get())
      savedIdx[static_cast<std::size_t>(i)] = r->SetStoreIndex;
  auto restore = [&]() {
    for (std::int32_t i = 1; i <= h->NHeaders; ++i)
      if (THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get())
        r->SetStoreIndex = savedIdx[static_cast<std::size_t>(i)];
  };
  PSetStore fresh;
  if (!StoreHARFileSets(fresh, h, err)) {
    restore();
    err += "[ReFreshSetsFromHAR]";
    return false;
  }
  std::vector<PSetStoreRec> moving;
  if (store) {
    for (std::int32_t i = 1; i <= store->NumSets; ++i) {
      // The list shares the records and does not take them, so the old library is still whole if
      // the capacity check below fails.
      const PSetStoreRec& s = store->Sets[static_cast<std::size_t>(i)];
      if (s && FindSetByKey(fresh.get(), s->Key) == 0) moving.push_back(s);
    }
  }
  if (fresh->NumSets + static_cast<std::int64_t>(moving.size()) > SetStoreCapacity) {
    restore();
    err = "Too many sets[ReFreshSetsFromHAR]";
    return false;
  }
  for (PSetStoreRec& s : moving) {
    // The records are changed only after the last check that can fail. A carried-over set has no
    // header in the file any more, so its header name is cleared.
    s->FromHeader = false;
    s->HeaderName.clear();
    // Appending behind the sorted sets keeps the header indices valid, but the library as a whole
    // need no longer be in key order.
    fresh->Sets[static_cast<std::size_t>(++fresh->NumSets)] = std::move(s);
  }
  store = std::move(fresh);
  return true;
}

// Numbers the element names, picks candidate pairs, checks each candidate in full and records the
// position of every element. Names match on their first 12 characters without regard to case. The
// maps are rebuilt from nothing, and are to be used only after a true result.
bool FindSubsets(TSetStore* store, std::string& err) {
  if (CheckNotNil(store, err)) {
    err += "[FindSubsets]";
    return false;
  }
  const std::int32_t n = store->NumSets;
  store->SubsetMaps = TSubsetMaps{};
  store->SubsetMaps.Held = true;
  store->SubsetMapSize = n;
  store->NumSubsetPairs = 0;

  // Element names become small integers, and each name lists the sets that
  // hold it. A candidate superset b of a must hold a's rarest name; each b
  // then checks its candidates through one table of b's first positions.
  std::unordered_map<Key12, std::int32_t, Key12Hash> ids;
  ids.reserve(1024);
  std::vector<std::vector<std::int32_t>> elemIds(static_cast<std::size_t>(n) + 1);
  std::vector<std::vector<std::int32_t>> postings;
  std::vector<std::int32_t> mark;
  for (std::int32_t b = 1; b <= n; ++b) {
    const TSetStoreRecxx* s = store->Sets[static_cast<std::size_t>(b)].get();
    if (!SetstoreHasElements(s)) continue;
    auto& ev = elemIds[static_cast<std::size_t>(b)];
    ev.reserve(static_cast<std::size_t>(std::max(s->NumElements, 0)));
    for (std::int32_t i = 1; i <= s->NumElements; ++i) {
      // The new id is taken from the map's size before the insertion, so ids run from 0 without
      // gaps and can index postings, mark and firstPos.
      auto [it, fresh] = ids.try_emplace(PackKey12(Elem(s, i)), static_cast<std::int32_t>(ids.size()));
      if (fresh) {
        postings.emplace_back();
        mark.push_back(0);
      }
      const std::int32_t id = it->second;
      ev.push_back(id);
      // mark holds the last set that was listed for a name, so a name repeated within one set
      // lists that set once. Sets count from 1, so the initial 0 matches none.
      if (mark[static_cast<std::size_t>(id)] != b) {
        mark[static_cast<std::size_t>(id)] = b;
        postings[static_cast<std::size_t>(id)].push_back(b);
      }
    }
  }

  std::vector<std::vector<std::int32_t>> candidates(static_cast<std::size_t>(n) + 1);
  std::vector<std::vector<std::int32_t>> supers(static_cast<std::size_t>(n) + 1);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  auto record = [&](std::int32_t a, std::int32_t b, TLongIntArr&& v) {
    // The first set goes in the high 32 bits and the second in the low ones, exactly as
    // TSubsetMaps::Get looks them up: sets 2 and 5 give 8589934597.
    store->SubsetMaps.Maps.emplace((static_cast<std::int64_t>(a) << 32) | static_cast<std::uint32_t>(b),
                                   std::move(v));
    supers[static_cast<std::size_t>(a)].push_back(b);
    pairs.emplace_back(a, b);
    ++store->NumSubsetPairs;
  };
  for (std::int32_t a = 1; a <= n; ++a) {
    const TSetStoreRecxx* sa = store->Sets[static_cast<std::size_t>(a)].get();
    if (!SetstoreHasElements(sa)) continue;
    const std::int32_t na = sa->NumElements;
    // An empty set has no rarest name to search by. It counts as a subset of every other set with
    // known names, with an empty position vector.
    if (na <= 0) {
      for (std::int32_t b = 1; b <= n; ++b) {
        const TSetStoreRecxx* sb = store->Sets[static_cast<std::size_t>(b)].get();
        if (b != a && SetstoreHasElements(sb) && sb->NumElements >= na) record(a, b, TLongIntArr{});
      }
      continue;
    }
    const auto& ea = elemIds[static_cast<std::size_t>(a)];
    // A superset must hold all of a's names, so the shortest list is enough to find the
    // candidates. If a's names occur in 40, 3 and 12 sets, only those 3 are looked at, one of them
    // a itself.
    std::int32_t rare = ea[0];
    for (std::int32_t id : ea)
      if (postings[static_cast<std::size_t>(id)].size() < postings[static_cast<std::size_t>(rare)].size())
        rare = id;
    for (std::int32_t b : postings[static_cast<std::size_t>(rare)])
      if (b != a && store->Sets[static_cast<std::size_t>(b)]->NumElements >= na)
        candidates[static_cast<std::size_t>(b)].push_back(a);
  }
  // Indexed by name id; 0 means that the set in hand does not hold the name, so stored positions
  // count from 1.
  std::vector<std::int32_t> firstPos(ids.size(), 0);
  for (std::int32_t b = 1; b <= n; ++b) {
    auto& cand = candidates[static_cast<std::size_t>(b)];
    if (cand.empty()) continue;
    const auto& eb = elemIds[static_cast<std::size_t>(b)];
    // Filled from the back so that the earliest position is written last and stays: ids 4, 7, 4
    // leave 1 for id 4 and 2 for id 7.
    for (std::size_t i = eb.size(); i-- > 0;) firstPos[static_cast<std::size_t>(eb[i])] = static_cast<std::int32_t>(i) + 1;
    for (std::int32_t a : cand) {
      const auto& ea = elemIds[static_cast<std::size_t>(a)];
      bool all = true;
      for (std::int32_t id : ea)
        if (firstPos[static_cast<std::size_t>(id)] == 0) {
          all = false;
          break;
        }
      if (!all) continue;
      TLongIntArr v;
      if (!AllocLongIntArr(v, static_cast<std::int64_t>(ea.size()), err)) {
        err += "[FindSubsets]";
        return false;
      }
      // For a = (wheat, oil) and b = (oil, gas, wheat) this gives v[1] = 3 and v[2] = 1.
      for (std::size_t i = 0; i < ea.size(); ++i) v[i + 1] = firstPos[static_cast<std::size_t>(ea[i])];
      record(a, b, std::move(v));
    }
    // Clears just the entries this set filled. Any left over would make the next set appear to
    // hold names it lacks.
    for (std::int32_t id : eb) firstPos[static_cast<std::size_t>(id)] = 0;
  }
  // If a lies in b and b in c, the pair a and c must be recorded too. c equal to a is passed over,
  // because two sets with the same names contain each other and no set is paired with itself.
  for (const auto& [a, b] : pairs)
    for (std::int32_t c : supers[static_cast<std::size_t>(b)])
      if (c != a && store->SubsetMaps.Get(a, c) == nullptr) {
        err = "Subset Transitivity error[FindSubsets]";
        return false;
      }
  return true;
}

// Compares the labels of a RE header with the library and lists the dimensions that differ. With
// replace false nothing is written, so the same call serves as a preview.
bool ReApplySetLabels(const TSetStore* store, THeadRec* h, bool replace, std::int32_t& numSets,
                      std::string& setList, std::string& err) {
  numSets = 0;
  setList.clear();
  if (CheckNotNil(store, err) || CheckNotNil(h, err)) {
    err += "[ReApplySetLabels]";
    return false;
  }
  if (h->Type != "RE") return true;
  for (int k = 1; k <= h->NDim && k <= 7; ++k) {
    const int p = 8 - k;
    const std::int32_t size = h->Dims[p];
    if (h->RE.RDelst[k] != 'k' || size <= 0 || !h->SetElements[p]) continue;
    TPStrVec& labels = *h->SetElements[p];
    std::int32_t index = 0;
    const TPStrVec* el = nullptr;
    // A dimension whose name and size are not in the library, or whose set has no known names
    // there, keeps its labels and is not counted.
    if (!FindSetInStore(store, h->DimNames[p], size, index, el) || el == nullptr) continue;
    bool differ = false;
    for (std::int32_t i = 1; i <= size && static_cast<std::int64_t>(i) <= labels.High() &&
                             static_cast<std::int64_t>(i) <= el->High();
         ++i) {
      const std::string lib = SetstoreCut((*el)[static_cast<std::size_t>(i)], 12);
      std::string& lab = labels[static_cast<std::size_t>(i)];
      // Case matters here, unlike in SetElementMatchKey: "Oil" against a library "OIL" counts as
      // different and takes the library's spelling.
      if (SetstoreCut(lab, 12) != lib) {
        differ = true;
        if (replace) lab = lib;
      }
    }
    if (differ) {
      ++numSets;
      if (!setList.empty()) setList += ",";
      setList += h->DimNames[p];
    }
  }
  return true;
}

bool ReApplyAllRESetLabels(const TSetStore* store, THarData* h, bool replace,
                           std::string& report, std::string& err) {
  report.clear();
  if (CheckNotNil(store, err) || CheckNotNil(h, err)) {
    err += "[ReApplyAllRESetLabels]";
    return false;
  }
  std::string line;
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r == nullptr || r->Type != "RE") continue;
    std::int32_t num = 0;
    std::string list;
    if (!ReApplySetLabels(store, r, replace, num, list, err)) {
      err += "[ReApplyAllRESetLabels]";
      return false;
    }
    if (num == 0) continue;
    std::string name = r->Name;
    // Short names are padded to four characters so that the brackets line up, as in "  AB
    // [COM,REG]".
    name.resize(4, ' ');
    line += "  " + name + "[" + list + "]";
    // The break comes after the entry that passes 60 characters, so an entry is never split but a
    // line can run longer than 60.
    if (line.size() > 60) {
      report += Trim(line) + "\n";
      line.clear();
    }
  }
  report += Trim(line) + "\n";
  report = Trim(report);
  return true;
}

// Needs an empty h and a set with known names. The header is built aside and handed over only when
// complete, so h stays nil on failure.
bool SetRecToHeadRec(const TSetStoreRecxx* set, PHeadRec& h, std::string& err) {
  if (CheckNotNil(set, err) || CheckIsNil(h.get(), err)) {
    err += "[SetRecToHeadRec]";
    return false;
  }
  if (!SetstoreHasElements(set)) {
    err = "The elements of set " + set->SetName + " are unknown.[SetRecToHeadRec]";
    return false;
  }
  PHeadRec r = NewHeadRec();
  MakeHeaderName4(set->HeaderName, r->Name);
  r->Type = r->OrigType = "1C";
  r->Storage = "FULL";
  // ParseSetLongName skips the leading "Set" when such a header is read back, and finds the set's
  // name behind it.
  r->LongName = "Set " + set->SetName;
  r->NStrings = set->NumElements;
  r->StringLength = set->MaxElementLength < 1 ? 12 : set->MaxElementLength;
  if (set->NumElements > 0) {
    if (!AllocPStrVec(r->StringRec, set->NumElements, err)) {
      err += "[SetRecToHeadRec]";
      return false;
    }
    for (std::int32_t i = 1; i <= set->NumElements; ++i) r->StringRec[static_cast<std::size_t>(i)] = Elem(set, i);
  }
  if (!CompleteHeaderRecord(r.get(), err)) {
    err += "[SetRecToHeadRec]";
    return false;
  }
  h = std::move(r);
  return true;
}

// Works as all or nothing: room is checked for every set with known names before the first is
// added, and a later failure takes back the headers, the name counter and the changes to the sets.
bool AppendSetsToHARfile(THarData* h, TSetStore* store, std::int32_t& numAdded,
                         std::string& err) {
  numAdded = 0;
  if (CheckNotNil(h, err) || CheckNotNil(store, err)) {
    err += "[AppendSetsToHARfile]";
    return false;
  }
  std::int32_t wanted = 0;
  for (std::int32_t i = 1; i <= store->NumSets; ++i)
    if (SetstoreHasElements(store->Sets[static_cast<std::size_t>(i)].get())) ++wanted;
  if (h->NHeaders + static_cast<std::int64_t>(wanted) > MaxHeaders) {
    err = "Too many headers: max is " + SetS(MaxHeaders) + "[AppendSetsToHARfile]";
    return false;
  }
  const std::int32_t startHeaders = h->NHeaders;
  const std::int32_t startCounter = h->NewNameCounter;
  struct Undo {
    TSetStoreRecxx* set;
    std::string headerName;
    bool fromHeader;
  };
  std::vector<Undo> undo;
  for (std::int32_t i = 1; i <= store->NumSets; ++i) {
    TSetStoreRecxx* s = store->Sets[static_cast<std::size_t>(i)].get();
    if (!SetstoreHasElements(s)) continue;
    std::string hn = s->HeaderName;
    // A set keeps its own header name if that is legal and not yet in the file; otherwise a unique
    // one is made from the first four characters of the set's name.
    if (!LegalHeaderName(hn) || FindHeaderNo(h, hn) != 0)
      MakeUniqueHeaderName(h, SetstoreCut(s->SetName, 4), hn);
    // Saved before the record is changed, so the set that fails is restored along with the earlier
    // ones.
    undo.push_back({s, s->HeaderName, s->FromHeader});
    s->HeaderName = Trim(hn);
    PHeadRec r;
    bool ok = SetRecToHeadRec(s, r, err) && AddHeaderNil(h, r, err);
    if (!ok) {
      // Take back what this call appended and changed.
      for (std::int32_t k = h->NHeaders; k > startHeaders; --k) h->Headers[static_cast<std::size_t>(k)].reset();
      h->NHeaders = startHeaders;
      h->NewNameCounter = startCounter;
      for (const Undo& u : undo) {
        u.set->HeaderName = u.headerName;
        u.set->FromHeader = u.fromHeader;
      }
      numAdded = 0;
      err += "[AppendSetsToHARfile]";
      return false;
    }
    s->FromHeader = true;
    ++numAdded;
  }
  return true;
}

// Sets with unknown names are left out. Text already written stays in the file when a later write
// fails.
bool AppendSetsToTextFile(const TSetStore* store, TextFile& f, std::int32_t& counter,
                          std::string& err) {
  if (CheckNotNil(store, err)) {
    err += "[AppendSetsToTextFile]";
    return false;
  }
  for (std::int32_t i = 1; i <= store->NumSets; ++i) {
    const TSetStoreRecxx* s = store->Sets[static_cast<std::size_t>(i)].get();
    if (!SetstoreHasElements(s)) continue;
    // Raised for each set written, even one that keeps its own header name. The caller holds the
    // count, so generated names can carry on over several calls.
    ++counter;
    std::string hn;
    if (s->FromHeader && LegalHeaderName(s->HeaderName))
      hn = s->HeaderName;
    else
      IntToHeaderDigits(counter, hn);
    f.WriteLine(KalStringsHeading(s->NumElements, 12, hn, "Set " + s->SetName));
    for (std::int32_t e = 1; e <= s->NumElements; ++e) f.WriteLine(Elem(s, e));
    if (f.Failed()) {
      err = f.WriteFailure() + "[AppendSetsToTextFile]";
      return false;
    }
  }
  return true;
}

// Gives a form such as "Set COM # commodities # (oil, gas);", or the size in place of the list
// when the names are unknown.
void SetToVeldoText(const TSetStoreRecxx* set, std::string& text) {
  text.clear();
  if (set == nullptr) return;
  if (!SetstoreHasElements(set)) {
    text = "Set " + set->SetName + " # " + set->Description + " # size " + SetS(set->NumElements) + ";";
    return;
  }
  std::string line = SetstoreCut("Set " + set->SetName + " # " + set->Description + " # (", 80);
  for (std::int32_t i = 1; i <= set->NumElements; ++i) {
    std::string piece = SetstoreCut(Elem(set, i), 20);
    if (i < set->NumElements) piece += ", ";
    // The limit of 78 leaves two columns for the closing ");". At 70 characters a piece of 7 still
    // fits and makes 77; a next piece of 4 would make 81 and starts a new line.
    if (line.size() + piece.size() > 78) {
      text += line + "\n";
      line = piece;
    } else {
      line += piece;
    }
  }
  text += line + ");";
}

// One name to a line, cut to 20 characters, with no line break after the last. A null set, or one
// with unknown names, gives empty text.
void SetElementsToText(const TSetStoreRecxx* set, std::string& text) {
  text.clear();
  if (!SetstoreHasElements(set)) return;
  for (std::int32_t i = 1; i <= set->NumElements; ++i) {
    if (i > 1) text += "\n";
    text += SetstoreCut(Elem(set, i), 20);
  }
}

}  // namespace kx
