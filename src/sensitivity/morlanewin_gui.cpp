/*
 * Connects the main window to the printer, the pages, the simulation and the sensitivity code.
 * After the Bind calls it fills hooks on the form, its State, PageSeams and SimCheckHooks, so that
 * their callers reach the sensitivity views through function objects. Most hooks work on the state
 * or form passed to them and capture nothing.
 */
#include "sensitivity/morlanewin_gui.h"

#include <string>

#include "analysis/accsum_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/pagefiles.h"
#include "frontend/pages_gui.h"
#include "frontend/pageseams.h"
#include "frontend/printer_gui.h"
#include "frontend/shockpage_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/vercmds_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/pvview.h"
#include "sensitivity/sensstate.h"
#include "sensitivity/ssastart_gui.h"

namespace kx {

void BindMorlaneWindow(TMainForm& form) {
  BindVersionCommands(form);
  InstallQtPrinter();
  BindPages(form);
  BindShocksPage(form);
  BindSimulation(form);
  BindSensitivity(&form, form.State, form.wrtParameters1, form.wrtShocks1, form.SSAHelp1,
                  form.DosJobTimer, form.ErrorLogMemo, form.ErrorLogMemoLabel);
  form.CreatePPellPage = [](TMainForm& f) {
    CreatePPellPage(f.State, f.ContentsTable, f.DataTable, f.Panel1, &f);
  };
  TPageSeams& pages = PageSeams();
  pages.CopyPVTable = [](TMainState& s, std::string& err) { return CopyPVTable(s, err); };
  pages.RefocusPVTable = [](TMainState& s) { RefocusPVTable(s); };
  pages.ClosePPell = [](TMainState& s) { ClosePPell(s); };
  pages.SetResultsPageShowing = [](TMainState& s, bool showing) {
    SensState(s).PV.ResultsPageShowing = showing;
  };
  pages.PrintPVTable = [](TMainState& s, int linesPerPage, int charsPerLine,
                          const std::string& header, std::vector<std::string>& lines,
                          std::string& err) {
    // With no current table the hook fails with a reason and leaves lines untouched. Otherwise the
    // title depends on the view: ViewerStatus in mode 2, "Contents List" in every other mode.
    const TPVState& pv = SensState(s).PV;
    if (pv.CurrentViewTable == nullptr) {
      err = "No table to print";
      return false;
    }
    const std::string title = pv.ViewMode == 2 ? pv.ViewerStatus : "Contents List";
    return PrintTableLines(*pv.CurrentViewTable, linesPerPage, charsPerLine, header, title, lines,
                           err);
  };
  TSimCheckHooks& check = SimCheckHooks();
  // A simulation's own solution has no name of its own: its levels read
  // "Pre", "Post" and "Ch/%Ch" alone.
  check.LoadSolution = [](TMainState& s, const std::string& sol, const std::string& sli,
                          bool levels, std::string& err) {
    return PVLoadSol(s, sol, " ", sli, levels, err);
  };
  // The one hook here that captures the form, and by reference: it must not be called once that
  // form is destroyed.
  check.ShowAccuracySummary = [&form](const TAccSumRec& rec, int helpContext) {
    ShowAccuracySummary(&form, rec, false, helpContext, "");
  };
  form.State.Hooks.ResetResultsFlags = [](TMainState& s) { s.AccSumFlag = false; };
  // The number is kept in the sensitivity state, not in TMainState's own fields, so a caller of
  // the hook needs no access to SensState.
  form.State.Hooks.SetSimProgRelNo = [](TMainState& s, int relNo) {
    SensState(s).SSA.SimProgZKRelNo = relNo;
  };
}

}  // namespace kx
