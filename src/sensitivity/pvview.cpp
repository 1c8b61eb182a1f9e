/*
 * Loads a solution into the results viewer and switches its screens, with or without a page
 * attached. PVLoadSol drops the old screens, empties the store, reads the files, then builds and
 * shows the contents list; a step that fails leads back to the empty screen. The table on show is
 * a pointer that SetViewMode derives from the mode.
 */
#include "sensitivity/pvview.h"

#include "frontend/mainstate.h"
#include "sensitivity/sensstate.h"
#include "sensitivity/pvtables.h"

namespace kx {

// The pointer refers to tables inside pv itself, so it is good only while pv stays in place. Modes
// other than 1 and 2 have no table.
void SetViewMode(TPVState& pv, std::int32_t m) {
  pv.PrevViewMode = pv.ViewMode;
  pv.ViewMode = m;
  pv.CurrentViewTable = m == 1 ? &pv.ContentsTab : m == 2 ? &pv.DataTab : nullptr;
}

namespace {

// A failed load never leaves rows on show whose headers were freed.
void ShowNothing(TPVState& pv) {
  std::string ignored;
  FreeSimTab(pv.ContentsTab, ignored);
  FreeSimTab(pv.DataTab, ignored);
  pv.NContents = 0;
  pv.Contents.clear();
  pv.ContentsOrder.clear();
  pv.CurrentItem = ContentsItem{};
  SetViewMode(pv, 0);
  if (pv.Page != nullptr) pv.Page->ShowNothing();
}

void ShowContentsState(TPVState& pv) {
  if (pv.Page != nullptr) {
    pv.Page->SizeContentsTable();
    pv.Page->ShowContents();
  } else {
    SetViewMode(pv, 1);
    pv.ViewerStatus = kContentsStatus;
  }
}

}  // namespace

bool PVLoadSol(TMainState& ms, const std::string& SolFile, const std::string& SolutionName,
               const std::string& SliFile, bool ShowLevels, std::string& ErrorText) {
  TSolStore& st = SensState(ms).PVStore;
  TPVState& pv = SensState(ms).PV;
  ErrorText.clear();
  std::string e;
  // The destructor runs on every return from PVLoadSol, so Progress, which captures this object,
  // is cleared before the object is gone.
  struct BusyScope {
    TPVState& pv;
    TSolStore& st;
    BusyScope(TPVState& p, TSolStore& s) : pv(p), st(s) {
      if (pv.Page != nullptr) {
        pv.Page->Busy(true);
        st.Progress = [this] { pv.Page->Pump(); };
      }
    }
    ~BusyScope() {
      st.Progress = nullptr;
      if (pv.Page != nullptr) pv.Page->Busy(false);
    }
  } busy(pv, st);
  auto fail = [&]() {
    ShowNothing(pv);
    ErrorText = e + " [PVLoadSol]";
    return false;
  };
  // The screens point into the store: let them go before the solutions do.
  ShowNothing(pv);
  if (!ClearAllSols(st, e)) return fail();
  if (!st.Plan.TreeMade && !InitPlan(st, e)) return fail();
  bool subtotals = true, levels = ShowLevels;
  if (!GatherSolutionInformation(st, SolFile, SolutionName, SliFile, subtotals, levels, e) ||
      !alfasortvars(st, e))
    return fail();
  // MakeContentsList refuses to run with the filter on, so a filter kept from the previous load
  // has to go first.
  pv.ElmFiltered = false;
  if (!MakeContentsList(st, pv, e)) return fail();
  ShowContentsState(pv);
  if (pv.Page != nullptr) pv.Page->FillElementCombo();
  if (st.Nsol == 1) {
    if (pv.Page != nullptr) pv.Page->ShowSolutionCombo(false);
    return true;
  }
  st.Sol[1]->SolLabel = "(Sim)";
  // The contents depend on CurrentSol, so after selecting solution 1 the list is made again,
  // directly when there is no page to refresh.
  st.CurrentSol = 1;
  if (pv.Page != nullptr) {
    pv.Page->FillSolutionCombo();
    pv.Page->FillElementCombo();
    pv.Page->RefreshContents();
    pv.Page->ShowSolutionCombo(true);
  } else if (!MakeContentsList(st, pv, e)) {
    return fail();
  }
  return true;
}

std::string SolutionDescriptionText(const TMainState& ms) {
  const TSolStore& st = SensState(ms).PVStore;
  if (st.Nsol < 1 || st.CurrentSol < 1) return "No solutions are open.";
  const TDesclines& d = st.Sol[static_cast<std::size_t>(st.CurrentSol)]->SolDescription;
  if (d.Count == 0)
    return "No verbal description of simulation " + std::to_string(st.CurrentSol) + " is available.";
  std::string s = "Verbal description of simulation was:";
  for (std::int32_t i = 1; i <= d.Count; ++i) s += "\r\n" + d.Lines[static_cast<std::size_t>(i)];
  return s;
}

}  // namespace kx
