// The viewer's window-free rules: layout arithmetic, the contents table, slice
// lists, save names, backups and the closing question.
#include "viewer/orvane1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundations/lheyfile.h"
#include "hardata/harfile.h"
#include "hardata/harfile_testutil.h"
#include "platform/inifile.h"
#include "support/readonly.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;

// The rows sit on both sides of each step, so a shifted boundary fails at once: 499 gives font 14
// and 500 gives 15. The bottom panel's height is worked out from the top panel's height, not from
// the width, which is why the two calls are nested.
TEST(OrvaneLayout, PanelsFontsAndPixels) {
  struct {
    int screen, font;
  } fonts[] = {{499, 14}, {500, 15}, {649, 15}, {650, 16}, {799, 16}, {800, 17}, {1200, 17}};
  for (auto c : fonts) EXPECT_EQ(DialogFontHeight(c.screen), c.font) << c.screen;
  struct {
    int width, top, bottom;
  } panels[] = {{900, 26, 25}, {901, 27, 27}, {700, 22, 21}, {701, 26, 25}, {640, 22, 21}};
  for (auto c : panels) {
    EXPECT_EQ(TopPanelHeight(c.width), c.top) << c.width;
    EXPECT_EQ(BottomPanelHeight(TopPanelHeight(c.width)), c.bottom) << c.width;
  }
  const TDialogMeasures m = DialogMeasures(17);
  EXPECT_EQ(m.Margin, 6);
  EXPECT_EQ(m.ControlHeight, 29);
  EXPECT_EQ(m.ButtonWidth, 76);
  EXPECT_EQ(ColumnPixels(9, 12, 10), 60);
  EXPECT_EQ(RowPixels(12, 13), 15);
}

// Stored values are fitted to the 1280 by 960 screen one by one: Left -20 is raised to 0 and Width
// 5000 is cut to 1280, while Top 50 fits and stays. A key missing from the section falls back to
// its own default without discarding the others.
TEST(OrvaneLayout, RestoreFormPositionLimitsToTheScreen) {
  IniFile ini;
  ini.LoadFromText("[Position]\nLeft=-20\nTop=50\nWidth=5000\nMaxed=1\n");
  const TFormPosition p = RestoreFormPosition(ini, {128, 120, 1024, 720, false}, 1280, 960);
  EXPECT_EQ(p.Left, 0);
  EXPECT_EQ(p.Top, 50);
  EXPECT_EQ(p.Width, 1280);
  EXPECT_EQ(p.Height, 720);  // missing: the default
  EXPECT_TRUE(p.Maxed);
  // With no section at all the defaults come back whole, and the window is not maximised.
  IniFile none;
  const TFormPosition d = RestoreFormPosition(none, {128, 120, 1024, 720, false}, 1280, 960);
  EXPECT_EQ(d.Left, 128);
  EXPECT_FALSE(d.Maxed);
}

TEST(OrvaneLayout, SliceListWidthsScaleToTheRoomAndStayVisible) {
  // With ample room each list gets its text width plus 14, so 50 and 30 become 64 and 44, together
  // 108.
  EXPECT_EQ(SizeAggCombos({50, 30}, 10, 1000), (std::vector<int>{64, 44}));
  // A room of 54 is half of the 108 wanted, so both widths are halved to 32 and 22 and the lists
  // keep their proportions.
  EXPECT_EQ(SizeAggCombos({50, 30}, 10, 54), (std::vector<int>{32, 22}));
  // No room at all: every list keeps one pixel.
  EXPECT_EQ(SizeAggCombos({50, 30}, 10, -40), (std::vector<int>{1, 1}));
}

TEST(OrvaneLayout, SizeStepsStayInRange) {
  // The three sizes are passed by reference and carry over from call to call, so the order of the
  // checks matters. They start at limits: w and h can't grow from 14 and 30, and r can't shrink
  // from 10. A refused step returns false, and h is seen to keep its value.
  int w = 14, h = 30, r = 10;
  EXPECT_FALSE(StepTableSize(0, 1, w, h, r));
  EXPECT_FALSE(StepTableSize(1, 1, w, h, r));
  EXPECT_EQ(h, 30);
  EXPECT_FALSE(StepTableSize(2, -1, w, h, r));
  EXPECT_TRUE(StepTableSize(1, -1, w, h, r));
  EXPECT_EQ(h, 29);
  EXPECT_TRUE(StepTableSize(2, 1, w, h, r));
  EXPECT_EQ(r, 11);
}

TEST(OrvaneSave, FixSaveExtensionTable) {
  // A suffix is looked for in the last path part alone, so the dot in "d/x.y/z" doesn't count and
  // .CSV is added. An accepted suffix keeps its case, as "x.har" does. The message quotes three
  // letters of a refused suffix, hence ".xls" for "x.xlsx".
  struct {
    const char* in;
    int type;
    const char* out;
    const char* msg;
  } cases[] = {
      {"x.txt", 0, "x.HAR", "Suffix .txt is not allowed with .HAR file type"},
      {"x", 0, "x.HAR", "Default extension was added"},
      {"x.", 0, "x.HAR", "Default extension was added"},
      {"x.data", 0, "x.data", ""},
      {"x.har", 0, "x.har", ""},
      {"x.sol", 0, "x.sol", ""},
      {"d/x.y/z", 1, "d/x.y/z.CSV", "Default extension was added"},
      {"x.HAR", 1, "x.CSV", "Suffix .HAR is not allowed with .CSV file type"},
      {"x.xlsx", 0, "x.HAR", "Suffix .xls is not allowed with .HAR file type"},
  };
  for (auto c : cases) {
    // FixSaveExtension rewrites the name in place and returns the message, so it gets a copy and
    // both results are compared. An empty message goes with an unchanged name.
    std::string n = c.in;
    EXPECT_EQ(FixSaveExtension(n, c.type), c.msg) << c.in;
    EXPECT_EQ(n, c.out) << c.in;
  }
}

// A bare trailing point counts as an extension, but a dot in a folder name does not. The name is
// also changed in place: quotes typed around it are gone afterwards, whatever the answer.
TEST(OrvaneSave, DialogCloseTestNeedsAnExtensionOrAPoint) {
  struct {
    const char* in;
    bool ok;
  } cases[] = {{"r", false}, {"r.", true}, {"\"r.har\"", true}, {"/a.b/r", false}, {"r.x", true}};
  for (auto c : cases) {
    std::string n = c.in;
    EXPECT_EQ(SaveNameHasExtension(n), c.ok) << c.in;
    EXPECT_EQ(n.find('"'), std::string::npos);
  }
}

TEST(OrvaneSave, BackupsAreNumberedAndSkipTakenNames) {
  TempFolder t;
  const std::string f = t.File("r.HAR");
  testutil::WriteAll(f, "old");
  testutil::WriteAll(t.File("Orvane001.bak"), "taken");
  // The counter goes in and out by reference. Starting from 0, number 001 is found taken and 002
  // is used, so it comes back as 2, the number last used.
  int counter = 0;
  std::string backup;
  ASSERT_TRUE(MakeBackupFile(f, backup, counter));
  EXPECT_EQ(backup, t.File("Orvane002.bak"));
  EXPECT_EQ(testutil::ReadAll(backup), "old");
  // The file keeps its name until a new one takes its place whole.
  EXPECT_EQ(testutil::ReadAll(f), "old");
  EXPECT_EQ(counter, 2);
  // A new file written in its place leaves the backup's bytes alone.
  PHarData h = testutil::NewFile();
  testutil::Add(h.get(), testutil::MakeReal("AAA", {2}));
  std::string hn, err;
  // Were the backup just another link to the same bytes, writing into the old file would change
  // both. Reading "old" from the backup after a real save rules that out.
  ASSERT_TRUE(WriteHarFile(f, "test", "now", h.get(), hn, err)) << err;
  EXPECT_TRUE(IsLaheyFile(f, err)) << err;
  EXPECT_EQ(testutil::ReadAll(backup), "old");
  // No file: nothing to back up.
  std::filesystem::remove(f);
  // Success with an empty backup name means there was nothing to keep. The variable still held the
  // earlier backup's path, so this also shows that the call clears it.
  ASSERT_TRUE(MakeBackupFile(f, backup, counter));
  EXPECT_EQ(backup, "");
  // A read-only file is refused.
  testutil::WriteAll(f, "ro");
  ::chmod(f.c_str(), 0444);
  EXPECT_FALSE(MakeBackupFile(f, backup, counter));
  EXPECT_TRUE(std::filesystem::exists(f));
  // So is a folder in the file's place: it is neither moved nor copied.
  const std::string dir = t.File("d.HAR");
  std::filesystem::create_directory(dir);
  EXPECT_FALSE(MakeBackupFile(dir, backup, counter));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

// In a folder that takes no new names the backup cannot be made: the file
// stays as it was and nothing is left beside it.
TEST(OrvaneSave, NoBackupInAFolderThatCannotBeWritten) {
  TempFolder t;
  const std::string ro = t.File("ro"), f = ro + "/r.HAR";
  std::filesystem::create_directory(ro);
  testutil::WriteAll(f, "old");
  // The file must be written before the folder is locked. The lock is declared after the temporary
  // folder, so it is destroyed first, before the folder itself is cleaned up.
  testutil::ReadOnlyScope lock(ro);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
  int counter = 0;
  std::string backup;
  EXPECT_FALSE(MakeBackupFile(f, backup, counter));
  EXPECT_EQ(backup, "");
  EXPECT_EQ(testutil::ReadAll(f), "old");
  // One entry means the original alone: neither a backup nor a leftover working file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ro), std::filesystem::directory_iterator()), 1);
  // The save dialog asks again for another name there; a new name is left
  // to its write, which says what fails.
  EXPECT_FALSE(CanReplaceFile(f));
  EXPECT_TRUE(CanReplaceFile(ro + "/new.csv"));
}

// Where a save dialog opens: the file's folder, the results', the default
// folder, else the working folder; a relative name is the working folder's,
// and the root only as a file's own folder.
TEST(OrvaneSave, DialogsOpenWhereTheFilesAre) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  namespace fs = std::filesystem;
  // The expected folders are compared as plain strings, so the base path is normalised first.
  const std::string here = fs::path(tmp.File("x")).lexically_normal().parent_path().string();
  fs::create_directories(tmp.File("data"));
  fs::create_directories(tmp.File("sol"));
  fs::create_directories(tmp.File("def"));
  testutil::WriteAll(tmp.File("data/x.har"), "x");
  // The working folder belongs to the whole process. It is put back at the end, and the checks in
  // between are EXPECTs, which don't leave the test early and skip that step.
  const fs::path before = fs::current_path();
  fs::current_path(here);
  // The rows walk down the order of choice. A bare "NoName.HAR" names no folder, so the results'
  // folder is next; "gone/an1" points to a folder that doesn't exist, so the default is taken; a
  // default that is "/" or missing gives way to the working folder.
  struct {
    std::string file, results, def, folder;
  } cases[] = {
      {tmp.File("data/x.har"), tmp.File("sol/an1"), tmp.File("def"), here + "/data"},
      {"data/x.har", "", "/", here + "/data"},
      {"NoName.HAR", tmp.File("sol/an1"), tmp.File("def"), here + "/sol"},
      {"NoName.HAR", "sol/an1", "/", here + "/sol"},
      {"NoName.HAR", "an1", "/", here},
      {"", "", "/", here},
      {"", "gone/an1", tmp.File("def"), here + "/def"},
      {"", "", tmp.File("no such folder"), here},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveStartFolder(c.file, c.results, c.def), c.folder) << c.file << " " << c.results << " " << c.def;
  fs::current_path(before);
}

TEST(OrvaneSave, CloseOldFileSteps) {
  // The rows show which condition wins. An unmodified file closes even with 5 headers, and so does
  // a modified one with none. If it was saved before, changes are saved without asking. Otherwise
  // a single header is dropped silently unless the last flag is set, while two headers bring up
  // the question.
  struct {
    bool modified, have;
    int headers;
    bool saved, always;
    TCloseStep step;
  } cases[] = {
      {false, true, 5, false, false, TCloseStep::CloseNow},
      {true, false, 0, false, false, TCloseStep::CloseNow},
      {true, true, 0, true, false, TCloseStep::CloseNow},
      {true, true, 3, true, false, TCloseStep::Save},
      {true, true, 1, false, false, TCloseStep::CloseNow},
      {true, true, 1, false, true, TCloseStep::Ask},
      {true, true, 2, false, false, TCloseStep::Ask},
  };
  for (auto c : cases)
    EXPECT_EQ(CloseOldFileStep(c.modified, c.have, c.headers, c.saved, c.always), c.step);
  EXPECT_EQ(OrvaneCreatorText("Dravik"), "Dravik and Orvane");
  EXPECT_EQ(OrvaneCreatorText(""), "Orvane");
}

TEST(OrvaneContents, ColumnsFollowTheOptions) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::Make1CHead("SETA", 4, {"a", "b"}, "  set of a"));
  // One value is -1.5 and the other three are 2.25, which gives the figures checked below: total
  // -1.5 + 6.75 = 5.25, one negative, minimum -1.50 and largest absolute value 2.25.
  PHeadRec r = testutil::MakeReal("VAL", {2, 2}, [](std::size_t i) { return i == 0 ? -1.5f : 2.25f; },
                                  "values");
  SetHeaderCoeffName(r.get(), "V");
  testutil::Add(f.get(), std::move(r));
  std::string err;
  // Headers count from 1, so index 2 is the real array added second. Its sums are made before the
  // table is built.
  ASSERT_TRUE(HedSum(f->Headers[2].get(), err)) << err;
  TContentsOptions all;
  all.ShowNegs = all.ShowZeros = all.ShowNElms = all.ShowMin = all.ShowMax = all.ShowLargestABS = true;
  SimTab t;
  std::array<bool, 21> right{};
  ASSERT_TRUE(MakeContentsTable(f.get(), all, t, right, err)) << err;
  // The options set above add six columns. Coefficient names and totals are on by default, and
  // with the four fixed columns that makes 12.
  ASSERT_EQ(t.NCol, 12);
  EXPECT_EQ(SimTabCell(t, 0, 12), "   Name");
  EXPECT_EQ(SimTabCell(t, 0, 5), " Total");
  // The three blanks are the table's own padding, as in the title cell; the two blanks that began
  // the stored long name are not added to them.
  EXPECT_EQ(SimTabCell(t, 1, 12), "   set of a");  // leading blanks dropped...
  EXPECT_EQ(f->Headers[1]->LongName, "set of a");   // ...from the record too
  EXPECT_EQ(SimTabCell(t, 1, 5), "");               // no statistics for "1C"
  EXPECT_EQ(SimTabCell(t, 2, 4), "V");
  EXPECT_EQ(SimTabCell(t, 2, 5), "5.25");
  EXPECT_EQ(SimTabCell(t, 2, 6), "1");
  EXPECT_EQ(SimTabCell(t, 2, 9), "-1.50");
  EXPECT_EQ(SimTabCell(t, 2, 11), "2.25");
  EXPECT_EQ(SimTabCell(t, 1, 2), "1C");
  // Two elements, each 4 characters wide.
  EXPECT_EQ(SimTabCell(t, 1, 3), "2 length 4");
  EXPECT_FALSE(right[4]);
  EXPECT_TRUE(right[5]);
  EXPECT_TRUE(t.LeftAlign);

  TContentsOptions few;
  // Turning off the two defaults leaves the four fixed columns.
  few.ShowCoeffNames = few.ShowTotals = false;
  ASSERT_TRUE(MakeContentsTable(f.get(), few, t, right, err)) << err;
  EXPECT_EQ(t.NCol, 4);
  // A file without headers is not an error. The table object is reused, so its earlier rows must
  // be gone as well.
  PHarData empty = testutil::NewFile();
  ASSERT_TRUE(MakeContentsTable(empty.get(), few, t, right, err)) << err;
  EXPECT_EQ(t.NRow, 0);
}

TEST(OrvaneSlices, ListItemsByOption) {
  PHeadRec h = testutil::MakeReal("X", {3, 1, 2});
  testutil::NameSet(h.get(), 1, "COM", testutil::Labels("c", 3));
  testutil::NameSet(h.get(), 2, "ONE", testutil::Labels("only", 1));
  testutil::NameSet(h.get(), 3, "REG", nullptr);
  // Dimension 1 sits at position 7, dimension 3 at position 5.
  EXPECT_EQ(SliceComboItems(*h, 7, false, true),
            (std::vector<std::string>{"All COM", "Sum COM", "1 c1", "2 c2", "3 c3"}));
  EXPECT_EQ(SliceComboItems(*h, 7, false, false),
            (std::vector<std::string>{"All COM", "Sum COM", "c1", "c2", "c3"}));
  // With the third argument true, the dimension's size stands in for the set name and plain
  // numbers stand in for the labels.
  EXPECT_EQ(SliceComboItems(*h, 7, true, true),
            (std::vector<std::string>{"All 3", "Sum 3", "1", "2", "3"}));
  // A dimension of one element offers no choice, so "All" and "Sum" are left out and the label has
  // no number in front, even though numbering is asked for.
  EXPECT_EQ(SliceComboItems(*h, 6, false, true), (std::vector<std::string>{"only1"}));
  EXPECT_EQ(SliceComboItems(*h, 6, true, true), (std::vector<std::string>{"Just 1"}));
  // This set has a name but no labels: the name still heads the list, and the elements fall back
  // to their numbers.
  EXPECT_EQ(SliceComboItems(*h, 5, false, true),
            (std::vector<std::string>{"All REG", "Sum REG", "1", "2"}));
}

// Files the stand-alone viewer is given: a header-array file of either layout
// and a text data file read; short, zero-filled and cut files refused with the
// header-array message, never read as an empty file or blamed on text data.
TEST(OrvaneOpen, ReadsBothKindsAndRefusesShortZeroAndCutFiles) {
  TempFolder tmp;
  std::string err;
  std::vector<std::vector<unsigned char>> hars;
  for (bool nf : {false, true}) {
    PHarData f = testutil::NewFile(nf);
    testutil::Add(f.get(), testutil::MakeReal("REAL", {3, 2}));
    testutil::Add(f.get(), testutil::Make1CHead("NAME", 8, {"food", "mfg"}));
    const std::string path = tmp.File(nf ? "nf.har" : "lh.har");
    std::string headName;
    ASSERT_TRUE(WriteHarFile(path, "tester", "01/01/2026 12:00:00", f.get(), headName, err)) << err;
    PHarData back;
    // The flag starts at the opposite of the expected answer, here and in the text case below, so
    // a call that never sets it would fail.
    bool text = true;
    ASSERT_TRUE(ReadViewerFile(path, false, false, back, text, err)) << err;
    EXPECT_FALSE(text);
    EXPECT_EQ(back->NHeaders, 2);
    // The bytes of both layouts are kept, to be cut short further down.
    hars.push_back(testutil::ReadBytes(path));
  }
  const std::string txt = testutil::WriteAll(
      tmp.File("data.txt"), "2 real header \"VALS\" longname \"two\";\n1.5 -3.1\n");
  PHarData data;
  bool text = false;
  ASSERT_TRUE(ReadViewerFile(txt, false, false, data, text, err)) << err;
  EXPECT_TRUE(text);
  EXPECT_EQ(data->NHeaders, 1);

  // Writes the bytes to a file, checks that it is refused with no data handed back, and returns
  // the message for closer checks. The rfind call at position 0 tests that the message begins with
  // the header-array text; "semicolon" would betray a complaint from the text reader.
  auto refused = [&](const std::vector<unsigned char>& bytes, const std::string& what) {
    const std::string path = tmp.File("bad.har");
    testutil::WriteBytes(path, bytes);
    PHarData d;
    bool t = false;
    std::string e;
    EXPECT_FALSE(ReadViewerFile(path, false, false, d, t, e)) << what;
    EXPECT_EQ(d, nullptr) << what;
    EXPECT_EQ(e.rfind(kNotHarFileText, 0), 0u) << what << ": " << e;
    EXPECT_EQ(e.find("semicolon"), std::string::npos) << what << ": " << e;
    return e;
  };
  for (std::size_t n = 0; n <= 8; ++n)
    refused(std::vector<unsigned char>(hars[1].begin(), hars[1].begin() + static_cast<std::ptrdiff_t>(n)),
            std::to_string(n) + " bytes");
  // These bytes are printable text, yet the length decides: the message gives the byte count.
  EXPECT_NE(refused(std::vector<unsigned char>(3, 'a'), "text").find("only 3 bytes"), std::string::npos);
  EXPECT_NE(refused(std::vector<unsigned char>(4096, 0), "zeros").find("zero bytes only"),
            std::string::npos);
  // The upper bound stays below the full size, so the complete, valid file is never among the
  // cuts.
  for (const auto& har : hars)
    for (std::size_t n = 9; n <= 100 && n < har.size(); ++n)
      refused(std::vector<unsigned char>(har.begin(), har.begin() + static_cast<std::ptrdiff_t>(n)),
              "cut at " + std::to_string(n));
  // data still holds the text file read earlier, so the null check shows that a failed read drops
  // the old contents.
  EXPECT_FALSE(ReadViewerFile(tmp.File("none.har"), false, false, data, text, err));
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
}

}  // namespace

}  // namespace KX_TEST_FILE
