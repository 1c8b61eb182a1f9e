/*
 * Keeps a library of mappings between sets, reads and writes them as headers or text, and uses
 * them to aggregate real data. A mapping holds one target position for each source element. It
 * enters the library from CreateMap or a header, and is checked and keyed by CheckMapValid on the
 * way. Since a mapping refers to its sets both by pointer and by key, the writers and the file
 * aggregation first renew the pointers from the set library, which drops mappings whose sets are
 * gone. Aggregation picks a mapping per dimension, then sums the cells that share a target.
 */
#include "hardata/mapstore.h"

#include "platform/textutil.h"
#include "foundations/txtfile.h"
#include "hardata/kaltypes.h"
#include "hardata/rdkaltxt.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace kx {

namespace {

std::string MapS(std::int64_t v) { return std::to_string(v); }

// Counts bytes, as the 12-character name limits here do.
std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string MapPadRight(const std::string& s, std::size_t n) {
  return s.size() >= n ? s : s + std::string(n - s.size(), ' ');
}

std::string PadLeft(const std::string& s, std::size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

// The same characters that CheckNameChars allows inside a name; ParseMapDescription treats
// everything else as a separator.
bool MapstoreNameChar(char c) {
  return (c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_';
}

bool HasElements(const TSetStoreRecxx* s) { return s != nullptr && !s->Elements.IsNil(); }

// Element i counts from 1; a missing set, a set without element names or a position out of range
// gives "", so callers can pass a target of 0.
std::string ElemOf(const TSetStoreRecxx* s, std::int32_t i) {
  if (!HasElements(s) || i < 1 || static_cast<std::int64_t>(i) > s->Elements.High()) return "";
  return s->Elements[static_cast<std::size_t>(i)];
}

std::int32_t SizeOf(const TSetStoreRecxx* s) { return s ? s->NumElements : 0; }

// An entry past the end reads as 0, which no valid mapping holds. Only the upper end is tested, so
// i must not be negative.
std::int32_t MapstoreEntry(const TMapStoreRecxx* m, std::int32_t i) {
  return static_cast<std::int64_t>(i) <= m->IntMapping.High() ? m->IntMapping[static_cast<std::size_t>(i)] : 0;
}

// Where a mapping's sets are, in a library, by their keys; 0 when gone.
std::pair<std::int32_t, std::int32_t> SetIndices(const TMapStoreRecxx* m, const TSetStore* sets) {
  return {FindSetByKey(sets, m->FromSetKey), FindSetByKey(sets, m->ToSetKey)};
}

}  // namespace

// ============================================================================
// Records and the library
// ============================================================================

bool InitMapStore(PMapStore& store, std::string& err) {
  // CheckIsNil and CheckNotNil give true when the pointer breaks the expectation, with the message
  // in err, so true leads to the failure branch here and below.
  if (CheckIsNil(store.get(), err)) {
    err += "[InitMapStore]";
    return false;
  }
  store = std::make_unique<TMapStore>();
  return true;
}

bool FreeMapStore(PMapStore& store, std::string&) {
  store.reset();
  return true;
}

bool FreeMapStoreRec(PMapStoreRec& map, std::string&) {
  map.reset();
  return true;
}

void MappingDescription(const TMapStoreRecxx* map, std::string& text) {
  text.clear();
  if (map == nullptr) return;
  text = "Mapping " + map->MapName + " from " + SetNameAndSize(map->FromSet.get()) + " to " +
         SetNameAndSize(map->ToSet.get());
}

// The key identifies a mapping by its name and by the names and sizes of both sets, in capitals:
// mapping "m" from "reg" with 4 elements to "agg" with 2 gives "M/REG(4)AGG(2)". Two mappings that
// differ only in their targets therefore share a key.
void MakeMapKey(const std::string& name, const std::string& fromName, const std::string& toName,
                std::int32_t fromSize, std::int32_t toSize, std::string& key) {
  key = UpperAscii(name) + "/" + UpperAscii(fromName) + "(" + MapS(fromSize) + ")" + UpperAscii(toName) + "(" +
        MapS(toSize) + ")";
}

// Positions run from 1, so 0 means not found. The comparison is exact; case is already levelled by
// MakeMapKey.
std::int32_t FindMapByKey(const TMapStore* store, const std::string& key) {
  if (store == nullptr) return 0;
  for (std::int32_t i = 1; i <= store->NumMaps; ++i) {
    const auto& m = store->Maps[static_cast<std::size_t>(i)];
    if (m && m->Key == key) return i;
  }
  return 0;
}

// Two kinds of bad result are kept apart. False means the record itself is broken: a nil pointer,
// or an array that does not fit the source set. True with valid false means a readable mapping
// with unusable content, and err holds the reason. Only a valid mapping gets its Onto flag and Key
// renewed, so callers must test both results.
bool CheckMapValid(TMapStoreRecxx* map, bool& valid, std::string& err) {
  valid = false;
  if (CheckNotNil(map, err) || CheckNotNil(map->FromSet.get(), err) ||
      CheckNotNil(map->ToSet.get(), err)) {
    err += "[CheckMapValid]";
    return false;
  }
  const std::int32_t n = map->FromSet->NumElements;
  const std::int32_t m = map->ToSet->NumElements;
  if (n < 1) {
    err = "FromSetSize<1";
    return true;
  }
  if (m < 1) {
    err = "ToSetSize<1";
    return true;
  }
  // Must come before the loop, which reads slots 1..n without further tests.
  if (map->IntMappingSize != n || map->IntMapping.High() < n) {
    err = "IntMappingSize <>FromSet^.NumElements[CheckMapValid]";
    return false;
  }
  // One flag per target element, with slot 0 unused so that targets index it directly.
  std::vector<bool> hit(static_cast<std::size_t>(m) + 1, false);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t t = map->IntMapping[static_cast<std::size_t>(i)];
    if (t < 1) {
      err = "MapTo<1";
      return true;
    }
    if (t > m) {
      err = "MapTo=" + MapS(t) + ">ToSetSize=" + MapS(m);
      return true;
    }
    hit[static_cast<std::size_t>(t)] = true;
  }
  // Onto means that every target element is reached. With 3 source and 2 target elements, the
  // targets 1, 2, 2 are onto and 1, 1, 1 are not; both are valid mappings.
  map->Onto = std::all_of(hit.begin() + 1, hit.end(), [](bool b) { return b; });
  MakeMapKey(map->MapName, map->FromSet->SetName, map->ToSet->SetName, n, m, map->Key);
  valid = true;
  return true;
}

// Makes a mapping with a proposed target for each source element: the target element of the same
// name where there is one, otherwise a position in proportion to the source position. The record
// shares the two sets with the caller and also notes their keys, by which RefreshMapSetPointers
// finds them again later.
bool CreateMap(PMapStoreRec& newMap, const std::string& name, const PSetStoreRec& fromSet,
               const PSetStoreRec& toSet, const std::string& headerName, std::string& err) {
  if (newMap) err = "NewMap<>nil";
  else if (!fromSet) err = "TheFromSet=nil";
  else if (!toSet) err = "TheToSet=nil";
  if (newMap || !fromSet || !toSet) {
    err += "[CreateMap]";
    return false;
  }
  auto r = std::make_unique<TMapStoreRecxx>();
  r->MapName = Cut(name, 12);
  r->FromSet = fromSet;
  r->ToSet = toSet;
  r->FromSetKey = fromSet->Key;
  r->ToSetKey = toSet->Key;
  r->HeaderName = Cut(Trim(headerName), 4);
  const std::int32_t n = fromSet->NumElements;
  const std::int32_t m = toSet->NumElements;
  if (n > 0 && !AllocLongIntArr(r->IntMapping, n, err)) {
    err += "[CreateMap]";
    return false;
  }
  // A negative size counts as no elements; the check at the end then refuses the mapping with
  // "FromSetSize<1".
  r->IntMappingSize = std::max(n, 0);
  std::unordered_map<std::string, std::int32_t> byName;
  const bool names = HasElements(fromSet.get()) && HasElements(toSet.get());
  // try_emplace keeps the first of several target elements with the same match key, so a duplicate
  // further down is never proposed.
  if (names)
    for (std::int32_t j = 1; j <= m; ++j) byName.try_emplace(SetElementMatchKey(ElemOf(toSet.get(), j)), j);
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t t = 0;
    if (names) {
      auto it = byName.find(SetElementMatchKey(ElemOf(fromSet.get(), i)));
      if (it != byName.end()) t = it->second;
    }
    // Reached by elements without a namesake, and by every element when either set has no names.
    if (t == 0) {
      // Spread evenly: i * m / n to the nearest target, halves to even.
      t = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(i) * m / n));
      // Rounding can give 0. With 4 source and 2 target elements the quotients are 0.5, 1, 1.5 and
      // 2, rounded to 0, 1, 2 and 2, and the clamp lifts the first to 1. The upper bound is at
      // least 1 even for an empty target set, since clamp needs its bounds in order.
      t = std::clamp(t, 1, std::max(m, 1));
    }
    r->IntMapping[static_cast<std::size_t>(i)] = t;
  }
  newMap = std::move(r);
  bool valid = false;
  if (!CheckMapValid(newMap.get(), valid, err) || !valid) {
    err += "[CreateMap]";
    return false;
  }
  return true;
}

// Takes the record over only when added becomes true. If the library already holds the key, the
// call succeeds with added false and the index of the existing entry, and map stays with the
// caller.
bool AddToMapStore(TMapStore* store, PMapStoreRec& map, bool& added, std::int32_t& index,
                   std::string& err) {
  added = false;
  index = 0;
  if (CheckNotNil(store, err) || CheckNotNil(map.get(), err)) {
    err += "[AddToMapStore]";
    return false;
  }
  bool valid = false;
  std::string why;
  // Beyond refusing bad mappings, this renews the Key from the present names and sizes, so the
  // search for a duplicate below does not rely on an outdated one.
  if (!CheckMapValid(map.get(), valid, why) || !valid) {
    err = "Bad mapping -- reason:\n" + why + "[AddToMapStore]";
    return false;
  }
  if (const std::int32_t at = FindMapByKey(store, map->Key); at != 0) {
    index = at;
    return true;
  }
  if (store->NumMaps >= MapStoreCapacity) {
    err = "Too many Mappings[AddToMapStore]";
    return false;
  }
  // NumMaps is raised first because the slots count from 1; the new entry is the last one.
  store->Maps[static_cast<std::size_t>(++store->NumMaps)] = std::move(map);
  added = true;
  index = store->NumMaps;
  return true;
}

// Reads the text that MappingDescription writes. Every character that cannot be in a name becomes
// a blank, so "Mapping M from REG(4) to AGG(2)" splits into eight words: Mapping, M, from, REG, 4,
// to, AGG, 2. Keywords match in any case, and words after the eighth are ignored. The outputs are
// filled as the words are read, so after a failure some may already be set.
bool ParseMapDescription(const std::string& text, std::string& name, std::string& fromName,
                         std::string& toName, std::int32_t& fromSize, std::int32_t& toSize,
                         std::string& err) {
  std::string t = text;
  for (char& c : t)
    if (!MapstoreNameChar(c)) c = ' ';
  std::vector<std::string> w;
  // Each round skips blanks, then takes one word; the test on j keeps trailing blanks from adding
  // an empty word.
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t j = i;
    while (j < t.size() && t[j] != ' ') ++j;
    if (j > i) w.push_back(t.substr(i, j - i));
    i = j;
  }
  auto size = [](const std::string& s, std::int32_t& v) {
    // Nine digits are at most 999999999, which fits 32 bits, so the conversion cannot overflow.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    v = static_cast<std::int32_t>(std::stol(s));
    return true;
  };
  const std::string incomplete = "Mapping description is incomplete.";
  std::string why;
  if (w.empty()) return err = incomplete, false;
  if (UpperAscii(w[0]) != "MAPPING")
    return err = "First word of description must be \"Mapping\".", false;
  if (w.size() < 2) return err = incomplete, false;
  // Cut before the check, so an overlong name is shortened and not refused; the set names below
  // are treated the same way.
  name = Cut(w[1], 12);
  if (!CheckNameChars(name, 12, "Mapping name", why))
    return err = "Illegal mapping name -- reason:\n" + why, false;
  if (w.size() < 3) return err = incomplete, false;
  if (UpperAscii(w[2]) != "FROM") return err = "Third word of description must be \"from\".", false;
  if (w.size() < 4) return err = incomplete, false;
  fromName = Cut(w[3], 12);
  if (!CheckNameChars(fromName, 12, "Set name", why))
    return err = "Illegal source set name -- reason:\n" + why, false;
  if (w.size() < 5) return err = incomplete, false;
  if (!size(w[4], fromSize)) return err = "Cannot read size of source set", false;
  if (w.size() < 6) return err = incomplete, false;
  if (UpperAscii(w[5]) != "TO") return err = "Fifth word of description must be \"to\".", false;
  if (w.size() < 7) return err = incomplete, false;
  toName = Cut(w[6], 12);
  if (!CheckNameChars(toName, 12, "Set name", why))
    return err = "Illegal target set name -- reason:\n" + why, false;
  if (w.size() < 8) return err = incomplete, false;
  if (!size(w[7], toSize)) return err = "Cannot read size of target set", false;
  return true;
}

// A header that is no mapping is not an error: the result is true, map stays nil and err gives the
// reason. False is kept for wrong arguments, failed allocation and a broken record. After success
// err still holds the text set at the start, so callers must look at map and not at err.
bool MapFromHeader(const TSetStore* sets, const THeadRec* h, PMapStoreRec& map, std::string& err) {
  if (CheckIsNil(map.get(), err) || CheckNotNil(sets, err)) {
    err += "[MapFromHeader]";
    return false;
  }
  auto notMap = [&](const std::string& why) {
    err = why;
    return true;
  };
  err = "unspecified reason";
  if (h == nullptr) return true;
  if (h->Type != "2I" && h->Type != "1C") return notMap("Not an integer or string header");
  // One of the two dimensions must be 1; whether the vector lies down a column or along a row is
  // settled when the values are read.
  if (h->Type == "2I" && (h->IntData.IsNil() || (h->NRows != 1 && h->NCols != 1)))
    return notMap("Not an integer vector");
  std::string name;
  std::string fromName;
  std::string toName;
  std::int32_t fromSize = 0;
  std::int32_t toSize = 0;
  std::string why;
  if (!ParseMapDescription(h->LongName, name, fromName, toName, fromSize, toSize, why))
    return notMap(why);
  auto r = std::make_unique<TMapStoreRecxx>();
  r->MapName = name;
  r->HeaderName = Trim(h->Name);
  std::int32_t fi = 0;
  std::int32_t ti = 0;
  const TPStrVec* el = nullptr;
  // The sets are looked up by name and size together, as the description gives them, so a set
  // whose size has changed since the header was written does not match.
  if (!FindSetInStore(sets, fromName, fromSize, fi, el))
    return notMap("There is no set \"" + fromName + "\" in the set library");
  if (!FindSetInStore(sets, toName, toSize, ti, el))
    return notMap("There is no set \"" + toName + "\" in the set library");
  r->FromSet = sets->Sets[static_cast<std::size_t>(fi)];
  r->ToSet = sets->Sets[static_cast<std::size_t>(ti)];
  r->FromSetKey = r->FromSet->Key;
  r->ToSetKey = r->ToSet->Key;
  MakeMapKey(name, fromName, toName, fromSize, toSize, r->Key);
  if (fromSize > 0 && !AllocLongIntArr(r->IntMapping, fromSize, err)) {
    err += "[MapFromHeader]";
    return false;
  }
  r->IntMappingSize = std::max(fromSize, 0);
  if (h->Type == "1C") {
    if (h->StringRec.IsNil()) return notMap("StringRec = nil");
    // The string count must equal the source size, and the array must really reach that far,
    // before the loop reads it.
    if (h->NStrings != fromSize || h->StringRec.High() < fromSize)
      return notMap("String vector is wrong size");
    // Strings name target elements and are turned into positions here. Names are compared in
    // capitals, and the first of equal names wins.
    std::unordered_map<std::string, std::int32_t> byName;
    for (std::int32_t j = 1; j <= SizeOf(r->ToSet.get()) && HasElements(r->ToSet.get()); ++j)
      byName.try_emplace(UpperAscii(ElemOf(r->ToSet.get(), j)), j);
    for (std::int32_t i = 1; i <= fromSize; ++i) {
      const std::string& s = h->StringRec[static_cast<std::size_t>(i)];
      // Cut to 12 characters because element names are no longer than that; the message below
      // shows the string in full.
      auto it = byName.find(UpperAscii(Cut(s, 12)));
      if (it == byName.end())
        return notMap("Element \"" + s + "\" is not a member of the target set");
      r->IntMapping[static_cast<std::size_t>(i)] = it->second;
    }
  } else {
    if (h->IntData.IsNil()) return notMap("IntArr = nil");
    for (std::int32_t i = 1; i <= fromSize; ++i) {
      // A column vector is read down its first column, a row vector along its first row. Any other
      // length ends the attempt at the first element.
      if (h->NRows == fromSize)
        r->IntMapping[static_cast<std::size_t>(i)] = h->IntData[static_cast<std::size_t>(i)][1];
      else if (h->NCols == fromSize)
        r->IntMapping[static_cast<std::size_t>(i)] = h->IntData[1][static_cast<std::size_t>(i)];
      else
        return notMap("Integer vector is wrong size");
    }
    if (fromSize > 0 && h->NRows != fromSize && h->NCols != fromSize)
      return notMap("Integer vector is wrong size");
  }
  bool valid = false;
  // The values from the file are still unchecked at this point; a target of 0 or one above the
  // target set's size is caught here.
  if (!CheckMapValid(r.get(), valid, why)) {
    err = why + "[MapFromHeader]";
    return false;
  }
  if (!valid) return notMap("Invalid mapping: " + why);
  map = std::move(r);
  return true;
}

// Meant to be called for one header after another: a header that holds no mapping is passed over
// without an error, and a mapping whose key is already in the library is dropped when m goes out
// of scope.
bool StoreHeaderMaps(TMapStore* maps, const TSetStore* sets, const THeadRec* h, std::string& err) {
  if (CheckNotNil(maps, err)) {
    err += "[StoreHeaderMaps]";
    return false;
  }
  PMapStoreRec m;
  if (!MapFromHeader(sets, h, m, err)) {
    err += "[StoreHeaderMaps]";
    return false;
  }
  if (!m) return true;
  bool added = false;
  std::int32_t index = 0;
  if (!AddToMapStore(maps, m, added, index, err)) {
    err += "[StoreHeaderMaps]";
    return false;
  }
  return true;
}

// Points each mapping at the sets now in the library and closes the gaps left by mappings that
// lost a set. If the second of three mappings goes, the third moves to slot 2 and NumMaps becomes
// 2. Positions held from before the call may therefore be out of date.
bool RefreshMapSetPointers(TMapStore* maps, const TSetStore* sets, std::string& err) {
  if (CheckNotNil(maps, err) || CheckNotNil(sets, err)) {
    err += "[RefreshMapSetPointers]";
    return false;
  }
  std::int32_t kept = 0;
  for (std::int32_t i = 1; i <= maps->NumMaps; ++i) {
    // Taken out of its slot first, so that a dropped mapping is released at the end of the round.
    // As kept never passes i, writing back cannot overwrite a mapping still to be visited.
    PMapStoreRec m = std::move(maps->Maps[static_cast<std::size_t>(i)]);
    if (!m) continue;
    const auto [fi, ti] = SetIndices(m.get(), sets);
    if (fi == 0 || ti == 0) continue;  // a set is gone: so is the mapping
    m->FromSet = sets->Sets[static_cast<std::size_t>(fi)];
    m->ToSet = sets->Sets[static_cast<std::size_t>(ti)];
    maps->Maps[static_cast<std::size_t>(++kept)] = std::move(m);
  }
  maps->NumMaps = kept;
  return true;
}

// Replaces the library by the mappings in the file's headers, followed by those old ones that the
// file lacks and whose sets still exist. For a key in both, the file's mapping wins. The work is
// done in a second library, so a failure leaves the old mappings in place.
bool RefreshMapsFromHAR(PMapStore& maps, const TSetStore* sets, const THarData* h,
                        std::string& err) {
  if (CheckNotNil(sets, err) || CheckNotNil(h, err)) {
    err += "[RefreshMapsFromHAR]";
    return false;
  }
  if (!maps && !InitMapStore(maps, err)) {
    err += "[RefreshMapsFromHAR]";
    return false;
  }
  PMapStore fresh = std::make_unique<TMapStore>();
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    // Only these two header types can hold a mapping; MapFromHeader would turn the others away
    // too.
    if (r == nullptr || (r->Type != "2I" && r->Type != "1C")) continue;
    if (!StoreHeaderMaps(fresh.get(), sets, r, err)) {
      err += "[RefreshMapsFromHAR]";
      return false;
    }
  }
  // The old library's mappings whose sets survive and whose key the file
  // does not hold move over; nothing changes until the count is known to fit.
  std::vector<std::int32_t> moving;
  for (std::int32_t i = 1; i <= maps->NumMaps; ++i) {
    const TMapStoreRecxx* m = maps->Maps[static_cast<std::size_t>(i)].get();
    if (m == nullptr) continue;
    const auto [fi, ti] = SetIndices(m, sets);
    if (fi != 0 && ti != 0 && FindMapByKey(fresh.get(), m->Key) == 0) moving.push_back(i);
  }
  // Added up in 64 bits and tested before the first move, because the loop below empties slots of
  // the old library.
  if (fresh->NumMaps + static_cast<std::int64_t>(moving.size()) > MapStoreCapacity) {
    err = "Too many Maps[RefreshMapsFromHAR]";
    return false;
  }
  for (std::int32_t i : moving) {
    PMapStoreRec m = std::move(maps->Maps[static_cast<std::size_t>(i)]);
    const auto [fi, ti] = SetIndices(m.get(), sets);
    m->FromSet = sets->Sets[static_cast<std::size_t>(fi)];
    m->ToSet = sets->Sets[static_cast<std::size_t>(ti)];
    // The mapping is not in this file, so its old header name no longer applies;
    // AppendMapsToHARfile gives a new one to a blank name.
    m->HeaderName.clear();
    fresh->Maps[static_cast<std::size_t>(++fresh->NumMaps)] = std::move(m);
  }
  maps = std::move(fresh);
  return true;
}

// Builds the header that MapFromHeader can read back. The set names and sizes go only into the
// long name, so that text must keep the form ParseMapDescription expects.
bool MapRecToHeadRec(const TMapStoreRecxx* map, PHeadRec& h, bool asStrings, std::string& err) {
  if (CheckNotNil(map, err) || CheckIsNil(h.get(), err)) {
    err += "[MapRecToHeadRec]";
    return false;
  }
  PHeadRec r = NewHeadRec();
  r->Name = map->HeaderName;
  r->Storage = "FULL";
  std::string desc;
  MappingDescription(map, desc);
  r->LongName = CutUtf8(desc, MaxLongNameLen);
  const std::int32_t n = map->IntMappingSize;
  bool ok = true;
  // Strings need target element names; without them the mapping is written as integers although
  // strings were asked for.
  if (asStrings && HasElements(map->ToSet.get())) {
    r->Type = r->OrigType = "1C";
    r->NStrings = n;
    r->StringLength = 12;
    ok = AllocPStrVec(r->StringRec, n, err);
    for (std::int32_t i = 1; ok && i <= n; ++i)
      r->StringRec[static_cast<std::size_t>(i)] = ElemOf(map->ToSet.get(), MapstoreEntry(map, i));
  } else {
    r->Type = r->OrigType = "2I";
    r->NRows = n;
    r->NCols = 1;
    ok = AllocIntArr2(r->IntData, n, 1, err);
    // An integer mapping is written as one column, n rows by 1.
    for (std::int32_t i = 1; ok && i <= n; ++i) r->IntData[static_cast<std::size_t>(i)][1] = MapstoreEntry(map, i);
  }
  if (!ok || !CompleteHeaderRecord(r.get(), err)) {
    err += "[MapRecToHeadRec]";
    return false;
  }
  h = std::move(r);
  return true;
}

// Adds one header per mapping, or none: when a header fails, those already added are taken off
// again and the names are put back. Mappings dropped by the refresh at the start stay dropped.
bool AppendMapsToHARfile(THarData* h, TMapStore* maps, const TSetStore* sets, bool asStrings,
                         std::string& err) {
  if (CheckNotNil(h, err) || CheckNotNil(maps, err) ||
      !RefreshMapSetPointers(maps, sets, err)) {
    err += "[AppendMapsToHARfile]";
    return false;
  }
  if (h->NHeaders + static_cast<std::int64_t>(maps->NumMaps) > MaxHeaders) {
    err = "Too many headers: max is " + MapS(MaxHeaders) + "[AppendMapsToHARfile]";
    return false;
  }
  // Noted for the way back, together with the old header names collected in the loop.
  const std::int32_t startHeaders = h->NHeaders;
  const std::int32_t startCounter = h->NewNameCounter;
  std::vector<std::string> oldNames;
  for (std::int32_t i = 1; i <= maps->NumMaps; ++i) {
    TMapStoreRecxx* m = maps->Maps[static_cast<std::size_t>(i)].get();
    oldNames.push_back(m->HeaderName);
    std::string hn = Trim(m->HeaderName);
    // A blank name is made from the number the header will have; MakeUniqueHeaderName then settles
    // a clash with names already in the file. The result is stored in the mapping too, so a later
    // save starts from it.
    if (hn.empty()) IntToHeaderDigits(h->NHeaders + 1, hn);
    MakeUniqueHeaderName(h, hn, hn);
    m->HeaderName = Trim(hn);
    PHeadRec r;
    if (!MapRecToHeadRec(m, r, asStrings, err) || !AddHeaderNil(h, r, err)) {
      for (std::int32_t k = h->NHeaders; k > startHeaders; --k) h->Headers[static_cast<std::size_t>(k)].reset();
      h->NHeaders = startHeaders;
      h->NewNameCounter = startCounter;
      // The list counts from 0 and the library from 1, hence k + 1. The mapping that failed is
      // included, since its name was noted before it was changed.
      for (std::size_t k = 0; k < oldNames.size(); ++k)
        maps->Maps[k + 1]->HeaderName = oldNames[k];
      err += "[AppendMapsToHARfile]";
      return false;
    }
  }
  return true;
}

bool WriteSetsAndMapsToHARFile(const std::string& fileName, TSetStore* sets, bool withSets,
                               TMapStore* maps, bool withMaps, bool asStrings,
                               const std::string& progName, const std::string& dateTime,
                               std::string& err) {
  if (CheckNotNil(sets, err)) {
    err += "[WriteSetsAndMapsToHARFile]";
    return false;
  }
  // The file is put together in memory and written only when every part succeeded. Each step runs
  // only while ok holds, so err keeps the first failure.
  PHarData f;
  bool ok = NewHarFile(f, progName, dateTime, false, false, err);
  std::int32_t n = 0;
  if (ok && withSets) ok = AppendSetsToHARfile(f.get(), sets, n, err);
  if (ok && withMaps && maps != nullptr) ok = AppendMapsToHARfile(f.get(), maps, sets, asStrings, err);
  std::string headName;
  if (ok) ok = WriteHarFile(fileName, progName, dateTime, f.get(), headName, err);
  // Freed on success and failure alike, with a separate message string so that err is not
  // overwritten.
  std::string ignored;
  FreeHarData(f, ignored);
  if (!ok) err += "[WriteSetsAndMapsToHARFile]";
  return ok;
}

bool AppendMapsToTextFile(TMapStore* maps, const TSetStore* sets, bool asStrings,
                          std::int32_t& counter, TextFile& f, std::string& err) {
  if (CheckNotNil(sets, err) || CheckNotNil(maps, err) ||
      !RefreshMapSetPointers(maps, sets, err)) {
    err += "[AppendMapsToTextFile]";
    return false;
  }
  for (std::int32_t k = 1; k <= maps->NumMaps; ++k) {
    const TMapStoreRecxx* m = maps->Maps[static_cast<std::size_t>(k)].get();
    // Raised for named mappings too, and continued from the caller's value, so a number made into
    // a name follows the position of the header in the text.
    ++counter;
    std::string hn = Trim(m->HeaderName);
    if (hn.empty()) IntToHeaderDigits(counter, hn);
    const TSetStoreRecxx* from = m->FromSet.get();
    const TSetStoreRecxx* to = m->ToSet.get();
    const bool strings = asStrings && HasElements(to);
    // The remark after "!" names both elements, so it is written only when both sets have names;
    // otherwise the line is the bare value.
    const bool comments = HasElements(from) && HasElements(to);
    std::string desc;
    MappingDescription(m, desc);
    const std::int32_t n = m->IntMappingSize;
    f.WriteLine(strings ? KalStringsHeading(n, 12, hn, desc) : KalIntegerHeading(n, 1, hn, desc));
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t t = MapstoreEntry(m, i);
      const std::string target = ElemOf(to, t);
      std::string line = strings ? (comments ? MapPadRight(target, 12) : target)
                                 : (comments ? PadLeft(MapS(t), 4) : MapS(t));
      // For source element 3 "food" mapped to 2 "agri" as an integer, the line reads "   2 !   3
      // food         -->   2 agri".
      if (comments)
        line += " !" + PadLeft(MapS(i), 4) + " " + MapPadRight(ElemOf(from, i), 12) + " -->" +
                PadLeft(MapS(t), 4) + " " + target;
      f.WriteLine(line);
    }
    // Looked at once per mapping, after its lines, and not after each line.
    if (f.Failed()) {
      err = f.WriteFailure() + "[AppendMapsToTextFile]";
      return false;
    }
  }
  return true;
}

bool WriteSetsAndMapsToTextFile(const std::string& fileName, const TSetStore* sets,
                                bool withSets, TMapStore* maps, bool withMaps, bool asStrings,
                                std::string& err) {
  TextFile f;
  std::string tmp;
  if (!BeginSafeTextSave(fileName, f, tmp, err)) {
    err += "[WriteSetsAndMapsToTextFile]";
    return false;
  }
  std::int32_t counter = 0;
  bool ok = true;
  if (withSets && sets != nullptr) ok = AppendSetsToTextFile(sets, f, counter, err);
  if (ok && withMaps && maps != nullptr) ok = AppendMapsToTextFile(maps, sets, asStrings, counter, f, err);
  // Called after a failed step as well, with ok telling it the outcome, because the text file and
  // its temporary name are still open business.
  if (!FinishSafeTextSave(fileName, f, tmp, ok, err)) {
    err += "[WriteSetsAndMapsToTextFile]";
    return false;
  }
  return true;
}

// ============================================================================
// Aggregation
// ============================================================================

bool SetUpMapsAndDims(const THeadRec* h, const TMapStore* maps, const TSetStore*,
                      TDims7& newDims, std::int32_t& numMaps, TMapPerPos& mapPerPos,
                      std::string& err) {
  numMaps = 0;
  mapPerPos = TMapPerPos{};
  if (h == nullptr || h->Type != "RE") {
    err = "Expected RE header [SetUpMapsAndDims]";
    return false;
  }
  newDims = h->Dims;
  if (maps == nullptr) return true;
  for (int p = 1; p <= 7; ++p) {
    const std::string setName = UpperAscii(h->DimNames[p]);
    if (setName.empty()) continue;
    for (std::int32_t i = 1; i <= maps->NumMaps; ++i) {
      const TMapStoreRecxx* m = maps->Maps[static_cast<std::size_t>(i)].get();
      if (m == nullptr || !m->Active || !m->FromSet || !m->ToSet) continue;
      if (m->FromSet->NumElements != h->Dims[p] || UpperAscii(m->FromSet->SetName) != setName) continue;
      mapPerPos[p] = m;
      newDims[p] = m->ToSet->NumElements;
      ++numMaps;
      break;
    }
  }
  return true;
}

// Adds every source cell into the target cell its indices map to; a position with a nil vector
// keeps its index. tgt must come in empty.
bool ReMapMat7(const TMat7& src, TMat7& tgt, const TDims7& newDims,
               const TBy7<const TLongIntArr*>& vecs, std::string& err) {
  // Also releases the target. The two checks that follow do not use it, since a target that
  // already holds data belongs to the caller.
  auto fail = [&](const std::string& m) {
    err = m + " [ReMapMat7]";
    std::string freeErr;
    if (!FreeMat7(tgt, freeErr)) err += ": Cannot Free";
    return false;
  };
  if (!src.HoldsData()) {
    err = "Unexpected nil Root [ReMapMat7]";
    return false;
  }
  if (tgt.HoldsData()) {
    err = "Expected nil Root [ReMapMat7]";
    return false;
  }
  // Per position, the target offset of each source index.
  std::array<std::vector<std::int64_t>, 8> off;
  // Position 7 varies fastest, so strides are built from there. With target sizes 2 and 3 in
  // positions 6 and 7, the strides are 3 and 1, and target (2, 3) lies at 1 * 3 + 2 * 1 = 5, the
  // last of six cells.
  std::int64_t stride = 1;
  for (int p = 7; p >= 1; --p) {
    const std::int32_t n = src.Dims[p];
    auto& o = off[static_cast<std::size_t>(p)];
    o.resize(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (std::int32_t i = 1; i <= n; ++i) {
      std::int32_t t = i;
      if (vecs[p] != nullptr) {
        t = static_cast<std::int64_t>(i) <= vecs[p]->High() ? (*vecs[p])[static_cast<std::size_t>(i)] : 0;
      }
      // This check keeps the additions below inside the target. It also covers positions without a
      // mapping, whose new size must not be smaller than the old one.
      if (t < 1 || t > newDims[p]) return fail("MapTo out of range");
      o[static_cast<std::size_t>(i)] = (t - 1) * stride;
    }
    stride *= newDims[p];
  }
  // The sums are gathered in double precision and copied to the target once all cells are in, so
  // rounding to the target's own type does not build up with each addition.
  TDoubleMat7 d;
  if (!AllocDoubleMat7(d, newDims, err)) return fail(err);
  const auto flat = src.Flat();
  if (!flat.empty()) {
    TInt7 idx = TInt7::Filled(1);
    for (std::size_t k = 0; k < flat.size(); ++k) {
      std::int64_t at = 0;
      for (int p = 1; p <= 7; ++p) at += off[static_cast<std::size_t>(p)][static_cast<std::size_t>(idx[p])];
      d.Root[static_cast<std::size_t>(at)] += static_cast<double>(flat[k]);
      // Steps the indices like an odometer, position 7 first, in line with the order of the flat
      // data: a position at its end returns to 1 and carries to the one before.
      for (int p = 7; p >= 1; --p) {
        if (idx[p] < src.Dims[p]) {
          ++idx[p];
          break;
        }
        idx[p] = 1;
      }
    }
  }
  if (!copyDoublemat7(d, tgt, err)) return fail(err);
  return true;
}

// Builds the aggregated header as a new record and hands it over only when complete, so newH stays
// nil on failure. Every mapping is checked again here, since mapPerPos may come from a caller
// other than MakeRemappedHeader.
bool CreateRemappedHeader(const THeadRec* h, PHeadRec& newH, const std::string& newName,
                          const TMapPerPos& mapPerPos, bool keepSetNames, std::string& err) {
  auto fail = [&](const std::string& m) {
    err = m + " [CreateRemappedHeader]";
    return false;
  };
  if (h == nullptr || h->Type != "RE") return fail("Expected RE header");
  if (newH) return fail("Expected Nil Pointer");
  TDims7 newDims = h->Dims;
  TBy7<const TLongIntArr*> vecs{};
  for (int p = 1; p <= 7; ++p) {
    const TMapStoreRecxx* m = mapPerPos[p];
    // An incomplete mapping counts as none; vecs stays nil there, and the set details below go by
    // vecs for the same reason.
    if (m == nullptr || m->IntMapping.IsNil() || !m->FromSet || !m->ToSet) continue;
    const std::int32_t from = m->FromSet->NumElements;
    const std::int32_t to = m->ToSet->NumElements;
    if (from < 1) return fail("FromSetSize<1");
    if (m->IntMappingSize != from || m->IntMapping.High() < from) return fail("FromSetSize <> IntMappingSize");
    if (h->Dims[p] != from) return fail("Mapping Size mismatch: " + MapS(from) + "<>" + MapS(h->Dims[p]));
    for (std::int32_t i = 1; i <= from; ++i) {
      const std::int32_t t = m->IntMapping[static_cast<std::size_t>(i)];
      if (t < 1) return fail("MapTo<1");
      if (t > to) return fail("MapTo>ToSetSize");
    }
    newDims[p] = to;
    vecs[p] = &m->IntMapping;
  }
  PHeadRec r = NewHeadRec();
  r->Name = newName;
  r->LongName = h->LongName;
  r->Type = h->Type;
  r->OrigType = h->OrigType;
  r->Storage = h->Storage;
  r->NDim = h->NDim;
  r->Dims = newDims;
  r->RE = h->RE;
  r->SetStoreIndex = h->SetStoreIndex;
  r->ShortLabel = h->ShortLabel;
  r->ViewState = h->ViewState;
  r->SliceMask = h->SliceMask;
  // A slice position beyond the new size no longer exists, so it is set to -1.
  for (int p = 1; p <= 7; ++p)
    if (r->SliceMask[p] > newDims[p]) r->SliceMask[p] = -1;
  r->SummaryDone = false;
  // The element mask fits the old sizes only: the new header starts without one.
  if (!ReMapMat7(h->HeadMat, r->HeadMat, newDims, vecs, err)) {
    err += " [CreateRemappedHeader]";
    return false;
  }
  for (int k = 1; k <= std::clamp(h->NDim, 0, 7); ++k) {
    // Set details are numbered from the last position backwards: with two dimensions, k = 1 is
    // position 7 and k = 2 is position 6.
    const int p = 8 - k;
    const TMapStoreRecxx* m = vecs[p] ? mapPerPos[p] : nullptr;
    bool ok = true;
    if (m != nullptr) {
      const TPStrVec* labels = m->ToSet->Elements.IsNil() ? nullptr : &m->ToSet->Elements;
      // With keepSetNames the position keeps its old set name, but the labels and size are still
      // those of the target set.
      ok = StoreSetDetails2(r.get(), k, keepSetNames ? h->DimNames[p] : m->ToSet->SetName, labels,
                            newDims[p], err);
    } else {
      ok = StoreSetDetails2(r.get(), k, h->DimNames[p], h->SetElements[p].get(), h->Dims[p], err);
    }
    if (!ok) {
      err += " [CreateRemappedHeader]";
      return false;
    }
  }
  if (!CompleteHeaderRecord(r.get(), err)) {
    err += " [CreateRemappedHeader]";
    return false;
  }
  newH = std::move(r);
  return true;
}

// Success can leave newH nil: that happens when no mapping applies and copyOthers is false, and
// the caller then leaves the header out. With copyOthers such a header is cloned unchanged.
bool MakeRemappedHeader(const THeadRec* h, PHeadRec& newH, const TMapStore* maps,
                        const TSetStore* sets, bool copyOthers, bool keepSetNames,
                        std::int32_t& numMaps, std::string& err) {
  numMaps = 0;
  if (h == nullptr || newH) {
    err = std::string(h == nullptr ? "Unexpected Nil Pointer" : "Expected Nil Pointer") +
          " [MakeRemappedHeader]";
    return false;
  }
  TDims7 dims{};
  TMapPerPos perPos{};
  if (h->Type == "RE" && !SetUpMapsAndDims(h, maps, sets, dims, numMaps, perPos, err)) {
    err += " [MakeRemappedHeader]";
    return false;
  }
  if (h->Type != "RE" || numMaps == 0) {
    if (copyOthers && !CloneHeader(h, newH, err)) {
      err += " [MakeRemappedHeader]";
      return false;
    }
    return true;
  }
  if (!CreateRemappedHeader(h, newH, h->Name, perPos, keepSetNames, err)) {
    err += " [MakeRemappedHeader]";
    return false;
  }
  return true;
}

// Remaps a whole file. maps may be nil, and then headers are only copied, if copyOthers asks for
// it. total counts mapped positions over all headers and stays 0 on failure.
bool MakeRemappedHarfile(const THarData* src, THarData* tgt, TMapStore* maps,
                         const TSetStore* sets, bool keepSetNames, bool copyOthers,
                         std::int32_t& total, std::string& err) {
  total = 0;
  if (CheckNotNil(src, err) || CheckNotNil(tgt, err) ||
      (maps != nullptr && !RefreshMapSetPointers(maps, sets, err))) {
    err += " [MakeRemappedHarfile]";
    return false;
  }
  // All headers are made before the first is added, so a failure in remapping or the limit on
  // headers leaves the target file as it was.
  std::vector<PHeadRec> made;
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= src->NHeaders; ++i) {
    const THeadRec* h = src->Headers[static_cast<std::size_t>(i)].get();
    if (h == nullptr) continue;
    PHeadRec r;
    std::int32_t n = 0;
    if (!MakeRemappedHeader(h, r, maps, sets, copyOthers, keepSetNames, n, err)) {
      err += " [MakeRemappedHarfile]";
      return false;
    }
    count += n;
    if (!r) continue;
    // Counts the headers waiting in made along with those already in the target, as both will
    // share the limit.
    if (tgt->NHeaders + static_cast<std::int64_t>(made.size()) >= MaxHeaders) {
      err = "Too many headers: max is " + MapS(MaxHeaders) + " [MakeRemappedHarfile]";
      return false;
    }
    made.push_back(std::move(r));
  }
  for (PHeadRec& r : made)
    if (!AddHeaderNil(tgt, r, err)) {
      err += " [MakeRemappedHarfile]";
      return false;
    }
  total = count;
  return true;
}

}  // namespace kx
