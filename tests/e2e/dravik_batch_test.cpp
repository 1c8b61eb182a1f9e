// Dravik's batch forms run as a process on the shipped sample, without a
// display: results written on success, exit code 1 and no result file on
// failure.
#include "hardata/harfile.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "support/readonly.h"
#include "support/savedoors.h"
#include "support/savetargets.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::ReadAll;

struct DravikRun {
  kx::testutil::TempFolder dir;
  std::string sample = std::string(KX_SOURCE_DIR) + "/samples/";
  std::string program = DRAVIK_PATH;
  // env: further NAME=value settings, after the run's own (they win).
  // Standard output goes nowhere, or with toStdout where this process's goes.
  int Dravik(const std::string& args, const std::string& env = "", bool toStdout = false) {
    fs::create_directories(dir.File("keep"));
    fs::create_directories(dir.File("temp"));
    // A run that hangs is ended well inside the test's own limit. Its report
    // comes through a pipe, which a limit on the size of files leaves whole.
    const std::string cmd = "cd " + dir.Path() +
                            " && timeout -k 5 " + std::to_string(kx::testutil::kRunWaitMs / 1000) + " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZKKEEP=" +
                            dir.File("keep") + " ZKTEMP=" + dir.File("temp") + " " + env + " " + program + " " +
                            args + (toStdout ? " 2>&1 >&9 9>&-" : " 2>&1 >/dev/null");
    report_.clear();
    // The shell popen starts has a pipe for its standard output: this
    // process's own is handed to it as descriptor 9.
    const int ours = toStdout ? ::dup2(1, 9) : -1;
    FILE* out = ::popen(cmd.c_str(), "r");
    if (ours >= 0) ::close(ours);
    if (out == nullptr) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) report_.append(buf, n);
    const int rc = ::pclose(out);
    kx::testutil::WriteAll(dir.File("stderr.txt"), report_);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // Dravik's settings file in the keep folder the run finds.
  void Settings(const std::string& text) {
    fs::create_directories(dir.File("keep/ZKKEEP/DRAV"));
    kx::testutil::WriteAll(dir.File("keep/ZKKEEP/DRAV/dravik.ini"), text);
  }
  std::string Stderr() const { return report_; }
  std::string report_;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

kx::PHarData ReadHar(const std::string& path) {
  kx::PHarData h;
  std::string err;
  bool skipped = false;
  EXPECT_TRUE(kx::ReadHarFile(path, h, false, false, skipped, err)) << path << ": " << err;
  return h;
}

TEST(DravikBatch, TextAndSaveHarWriteTheResultsFile) {
  DravikRun r;
  const std::string out = r.dir.File("demo-results.har");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + out), 0)
      << ReadAll(r.dir.File("stderr.txt"));
  kx::PHarData h;
  std::string err;
  bool skipped = false;
  ASSERT_TRUE(kx::ReadHarFile(out, h, false, false, skipped, err)) << err;
  // The solution's header and a results and expression header per statement.
  EXPECT_EQ(h->NHeaders, 9);
  // Nothing of the run is left in the temporary folder but the scheme.
  for (const auto& e : fs::recursive_directory_iterator(r.dir.File("temp"))) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().filename(), "high-an.txt");
    }
  }
}

TEST(DravikBatch, EvalAndSaveAsWriteTheShownTable) {
  DravikRun r;
  const std::string out = r.dir.File("qo.txt");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval \"(all,c,COM)(all,r,REG) qo(c,r)\" -saveas " + out), 0)
      << ReadAll(r.dir.File("stderr.txt"));
  const std::string text = ReadAll(out);
  EXPECT_NE(text.find("food"), std::string::npos) << text;
  EXPECT_NE(text.find("Total"), std::string::npos) << text;
}

// A result named as a fifo goes through it to its reader, and the run ends
// well: Dravik neither waits at the fifo after writing nor takes it for a
// result not written; the fifo stays a fifo.
TEST(DravikBatch, AResultOntoAFifoReachesItsReader) {
  for (const std::string form : {"-text STMTS -savehar OUT", "-eval y -saveas OUT"}) {
    SCOPED_TRACE(form);
    DravikRun r;
    const std::string out = r.dir.File("out.fifo");
    ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
    std::string got;
    std::thread reader([&] { got = ReadAll(out); });
    std::string args = form;
    args.replace(args.find("OUT"), 3, out);
    if (args.find("STMTS") != std::string::npos) args.replace(args.find("STMTS"), 5, r.sample + "demo-stmts.txt");
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 " + args, "QT_QPA_PLATFORM=offscreen"), 0) << r.Stderr();
    reader.join();
    EXPECT_FALSE(got.empty());
    struct stat st{};
    EXPECT_TRUE(::lstat(out.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

TEST(DravikBatch, FailuresEndWithExitCodeOneAndNoResult) {
  const struct {
    std::string args, message;
  } cases[] = {
      {"demo.sl4 -eval nosuchname -saveas OUT", "Unknown coefficient/variable: nosuchname"},
      {"demo.sl4 -text missing.txt -savehar OUT", "missing.txt"},
      {"missing.sl4 -eval y -saveas OUT", "SL4 file does not exist: " + std::string(KX_SOURCE_DIR) + "/samples/missing.sl4"},
  };
  for (const auto& c : cases) {
    DravikRun r;
    const std::string out = r.dir.File("out");
    std::string args = r.sample + c.args;
    args.replace(args.find("OUT"), 3, out);
    if (const auto k = args.find("missing.txt"); k != std::string::npos) args.replace(k, 11, r.dir.File("missing.txt"));
    EXPECT_EQ(r.Dravik(args), 1) << c.args;
    EXPECT_FALSE(fs::exists(out)) << c.args;
    EXPECT_NE(ReadAll(r.dir.File("stderr.txt")).find(c.message), std::string::npos)
        << c.args << "\n" << ReadAll(r.dir.File("stderr.txt"));
  }
  // A folder typed as the solution, and one named as its companion: told as
  // folders, not as files that do not exist.
  DravikRun r;
  fs::create_directories(r.dir.File("inp"));
  fs::create_directories(r.dir.File("y/demo.slc"));
  fs::copy_file(r.sample + "demo.sl4", r.dir.File("y/demo.sl4"));
  const struct {
    std::string args, message;
  } folders[] = {
      {"inp -text " + r.sample + "demo-stmts.txt -savehar out.har",
       "SL4 file cannot be read: it is a folder: " + r.dir.File("inp")},
      {"inp -eval y -saveas out.har", "SL4 file cannot be read: it is a folder: " + r.dir.File("inp")},
      {"y/demo.sl4 -eval y -saveas out.har",
       "Is no corresponding SLC, UDC or ACV file - no change made\n" + r.dir.File("y/demo.slc") +
           " is a folder, not a file."},
  };
  for (const auto& c : folders) {
    EXPECT_EQ(r.Dravik(c.args), 1) << c.args << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find(c.message), std::string::npos) << c.args << "\n" << r.Stderr();
    EXPECT_FALSE(fs::exists(r.dir.File("out.har"))) << c.args;
  }
}

// A result onto a file whose save in place was stopped: refused with the
// whole reason, how to put the backup back included, after the file's name.
TEST(DravikBatch, AResultOntoAStoppedSaveSaysTheWholeReason) {
  DravikRun r;
  const std::string f = kx::testutil::WriteAll(r.dir.File("f1"), "half written\n");
  const std::string backup = kx::testutil::WriteAll(r.dir.File(".f1.kxsave-0123456789abcdef-2.bak"), "older\n");
  const std::string mark = backup + "\n6 1 13 2\n";
  if (::setxattr(f.c_str(), "user.kxsave", mark.data(), mark.size(), 0) != 0) GTEST_SKIP() << "no attributes here";
  for (const std::string& form : {"-text " + r.sample + "demo-stmts.txt -savehar ", std::string("-eval y -saveas ")}) {
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 " + form + f), 1) << r.Stderr();
    const std::string err = r.Stderr();
    EXPECT_NE(err.find(f + ": an earlier save was stopped while writing it in place; its older content is in " + backup),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("cp -- " + backup + " " + f), std::string::npos) << err;
    EXPECT_EQ(ReadAll(f), "half written\n");
  }
}

// The text of -eval that cannot be written says what is wrong: that no file
// was named, or which file and why; the run ends with exit code 1.
TEST(DravikBatch, AnEvalTableThatCannotBeWrittenSaysWhy) {
  DravikRun r;
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y", "QT_QPA_PLATFORM=offscreen"), 1) << r.Stderr();
  EXPECT_NE(r.Stderr().find("Error saving Orvane display to Text file: no output file was named (-saveas)"),
            std::string::npos)
      << r.Stderr();
  const std::string out = r.dir.File("none/qo.txt");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas " + out), 1) << r.Stderr();
  EXPECT_NE(r.Stderr().find("Error saving Orvane display to Text file " + out + ": Cannot create file " + out),
            std::string::npos)
      << r.Stderr();
  EXPECT_NE(r.Stderr().find("Dravik ended without writing its result to " + out), std::string::npos) << r.Stderr();
  EXPECT_FALSE(fs::exists(r.dir.File("none")));
}

// A settings file whose TempDir is empty (a start that found no folder writes
// one) leaves the choice to ZKTEMP: the run starts and replaces the old file.
TEST(DravikBatch, EmptyTempDirInTheSettingsLeavesZktempInCharge) {
  DravikRun r;
  r.Settings("[Environment]\nTempDir=\n\n[Options]\nDravikVersion=294\n");
  const std::string out = r.dir.File("out.har");
  kx::testutil::WriteAll(out, "older results\n");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + out), 0) << r.Stderr();
  EXPECT_NE(ReadAll(out), "older results\n");
  kx::PHarData h = ReadHar(out);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NHeaders, 9);
  EXPECT_TRUE(fs::exists(r.dir.File("temp/ZKTEMP/DRAV"))) << r.Stderr();
}

// A batch run that cannot start (no temporary folder: a stored TempDir of a
// drive's length) says why, ends with exit code 1 and writes nothing: the
// older file is left exactly as it was.
TEST(DravikBatch, AStartWithoutATemporaryFolderEndsWithExitCodeOne) {
  const struct {
    std::string args, out;
  } cases[] = {
      {"demo.sl4 -text STMTS -savehar OUT", "out.har"},
      {"demo.sl4 -eval y -saveas OUT", "out.txt"},
  };
  for (const auto& c : cases) {
    DravikRun r;
    r.Settings("[Environment]\nTempDir=/t\n\n[Options]\nDravikVersion=294\n");
    const std::string out = r.dir.File(c.out);
    const std::string older = "older results\n";
    kx::testutil::WriteAll(out, older);
    std::string args = r.sample + c.args;
    args.replace(args.find("OUT"), 3, out);
    if (const auto k = args.find("STMTS"); k != std::string::npos)
      args.replace(k, 5, r.sample + "demo-stmts.txt");
    EXPECT_EQ(r.Dravik(args), 1) << c.args << "\n" << r.Stderr();
    EXPECT_EQ(ReadAll(out), older) << c.args;
    const std::string err = r.Stderr();
    EXPECT_NE(err.find("Dravik cannot identify a suitable directory for temporary files."), std::string::npos)
        << err;
    EXPECT_NE(err.find("Dravik ended without writing its result to " + out), std::string::npos) << err;
  }
}

// A value shown where a condition is false that lies beyond single precision,
// stored in the settings: the run keeps the default, says so once on standard
// error, and the results file holds no infinity.
TEST(DravikBatch, ConditionFalseValueBeyondSinglePrecisionFromTheSettings) {
  for (const std::string stored : {"1e39", "3.5E38", "-1e39"}) {
    DravikRun r;
    r.Settings("[Environment]\nValue If Condition False=" + stored + "\n");
    const std::string stmts = kx::testutil::WriteAll(
        r.dir.File("s.txt"), "(all,r,REG: qo(\"food\",r) > 1000000) qo(\"mfg\",r) ;\n");
    const std::string out = r.dir.File("out.har");
    ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -text " + stmts + " -savehar " + out), 0) << r.Stderr();
    EXPECT_EQ(Count(r.Stderr(), "Value If Condition False"), 1u) << r.Stderr();
    EXPECT_NE(r.Stderr().find(stored + ", too large to be stored in single precision."), std::string::npos)
        << r.Stderr();
    kx::PHarData h = ReadHar(out);
    ASSERT_NE(h, nullptr);
    const kx::THeadRec* res = nullptr;
    for (std::int32_t i = 1; i <= h->NHeaders; ++i)
      if (h->Headers[static_cast<std::size_t>(i)]->Name == "R001") res = h->Headers[static_cast<std::size_t>(i)].get();
    ASSERT_NE(res, nullptr) << stored;
    ASSERT_EQ(res->HeadMat.Flat().size(), 3u);
    for (float v : res->HeadMat.Flat()) EXPECT_EQ(v, -999.111084f) << stored;
    // The settings were written back with the default.
    EXPECT_NE(ReadAll(r.dir.File("keep/ZKKEEP/DRAV/dravik.ini")).find("Value If Condition False=-9.99111083984375E+0002"),
              std::string::npos);
  }
}

// Copies of the sample's solution, its companion and its statements in the
// run's folder, the folder the run starts in.
struct SampleCopies {
  std::string sl4, slc, stmts, sl4Bytes, slcBytes, stmtBytes;
  explicit SampleCopies(DravikRun& r) {
    sl4 = r.dir.File("demo.sl4");
    slc = r.dir.File("demo.slc");
    stmts = r.dir.File("demo-stmts.txt");
    fs::copy_file(r.sample + "demo.sl4", sl4);
    fs::copy_file(r.sample + "demo.slc", slc);
    fs::copy_file(r.sample + "demo-stmts.txt", stmts);
    sl4Bytes = ReadAll(sl4);
    slcBytes = ReadAll(slc);
    stmtBytes = ReadAll(stmts);
  }
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(ReadAll(sl4), sl4Bytes) << what;
    EXPECT_EQ(ReadAll(slc), slcBytes) << what;
    EXPECT_EQ(ReadAll(stmts), stmtBytes) << what;
  }
};

// A result file that names an input of the run, by any spelling or link, or a
// folder: refused with exit code 1 before anything is read or written, in
// both batch forms and the window form.
std::vector<std::string> NamesOfAnInput() {
  return {"demo.sl4", "./demo.sl4", "sub/../demo.sl4", "../RUN/demo.sl4", "link.sl4", "demo.slc", "hard.slc",
          "demo-stmts.txt", "stmts-link.txt", "folder", "./folder/",
          // Names that differ only in letter case are the files there.
          "DEMO.SL4", "demo.SL4", "Demo.Sl4", "Demo.Slc", "DEMO.SLC", "DEMO-STMTS.TXT", "Demo-Stmts.txt",
          "sub/../DEMO.SL4", "LINK.SL4"};
}

// Each name a test of its own: every row runs the program four times.
class DravikBatchResultOnAnInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DravikBatchResultOnAnInput, IsRefused) {
  DravikRun r;
  const SampleCopies c(r);
  fs::create_directories(r.dir.File("sub"));
  fs::create_directories(r.dir.File("folder"));
  fs::create_symlink("demo.sl4", r.dir.File("link.sl4"));
  fs::create_hard_link(c.slc, r.dir.File("hard.slc"));
  fs::create_symlink(c.stmts, r.dir.File("stmts-link.txt"));
  // "RUN" stands for the run's own folder, reached from its parent.
  std::string out = NamesOfAnInput().at(GetParam());
  if (out.rfind("../RUN/", 0) == 0) out = "../" + fs::path(r.dir.Path()).filename().string() + out.substr(6);
  const std::string forms[] = {"demo.sl4 -text demo-stmts.txt -savehar " + out, "demo -eval y -saveas " + out,
                               "demo.sl4 -savehar " + out, "demo.sl4 -saveas " + out};
  // The statements file is an input of the -text form only.
  const bool stmts = kx::LowerAscii(out).find("stmts") != std::string::npos;
  for (std::size_t f = 0; f < (stmts ? 1u : 4u); ++f) {
    const std::string env = f >= 2 ? "QT_QPA_PLATFORM=offscreen" : "";
    EXPECT_EQ(r.Dravik(forms[f], env), 1) << forms[f] << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("Dravik cannot write its result to " + out), std::string::npos)
        << forms[f] << "\n" << r.Stderr();
    c.ExpectUnchanged(forms[f]);
    EXPECT_TRUE(fs::is_directory(r.dir.File("folder")));
    EXPECT_TRUE(fs::is_empty(r.dir.File("folder")));
    EXPECT_TRUE(fs::is_symlink(r.dir.File("link.sl4")));
  }
}

INSTANTIATE_TEST_SUITE_P(Name, DravikBatchResultOnAnInput, ::testing::Range<std::size_t>(0, NamesOfAnInput().size()));

// Inputs typed in other letters are the files the run reads; a name of its
// own is written as before.
TEST(DravikBatch, AResultFileNamingAnInputInOtherLettersIsRefused) {
  DravikRun r;
  const SampleCopies c(r);
  for (const std::string& form : {std::string("DEMO.SL4 -text DEMO-STMTS.TXT -savehar demo-stmts.txt"),
                                  std::string("Demo.Sl4 -eval y -saveas demo.slc")}) {
    EXPECT_EQ(r.Dravik(form), 1) << form << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("this file is also an input of this run"), std::string::npos) << form << "\n" << r.Stderr();
    c.ExpectUnchanged(form);
  }
  ASSERT_EQ(r.Dravik("demo.sl4 -text demo-stmts.txt -savehar results.har"), 0) << r.Stderr();
  EXPECT_EQ(ReadHar(r.dir.File("results.har"))->NHeaders, 9);
  c.ExpectUnchanged("results.har");
}

// The programs' own settings and work files, by any letter case, and a file
// the user made read-only are refused as results, in every form that names
// an output, before anything is read or written. An empty reason is the
// read-only folder's, which the row finds out.
struct OwnFileCase {
  std::string out, why;
};
std::vector<OwnFileCase> OwnFileCases() {
  const std::string drav = "keep/ZKKEEP/DRAV/", work = "temp/ZKTEMP/DRAV/", own = "own settings or work files";
  return {
      {drav + "dravik.ini", own},
      {drav + "DRAVIK.INI", own},
      {drav + "orvane.ini", own},
      {drav + "quillet.ini", own},
      {"keep/ZKKEEP/Orvane/Orvane.ini", own},
      {"keep/ZKKEEP/Quillet/Quillet.ini", own},
      {"registry.ini", own},
      {work + "an1.txt", own},
      {work + "an1.vld", own},
      {work + "t1an1.har", own},
      {work + "high-an.txt", own},
      // the model's work files the load makes, and a session's at work there
      {work + "demo.mnc", own},
      {work + "demo.vld", own},
      {work + "DEMO.STI", own},
      {work + "other.mnc", own},
      // what a clean-up deletes there: the translator's companions of the model
      {work + "demo.min", own},
      {work + "DEMO.LOG", own},
      {work + "an7.txt", own},
      {work + "c1an7.log", own},
      {"wl/./c1an7.rpt", own},
      {"wl/t1an7.rpt", own},
      {"keep/ZKKEEP/Lintrop/Lintrop.ini", own},
      {"kl/LINTROP.INI", own},
      {"hard-settings.ini", own},
      {"ro.out", "the file is read-only"},
      {"rodir/new.txt", ""},
      {"rodir/old.txt", ""},
  };
}

// Each name a test of its own: every row runs the program four times.
class DravikBatchResultOnAnOwnFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DravikBatchResultOnAnOwnFile, IsRefused) {
  DravikRun r;
  const std::string env = "KALDREX_REGISTRY=" + r.dir.File("registry.ini");
  // A first run makes the settings files as they are.
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas first.txt", env), 0) << r.Stderr();
  const std::string drav = "keep/ZKKEEP/DRAV/", work = "temp/ZKTEMP/DRAV/";
  kx::testutil::WriteAll(r.dir.File("registry.ini"), "[Software]\n");
  kx::testutil::WriteAll(r.dir.File(work + "other.mnc"), "a session's model at work\n");
  // A window session at work in the same temporary folder, and the folder
  // through a link; Lintrop's keep folder, before its settings are written;
  // a second name of a settings file.
  kx::testutil::WriteAll(r.dir.File(work + "an7.txt"), "an7\n");
  kx::testutil::WriteAll(r.dir.File(work + "c1an7.log"), "its job's log\n");
  kx::testutil::WriteAll(r.dir.File(work + "c1an7.rpt"), "[Result]\n");
  fs::create_directory_symlink(r.dir.File(work), r.dir.File("wl"));
  fs::create_directories(r.dir.File("keep/ZKKEEP/Lintrop"));
  fs::create_directory_symlink(r.dir.File("keep/ZKKEEP/Lintrop"), r.dir.File("kl"));
  fs::create_hard_link(r.dir.File(drav + "dravik.ini"), r.dir.File("hard-settings.ini"));
  const std::string ro = kx::testutil::WriteAll(r.dir.File("ro.out"), "the user's own\n");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A folder that cannot be written is told as the folder, for a new name and an old file.
  fs::create_directories(r.dir.File("rodir"));
  kx::testutil::WriteAll(r.dir.File("rodir/old.txt"), "the user's own\n");
  kx::testutil::ReadOnlyScope lock(r.dir.File("rodir"));
  OwnFileCase c = OwnFileCases().at(GetParam());
  if (c.why.empty()) {
    if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
    c.why = "the folder " + fs::canonical(r.dir.File("rodir")).string() + " is read-only";
  }
  const bool existed = fs::exists(r.dir.File(c.out));
  const std::string before = existed ? ReadAll(r.dir.File(c.out)) : std::string();
  const std::string forms[] = {"demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + c.out,
                               "demo.sl4 -eval y -saveas " + c.out, "demo.sl4 -savehar " + c.out};
  for (std::size_t f = 0; f < 3; ++f) {
    const std::string args = r.sample + forms[f];
    EXPECT_EQ(r.Dravik(args, env + (f == 2 ? " QT_QPA_PLATFORM=offscreen" : "")), 1) << args << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("Dravik cannot write its result to " + c.out + ": "), std::string::npos)
        << args << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find(c.why), std::string::npos) << args << "\n" << r.Stderr();
    EXPECT_EQ(fs::exists(r.dir.File(c.out)), existed) << args;
    if (existed) {
      EXPECT_EQ(ReadAll(r.dir.File(c.out)), before) << args;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Name, DravikBatchResultOnAnOwnFile, ::testing::Range<std::size_t>(0, OwnFileCases().size()));

// A work file of another base name, beside the programs' own, is an ordinary result.
TEST(DravikBatch, AResultBesideTheProgramsWorkFilesIsWritten) {
  DravikRun r;
  const std::string env = "KALDREX_REGISTRY=" + r.dir.File("registry.ini");
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas first.txt", env), 0) << r.Stderr();
  const std::string work = "temp/ZKTEMP/DRAV/";
  EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas " + work + "an1x.txt", env), 0) << r.Stderr();
  EXPECT_TRUE(fs::exists(r.dir.File(work + "an1x.txt")));
}

// The suite's programs and every file of their folders (the program's own
// and $ZKDIR), by any name, letter case, link or second name, and a new name
// there: refused as results in both batch forms and the window form, before
// anything is read or written. They were written over with exit code 0, and
// every later run failed.
std::vector<std::string> NamesInAProgramFolder() {
  return {"app/dravik", "app/orvane", "app/pemrickwa", "app/kald-an.txt", "app/KALD-AN.TXT", "app/Quillet",
          "./app/../app/lintrop", "app/new-results.har", "prog-link", "hard-prog", "zk/veldo", "zk/VELDO",
          "zk/new-results.har", "x/hl", "hl/analysis.htm", "hard-help.htm", "app/DRAVIK.CHM/analysis.htm",
          "bound-help/analysis.htm"};
}

// A copy of the program folder, so that a fault cannot harm the build's, and
// the names of the user's that reach it.
struct ProgramFolderCopy {
  std::string app, zk;
  std::unique_ptr<kx::testutil::BindMount> bound;
  explicit ProgramFolderCopy(DravikRun& r) : app(r.dir.File("app")), zk(r.dir.File("zk")) {
    fs::create_directories(app);
    for (const auto& e : fs::directory_iterator(fs::path(DRAVIK_PATH).parent_path())) {
      const std::string name = e.path().filename().string();
      if (name == "CMakeFiles" || name.ends_with(".debug") || name.starts_with("dravik_")) continue;
      fs::copy(e.path(), app + "/" + name, fs::copy_options::recursive);
    }
    r.program = app + "/dravik";
    fs::create_directories(zk);
    kx::testutil::WriteAll(zk + "/veldo", "#!/bin/sh\n");
    fs::create_symlink(app + "/kxcmd", r.dir.File("prog-link"));
    fs::create_hard_link(app + "/sorvela", r.dir.File("hard-prog"));
    // The help, through a linked folder, a bound one and a second name of a
    // page; a program through a second name in a folder of the user's.
    fs::create_directory_symlink(app + "/dravik.chm", r.dir.File("hl"));
    std::string page;
    for (const auto& e : fs::recursive_directory_iterator(app + "/dravik.chm"))
      if (page.empty() && e.is_regular_file()) page = e.path().string();
    if (!page.empty()) fs::create_hard_link(page, r.dir.File("hard-help.htm"));
    fs::create_directories(r.dir.File("x"));
    fs::create_hard_link(app + "/orvane", r.dir.File("x/hl"));
    bound = std::make_unique<kx::testutil::BindMount>(app + "/dravik.chm", r.dir.File("bound-help"));
  }
  std::vector<std::pair<std::string, std::string>> Snapshot() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& folder : {app, zk})
      for (const auto& e : fs::recursive_directory_iterator(folder))
        files.emplace_back(e.path().string(), e.is_regular_file() ? ReadAll(e.path().string()) : std::string("dir"));
    std::sort(files.begin(), files.end());
    return files;
  }
};

// Each name a test of its own: every row copies the programs and runs them three times.
class DravikBatchResultInAProgramFolder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DravikBatchResultInAProgramFolder, IsRefused) {
  DravikRun r;
  const ProgramFolderCopy p(r);
  ASSERT_TRUE(fs::exists(r.dir.File("hard-help.htm"))) << "no page in the help folder";
  const std::string out = NamesInAProgramFolder().at(GetParam());
  if (out.starts_with("bound-help/") && !p.bound->Ok()) GTEST_SKIP() << "a bound help folder: " << p.bound->Why();
  const std::string env = "ZKDIR=" + p.zk;
  const auto before = p.Snapshot();
  const std::string forms[] = {r.sample + "demo.sl4 -text " + r.sample + "demo-stmts.txt -savehar " + out,
                               r.sample + "demo.sl4 -eval y -saveas " + out, r.sample + "demo.sl4 -savehar " + out};
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(r.Dravik(forms[f], env + (f == 2 ? " QT_QPA_PLATFORM=offscreen" : "")), 1) << forms[f] << "\n"
                                                                                        << r.Stderr();
    EXPECT_NE(r.Stderr().find("Dravik cannot write its result to " + out + ": the folder "), std::string::npos)
        << forms[f] << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("holds the suite's programs, which a result must never replace; choose another folder."),
              std::string::npos)
        << r.Stderr();
  }
  EXPECT_TRUE(p.Snapshot() == before);
  EXPECT_TRUE(fs::is_symlink(r.dir.File("prog-link")));
}

INSTANTIATE_TEST_SUITE_P(Name, DravikBatchResultInAProgramFolder,
                         ::testing::Range<std::size_t>(0, NamesInAProgramFolder().size()));

// The copied programs still run: a result beside them, outside their folder.
TEST(DravikBatch, ACopyOfTheProgramsWritesAResultOutsideTheirFolder) {
  DravikRun r;
  const ProgramFolderCopy p(r);
  ASSERT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas y.txt", "ZKDIR=" + p.zk), 0) << r.Stderr();
  EXPECT_TRUE(fs::exists(r.dir.File("y.txt")));
}

// A folder of the user's is no program folder for what it holds: a link to
// dravik, a copy of kxcmd, a script named tolva, a copy of a viewer's folder
// with its help. Results go beside them and beside the solution there; they
// were refused as a folder of the suite's programs. A program there is still
// no result's place.
TEST(DravikBatch, AResultBesideThingsNamedLikeTheProgramsIsTheUsers) {
  DravikRun r;
  const fs::path apps = fs::path(DRAVIK_PATH).parent_path().parent_path();
  const std::string res = r.dir.File("results"), oapp = r.dir.File("results/oapp");
  fs::create_directories(res);
  fs::create_symlink(DRAVIK_PATH, res + "/dravik");
  fs::copy_file(apps / "dravik" / "kxcmd", res + "/kxcmd");
  kx::testutil::WriteAll(res + "/tolva", "#!/bin/sh\necho my own\n");
  fs::permissions(res + "/tolva", fs::perms(0755));
  fs::copy(apps / "orvane", oapp, fs::copy_options::recursive);
  fs::remove_all(oapp + "/CMakeFiles");
  for (const char* f : {"demo.sl4", "demo.slc", "demo-stmts.txt"}) fs::copy_file(r.sample + f, res + "/" + f);
  for (const std::string out : {"results/out.har", "results/oapp/new.har"}) {
    ASSERT_EQ(r.Dravik("results/demo.sl4 -text results/demo-stmts.txt -savehar " + out, "ZKDIR="), 0)
        << out << "\n" << r.Stderr();
    EXPECT_EQ(ReadHar(r.dir.File(out))->NHeaders, 9);
  }
  ASSERT_EQ(r.Dravik("results/demo.sl4 -eval y -saveas results/y.txt", "ZKDIR="), 0) << r.Stderr();
  EXPECT_TRUE(fs::exists(res + "/y.txt"));
  for (const std::string out : {"results/tolva", "results/kxcmd", "results/oapp/orvane"}) {
    const std::string before = ReadAll(r.dir.File(out));
    EXPECT_EQ(r.Dravik("results/demo.sl4 -eval y -saveas " + out, "ZKDIR="), 1) << out;
    EXPECT_NE(r.Stderr().find("it is a program, which a result must never replace; choose another name"),
              std::string::npos) << r.Stderr();
    EXPECT_EQ(ReadAll(r.dir.File(out)), before);
  }
}

// A save killed at the rename that puts the result in place leaves the older
// file and its temporary; the next run in that folder takes the temporary
// away and keeps every file of the user's, however like a temporary its name.
TEST(DravikBatch, TheNextRunRemovesWhatASaveKilledAtTheRenameLeft) {
  const struct {
    std::string args, out;
  } cases[] = {
      {"-text " + std::string(KX_SOURCE_DIR) + "/samples/demo-stmts.txt -savehar out.har", "out.har"},
      {"-eval y -saveas out.txt", "out.txt"},
  };
  for (const auto& c : cases) {
    DravikRun r;
    const std::string out = kx::testutil::WriteAll(r.dir.File(c.out), "older\n");
    // Names earlier versions gave their temporaries, without the run's mark.
    const std::vector<std::string> users = {"." + c.out + ".kxsave-notes", c.out + ".kxsave-1", c.out + ".tmp",
                                            c.out + ".tmp1-1.txt", "." + c.out + ".tmp", "data.tmp1-1",
                                            c.out + ".tmp99-1", "." + c.out + ".kxsave-1.tmp", ".a.kxsave-7.tmp",
                                            "." + c.out + ".kxsave-1", "." + c.out + ".kxsave-Ab3dE9"};
    for (const std::string& u : users) kx::testutil::WriteAll(r.dir.File(u), "the user's " + u);
    // Named as a temporary, but a link and a file with a second name: the user's.
    const std::string symlink = "." + c.out + ".kxsave-0123456789abcdef-7.tmp",
                      linked = "." + c.out + ".kxsave-0123456789abcdef-5.tmp";
    fs::create_symlink(users[0], r.dir.File(symlink));
    fs::create_hard_link(r.dir.File(users[2]), r.dir.File(linked));
    auto temps = [&] {
      std::vector<std::string> found;
      for (const auto& e : fs::directory_iterator(r.dir.Path()))
        if (kx::IsSaveTempName(e.path().filename().string()) && !fs::is_symlink(e.symlink_status()) &&
            e.path().filename() != linked)
          found.push_back(e.path().filename().string());
      return found;
    };
    const std::string args = r.sample + "demo.sl4 " + c.args;
    // The shim comes before the sanitizers' run time in an instrumented build.
    EXPECT_NE(r.Dravik(args, std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=") +
                                 KILLATRENAME_PATH + " KX_KILL_AT_RENAME=" + c.out),
              0)
        << c.args;
    EXPECT_EQ(ReadAll(out), "older\n") << c.args;
    ASSERT_EQ(temps().size(), 1u) << c.args << " " << ::testing::PrintToString(temps());
    EXPECT_EQ(r.Dravik(args), 0) << c.args << "\n" << r.Stderr();
    EXPECT_NE(ReadAll(out), "older\n") << c.args;
    EXPECT_TRUE(temps().empty()) << c.args << " " << ::testing::PrintToString(temps());
    for (const std::string& u : users) EXPECT_EQ(ReadAll(r.dir.File(u)), "the user's " + u) << u;
    EXPECT_TRUE(fs::is_symlink(r.dir.File(symlink)));
    EXPECT_EQ(ReadAll(r.dir.File(linked)), "the user's " + users[2]);
  }
}

// Each batch form's result set against every way its save can go wrong or be
// cut short: the older file is replaced whole or stays byte for byte, a
// failure names the file and ends with a non-zero exit code, and nothing is
// left beside it. The batch forms ask nothing, so Cancel has no place.
std::vector<kx::testutil::SaveDoor> DravikBatchDoors() {
  const std::string samples = std::string(KX_SOURCE_DIR) + "/samples/";
  const auto run = [](const std::string& args) {
    return [args](const std::string& folder, const std::string& typed, bool) {
      DravikRun r;
      const int rc = r.Dravik(args + " " + folder + "/" + typed, "", typed.find("dev/stdout") != std::string::npos);
      // A program the kill at the rename ended ends the run of the row too.
      if (kx::testutil::KilledSaveTarget() && (rc == 128 + SIGKILL || rc < 0)) ::raise(SIGKILL);
      kx::testutil::SaveRun said;
      said.exitCode = rc;
      // all it said, as one message: a reason may stand on a line of its own
      said.said.push_back(r.Stderr());
      return said;
    };
  };
  const auto door = [&](std::string command, std::string name, const std::string& args) {
    kx::testutil::SaveDoor d;
    d.program = "Dravik";
    d.command = std::move(command);
    d.driver = "the program run without a display";
    d.name = std::move(name);
    d.asks = false;
    d.save = run(samples + "demo.sl4 " + args);
    return d;
  };
  return {
      door("solution -text statements -savehar NAME", "out.har", "-text " + samples + "demo-stmts.txt -savehar"),
      door("solution -eval expression -saveas NAME", "out.txt", "-eval \"(all,c,COM)(all,r,REG) qo(c,r)\" -saveas"),
  };
}

// Each form a test of its own: every row runs the program.
class DravikBatchSaveDoor : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DravikBatchSaveDoor, KeepsTheOlderFileOrReplacesItWhole) {
  kx::testutil::CheckEverySaveDoor(DravikBatchDoors(), KILLATRENAME_PATH, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Door, DravikBatchSaveDoor, ::testing::Range<std::size_t>(0, DravikBatchDoors().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& door) {
                           return kx::testutil::SaveDoorTestName(DravikBatchDoors(), door.param);
                         });

// A start that fails before the run (no keep folder to be found) warns of no
// other program, names the result it did not write and leaves the older file.
TEST(DravikBatch, AStartWithoutAKeepFolderKeepsTheOlderResult) {
  DravikRun r;
  const std::string notAFolder = kx::testutil::WriteAll(r.dir.File("plain"), "x");
  const std::string env = "ZKKEEP=" + notAFolder + " HOME=" + notAFolder + " XDG_CONFIG_HOME=" + notAFolder;
  const struct {
    std::string args, out;
  } cases[] = {
      {"STMTS -savehar OUT", "out.har"},
      {"-eval y -saveas OUT", "out.txt"},
  };
  for (const auto& c : cases) {
    const std::string out = r.dir.File(c.out);
    kx::testutil::WriteAll(out, "older results\n");
    std::string args = r.sample + "demo.sl4 " + c.args;
    args.replace(args.find("OUT"), 3, out);
    if (const auto k = args.find("STMTS"); k != std::string::npos) args.replace(k, 5, "-text " + r.sample + "demo-stmts.txt");
    EXPECT_EQ(r.Dravik(args, env), 1) << args << "\n" << r.Stderr();
    EXPECT_EQ(ReadAll(out), "older results\n");
    EXPECT_EQ(r.Stderr().find("may cause Quillet to crash"), std::string::npos) << r.Stderr();
    EXPECT_NE(r.Stderr().find("Dravik ended without writing its result to " + out), std::string::npos) << r.Stderr();
  }
}

// A value of -ndec that the viewer cannot show gets the usage message and
// exit code 2, before anything runs; the usable ones run.
TEST(DravikBatch, UnusableNdecGetsTheUsageMessage) {
  for (const std::string nd : {"9", "-1", "x", "7", "sci4"}) {
    DravikRun r;
    const std::string out = kx::testutil::WriteAll(r.dir.File("qo.txt"), "older\n");
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas " + out + " -ndec " + nd), 2) << nd << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("usage: dravik"), std::string::npos) << r.Stderr();
    EXPECT_EQ(ReadAll(out), "older\n");
  }
  // No value at all, or an empty one, is no number of decimals either.
  for (const std::string tail : {" -ndec", " -ndec \"\"", " -ndec '' -ndec"}) {
    DravikRun r;
    const std::string out = kx::testutil::WriteAll(r.dir.File("qo.txt"), "older\n");
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas " + out + tail), 2) << tail << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("usage: dravik"), std::string::npos) << r.Stderr();
    EXPECT_EQ(ReadAll(out), "older\n");
  }
  for (const std::string nd : {"0", "6", "sci", "flex"}) {
    DravikRun r;
    const std::string out = r.dir.File("qo.txt");
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 -eval y -saveas " + out + " -ndec " + nd), 0) << nd << "\n" << r.Stderr();
  }
}

// A line that mixes the two forms' switches would do only part of what it
// names, or wait for a window that nobody sees.
TEST(DravikBatch, MixedFormsGetTheUsageMessage) {
  for (const std::string mix : {"-eval y -saveas OUT -text STMTS", "-text STMTS -savehar OUT -eval y",
                                "-text STMTS -savehar OUT -saveas other.txt", "-savehar OUT -eval y -saveas o.txt",
                                // the decimals belong to the -eval form's table
                                "-text STMTS -savehar OUT -ndec 4", "-ndec 2 -text STMTS -savehar OUT"}) {
    DravikRun r;
    const std::string out = kx::testutil::WriteAll(r.dir.File("old.out"), "older\n");
    std::string args = mix;
    args.replace(args.find("OUT"), 3, out);
    if (const auto at = args.find("STMTS"); at != std::string::npos)
      args.replace(at, 5, r.sample + "demo-stmts.txt");
    EXPECT_EQ(r.Dravik(r.sample + "demo.sl4 " + args), 2) << mix << "\n" << r.Stderr();
    EXPECT_NE(r.Stderr().find("usage: dravik"), std::string::npos) << r.Stderr();
    EXPECT_EQ(ReadAll(out), "older\n");
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
