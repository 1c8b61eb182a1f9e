// The program options that the options dialog edits: the seven program
// slots, their labels and checks, and the editor choice.
#pragma once

#include <array>
#include <string>

namespace kx {

struct TMainState;

// One of the seven programs Morlane starts.
struct TProgramSlot {
  int Tag;              // 1..7
  const char* Name;     // "Poldex" ...; the file asked for is Name + ".exe"
  const char* IniKey;   // key in Morlane.ini [Prefs]
};
inline constexpr int kFavouriteEditorSlot = 5;
inline constexpr std::array<TProgramSlot, 7> kProgramSlots = {{
    {1, "Poldex", "PoldexExe"},
    {2, "Orvane", "OrvaneExe"},
    {3, "Pellane", "PellaneExe"},
    {4, "Quillet", "QuilletExe"},
    {5, "Favourite editor", "AltEdExe"},
    {6, "Dravik", "AnalExe"},
    {7, "Veldo", "VeldoExe"},
}};

// The setting of slot tag (1..7) in the state.
std::string& SlotLocation(TMainState& state, int tag);

// Empties a non-empty path that names no existing file.
void DropMissingFile(std::string& path);

// Clears AltEditorPath and QuilletPath when their files are gone, then falls
// back to the built-in editor (ChosenEd 0) when the chosen one has no path.
void ValidateEditorChoice(TMainState& state);

// The label's prefix for a located program: name + " by default at " when
// the package search finds that very file, else name + " at ".
std::string SlotLabelPrefix(const TProgramSlot& slot, const std::string& location);
// The label of a slot without a location: name + ".exe was not found".
std::string SlotNotFoundText(const TProgramSlot& slot);
// The file mask of a slot's Change button: "*.exe" or name + ".exe".
std::string SlotMask(const TProgramSlot& slot);

// Whether a chosen file may fill the slot; false with the message to show.
// The favourite editor takes any executable file; every other slot wants the
// program "<name>.exe" stands for (the executable "name", any case).
bool CheckProgramChoice(const TProgramSlot& slot, const std::string& path, std::string& msg);

}  // namespace kx
