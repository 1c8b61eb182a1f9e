// The process's table of most-used file extensions, which becomes the first filter of
// the open-file dialogs, saved in settings as "VLD:12;CMF:3;".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

inline constexpr int NumExtSlots = 20;
inline constexpr int MaxExtLen = 5;
inline constexpr int32_t MaxExtCount = 99;

struct TExtSlot {
    std::string Ext;    // upper case, no point; empty when Count is 0
    int32_t Count = 0;  // 0..99
};

// Weights callers give a file that was opened, and their own defaults after loading.
inline constexpr int32_t ExtWeightEditor = 5;
inline constexpr int32_t ExtWeightViewer = 20;
inline constexpr int32_t ExtWeightDefault = 50;

// Empties the table and fills it from a saved text, stopping at the first bad item.
void LoadExtCounts(const std::string& text);
// Ages the table (every count less one) and gives it as a saved text.
std::string SaveExtCounts();
// Adds weight to the extension's count, or puts it into the first slot of least count.
// ".har" is taken as HAR; an extension with a point inside or of more than 5 characters
// is ignored.
void NoteExtUse(const std::string& ext, int32_t weight);
// "*.VLD;*.CMF" for the non-empty slots in order; empty for an empty table.
std::string GetExtFilter();
void ClearExtCounts();
void NormaliseExtCounts();
// The slots 1..20 as index 0..19, for showing the table.
const std::array<TExtSlot, NumExtSlots>& ExtCounts();

}  // namespace kx
