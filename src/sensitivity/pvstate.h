// State of the built-in results viewer on the Results page: what is shown,
// the display settings, the contents list and the two string tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardata/simtab.h"

namespace kx {

inline constexpr std::int32_t kMaxContentsItems = 2000;
inline constexpr std::int32_t kMaxTableVars = 500;
// A cell holding it shows "n.a.".
inline constexpr float MissingValue = 1e10f;

// 0 nothing matches, 1 all scalars, 2 one vector, 3 vectors of one size and
// set, 4 one matrix, 5 one three-argument variable, 6 vectors holding the
// filter element, 7 one matrix at the element, 8 matrices at the element by
// size and set of the free argument, 9 one three-argument variable at it.
using ContentsItemType = std::int32_t;

struct ContentsItem {
  ContentsItemType Kind = 0;
  std::int32_t PlanVar = 0;
  std::int32_t Size = 0;     // elements, or size of the free argument
  std::string SizeText;      // at most 30 characters
  std::int32_t NVars = 0;    // variables in the row
  std::int32_t FiltArg = 0;  // 1..3
  std::string SetName;       // at most 12 characters
};

// What the page does when the store changes; the Qt page implements it, a
// headless caller leaves it nil.
class IPVPage {
 public:
  virtual ~IPVPage() = default;
  virtual void SizeContentsTable() = 0;
  virtual void ShowContents() = 0;
  virtual void FillElementCombo() = 0;
  virtual void RefreshContents() = 0;
  virtual void ShowSolutionCombo(bool show) = 0;
  virtual void FillSolutionCombo() = 0;
  virtual void ShowNothing() = 0;
  // The busy status while files load, and painting between them.
  virtual void Busy(bool on) = 0;
  virtual void Pump() = 0;
};

struct TPVState {
  // The screen on show: 0 nothing, 1 contents, 2 data.
  std::int32_t ViewMode = 0;
  std::int32_t PrevViewMode = 0;
  const SimTab* CurrentViewTable = nullptr;
  std::string ViewerStatus;
  bool ResultsPageShowing = false;
  std::int32_t FontHeight = 15;
  std::int32_t RowFactor = 13;  // tenths of FontHeight
  std::int32_t ColFactor = 6;   // ninths of FontHeight per character
  std::int32_t Decimals = 2;
  std::int32_t ContentsFormat = 0;  // 0 one row per variable, 2 grouped
  bool ElmFiltered = false;
  std::string FilterElement;
  std::int32_t LastCellRow = -3;
  std::int32_t LastCellCol = -3;
  std::string ViewerFontName = "Arial";
  bool PageCreated = false;
  IPVPage* Page = nullptr;

  // The contents list: items [1..NContents] and the display order.
  std::int32_t NContents = 0;
  std::vector<ContentsItem> Contents;
  std::vector<std::int32_t> ContentsOrder;
  ContentsItem CurrentItem;

  SimTab ContentsTab;
  SimTab DataTab;
};

}  // namespace kx
