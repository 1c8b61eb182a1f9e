/*
 * Each case starts from a version folder that passes the check, changes it through its own
 * function, runs CheckVersionFiles and compares the complete list of lines. Exact order and
 * wording therefore count, and so does the absence of further lines. File dates are set as small
 * numbers, where the lower number is the older file.
 */
#include "frontend/checkver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "frontend/mainstate.h"
#include "frontend/verfixture.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using namespace testutil;

struct CheckCase {
  const char* what;
  // Gets the version folder first, then the folder that holds the programs. A null function leaves
  // the fixture as built.
  std::function<void(const std::string& ver, const std::string& home)> change;
  std::vector<std::string> lines;
};

TEST(CheckVersionFiles, LinesInOrderOverFolderFixtures) {
  const CheckCase cases[] = {
      {"sound", nullptr, {}},
      {"core files missing",
       [](const std::string& v, const std::string&) {
         // With basedata.har gone, the derived files draw no lines about their age.
         fs::remove(v + "/basedata.har");
         fs::remove(v + "/sets.har");
         fs::remove(v + "/version.txt");
         MakeDated(v + "/VITAL.FIL", 0);
       },
       {"Missing file: basedata.har", "Missing file: sets.har", "Missing file: Version.txt",
        "Unnecessary file: Vital.fil"}},
      {"sli missing, extensions on four characters",
       [](const std::string& v, const std::string&) {
         fs::remove(v + "/version.sli");
         // Only the start of the extension decides: .BAK2 is caught through its first four
         // characters, .BAK. The line gives the name in lower case.
         MakeDated(v + "/old.BAK2", 0);
         MakeDated(v + "/x.obj", 0);
       },
       {"Missing file: version.sli", "Unnecessary file: old.bak2", "Unnecessary file: x.obj"}},
      {"sli older than brunixa only",
       [](const std::string& v, const std::string& h) {
         // BRUNIXA (30) and CMFSTART (40) are both newer than version.sli, yet one line is
         // expected: the first newer file found ends the comparison.
         MakeDated(h + "/BRUNIXA", 30, "#!", true);
         MakeDated(v + "/CMFSTART", 40);
       },
       {"Obsolete file: version.sli is older than BRUNIXA"}},
      {"sli older than the model program first",
       [](const std::string& v, const std::string& h) {
         SetMinutes(h + "/ulvo", 25);
         MakeDated(v + "/cmfstart", 40);
       },
       {"Obsolete file: version.sli is older than ulvo"}},
      {"derived files older than basedata",
       [](const std::string& v, const std::string&) {
         SetMinutes(v + "/baserate.har", 5);
         // A derived file that is absent is reported as missing, in its usual place among the age
         // lines.
         fs::remove(v + "/baseview.har");
         SetMinutes(v + "/tgm.shk", 5);
         fs::remove(v + "/tpd.shk");
         SetMinutes(v + "/default.pel", 7);
       },
       {"Obsolete file: baserate.har is older than basedata.har", "Missing file: baseview.har",
        "Obsolete file: tgm.shk is older than basedata.har", "Missing file: tpd.shk",
        "Obsolete file: default.pel is older than basedata.har"}},
      {"basedata missing: nothing is older than it",
       [](const std::string& v, const std::string&) {
         fs::remove(v + "/basedata.har");
         // The same 5 gave an Obsolete line in the case above; without basedata.har there is no
         // date to compare with.
         SetMinutes(v + "/baserate.har", 5);
         SetMinutes(v + "/to.shk", 5);
         SetMinutes(v + "/default.gel", 7);
       },
       {"Missing file: basedata.har"}},
      {"parameter companions",
       [](const std::string& v, const std::string&) {
         fs::remove(v + "/default.pel");
         SetMinutes(v + "/default.gel", 4);
         MakeDated(v + "/Other.PRM", 30, "not a record file");
         MakeDated(v + "/other.pel", 40);
         MakeDated(v + "/other.gel", 40);
         // The date set last counts: 15 is older than the 30 of Other.PRM, while other.pel stays
         // newer at 40 and draws no line.
         SetMinutes(v + "/other.gel", 15);
         MakeDated(v + "/lonely.gel", 40);
       },
       {"Missing file: default.pel", "Obsolete file: default.gel is older than default.prm",
        "Parameter file: other.prm is not a HAR file",
        "Obsolete file: other.gel is older than other.prm",
        "No PRM file corresponding to: lonely.gel"}},
      {"devurozu parameters only get the HAR test",
       [](const std::string& v, const std::string&) {
         // No line about a missing .pel or .gel is expected here, unlike for default.prm.
         MakeDated(v + "/devurozu.prm", 30, "text");
       },
       {"Parameter file: devurozu.prm is not a HAR file"}},
      {"old layouts and Poldex files",
       [](const std::string& v, const std::string&) {
         MakeHar(v + "/oldlay.har", 20, false);
         MakeDated(v + "/model.exe", 20, std::string("MZ..LAHEY COMPUTER SYSTEMS INC.."));
         MakeDated(v + "/newer.exe", 20, std::string("MZ..LF95V.."));
         MakeDated(v + "/m.GSS", 20);
         MakeDated(v + "/m.gst", 20);
       },
       {"ExeFile: model.exe is of old Lahey LF90 type.",
        "HarFile: oldlay.har is of old Lahey LF90 type.",
        "POLDEX file: m.gss is not portable between systems.",
        "POLDEX file: m.gst is not portable between systems."}},
  };
  for (const CheckCase& c : cases) {
    TempFolder home("chkver");
    const std::string ver = home.File("BASE");
    // Built anew for each case, so a file removed or redated in one cannot affect the next.
    MakeSoundVersion(ver, home.Path());
    // Calling an empty std::function would throw, hence the test for the unchanged case.
    if (c.change) c.change(ver, home.Path());
    TMainState st;
    st.HomeDir = home.Path();
    st.ModelDir = home.Path();
    // Upper case on purpose: the program on disk is ulvo, and the expected line names it that way.
    st.MainModelName = "ULVO";
    // A line already present must survive in front, which shows that the check appends and does
    // not clear the list.
    std::vector<std::string> lines{"kept"};
    CheckVersionFiles(st, ver, lines);
    std::vector<std::string> want{"kept"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, want) << c.what;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
