// Ties the simulation run to the main window: the Solve button, the job
// timer, the wait window, the experiment pages the command file is written
// from, and the Solve page's error log.
#pragma once

namespace kx {

class TMainForm;
class TWaitForm;

// Connects the window's Solve button and DosJobTimer and sets the run's and
// the check's hooks to this window. The host adds the results viewer's
// loading and the accuracy-summary dialog to SimCheckHooks().
void BindSimulation(TMainForm& form);
// Tools > DevurOzu: loads the DevurOzu closure and parameter file for a run
// that sets tax-rate targets.
void DevurOzu1Click(TMainForm& form);
// The wait window while a job runs; nil otherwise.
TWaitForm* CurrentWaitForm();

}  // namespace kx
