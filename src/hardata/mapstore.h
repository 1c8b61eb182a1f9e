// The mapping library: mappings from one set to another, read from mapping
// headers, made, checked and written back with their sets; and aggregation of
// a file's real headers through the active mappings.
#pragma once

#include "hardata/harfile.h"
#include "hardata/setstore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TextFile;

inline constexpr std::int32_t MapStoreCapacity = 2000;

struct TMapStoreRecxx {
  std::string MapName;  // at most 12 characters
  // Shared with the set library, so a mapping never refers to a released set;
  // RefreshMapSetPointers re-links it to the records of a rebuilt library.
  PSetStoreRec FromSet;
  PSetStoreRec ToSet;
  std::string FromSetKey;
  std::string ToSetKey;
  TLongIntArr IntMapping;  // slots 1..IntMappingSize: target of each source element
  std::int32_t IntMappingSize = 0;
  std::string Key;
  bool Active = false;
  bool SavedActive = false;
  bool Onto = false;
  std::string HeaderName;  // at most 4 characters; empty when none
};
using PMapStoreRec = std::unique_ptr<TMapStoreRecxx>;

struct TMapStore {
  std::int32_t NumMaps = 0;
  std::vector<PMapStoreRec> Maps = std::vector<PMapStoreRec>(MapStoreCapacity + 1);  // 1..NumMaps
};
using PMapStore = std::unique_ptr<TMapStore>;

// Failures of the library routines append "[RoutineName]" (no blank).
bool InitMapStore(PMapStore& store, std::string& err);
bool FreeMapStore(PMapStore& store, std::string& err);
bool FreeMapStoreRec(PMapStoreRec& map, std::string& err);
void MappingDescription(const TMapStoreRecxx* map, std::string& text);
void MakeMapKey(const std::string& name, const std::string& fromName, const std::string& toName,
                std::int32_t fromSize, std::int32_t toSize, std::string& key);
std::int32_t FindMapByKey(const TMapStore* store, const std::string& key);
// On failure a made record stays in newMap for the caller to release.
bool CreateMap(PMapStoreRec& newMap, const std::string& name, const PSetStoreRec& fromSet,
               const PSetStoreRec& toSet, const std::string& headerName, std::string& err);
// True with valid false and the reason in err for an invalid mapping.
bool CheckMapValid(TMapStoreRecxx* map, bool& valid, std::string& err);
// Takes the mapping over (map becomes nil) only when it is added.
bool AddToMapStore(TMapStore* store, PMapStoreRec& map, bool& added, std::int32_t& index,
                   std::string& err);
// Messages without a tag.
bool ParseMapDescription(const std::string& text, std::string& name, std::string& fromName,
                         std::string& toName, std::int32_t& fromSize, std::int32_t& toSize,
                         std::string& err);
// True with map nil and the reason in err when the header is no mapping.
bool MapFromHeader(const TSetStore* sets, const THeadRec* h, PMapStoreRec& map, std::string& err);
bool StoreHeaderMaps(TMapStore* maps, const TSetStore* sets, const THeadRec* h, std::string& err);
bool RefreshMapSetPointers(TMapStore* maps, const TSetStore* sets, std::string& err);
// On failure the mapping library is left as it was.
bool RefreshMapsFromHAR(PMapStore& maps, const TSetStore* sets, const THarData* h,
                        std::string& err);
bool MapRecToHeadRec(const TMapStoreRecxx* map, PHeadRec& h, bool asStrings, std::string& err);
// Refuses, appending nothing, when the file has no room for every mapping.
bool AppendMapsToHARfile(THarData* h, TMapStore* maps, const TSetStore* sets, bool asStrings,
                         std::string& err);
bool WriteSetsAndMapsToHARFile(const std::string& fileName, TSetStore* sets, bool withSets,
                               TMapStore* maps, bool withMaps, bool asStrings,
                               const std::string& progName, const std::string& dateTime,
                               std::string& err);
bool AppendMapsToTextFile(TMapStore* maps, const TSetStore* sets, bool asStrings,
                          std::int32_t& counter, TextFile& f, std::string& err);
// Saved through a new file renamed over the old one: a failure keeps the old file.
bool WriteSetsAndMapsToTextFile(const std::string& fileName, const TSetStore* sets,
                                bool withSets, TMapStore* maps, bool withMaps, bool asStrings,
                                std::string& err);

// --- aggregation ---------------------------------------------------------------------
// Tags begin with a blank: " [SetUpMapsAndDims]" and so on.

using TMapPerPos = TBy7<const TMapStoreRecxx*>;

bool SetUpMapsAndDims(const THeadRec* h, const TMapStore* maps, const TSetStore* sets,
                      TDims7& newDims, std::int32_t& numMaps, TMapPerPos& mapPerPos,
                      std::string& err);
// vecs[p] is the integer vector of position p, or nil.
bool ReMapMat7(const TMat7& src, TMat7& tgt, const TDims7& newDims,
               const TBy7<const TLongIntArr*>& vecs, std::string& err);
// The new header shares nothing with the old one and carries no element mask.
bool CreateRemappedHeader(const THeadRec* h, PHeadRec& newH, const std::string& newName,
                          const TMapPerPos& mapPerPos, bool keepSetNames, std::string& err);
bool MakeRemappedHeader(const THeadRec* h, PHeadRec& newH, const TMapStore* maps,
                        const TSetStore* sets, bool copyOthers, bool keepSetNames,
                        std::int32_t& numMaps, std::string& err);
// Every new header is made before any is appended: on failure the target
// file is left as it was.
bool MakeRemappedHarfile(const THarData* src, THarData* tgt, TMapStore* maps,
                         const TSetStore* sets, bool keepSetNames, bool copyOthers,
                         std::int32_t& total, std::string& err);

}  // namespace kx
