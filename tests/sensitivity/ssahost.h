// A main window for the analysis's tests: records what the analysis asks of
// it, and answers the modal windows as a test tells it to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/mainstate.h"
#include "sensitivity/ssastart.h"
#include "support/testutil.h"

namespace kx::ssatest {

// No real window or clock stands behind this: each request only changes a field. A test therefore
// drives the job loop itself, polling the process while waitShown is true and then reporting the
// end of the job.
class TestHost : public TSSAHost {
 public:
  bool waitShown = false;
  int waitWindowsCreated = 0;
  bool mainEnabled = true;
  bool timerOn = false;
  std::vector<std::string> labels;
  std::vector<std::string> errorLogs;
  std::string helpFile;
  int solvePageShown = 0;
  // The three callbacks may stay empty. Then the set-up and save-name windows answer false, and
  // the quadrature dialog leaves the state as it was.
  std::function<bool(TMainState&, char, const std::string&)> setUp;
  std::function<void(TMainState&, int, int)> quad;
  std::function<bool(const std::string&, std::string&)> saveName;
  std::vector<std::string> cmfWritten;

  bool WaitWindowShown() override { return waitShown; }
  // mainEnabled moves opposite to waitShown, so finding it true after a run shows that the wait
  // window was closed again.
  void ShowWaitWindow() override {
    waitShown = true;
    mainEnabled = false;
    ++waitWindowsCreated;
  }
  void SetWaitLabel(const std::string& t) override { labels.push_back(t); }
  void CloseWaitWindow() override {
    waitShown = false;
    mainEnabled = true;
  }
  void EnableJobTimer() override { timerOn = true; }
  // Writes a real file, with the mode letter in its first line, so that later steps have something
  // to read.
  bool CreateCMF(TMainState&, const std::string& path, char m) override {
    cmfWritten.push_back(path);
    testutil::WriteAll(path, std::string("! ssa1 for mode ") + m + "\nmethod = euler ;\n");
    return true;
  }
  void ShowSolvePage(TMainState&) override { ++solvePageShown; }
  // An empty log counts as a failure: the reason is appended to err and errorLogs stays unchanged.
  bool LoadErrorLog(const std::string& path, std::string& err) override {
    if (testutil::ReadAll(path).empty()) {
      err += path + " is empty.";
      return false;
    }
    errorLogs.push_back(path);
    return true;
  }
  void SetHelpFile(const std::string& f) override { helpFile = f; }
  bool RunSetUpWindow(TMainState& st, char m, const std::string& sin) override {
    return setUp ? setUp(st, m, sin) : false;
  }
  void RunQuadDialog(TMainState& st, int s, int l) override {
    if (quad) quad(st, s, l);
  }
  bool ChooseMeansName(const std::string& dir, std::string& name) override {
    return saveName ? saveName(dir, name) : false;
  }
};

}  // namespace kx::ssatest
