// The slice library: the viewer's memory of slice choices, whole masks keyed
// by a header's dimension text and single mask entries keyed by set, each in a
// ring of 51 slots that overwrites its oldest key when full.
#pragma once

#include "hardata/harfile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kx {

inline constexpr std::int32_t SliceLibSlots = 51;

struct TSliceLibrary {
  std::array<std::string, SliceLibSlots> MaskKeys;  // lower-cased DimText; empty = unused
  std::array<TMask7, SliceLibSlots> Masks{};
  std::array<std::string, SliceLibSlots> DimKeys;   // set keys, "NAME(size)"
  std::array<std::int32_t, SliceLibSlots> DimEntries{};
  std::int32_t NextMaskSlot = 0;
  std::int32_t NextDimSlot = 0;
};
using PSliceLibrary = std::unique_ptr<TSliceLibrary>;

// Failures append "[RoutineName]" with no blank before it.
bool AllocSliceLibrary(PSliceLibrary& lib, std::string& err);
bool ClearSliceLibrary(TSliceLibrary* lib, std::string& err);
bool FreeSliceLibrary(PSliceLibrary& lib, std::string& err);
bool PutMaskInSliceLibrary(TSliceLibrary* lib, const THeadRec* h, std::string& err);
bool PutDimInSliceLibrary(TSliceLibrary* lib, const std::string& setName, std::int32_t setSize,
                          std::int32_t entry, std::string& err);
// A remembered entry above setSize is lowered to it, in the library too.
bool FindDimInSliceLibrary(TSliceLibrary* lib, const std::string& setKey, std::int32_t& entry,
                           std::int32_t setSize);
bool GetDefaultMask(TSliceLibrary* lib, THeadRec* h, std::int32_t& numShown,
                    std::int32_t defaultEntry, std::string& err);
bool SetMaskFromSliceLibrary(TSliceLibrary* lib, THeadRec* h, std::int32_t defaultEntry,
                             std::string& err);

}  // namespace kx
