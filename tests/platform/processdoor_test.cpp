// Every process the suite starts goes through SpawnChild, the one launcher
// that ties a child's life to its starter's; the build refuses any other way
// (cmake/KxDoors.cmake, e2e/objectdoors_test). Here: what kind of child each
// start makes, and where a computation's standard error goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::At;
using kx::testutil::Statement;
using kx::testutil::Token;

// Each call that starts a program, as "file: kind" ("passed on" where a
// wrapper hands its caller's kind to the launcher).
std::vector<std::string> StartsIn(const std::string& rel, const std::string& text) {
  std::vector<std::string> out;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text)) {
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      const std::string& w = At(s, i).text;
      if ((w != "SpawnChild" && w != "LaunchProcess" && w != "StartProcess") || At(s, i + 1).text != "(") continue;
      // "bool SpawnChild(...)": a declaration or definition
      if (At(s, i - 1).kind == Token::Word && At(s, i - 1).text != "return") continue;
      std::string kind = "passed on";
      for (const auto& arg : kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1)))
        for (std::size_t k = 0; k + 2 < arg.size(); ++k)
          if (arg[k].text == "ChildKind" && arg[k + 1].text == "::") kind = arg[k + 2].text;
      out.push_back(rel + ": " + kind);
    }
  }
  return out;
}

// Each computation a function starts, as "file: kept" when that function
// says where the child's standard error goes (a batch's or a job's error
// file, which the window's failure box reads through foundations/childsaid.h,
// or nowhere) and "file: not kept" when the child's standard error is its
// starter's.
std::vector<std::string> ComputationErrors(const std::string& rel, const std::string& text) {
  const std::vector<Statement> statements = kx::testutil::ReadStatements(rel, text);
  std::set<std::string> keeping;
  for (const Statement& s : statements)
    for (const Token& t : s.tokens)
      if (t.kind == Token::Word && (t.text.find("ErrorFile") != std::string::npos ||
                                    t.text.find("errorFile") != std::string::npos || t.text == "stderrFd" ||
                                    t.text == "BeginErrorSection"))
        keeping.insert(s.function);
  std::vector<std::string> out;
  for (const Statement& s : statements)
    for (const std::string& start : StartsIn(rel, s.Text() + ";"))
      if (start == rel + ": Computation")
        out.push_back(rel + (keeping.count(s.function) ? ": kept" : ": not kept"));
  return out;
}

// Every place the suite starts a program, with the kind of child it starts:
// a computation (ends with its starter) or a window holding the user's work
// (left running on its own). A new start fails this until it is judged here.
TEST(ProcessDoor, EveryStartNamesItsKind) {
  const std::vector<std::string> expected = {
      "src/analysis/anloader.cpp: Computation",       // console jobs of the analysis window
      "src/editor/edtools_gui.cpp: Window",           // the editor's command box (a terminal)
      "src/editor/usrbtn1.cpp: Window",               // a user button: the user's own program
      "src/foundations/vydiag.cpp: Computation",      // veldo's check of the installation
      "src/foundations/vyutil.cpp: passed on",        // LaunchProcess, StartProcess
      "src/frontend/mainform_gui.cpp: Window",        // Morlane's command box (a terminal)
      "src/frontend/simlaunch.cpp: Computation",      // Morlane.bat
      "src/frontend/viewing.cpp: Window",             // orvane, quillet, the editor, pellane, dravik
      "src/hardata/chartshr.cpp: Window",             // Lintrop
      "src/hardata/tempdirchk.cpp: Computation",      // the temporary folder's check
      "src/platform/batchrun.cpp: Computation",       // kxcmd's program lines
      "src/platform/batchrun.cpp: Computation",       // xdg-mime's answer
      "src/platform/process.cpp: Window",             // the desktop's opener
      "src/platform/process.cpp: passed on",          // SpawnChild with a folder alone
      "src/sensitivity/ssajobs.cpp: Computation",     // the analysis's batches
      "src/sensitivity/ssaseq.cpp: Window",           // pellane on the analysis's results
      "src/subs/zkjobs.cpp: Computation",             // the console programs' jobs
  };
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"}))
    for (const std::string& s : StartsIn(rel, text)) found.push_back(s);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // The reader itself: declarations and definitions are no starts; a call's
  // kind is read wherever it stands in the call.
  EXPECT_TRUE(StartsIn("x.h", "bool SpawnChild(ChildKind kind, const std::string& p);").empty());
  EXPECT_EQ(StartsIn("x.cpp", "void F(){ if (!LaunchProcess(\"\", nullptr, p, pi, 1, d, \"(\",\n  ChildKind::Window)) return; }"),
            std::vector<std::string>{"x.cpp: Window"});
  EXPECT_EQ(StartsIn("x.cpp", "void F(){ ok = SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: Computation"});
}

// A computation whose failure a window tells keeps its standard error in a
// file for the failure's box; the others are judged here, each with why. A
// new computation fails this until it is.
TEST(ProcessDoor, EveryComputationSaysWhereItsStandardErrorGoes) {
  const std::vector<std::string> expected = {
      "src/analysis/anloader.cpp: kept",        // the analysis window's converter and check jobs
      "src/foundations/vydiag.cpp: not kept",   // the installation report: its report file is the answer
      "src/frontend/simlaunch.cpp: kept",       // Morlane.bat, in Morlane.err
      "src/hardata/tempdirchk.cpp: kept",       // the temporary folder's check, in tdcheck.err
      "src/platform/batchrun.cpp: kept",        // kxcmd's program lines, under their headings
      "src/platform/batchrun.cpp: kept",        // xdg-mime's answer: its standard error to /dev/null
      "src/sensitivity/ssajobs.cpp: kept",      // the analysis's batches, in their .err files
      "src/subs/zkjobs.cpp: not kept",          // a console program's jobs: the terminal shows what they say
  };
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"}))
    for (const std::string& s : ComputationErrors(rel, text)) found.push_back(s);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // Planted: a start with no word of its standard error, and with one.
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: not kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ SpawnOptions o; o.stderrFd = fd;\n"
                                       "  SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void G(){ SpawnOptions o; o.stderrFd = fd; }\n"
                                       "void F(){ SpawnChild(ChildKind::Computation, exe, {exe}, o, c, e); }"),
            std::vector<std::string>{"x.cpp: not kept"});
  EXPECT_EQ(ComputationErrors("x.cpp", "void F(){ LaunchProcess(\"\", nullptr, p, pi, 1, d, a, ChildKind::Window, errorFile); }"),
            std::vector<std::string>{});
}

}  // namespace

}  // namespace KX_TEST_FILE
