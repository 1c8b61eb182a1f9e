// The analysis window's test rig: a program folder with the stand-ins of the
// package programs and the scheme file, a keep and a temporary folder, a
// solution with its SLC file, recording message sinks and editor double.
#pragma once

#include "analysis/analyseu_gui.h"
#include "foundations/msgsink.h"
#include "support/onmodal.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace anwin {

using namespace kx;
using kx::testutil::ReadAll;
using kx::testutil::WriteAll;
namespace fs = std::filesystem;

struct RecEditor : TAnEditorSeam {
  std::vector<std::string> calls;
  std::vector<std::string> colours;
  bool lineInfoOk = true;
  QWidget window;
  QWidget* Window() override { return &window; }
  void OpenEditorFile(const std::string& f) override { calls.push_back("open " + f); }
  void CloseAll() override { calls.push_back("closeall"); }
  bool SetUpLineToStatementInfo() override {
    calls.push_back("lineinfo");
    return lineInfoOk;
  }
  void FlashCaption(const std::string& t, int ms) override {
    calls.push_back("flash " + t + " " + std::to_string(ms));
  }
  bool AddNewColors(const std::string& s, const std::string& n, const std::vector<std::string>& l) override {
    calls.push_back("colours " + fs::path(s).filename().string() + " " + fs::path(n).filename().string());
    colours = l;
    return true;
  }
  void DoIni(bool w) override { calls.push_back(w ? "ini write" : "ini read"); }
  void BringToFront() override { calls.push_back("front"); }
  void CloseFromAnalysis() override { calls.push_back("closefromanalysis"); }
  bool Called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

struct Fatal {
  int code;
};

using kx::testutil::OnModal;

// A program folder with the stand-ins and the scheme file, a keep and a
// temporary folder, and a solution with its SLC file.
// The polls of the job chain, as the window's timer runs them, until the
// chain has ended.
inline void RunJobChain(TAnalyseF& w) {
  kx::testutil::WaitUntil(
      [&] {
        if (!w.Loader.TimerOn && !w.ReadingNameTables()) return true;
        w.DosJobTimerTimer();
        return false;
      },
      kx::testutil::kRunWaitMs);
}

struct Rig {
  kxtest::TempFolder dir;
  std::string prog, keep, temp, data, sl4;
  kx::testutil::ScopedEnv env;
  std::vector<std::string> messages, asks;
  unsigned answer = kMbNo;
  ScopedMessageSink sink{[this](const MsgRequest& r) { messages.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    asks.push_back(r.text);
    return answer;
  }};
  RecEditor* editor = nullptr;
  std::unique_ptr<TAnalyseF> w;

  Rig() {
    prog = dir.File("prog");
    keep = dir.File("keep");
    temp = dir.File("temp");
    data = dir.File("data");
    for (const auto& d : {prog, keep, temp, data}) fs::create_directories(d);
    for (const char* p : {"sorvela", "pemrickwa", "brunixa"})
      fs::create_symlink(std::string(KX_BINARY_DIR) + "/standins/" + p, prog + "/" + p);
    fs::copy_file(std::string(KX_SOURCE_DIR) + "/apps/dravik/kald-an.txt", prog + "/kald-an.txt");
    std::string err;
    sl4 = fs::path(dir.File("run.sl4")).lexically_normal().string();
    EXPECT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
    kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
    kxtest::AddCoeffValueHeaders(cs);
    EXPECT_TRUE(cs.Write(dir.File("run.slc"), err)) << err;
    WriteAll(data + "/model.mnc", "#SETS\n3\n");
    WriteAll(data + "/model.inf", "information\n");
    env.Set("PEMRICKWA_DATA", data);
  }
  // The rig's folders, no close-down question, and no end of the process.
  void Configure(TAnalyseF& win) const {
    win.KeepFolderOverride = keep;
    win.TempFolderOverride = temp;
    win.ProgramFolderOverride = prog;
    win.CloseDownAnswerHook = [] { return 1; };
    win.ExitHook = [](int code) { throw Fatal{code}; };
  }
  TAnalyseF& Make(const std::string& solution = "", const TDravikCmdLine& more = {}) {
    auto ed = std::make_unique<RecEditor>();
    editor = ed.get();
    w = std::make_unique<TAnalyseF>(std::move(ed));
    Configure(*w);
    TDravikCmdLine cmd = more;
    cmd.Positional[0] = solution;
    w->SetCommandLine(cmd);
    w->FormCreate();
    return *w;
  }
  // The second stage and the polls of the job chain, as the timers run them.
  bool StartAndLoad() {
    w->JustAfterStarting();
    RunJobChain(*w);
    return w->Loader.LoadedKind == "sl4";
  }
};

}  // namespace anwin
