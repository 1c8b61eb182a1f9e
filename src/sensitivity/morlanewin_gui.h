// Morlane's main window with the commands of every unit bound to it: the
// program's main block and the tests that drive the whole window share it.
#pragma once

namespace kx {

class TMainForm;

// Binds the pages, the shock builder, the run, the version commands, the
// printer, the results viewer and the sensitivity analysis to the window,
// before its start-up runs.
void BindMorlaneWindow(TMainForm& form);

}  // namespace kx
