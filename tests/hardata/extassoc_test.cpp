/*
 * Checks the lookup from a file extension to the command that opens it. The chain runs from the
 * glob list to a MIME type, from the type's XML file to a description, and from the default
 * application reported by xdg-mime to the Exec line of its desktop entry. The fixture builds a
 * small data tree for these steps, links a fake xdg-mime into it and points the environment there.
 * The tests then follow the whole chain, break it at different steps and compare the report text.
 */
#include "hardata/extassoc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

class ExtAssocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "extassocXXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real directory name
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH", "KX_FAKE_XDG_DEFAULTS", "KX_FAKE_XDG_ARGS"}) {
      const char* old = getenv(v);
      // An empty optional records that the variable was unset, which TearDown must tell apart from
      // one set to an empty text. Saving has to come before the setenv calls below.
      saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    fs::create_directories(dir_ + "/home-share");
    fs::create_directories(dir_ + "/share/mime/application");
    fs::create_directories(dir_ + "/share/applications");
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/empty");
    // The two text rows differ in case and weight to test which one wins, and the cs flag makes
    // its glob case-sensitive. The last two types are for broken chains: one gets no XML file, the
    // other no default application.
    std::ofstream(dir_ + "/share/mime/globs2") << "# weight:type:glob\n"
                                                   "50:application/x-kaldrex-har:*.har\n"
                                                   "40:text/plain:*.txt\n"
                                                   "60:text/x-upper:*.TXT\n"
                                                   "50:text/x-cs:*.Cs:cs\n"
                                                   "50:application/x-noxml:*.nox\n"
                                                   "50:application/x-noapp:*.noa\n";
    // The German comment stands first, so a reader that took the first one without looking at its
    // language would fail. The entity must come back as a plain ampersand.
    std::ofstream(dir_ + "/share/mime/application/x-kaldrex-har.xml")
        << "<?xml version=\"1.0\"?>\n<mime-type type=\"application/x-kaldrex-har\">\n"
           "  <comment xml:lang=\"de\">Kopfzeilen</comment>\n"
           "  <comment>Header &amp; array file</comment>\n</mime-type>\n";
    std::ofstream(dir_ + "/share/mime/application/x-noapp.xml")
        << "<mime-type type=\"application/x-noapp\"><comment>No app</comment></mime-type>\n";
    // An Exec line in another group comes first, to show that only the one under Desktop Entry
    // counts.
    std::ofstream(dir_ + "/share/applications/kxview.desktop") << "[Desktop Action new]\nExec=wrong\n"
                                                                   "[Desktop Entry]\nName=Kx View\n"
                                                                   "Exec=kxview %f\n";
    ASSERT_STRNE(FAKE_XDG_MIME_PATH, "");
    fs::create_symlink(FAKE_XDG_MIME_PATH, dir_ + "/bin/xdg-mime");
    setenv("XDG_DATA_HOME", (dir_ + "/home-share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir_ + "/share").c_str(), 1);
    // PATH holds just this directory, so an xdg-mime installed on the machine cannot be picked up
    // instead.
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
    setenv("KX_FAKE_XDG_DEFAULTS", "application/x-kaldrex-har=kxview.desktop", 1);
    setenv("KX_FAKE_XDG_ARGS", (dir_ + "/args.txt").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [n, v] : saved_) {
      if (v)
        setenv(n.c_str(), v->c_str(), 1);
      else
        unsetenv(n.c_str());
    }
    // With an error code the removal reports failure without throwing, so cleaning up cannot end
    // the test with an exception.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ExtAssocTest, RegisteredTypeWithItsOpenCommand) {
  std::string type, desc, report, command;
  ASSERT_TRUE(LookupFileAssociation(".har", type, desc, report, command)) << report;
  EXPECT_EQ(type, "application/x-kaldrex-har");
  EXPECT_EQ(desc, "Header & array file");
  EXPECT_EQ(command, "kxview %f");
  EXPECT_EQ(report, "For \".har\" filetype is \"application/x-kaldrex-har\"\n"
                    "Description is \"Header & array file\"\n"
                    "\\shell\\open\\command was \"kxview %f\"");
  // The file holds the arguments passed to the fake, one per line. It is read before the further
  // lookups below, so it shows the call made by the first one.
  std::ifstream in(dir_ + "/args.txt");
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), "query\ndefault\napplication/x-kaldrex-har\n");
  EXPECT_TRUE(HasFileAssociation(".har"));
  GetOpenCommand(".har", command);
  EXPECT_EQ(command, "kxview %f");
}

TEST_F(ExtAssocTest, EachMissingStepIsReported) {
  struct Case {
    const char* ext;
    const char* report;
  } cases[] = {
      {".xyz", "No file type registered for extension \".xyz\""},
      {".cs", "No file type registered for extension \".cs\""},  // that glob is case-sensitive
      {".nox", "For \".nox\" filetype is \"application/x-noxml\"\ncould not locate key \"application/x-noxml\""},
      {".noa", "For \".noa\" filetype is \"application/x-noapp\"\nDescription is \"No app\"\n"
               "could not locate key \"application/x-noapp\\shell\\open\\command\""},
  };
  for (const Case& c : cases) {
    // The outputs start with other text to show that a failed lookup empties the command; type and
    // description are not checked here.
    std::string type = "t", desc = "d", report, command = "c";
    EXPECT_FALSE(LookupFileAssociation(c.ext, type, desc, report, command)) << c.ext;
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(command, "");
    GetOpenCommand(c.ext, command);
    EXPECT_EQ(command, "");
  }
  EXPECT_EQ(MimeTypeForExtension(".txt"), "text/x-upper");  // higher weight, any case
  EXPECT_EQ(MimeTypeForExtension(".Cs"), "text/x-cs");
}

TEST_F(ExtAssocTest, WithoutXdgMimeThereIsNoAssociation) {
  // The type and its description can still be found without the program, so the lookup fails only
  // at the open command.
  setenv("PATH", (dir_ + "/empty").c_str(), 1);
  std::string type, desc, report, command;
  EXPECT_FALSE(LookupFileAssociation(".har", type, desc, report, command));
  EXPECT_EQ(command, "");
  // Takes the last line of the report; without a line break, npos + 1 wraps to 0 and the whole
  // text is compared.
  EXPECT_EQ(report.substr(report.rfind('\n') + 1),
            "could not locate key \"application/x-kaldrex-har\\shell\\open\\command\"");
  EXPECT_FALSE(HasFileAssociation(".har"));
}

}  // namespace

}  // namespace KX_TEST_FILE
