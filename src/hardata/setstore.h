// The set library: one record per set that the headers of an open file use,
// with subset relations, label re-application and the ways sets are written.
#pragma once

#include "hardata/harfile.h"
#include "hardata/mystrucs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class TextFile;

inline constexpr std::int32_t SetStoreCapacity = 2000;

struct TSetStoreRecxx {
  std::string SetName;     // at most 12 characters, case as given
  bool FromHeader = false;
  std::string HeaderName;  // at most 4 characters
  std::int32_t NumElements = 0;
  std::int32_t MaxElementLength = 0;
  TPStrVec Elements;       // slots 1..NumElements; nil when the names are unknown
  std::string Key;
  std::string Description;
};
// Shared so that a mapping holding a set never holds a dangling reference,
// even after the library that listed it was rebuilt.
using PSetStoreRec = std::shared_ptr<TSetStoreRecxx>;

// SubsetMaps[a][b]: when held, set a is a subset of set b, and the vector
// (slots 1..size of a) gives each element's position in b.
struct TSubsetMaps {
  bool Held = false;
  std::unordered_map<std::int64_t, TLongIntArr> Maps;
  const TLongIntArr* Get(std::int32_t a, std::int32_t b) const {
    auto it = Maps.find((static_cast<std::int64_t>(a) << 32) | static_cast<std::uint32_t>(b));
    return it == Maps.end() ? nullptr : &it->second;
  }
};

struct TSetStore {
  std::int32_t NumSets = 0;
  std::vector<PSetStoreRec> Sets = std::vector<PSetStoreRec>(SetStoreCapacity + 1);  // 1..NumSets
  TSubsetMaps SubsetMaps;
  std::int32_t SubsetMapSize = 0;
  std::int32_t NumSubsetPairs = 0;
};
using PSetStore = std::unique_ptr<TSetStore>;

// Failures append "[RoutineName]" with no blank before it.

bool InitSetStore(PSetStore& store, std::string& err);
bool FreeSetStore(PSetStore& store, std::string& err);
bool FreeSetStoreRec(PSetStoreRec& set, std::string& err);
void MakeSetKey(std::int32_t size, const std::string& name, std::string& key);
std::string MakeSetKey(std::int32_t size, const std::string& name);
std::string SetNameAndSize(const TSetStoreRecxx* set);
std::int32_t FindSetByKey(const TSetStore* store, const std::string& key);
// elements is nil when the set is not found or has no element names.
bool FindSetInStore(const TSetStore* store, const std::string& name, std::int32_t size,
                    std::int32_t& index, const TPStrVec*& elements);
// True also when the set was already there (added false, its index) or was
// refused for bad or repeated element names (added false, index 0, reason in err).
bool AddToSetStore(TSetStore* store, const std::string& name, const std::string& description,
                   std::int32_t size, const std::string& headerName, bool fromHeader,
                   const TPStrVec* elements, bool& added, std::int32_t& index, std::string& err);
bool CheckDupeElms(const TPStrVec& elements, std::int32_t size, std::int32_t& first,
                   std::int32_t& second, bool& found, std::string& err);
void ParseSetLongName(const std::string& longName, std::int32_t size,
                      const std::string& headerName, std::string& description,
                      std::string& setName);
bool SetFrom1CHeader(const THeadRec* h, std::string& text, std::string& err);
bool StoreHeaderSets(TSetStore* store, THeadRec* h, std::int32_t& numAdded, std::string& err);
// Also keeps every header's SetStoreIndex pointing at its sets after the sort.
bool StoreHARFileSets(PSetStore& store, THarData* h, std::string& err);
// On failure the library and the file's headers are left as they were.
bool ReFreshSetsFromHAR(PSetStore& store, THarData* h, std::string& err);
// Sorts by key; gives old index -> new index in perm (slots 1..NumSets) when asked.
void SortSetStore(TSetStore* store, std::vector<std::int32_t>* perm = nullptr);
bool FindSubsets(TSetStore* store, std::string& err);
bool ReApplySetLabels(const TSetStore* store, THeadRec* h, bool replace, std::int32_t& numSets,
                      std::string& setList, std::string& err);
bool ReApplyAllRESetLabels(const TSetStore* store, THarData* h, bool replace,
                           std::string& report, std::string& err);
bool SetRecToHeadRec(const TSetStoreRecxx* set, PHeadRec& h, std::string& err);
// Refuses, appending nothing, when the file has no room for every set.
bool AppendSetsToHARfile(THarData* h, TSetStore* store, std::int32_t& numAdded,
                         std::string& err);
bool AppendSetsToTextFile(const TSetStore* store, TextFile& f, std::int32_t& counter,
                          std::string& err);
void SetToVeldoText(const TSetStoreRecxx* set, std::string& text);
void SetElementsToText(const TSetStoreRecxx* set, std::string& text);

// Element names compare without regard to case on their first 12 characters.
std::string SetElementMatchKey(const std::string& name);

}  // namespace kx
