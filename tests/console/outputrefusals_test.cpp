// Each console program's output and log refused at its door: a read-only
// folder, a full disk, a nearly full one, a folder named as the file, and a
// run started in a read-only folder with no TEMP or on a nearly full disk
// (its converted input copies go there). Each refusal names the file (or the
// folder) and the true reason, a full disk with the room free (and the room
// the file needs where its size is known), ends with its own status, and
// leaves nothing behind where the run began or where the file was to go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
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

enum class Where { ReadOnlyFolder, ReadOnlyDisk, FullDisk, NearlyFullDisk, AFolder };

struct Case {
  const char* what;
  Where where;
  bool log;            // the log is the file refused, else the output
  const char* status;  // the status the run ends with
  const char* only;    // the one program whose output is larger than the room left, else every one
};

// Fills the disk but for room bytes.
void LeaveRoom(const SmallDisk& disk, std::size_t room) {
  WriteAll(disk.File(".room"), std::string(room, 'r'));
  disk.Fill();
  ::unlink(disk.File(".room").c_str());
}

// The room free on the disk that holds path, as a refusal tells it.
std::string FreeText(const std::string& path) {
  struct statvfs v{};
  if (::statvfs(path.c_str(), &v) != 0) return "?";
  return std::to_string((v.f_bfree * v.f_frsize + 1023) / 1024) + " KB free";
}

}  // namespace

// The file refused is named whole, with its reason; the older files and the
// folders are as they were.
TEST(ConsoleOutputRefusals, EachProgramsOutputAndLogNameTheFileAndTheTrueReason) {
  SmallDisk disk("256k"), readOnlyDisk;
  // A disk mounted read-only, with an empty folder on it.
  const bool readOnlyMounted = readOnlyDisk.Mounted() && fs::create_directory(readOnlyDisk.File("d")) &&
                               ::mount(nullptr, readOnlyDisk.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                                       nullptr) == 0;
  const Case cases[] = {
      {"output in a read-only folder", Where::ReadOnlyFolder, false, "(E-File refused)", nullptr},
      {"log in a read-only folder", Where::ReadOnlyFolder, true, "(E-File refused)", nullptr},
      {"output on a read-only disk", Where::ReadOnlyDisk, false, "(E-File refused)", nullptr},
      {"log on a read-only disk", Where::ReadOnlyDisk, true, "(E-File refused)", nullptr},
      {"output on a full disk", Where::FullDisk, false, "(E-WRITE ERROR)", nullptr},
      {"log on a full disk", Where::FullDisk, true, "(E-WRITE ERROR)", nullptr},
      {"output on a nearly full disk", Where::NearlyFullDisk, false, "(E-WRITE ERROR)", "varnix"},
      {"output named as a folder", Where::AFolder, false, "(E-File refused)", nullptr},
      {"log named as a folder", Where::AFolder, true, "(E-File refused)", nullptr},
  };
  bool skipped = false;
  for (const Program& p : Programs()) {
    for (const Case& c : cases) {
      if (c.only != nullptr && std::string(c.only) != p.name) continue;
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      const bool onDisk = c.where == Where::FullDisk || c.where == Where::NearlyFullDisk;
      if ((onDisk && !disk.Mounted()) || (c.where == Where::ReadOnlyDisk && !readOnlyMounted)) {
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
      if (onDisk) {
        to = disk.File("d");
        fs::remove_all(to);
        fs::create_directory(to);
      }
      if (c.where == Where::ReadOnlyDisk) to = readOnlyDisk.File("d");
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
        if (c.where == Where::NearlyFullDisk) LeaveRoom(disk, 8192);
        r = RunIn(work.Path(), {App(p.name), "-sti", "run.sti", "-lon", log});
        ::unlink(disk.File(".filler").c_str());
      }
      EXPECT_NE(r.code, 0) << r.said;
      EXPECT_NE(r.said.find(file), std::string::npos) << "the file is not named\n" << r.said;
      switch (c.where) {
        case Where::ReadOnlyFolder:
          EXPECT_NE(r.said.find("folder is read-only"), std::string::npos) << r.said;
          break;
        case Where::ReadOnlyDisk: EXPECT_NE(r.said.find("Because the disk is read-only."), std::string::npos) << r.said; break;
        case Where::FullDisk:
          EXPECT_NE(r.said.find("the disk is full"), std::string::npos) << r.said;
          EXPECT_NE(r.said.find("KB free"), std::string::npos) << "the room free is not told\n" << r.said;
          // The reason is known: no guess at another.
          EXPECT_EQ(r.said.find("open in another application"), std::string::npos) << r.said;
          break;
        case Where::NearlyFullDisk:
          EXPECT_NE(r.said.find("[The file is '" + file + "'.]"), std::string::npos) << r.said;
          EXPECT_NE(r.said.find("Because the disk is full; this save needs more than "), std::string::npos)
              << "the room the file needs is not told\n" << r.said;
          EXPECT_NE(r.said.find(" KB free, and the disk has "), std::string::npos) << r.said;
          break;
        case Where::AFolder: EXPECT_NE(r.said.find("it is a folder"), std::string::npos) << r.said; break;
      }
      EXPECT_EQ(r.said.find("in use in another application"), std::string::npos) << "a guess, not the reason\n"
                                                                                  << r.said;
      EXPECT_NE(r.said.find(" Because "), std::string::npos) << r.said;
      EXPECT_NE(r.said.find(c.status), std::string::npos) << r.said;
      EXPECT_EQ(r.said.find("non-recovery"), std::string::npos) << "no input was unexpected\n" << r.said;
      EXPECT_EQ(Entries(to), toBefore);
      // Beside the inputs: nothing but the log of a run whose log was not refused.
      std::vector<std::string> workAfter = Entries(work.Path());
      std::erase(workAfter, std::string("run.log"));
      EXPECT_EQ(workAfter, workBefore);
    }
  }
  if (skipped) GTEST_SKIP() << "no right to mount a small disk: the full-disk and read-only-disk rows were not run";
}

// Started in a read-only folder with no TEMP, a program that reads a binary
// input in the foreign layout has nowhere to put its native copy: it says
// once which folder refused it and why, and gives no advice on names or TEMP
// that would not help.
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
  const std::string told = "\n  %% Unable to make a temporary file when converting binary file.\n"
                          "  Because the folder " + folder + " is read-only.\n";
  const std::size_t at = r.said.find(told);
  EXPECT_NE(at, std::string::npos) << r.said;
  if (at != std::string::npos) {
    EXPECT_EQ(r.said.find(told, at + 1), std::string::npos) << "told twice\n" << r.said;
  }
  for (const char* advice : {"suitable name", "TEMP"})
    EXPECT_EQ(r.said.find(advice), std::string::npos) << advice << "\n" << r.said;
  EXPECT_NE(r.said.find("Cannot find new temporary file name"), std::string::npos) << r.said;
  EXPECT_EQ(Entries(work.Path()), before);
}

// Started on a nearly full disk with no TEMP, a program whose binary input
// in the foreign layout is copied beside it names the copy that did not fit,
// the file it copies, the room the copy needs and the room free once the
// part of it that was written is gone; nothing is left behind.
TEST(ConsoleOutputRefusals, ARunOnANearlyFullDiskNamesItsInputsCopyAndTheRoomItNeeds) {
  SmallDisk disk("256k");
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  TempFolder logs("fulllogs"), outs("fullouts");
  ASSERT_TRUE(logs.Ok() && outs.Ok());
  const std::string work = disk.File("work");
  fs::create_directory(work);
  PutInputs(work);
  WriteAll(work + "/run.sti", " \ndemo\n" + outs.Path() + "/demo-new\na\ndemo-values.txt\n");
  const std::vector<std::string> before = Entries(work);
  LeaveRoom(disk, 8192);
  const std::string room = FreeText(work);
  const Ran r = RunIn(work, {App("varnix"), "-sti", "run.sti", "-lon", logs.Path() + "/run.log"});
  ::unlink(disk.File(".filler").c_str());
  EXPECT_NE(r.code, 0) << r.said;
  EXPECT_NE(r.said.find("  [The file is '" + work + "/z"), std::string::npos) << r.said;
  EXPECT_NE(r.said.find(".tmz', the converted copy of '" + work + "/demo.sl4'.]"), std::string::npos) << r.said;
  EXPECT_NE(r.said.find("Because the disk is full; this save needs about "), std::string::npos) << r.said;
  EXPECT_NE(r.said.find(" KB free, and the disk has " + room + "."), std::string::npos) << r.said;
  EXPECT_NE(r.said.find("(E-WRITE ERROR)"), std::string::npos) << r.said;
  EXPECT_EQ(Entries(work), before);
  EXPECT_TRUE(Entries(outs.Path()).empty());
}

// An output larger than the room left on its disk: the room free is told as
// the run found it, not less the part of the output written before the disk
// filled (which goes with the run), beside the room the output needs.
TEST(ConsoleOutputRefusals, AnOutputOnANearlyFullDiskTellsTheRoomFreeWithoutItsOwnPart) {
  SmallDisk disk("256k");
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  TempFolder work("partwork");
  ASSERT_TRUE(work.Ok());
  PutInputs(work.Path());
  const std::string to = disk.File("d");
  fs::create_directory(to);
  WriteAll(work.Path() + "/run.sti", " \ndemo\n" + to + "/out\na\ndemo-values.txt\n");
  const std::vector<std::string> before = Entries(work.Path());
  LeaveRoom(disk, 8192);
  const std::string room = FreeText(to);
  ASSERT_NE(room, "0 KB free");
  const Ran r = RunIn(work.Path(), {App("varnix"), "-sti", "run.sti", "-lon", work.Path() + "/run.log"});
  ::unlink(disk.File(".filler").c_str());
  EXPECT_NE(r.code, 0) << r.said;
  EXPECT_NE(r.said.find("[The file is '" + to + "/out.sl4'.]"), std::string::npos) << r.said;
  EXPECT_NE(r.said.find("Because the disk is full; this save needs more than "), std::string::npos) << r.said;
  EXPECT_NE(r.said.find(" KB free, and the disk has " + room + "."), std::string::npos) << r.said;
  EXPECT_TRUE(Entries(to).empty());
}

}  // namespace KX_TEST_FILE
