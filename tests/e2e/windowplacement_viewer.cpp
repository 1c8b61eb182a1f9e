// The viewer's rows of the window-placement table.
#include <QPrinter>

#include "windowplacement_rows.h"
#include "viewer/exportdlg_gui.h"
#include "viewer/history1_gui.h"
#include "viewer/options1_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/saveopt_gui.h"
#include "viewer/searchit_gui.h"
#include "viewer/sparsdlg_gui.h"
#include "viewer/vldcode_gui.h"

namespace kx {

// Each row pairs a name with a factory, so building the table makes no window; a window is made
// when its row's factory runs. The first call does create the QPrinter, which Qt allows only once
// an application object exists.
std::vector<WindowRow> ViewerWindowRows() {
  // Static storage lets the lambdas below use this pointer without a capture, and it stays valid
  // after the function returns.
  static QPrinter* printer = new QPrinter;
  // alive to the end: the window outlives no application
  static TOrvaneForm* viewer = nullptr;
  return {
      {"TOrvaneForm", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TOrvaneForm>(); }},
      {"TVldCodeForm", MakeOf<TVldCodeForm>()},
      {"TCopyOptionDlg", MakeOf<TCopyOptionDlg>()},
      {"TPrntDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TPrntDlg>(printer, 939393); }},
      {"TOptionsDlgOrvane", [] () -> std::unique_ptr<QWidget> {
         // Made on the first run of this factory and reused by later ones. The returned pointer
         // owns only the dialog, not this form.
         if (!viewer) viewer = new TOrvaneForm;
         return std::make_unique<TOptionsDlgOrvane>(viewer);
       }},
      {"TsearchitDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TsearchitDlg>("GDP"); }},
      {"TSaveOptForm", MakeOf<TSaveOptForm>()},
      {"TSaveDialog", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TSaveDialog>(); }},
      {"THistoryDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<THistoryDlg>(nullptr, nullptr); }},
      {"TSparseViewDlg", MakeOf<TSparseViewDlg>()},
  };
}

}  // namespace kx
