// Every file Morlane writes and reads back keeps its text byte for byte: the
// Latin-1 letters of a description or a comment come back as written, in the
// pages and in the file lists, and saving again writes the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/expfile.h"
#include "frontend/fileform.h"
#include "frontend/pagefiles.h"
#include "frontend/pagetest.h"
#include "frontend/prefs.h"
#include "frontend/vercmds.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using pagetest::Fixture;
using testutil::ReadAll;

// é, ü, ß, à, ÿ and the description that was lost, as Latin-1 bytes.
const std::string kText = "Zollsenkung f\xfcr K\xe4se, 5 % \xe0 la carte: \xe9t\xe9 \xdf \xff";

struct Kind {
  const char* name;
  // Writes the text through the program's writer; the path written.
  std::function<std::string(Fixture&)> write;
  // Reads it back through the program's readers: what each of them gives.
  std::function<std::vector<std::string>(Fixture&, const std::string&)> read;
  std::vector<std::string> expected;
  // The bytes the file must hold.
  std::string inFile;
};

TExpPagesData Experiment() {
  TExpPagesData p;
  p.Desc = kText;
  p.Closure = {"! " + kText, "exogenous pop tms;", "rest endogenous;"};
  p.Shocks = {"shock tms = -10; ! " + kText};
  return p;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "|";
  return t;
}

TEST(FileText, EveryKindOfFileReadsBackAsWritten) {
  const std::vector<Kind> kinds = {
      {"experiment",
       [](Fixture& fx) {
         for (const char* prm : {"Default.prm", "default.prm"}) testutil::WriteAll(fx.V(prm), "x\n");
         fx.st.ParamStem = "Default";
         EXPECT_TRUE(CreatExp(fx.st, Experiment(), fx.V("TARIFF.EXP"))) << fx.st.ErrorText;
         return fx.V("TARIFF.EXP");
       },
       [](Fixture& fx, const std::string& path) {
         TExpPagesData back;
         LoadExperiment(fx.st, back, path);
         // Saved again from what was read: the second file is the first.
         EXPECT_TRUE(CreatExp(fx.st, back, path + ".again"));
         EXPECT_EQ(ReadAll(path + ".again"), ReadAll(path));
         return std::vector<std::string>{back.Desc, Join(back.Closure), Join(back.Shocks),
                                         EntryDescription(path, ".EXP", false)};
       },
       {kText, Join(Experiment().Closure), Join(Experiment().Shocks), kText},
       "Verbal Description =\n" + kText + ";\n"},
      {"closure",
       [](Fixture& fx) {
         TExpPagesData pages;
         pages.Closure = {"exogenous pop tms; ! " + kText, "rest endogenous;"};
         fx.AnswerFileDialog("CUT", kText);
         SaveClosureBtnClick(fx.st, pages);
         return fx.V("CUT.CLS");
       },
       [](Fixture& fx, const std::string& path) {
         TExpPagesData back;
         fx.AnswerFileDialog("CUT.CLS");
         LoadClosureBtnClick(fx.st, back);
         return std::vector<std::string>{Join(back.Closure), EntryDescription(path, ".CLS", false)};
       },
       {Join({"! " + kText, "exogenous pop tms; ! " + kText, "rest endogenous;"}), kText},
       "! " + kText + "\nexogenous pop tms; ! " + kText + "\n"},
      {"shock file",
       [](Fixture& fx) {
         TExpPagesData pages;
         pages.Shocks = {"shock tms = -10; ! " + kText};
         fx.AnswerFileDialog("CUT", kText);
         SaveShockFileButtonClick(fx.st, pages);
         return fx.V("CUT.SHF");
       },
       [](Fixture& fx, const std::string& path) {
         TExpPagesData back;
         EXPECT_TRUE(LoadShockFile(fx.st, back, path));
         return std::vector<std::string>{Join(back.Shocks), EntryDescription(path, ".SHF", false)};
       },
       {Join({"! " + kText, "shock tms = -10; ! " + kText}), kText},
       "! " + kText + "\nshock tms = -10; ! " + kText + "\n"},
      {"version information",
       [](Fixture& fx) {
         TVersionSeams seams;
         seams.VersionMemoLines = [] { return std::vector<std::string>{kText, "second " + kText}; };
         SaveVersiontxt1Click(fx.st, seams);
         return fx.V("version.txt");
       },
       [](Fixture& fx, const std::string&) {
         return std::vector<std::string>{EntryDescription(fx.st.VersionDir, "", true)};
       },
       {kText},
       kText + "\nsecond " + kText + "\n"},
      {"options (the default experiment of a version)",
       [](Fixture& fx) {
         fx.st.IniDir = fx.st.HomeDir;
         fx.st.IniFileName = fx.st.HomeDir + "/Morlane.ini";
         std::string name = "K\xe4se \xe9t\xe9.exp";
         DefaultExpIni(fx.st, true, fx.st.VersionDir, name);
         return fx.st.IniFileName;
       },
       [](Fixture& fx, const std::string&) {
         std::string name;
         DefaultExpIni(fx.st, false, fx.st.VersionDir, name);
         return std::vector<std::string>{name};
       },
       {"K\xe4se \xe9t\xe9"},
       "=K\xe4se \xe9t\xe9"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Fixture fx;
    const std::string path = k.write(fx);
    const std::string bytes = ReadAll(path);
    EXPECT_NE(bytes.find(k.inFile), std::string::npos) << bytes;
    EXPECT_EQ(k.read(fx, path), k.expected);
    EXPECT_EQ(ReadAll(path), bytes) << "reading changed the file";
    for (const auto& m : fx.msgs) ADD_FAILURE() << m.text;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
