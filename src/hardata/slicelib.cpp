/*
 * Remembers slice choices so that a later header with the same dimension text, or a dimension with
 * the same set name and size, can be given them again. The Put routines write to two rings, each a
 * key array with a value array beside it under the same slot number. SetMaskFromSliceLibrary looks
 * for a whole mask first and otherwise has GetDefaultMask build one from the remembered single
 * entries.
 */
#include "hardata/slicelib.h"

#include "platform/textutil.h"
#include "hardata/setstore.h"

#include <algorithm>

namespace kx {

namespace {

// Unused slots hold the empty key and never match.
int FindSlot(const std::array<std::string, SliceLibSlots>& keys, const std::string& key) {
  if (key.empty()) return -1;
  for (int i = 0; i < SliceLibSlots; ++i)
    if (keys[static_cast<std::size_t>(i)] == key) return i;
  return -1;
}

// Runs from 0 to 50 and back to 0, so the 52nd new key overwrites the first.
void StepRing(std::int32_t& next) { next = next >= SliceLibSlots - 1 ? 0 : next + 1; }

}  // namespace

bool AllocSliceLibrary(PSliceLibrary& lib, std::string& err) {
  if (CheckIsNil(lib.get(), err)) {
    err += "[AllocSliceLibrary]";
    return false;
  }
  lib = std::make_unique<TSliceLibrary>();
  return true;
}

bool ClearSliceLibrary(TSliceLibrary* lib, std::string& err) {
  if (CheckNotNil(lib, err)) {
    err += "[ClearSliceLibrary]";
    return false;
  }
  *lib = TSliceLibrary{};
  return true;
}

bool FreeSliceLibrary(PSliceLibrary& lib, std::string&) {
  lib.reset();
  return true;
}

bool PutMaskInSliceLibrary(TSliceLibrary* lib, const THeadRec* h, std::string& err) {
  if (CheckNotNil(lib, err) || CheckNotNil(h, err)) {
    err += "[PutMaskInSliceLibrary]";
    return false;
  }
  const std::string key = LowerAscii(h->DimText);
  int slot = FindSlot(lib->MaskKeys, key);
  // A known key keeps its slot and gets the new value; the ring moves on for new keys alone.
  if (slot < 0) {
    slot = lib->NextMaskSlot;
    lib->MaskKeys[static_cast<std::size_t>(slot)] = key;
    StepRing(lib->NextMaskSlot);
  }
  lib->Masks[static_cast<std::size_t>(slot)] = h->SliceMask;
  return true;
}

bool PutDimInSliceLibrary(TSliceLibrary* lib, const std::string& setName, std::int32_t setSize,
                          std::int32_t entry, std::string& err) {
  if (CheckNotNil(lib, err)) {
    err += "[PutDimInSliceLibrary]";
    return false;
  }
  const std::string key = MakeSetKey(setSize, setName);
  int slot = FindSlot(lib->DimKeys, key);
  if (slot < 0) {
    slot = lib->NextDimSlot;
    lib->DimKeys[static_cast<std::size_t>(slot)] = key;
    StepRing(lib->NextDimSlot);
  }
  lib->DimEntries[static_cast<std::size_t>(slot)] = entry;
  return true;
}

bool FindDimInSliceLibrary(TSliceLibrary* lib, const std::string& setKey, std::int32_t& entry,
                           std::int32_t setSize) {
  if (lib == nullptr) return false;
  const int slot = FindSlot(lib->DimKeys, setKey);
  if (slot < 0) return false;
  std::int32_t& e = lib->DimEntries[static_cast<std::size_t>(slot)];
  if (e > setSize) e = setSize;
  entry = e;
  return true;
}

// Fixes dimensions one by one until two are left shown: first those of size 1, then those with a
// remembered entry, then others at defaultEntry. The dimensions sit at the right end of 1..7, so
// NDim 4 uses positions 4 to 7. With sizes 1, 5, 8, 3 and nothing remembered, position 4 gets 1,
// position 5 gets defaultEntry and the last two stay shown.
bool GetDefaultMask(TSliceLibrary* lib, THeadRec* h, std::int32_t& numShown,
                    std::int32_t defaultEntry, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[GetDefaultMask]";
    return false;
  }
  const int n = std::clamp(h->NDim, 0, 7);
  TMask7& m = h->SliceMask;
  m = AllShownMask7();
  numShown = n;
  if (n <= 2) return true;
  const int first = 8 - n;
  for (int p = first; p <= 7; ++p) {
    if (h->Dims[p] != 1) continue;
    m[p] = 1;
    if (--numShown < 3) return true;
  }
  for (int p = first; p <= 7; ++p) {
    if (h->Dims[p] <= 1) continue;
    std::int32_t e = 0;
    if (!FindDimInSliceLibrary(lib, MakeSetKey(h->Dims[p], h->DimNames[p]), e, h->Dims[p])) continue;
    m[p] = e;
    // A remembered -1 leaves the dimension shown, so it is not counted here and the last pass may
    // still fix it.
    if (e != -1 && --numShown < 3) return true;
  }
  for (int p = first; p <= 7; ++p) {
    if (h->Dims[p] <= 1 || m[p] != -1) continue;
    m[p] = defaultEntry;
    if (--numShown < 3) return true;
  }
  return true;
}

bool SetMaskFromSliceLibrary(TSliceLibrary* lib, THeadRec* h, std::int32_t defaultEntry,
                             std::string& err) {
  if (CheckNotNil(lib, err) || CheckNotNil(h, err)) {
    err += "[SetMaskFromSliceLibrary]";
    return false;
  }
  if (h->Type != "RE") {
    err = "Expected RE header[SetMaskFromSliceLibrary]";
    return false;
  }
  const int slot = FindSlot(lib->MaskKeys, LowerAscii(h->DimText));
  if (slot >= 0) {
    TMask7& m = lib->Masks[static_cast<std::size_t>(slot)];
    // m refers to the stored mask, so an entry cut to this header's size stays cut in the library.
    for (int p = 1; p <= 7; ++p) {
      if (m[p] > h->Dims[p]) m[p] = h->Dims[p];
      if (m[p] < -1) m[p] = -1;
    }
    h->SliceMask = m;
    return true;
  }
  std::int32_t shown = 0;
  if (!GetDefaultMask(lib, h, shown, defaultEntry, err)) {
    err += "[SetMaskFromSliceLibrary]";
    return false;
  }
  // The passes skip dimensions of size 0, so more than two can remain shown.
  if (shown > 2) {
    err = "Could not reduce[SetMaskFromSliceLibrary]";
    return false;
  }
  return true;
}

}  // namespace kx
