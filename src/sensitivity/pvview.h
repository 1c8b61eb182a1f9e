// Loading a simulation's solution into the built-in results viewer, and the
// viewer's screen state, apart from the widgets that show it.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

struct TMainState;
struct TPVState;

// Empties the store, loads the SOL file set (subtotals always, levels as
// asked) and shows the contents screen. On failure err ends " [PVLoadSol]"
// and the page shows nothing.
bool PVLoadSol(TMainState& ms, const std::string& SolFile, const std::string& SolutionName,
               const std::string& SliFile, bool ShowLevels, std::string& ErrorText);

// The previous mode is kept; CurrentViewTable follows the mode.
void SetViewMode(TPVState& pv, std::int32_t m);

// The status line of the contents screen.
inline constexpr const char* kContentsStatus =
    "  Double click on an  item to view it (or arrow keys + spacebar)";

// The text of the Description button's box for the current solution.
std::string SolutionDescriptionText(const TMainState& ms);

}  // namespace kx
