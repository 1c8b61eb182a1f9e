/*
 * Checks reading of settings from three sources: a registry store kept in a file, an
 * environment-style text file, and the process environment. The fixture gives each of its tests a
 * new folder and points KALDREX_REGISTRY at a store path inside it, so what a test writes is what
 * it reads back. In these sources a missing variable counts as a successful read of an empty text,
 * while a source that cannot be read is an error.
 */
#include "hardata/regenv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/registry.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

class RegEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "regenvXXXXXX";
    // mkdtemp writes the final name over the X's in place, so dir_ may be set only after this
    // call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const char* old = getenv("KALDREX_REGISTRY");
    // The text is copied because the pointer from getenv may go stale at the setenv below. hadReg_
    // keeps "not set" apart from "set to empty", so TearDown restores the right one.
    if (old) oldReg_ = old;
    hadReg_ = old != nullptr;
    store_ = dir_ + "/registry.ini";
    setenv("KALDREX_REGISTRY", store_.c_str(), 1);
  }
  void TearDown() override {
    if (hadReg_)
      setenv("KALDREX_REGISTRY", oldReg_.c_str(), 1);
    else
      unsetenv("KALDREX_REGISTRY");
    // With an error code, remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_, store_, oldReg_;
  bool hadReg_ = false;
};

TEST_F(RegEnvTest, ReadingAMissingKeyGivesEmptyAndCreatesNothing) {
  std::string value = "old", err;
  EXPECT_TRUE(ReadUserEnvVar("ZKDIR", value, err));
  EXPECT_EQ(value, "");
  // Starting at 5 shows that the read itself writes 0 for a missing value.
  int n = 5;
  EXPECT_TRUE(ReadRegInteger(RegRoot::CurrentUser, "\\Software\\Nothing", "X", err, n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(fs::exists(store_));
  EXPECT_EQ(err, "");
}

TEST_F(RegEnvTest, StoredValuesComeBackUnexpanded) {
  ASSERT_TRUE(RegWriteString("\\Environment", "ZKKEEP", "%USERPROFILE%\\keep"));
  ASSERT_TRUE(RegWriteString("\\Environment", "Path", "/opt/zk:%PATH%"));
  ASSERT_TRUE(RegWriteInt("\\Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 2));
  // A path without a root is read back below under CurrentUser; the HKEY_LOCAL_MACHINE prefix puts
  // the value under the other root.
  ASSERT_TRUE(RegWriteString("HKEY_LOCAL_MACHINE\\Software\\Kaldrex", "Home", "/opt/zk"));
  std::string value, err;
  EXPECT_TRUE(ReadRegEnvVar(0, "ZKKEEP", value, err));
  EXPECT_EQ(value, "%USERPROFILE%\\keep");
  EXPECT_TRUE(ReadRegPath(2, value, err));
  EXPECT_EQ(value, "/opt/zk:%PATH%");
  int n = 0;
  EXPECT_TRUE(ReadRegInteger(RegRoot::CurrentUser, "\\Software\\Policies\\Microsoft\\Windows\\System",
                             "DisableCMD", err, n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(ReadRegString(RegRoot::LocalMachine, "\\Software\\Kaldrex", "Home", err, value));
  EXPECT_EQ(value, "/opt/zk");
  // The same key and name under the other root must not see the machine's value.
  EXPECT_TRUE(ReadRegString(RegRoot::CurrentUser, "\\Software\\Kaldrex", "Home", err, value));
  EXPECT_EQ(value, "");
}

TEST_F(RegEnvTest, EnvironmentFileOfTheMachine) {
  const std::string f = dir_ + "/environment";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // reads start.
  std::ofstream(f) << "# machine variables\n"
                      "path=lower case first\n"
                      "PATH=\"/usr/local/bin:/usr/bin\"\n"
                      "export LANG=C.UTF-8\n"
                      "  Q = 'a b'  \n"
                      "EMPTY=\n"
                      "no equals sign\n";
  struct Case {
    const char* name;
    // An exact spelling wins over line order, so PATH skips the earlier path= line. Path has no
    // exact match and takes the first line that fits without regard to case.
    const char* value;
  } cases[] = {{"PATH", "/usr/local/bin:/usr/bin"}, {"path", "lower case first"}, {"Path", "lower case first"},
               {"LANG", "C.UTF-8"},                 {"Q", "a b"},                   {"EMPTY", ""},
               {"MISSING", ""}};
  for (const Case& c : cases) {
    std::string value = "x", err;
    EXPECT_TRUE(ReadEnvironmentFileVar(f, c.name, value, err)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  std::string value = "x", err;
  EXPECT_TRUE(ReadEnvironmentFileVar(dir_ + "/absent", "PATH", value, err));
  EXPECT_EQ(value, "");
  // An absent file reads as empty, but a folder in its place is an error.
  EXPECT_FALSE(ReadEnvironmentFileVar(dir_, "PATH", value, err));
  EXPECT_EQ(err, "Cannot read " + dir_);
}

TEST(RegEnv, ProcessVariableWithLengthLimit) {
  setenv("KX_REGENV_TEST", "0123456789", 1);
  std::string v;
  // The limit is inclusive: ten characters pass at 10, while at 9 the default replaces the whole
  // value and nothing is cut.
  GetEnvVarMax("KX_REGENV_TEST", "def", v, 10);
  EXPECT_EQ(v, "0123456789");
  GetEnvVarMax("KX_REGENV_TEST", "def", v, 9);
  EXPECT_EQ(v, "def");
  unsetenv("KX_REGENV_TEST");
  GetEnvVarMax("KX_REGENV_TEST", "def", v, 10);
  EXPECT_EQ(v, "def");
}

}  // namespace

}  // namespace KX_TEST_FILE
