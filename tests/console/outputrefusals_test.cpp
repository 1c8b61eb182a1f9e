// Each console program's output and log refused at its door: a read-only
// folder, a full disk, a folder named as the file, and a run started in a
// read-only folder with no TEMP (its converted input copies go there). Each
// refusal names the file (or the folder) and the true reason, a full disk
// with the room free, and leaves nothing behind where the run began or where
// the file was to go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/consolerun.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace fs = std::filesystem;
using namespace kx::testutil;

namespace {

std::string Samples() { return fs::path(KX_FIXTURES_DIR).parent_path().parent_path().string() + "/samples"; }

std::string App(const std::string& name) { return std::string(KX_BINARY_DIR) + "/apps/" + name + "/" + name; }

using Ran = kx::testutil::ConsoleRan;  // said: terminal and error stream together

// args run in folder, TEMP unset, what it says kept.
Ran RunIn(const std::string& folder, const std::vector<std::string>& args) {
  return kx::testutil::RunConsoleIn(folder, args, true, true);
}

// A program, its stored input with its output named by out, and the steps
// that make its inputs first.
struct Program {
  const char* name;
  const char* output;  // the output's file name
  std::function<std::string(const std::string& out)> sti;
  std::vector<std::pair<const char*, const char*>> first;
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"varnix", "out.sl4",
       [](const std::string& out) { return " \ndemo\n" + out.substr(0, out.size() - 4) + "\na\ndemo-values.txt\n"; },
       {}},
      {"kembir", "out.dat",
       [](const std::string& out) { return "  ! no options\nor1.dat\nor2.dat\nnew2.dat\n" + out + "\nr\n"; }, {}},
      {"tolva", "out.m2",
       [](const std::string& out) {
         return " \ncalc1.clc\ncalc1.wgt\nsaend.end\npoint1.slf\n2\nssasim.m1\n" + out + "\n";
       },
       {}},
      {"mursen", "out.sd", [](const std::string& out) { return " \ncalc2.wgt\nssasim.m1\nssasim.m2\n" + out + "\n"; },
       {{"tolva", "tolva1.sti"}, {"tolva", "tolva2.sti"}}},
  };
  return programs;
}

// A folder of the inputs every program reads.
void PutInputs(const std::string& work) {
  for (const auto& e : fs::directory_iterator(Samples() + "/ssa"))
    fs::copy_file(e.path(), work + "/" + e.path().filename().string());
  for (const char* f : {"demo.sl4", "demo-values.txt"}) fs::copy_file(Samples() + "/" + f, work + "/" + f);
}

enum class Where { ReadOnlyFolder, FullDisk, AFolder };

struct Case {
  const char* what;
  Where where;
  bool log;  // the log is the file refused, else the output
};

}  // namespace

// The file refused is named whole, with its reason; the older files and the
// folders are as they were.
TEST(ConsoleOutputRefusals, EachProgramsOutputAndLogNameTheFileAndTheTrueReason) {
  SmallDisk disk("256k");
  const Case cases[] = {
      {"output in a read-only folder", Where::ReadOnlyFolder, false},
      {"log in a read-only folder", Where::ReadOnlyFolder, true},
      {"output on a full disk", Where::FullDisk, false},
      {"log on a full disk", Where::FullDisk, true},
      {"output named as a folder", Where::AFolder, false},
      {"log named as a folder", Where::AFolder, true},
  };
  bool skipped = false;
  for (const Program& p : Programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      if (c.where == Where::FullDisk && !disk.Mounted()) {
        skipped = true;
        continue;
      }
      TempFolder work("work"), elsewhere("there");
      ASSERT_TRUE(work.Ok() && elsewhere.Ok());
      PutInputs(work.Path());
      for (const auto& [step, sti] : p.first) {
        const Ran pre = RunIn(work.Path(), {App(step), "-sti", sti, "-lon", std::string(sti) + ".log"});
        ASSERT_EQ(pre.code, 0) << pre.said;
      }
      // Where the refused file was to go: a folder of its own.
      std::string to = elsewhere.Path();
      if (c.where == Where::FullDisk) {
        to = disk.File("d");
        fs::remove_all(to);
        fs::create_directory(to);
      }
      const std::string file = to + "/" + (c.log ? std::string("run.log") : std::string(p.output));
      if (c.where == Where::AFolder) fs::create_directory(file);
      // The other file of the run goes beside the inputs.
      const std::string out = c.log ? work.Path() + "/" + p.output : file;
      const std::string log = c.log ? file : work.Path() + "/run.log";
      WriteAll(work.Path() + "/run.sti", p.sti(out));
      const std::vector<std::string> workBefore = Entries(work.Path());
      const std::vector<std::string> toBefore = Entries(to);
      Ran r;
      {
        std::unique_ptr<ReadOnlyScope> locked;
        if (c.where == Where::ReadOnlyFolder) {
          locked = std::make_unique<ReadOnlyScope>(to);
          ASSERT_TRUE(locked->Ok());
        }
        if (c.where == Where::FullDisk) disk.Fill();
        r = RunIn(work.Path(), {App(p.name), "-sti", "run.sti", "-lon", log});
        ::unlink(disk.File(".filler").c_str());
      }
      EXPECT_NE(r.code, 0) << r.said;
      EXPECT_NE(r.said.find(file), std::string::npos) << "the file is not named\n" << r.said;
      switch (c.where) {
        case Where::ReadOnlyFolder:
          EXPECT_NE(r.said.find("folder is read-only"), std::string::npos) << r.said;
          break;
        case Where::FullDisk:
          EXPECT_NE(r.said.find("the disk is full"), std::string::npos) << r.said;
          EXPECT_NE(r.said.find("KB free"), std::string::npos) << "the room free is not told\n" << r.said;
          break;
        case Where::AFolder: EXPECT_NE(r.said.find("it is a folder"), std::string::npos) << r.said; break;
      }
      EXPECT_EQ(r.said.find("in use in another application"), std::string::npos) << "a guess, not the reason\n"
                                                                                  << r.said;
      EXPECT_NE(r.said.find(" Because "), std::string::npos) << r.said;
      EXPECT_EQ(Entries(to), toBefore);
      // Beside the inputs: nothing but the log of a run whose log was not refused.
      std::vector<std::string> workAfter = Entries(work.Path());
      std::erase(workAfter, std::string("run.log"));
      EXPECT_EQ(workAfter, workBefore);
    }
  }
  if (skipped) GTEST_SKIP() << "no right to mount a small disk: the full-disk rows were not run";
}

// Started in a read-only folder with no TEMP, a program that reads a binary
// input in the foreign layout has nowhere to put its native copy: it says
// which folder refused it and why, as well as the name it could not find.
TEST(ConsoleOutputRefusals, ARunInAReadOnlyFolderNamesTheFolderOfItsInputsCopy) {
  TempFolder work("rowork"), logs("rologs");
  ASSERT_TRUE(work.Ok() && logs.Ok());
  PutInputs(work.Path());
  WriteAll(work.Path() + "/run.sti", " \ndemo\ndemo-new\na\ndemo-values.txt\n");
  const std::vector<std::string> before = Entries(work.Path());
  Ran r;
  {
    ReadOnlyScope locked(work.Path());
    ASSERT_TRUE(locked.Ok());
    r = RunIn(work.Path(), {App("varnix"), "-sti", "run.sti", "-lon", logs.Path() + "/run.log"});
  }
  EXPECT_NE(r.code, 0) << r.said;
  std::string folder = work.Path();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  EXPECT_NE(r.said.find("Cannot find new temporary file name"), std::string::npos) << r.said;
  EXPECT_NE(r.said.find("Because the folder " + folder + " is read-only."), std::string::npos) << r.said;
  EXPECT_EQ(Entries(work.Path()), before);
}

}  // namespace KX_TEST_FILE
