// The viewer's document and save policy without a window: the tables a
// header gives, its slices and sums, the file's state and history, and a
// save with its questions answered by the test.
#include "viewer/orvanedoc.h"
#include "viewer/orvanesave.h"
#include "viewer/orvane1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "foundations/msgsink.h"
#include "foundations/savename.h"
#include "hardata/harfile.h"
#include "hardata/harfile_testutil.h"
#include "support/readonly.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;

// A document holding a new file, its messages kept; no question may reach
// the shared box: each goes through the hooks.
class DocFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    doc.CallerName = "Dravik";
    doc.NoInputFileLine = true;
    ASSERT_TRUE(doc.NewFile("Dravik and Orvane", err)) << err;
  }
  void Add(PHeadRec h) {
    std::string name, err;
    ASSERT_TRUE(doc.AddHeader(h, "Dravik", name, err)) << err;
  }
  bool Saw(const std::string& part) const {
    return std::any_of(msgs.begin(), msgs.end(),
                       [&](const MsgRequest& m) { return m.text.find(part) != std::string::npos; });
  }
  std::vector<std::string> History() const {
    std::vector<std::string> out;
    const THeadRec* hs = doc.FData->XXHS.get();
    for (std::int32_t i = 1; hs && i <= hs->NStrings; ++i) out.push_back(hs->StringRec[static_cast<std::size_t>(i)]);
    return out;
  }
  // A real header of sizes {rows, cols, third}: value 100 r + 10 c + k.
  static PHeadRec Cube(const std::string& name, std::int32_t rows, std::int32_t cols, std::int32_t third) {
    PHeadRec h = testutil::MakeReal(name, {rows, cols, third});
    for (std::int32_t r = 1; r <= rows; ++r)
      for (std::int32_t c = 1; c <= cols; ++c)
        for (std::int32_t k = 1; k <= third; ++k) h->HeadMat.At(1, 1, 1, 1, k, c, r) = float(100 * r + 10 * c + k);
    testutil::NameSet(h.get(), 1, "ROW", testutil::Labels("r", rows));
    testutil::NameSet(h.get(), 2, "COL", testutil::Labels("c", cols));
    testutil::NameSet(h.get(), 3, "THD", testutil::Labels("t", third));
    return h;
  }

  TOrvaneDoc doc;
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& m) { msgs.push_back(m); }};
  ScopedAskSink noBox{[](const AskRequest& q) -> unsigned {
    ADD_FAILURE() << "a question went past the hooks: " << q.text;
    return kMbCancel;
  }};
};

using OrvaneDocTables = DocFixture;

// The third dimension is summed by default; a chosen element of it shows that
// element's slice; showing all three is refused and changes nothing.
TEST_F(OrvaneDocTables, SlicesSumTheMaskedDimensionOrTakeItsElement) {
  Add(Cube("CUBE", 3, 2, 4));
  std::string text, err;
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  ASSERT_EQ(doc.OpenHeader(1, text), TOrvaneDoc::THeaderView::Shown) << text;
  ASSERT_TRUE(doc.RealHead);
  EXPECT_EQ(doc.CurHead->ViewState[5], 0);
  EXPECT_EQ(doc.SliceRows, 3);
  EXPECT_EQ(doc.SliceCols, 2);
  for (std::int32_t r = 1; r <= 3; ++r)
    for (std::int32_t c = 1; c <= 2; ++c)
      EXPECT_EQ(doc.AggRec->At(1, 1, 1, 1, 1, c, r), float(4 * (100 * r + 10 * c) + 10)) << r << "," << c;
  EXPECT_EQ(doc.StatusText.rfind("CUBE  Size: ", 0), 0u) << doc.StatusText;
  ASSERT_NE(doc.RowLabels, nullptr);
  EXPECT_EQ((*doc.RowLabels)[3], "r3");
  EXPECT_EQ((*doc.ColLabels)[1], "c1");

  // Item 3 of the third list is its element 2.
  ASSERT_EQ(doc.ChooseSliceItem(5, 3, err), TOrvaneDoc::TSliceChoice::Changed) << err;
  ASSERT_TRUE(doc.ReAggregate(err)) << err;
  EXPECT_EQ(doc.CurHead->ViewState[5], 2);
  EXPECT_EQ(doc.AggRec->At(1, 1, 1, 1, 1, 2, 3), 322.0f);
  EXPECT_EQ(doc.DataTab->NRow(), 4);  // three rows and their total
  EXPECT_EQ(doc.ChooseSliceItem(5, 3, err), TOrvaneDoc::TSliceChoice::Same);
  EXPECT_EQ(doc.ChooseSliceItem(5, 0, err), TOrvaneDoc::TSliceChoice::TooManyDims);
  EXPECT_EQ(doc.CurHead->ViewState[5], 2);
  // The choice is the slice library's: the header opened again takes it.
  ASSERT_EQ(doc.OpenHeader(1, text), TOrvaneDoc::THeaderView::Shown) << text;
  EXPECT_EQ(doc.CurHead->ViewState[5], 2);
  EXPECT_EQ(doc.AggRec->At(1, 1, 1, 1, 1, 1, 1), 112.0f);

  // Nothing masked: the table reads the header's own values, with no copy.
  PHeadRec flat = testutil::MakeReal("FLAT", {2, 2}, [](std::size_t i) { return float(i); });
  THeadRec* flatHead = flat.get();
  Add(std::move(flat));
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  ASSERT_EQ(doc.OpenHeader(FindHeaderNo(doc.FData, "FLAT"), text), TOrvaneDoc::THeaderView::Shown) << text;
  EXPECT_EQ(doc.AggRec.get(), &flatHead->HeadMat);
  EXPECT_TRUE(doc.AggRest.empty());
}

// The table built from a slice: its corner and label cells by shape, the
// decimals, the turn, the styles; and the errors.
TEST_F(OrvaneDocTables, RealTablesByShapeStyleAndTurn) {
  PHeadRec one = testutil::MakeReal("ONE", {1}, [](std::size_t) { return 2.5f; });
  SetHeaderCoeffName(one.get(), "CONE");
  Add(std::move(one));
  PHeadRec two = Cube("TWO", 3, 2, 1);
  SetHeaderCoeffName(two.get(), "CTWO");
  Add(std::move(two));
  std::string text, err;
  ASSERT_TRUE(doc.MakeContents(err)) << err;

  doc.NDec = 2;
  ASSERT_EQ(doc.OpenHeader(FindHeaderNo(doc.FData, "ONE"), text), TOrvaneDoc::THeaderView::Shown) << text;
  // A 1 x 1 slice: the coefficient heads the column, the header name the corner.
  EXPECT_EQ(doc.DataTab->Cell(0, 1), "CONE");
  EXPECT_EQ(doc.DataTab->Cell(0, 0), "ONE");
  EXPECT_EQ(doc.DataTab->Cell(1, 1), "2.50");
  EXPECT_EQ(doc.CurHead->ViewState[0], 2);  // the header keeps its decimals

  doc.NDec = 0;
  ASSERT_EQ(doc.OpenHeader(FindHeaderNo(doc.FData, "TWO"), text), TOrvaneDoc::THeaderView::Shown) << text;
  EXPECT_EQ(doc.DataTab->Cell(0, 0), "CTWO");
  EXPECT_EQ(doc.DataTab->NRow(), 4);
  EXPECT_EQ(doc.DataTab->NCol(), 3);
  EXPECT_EQ(doc.DataTab->Cell(3, 2), "321");
  doc.Transposed = true;
  ASSERT_TRUE(doc.BuildRealTable(err)) << err;
  EXPECT_EQ(doc.DataTab->NRow(), 3);
  EXPECT_EQ(doc.DataTab->NCol(), 4);
  EXPECT_EQ(doc.DataTab->Cell(2, 3), "321");
  doc.Transposed = false;
  doc.SharesOpt = 1;  // row shares
  ASSERT_TRUE(doc.BuildRealTable(err)) << err;
  EXPECT_EQ(doc.DataTab->Cell(1, 3), "1.000");
  doc.SharesOpt = 0;
  doc.ViewStyle = 1;  // sparse sorted
  ASSERT_TRUE(doc.BuildRealTable(err)) << err;
  EXPECT_EQ(doc.DataTab->Cell(0, 0), "CTWO");
  doc.ViewStyle = 7;
  EXPECT_FALSE(doc.BuildRealTable(err));
  EXPECT_EQ(err, "Unknown Table Style[BuildRealTable]");
  doc.ViewStyle = 0;
  doc.ClearDataTables();
  EXPECT_EQ(doc.DataTab, nullptr);
  err.clear();
  EXPECT_FALSE(doc.BuildRealTable(err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [BuildRealTable]");
}

// Headers with nothing to view say why; other kinds give their own tables;
// a view reading a table is told before it goes, and the shown table follows.
TEST_F(OrvaneDocTables, HeaderKindsEmptyHeadersAndTheTableAViewReads) {
  Add(testutil::Make1CHead("EMPT", 4, {}));
  Add(testutil::Make2I("INTS", 2, 3));
  Add(testutil::MakeReal("ZERO", {3, 0}));
  Add(testutil::Make1CHead("TEXT", 4, {"abcd", "ef"}));
  std::string text, err;
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  const auto no = [&](const char* n) { return FindHeaderNo(doc.FData, n); };
  using V = TOrvaneDoc::THeaderView;
  EXPECT_EQ(doc.OpenHeader(no("EMPT"), text), V::Empty);
  EXPECT_EQ(text, "This header is of length zero\r\nThere are no contents to view");
  EXPECT_EQ(doc.OpenHeader(no("ZERO"), text), V::Empty);
  EXPECT_NE(text.find("This header has a zero dimension\r\n"), std::string::npos) << text;
  EXPECT_EQ(doc.OpenHeader(99, text), V::None);

  std::vector<const TTableAccess*> going;
  doc.DocHooks.TableGoing = [&](const TTableAccess* t) { going.push_back(t); };
  ASSERT_EQ(doc.OpenHeader(no("INTS"), text), V::Shown) << text;
  EXPECT_EQ(doc.DataTab->Cell(2, 3), "2003");
  doc.SetScreenState(2);
  const TTableAccess* ints = doc.DataTab.get();
  EXPECT_EQ(doc.ShownTab, ints);
  ASSERT_EQ(doc.OpenHeader(no("TEXT"), text), V::Shown) << text;
  EXPECT_EQ(going, std::vector<const TTableAccess*>{ints});
  EXPECT_EQ(doc.ShownTab, doc.DataTab.get());
  EXPECT_NE(doc.DataTab->Cell(2, 1).find("ef"), std::string::npos);

  doc.CurHead->Type = "XX";
  EXPECT_EQ(doc.OpenHeader(no("TEXT"), text), V::Failed);
  EXPECT_EQ(text, "Unrecognized Header Type");
}

// Pasting: over an element's slice, not over a sum; integers rounded, one
// out of range changing nothing; texts.
TEST_F(OrvaneDocTables, PastesReplaceTheSliceTheIntegersAndTheTexts) {
  Add(Cube("CUBE", 3, 2, 4));
  Add(testutil::Make2I("INTS", 2, 3));
  Add(testutil::Make1CHead("TEXT", 4, {"abcd", "ef"}));
  std::string text, err;
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  const auto no = [&](const char* n) { return FindHeaderNo(doc.FData, n); };
  doc.NoInputFileLine = false;
  doc.Modified = false;

  ASSERT_EQ(doc.OpenHeader(no("CUBE"), text), TOrvaneDoc::THeaderView::Shown) << text;
  EXPECT_TRUE(doc.SliceHasSubtotal());
  ASSERT_EQ(doc.ChooseSliceItem(5, 2, err), TOrvaneDoc::TSliceChoice::Changed) << err;  // element 1
  ASSERT_TRUE(doc.ReAggregate(err)) << err;
  EXPECT_FALSE(doc.SliceHasSubtotal());
  TMat2 m;
  ASSERT_TRUE(AllocMat2(m, 3, 2, err)) << err;
  for (std::int32_t r = 1; r <= 3; ++r)
    for (std::int32_t c = 1; c <= 2; ++c) m(r, c) = float(-r * c);
  doc.ContentsStale = false;
  ASSERT_TRUE(doc.PasteSlice(m, err)) << err;
  EXPECT_EQ(doc.CurHead->HeadMat.At(1, 1, 1, 1, 1, 2, 3), -6.0f);
  EXPECT_EQ(doc.CurHead->HeadMat.At(1, 1, 1, 1, 2, 2, 3), 322.0f);  // other elements stay
  EXPECT_TRUE(doc.ContentsStale);
  EXPECT_TRUE(doc.Modified);
  EXPECT_EQ(History().back(), "Data pasted into header CUBE");
  ASSERT_TRUE(doc.ReAggregate(err)) << err;
  EXPECT_EQ(doc.AggRec->At(1, 1, 1, 1, 1, 2, 3), -6.0f);

  ASSERT_EQ(doc.OpenHeader(no("INTS"), text), TOrvaneDoc::THeaderView::Shown) << text;
  TMat2 ints;
  ASSERT_TRUE(AllocMat2(ints, 2, 3, err)) << err;
  for (std::int32_t r = 1; r <= 2; ++r)
    for (std::int32_t c = 1; c <= 3; ++c) ints(r, c) = 1.6f;
  ints(2, 1) = 3e9f;
  std::int32_t badRow = 0, badCol = 0;
  EXPECT_FALSE(doc.PasteIntegers(ints, badRow, badCol));
  EXPECT_EQ(badRow, 2);
  EXPECT_EQ(badCol, 1);
  EXPECT_EQ(doc.CurHead->IntData[1][1], 1001);  // nothing changed
  ints(2, 1) = -2.4f;
  ASSERT_TRUE(doc.PasteIntegers(ints, badRow, badCol));
  EXPECT_EQ(doc.CurHead->IntData[1][1], 2);
  EXPECT_EQ(doc.CurHead->IntData[2][1], -2);

  ASSERT_EQ(doc.OpenHeader(no("TEXT"), text), TOrvaneDoc::THeaderView::Shown) << text;
  doc.SetsStale = false;
  doc.PasteStrings({"wxyz", "uv"});
  EXPECT_EQ(doc.CurHead->StringRec[2], "uv");
  EXPECT_TRUE(doc.SetsStale);
  EXPECT_EQ(History().back(), "Data pasted into header TEXT");
}

using OrvaneDocFile = DocFixture;

// A new file's history, headers added under names of their own, changes
// recorded, and the file closed; a file taken from the disk.
TEST_F(OrvaneDocFile, HistoryHeadersChangesAndClosing) {
  std::string err;
  doc.UserName = "tester";
  doc.NoInputFileLine = false;
  doc.FileName = "NoName.HAR";
  ASSERT_TRUE(doc.AddSessionLines("Dravik and Orvane", err)) << err;
  auto h = History();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[1].rfind("Dravik and Orvane session commencing ", 0), 0u) << h[1];
  EXPECT_EQ(h[2], "on input file NoName.HAR");
  EXPECT_EQ(h[3], "user: tester");
  EXPECT_FALSE(doc.Modified);

  Add(testutil::MakeReal("R001", {2}));
  PHeadRec same = testutil::MakeReal("R001", {3});
  std::string name;
  ASSERT_TRUE(doc.AddHeader(same, "Dravik", name, err)) << err;
  EXPECT_EQ(same, nullptr);
  EXPECT_NE(name, "R001");
  EXPECT_EQ(doc.FData->NHeaders, 2);
  EXPECT_TRUE(doc.Modified);
  EXPECT_EQ(History().back(), "Header " + name + " imported from Dravik");
  doc.NoInputFileLine = true;
  doc.RecordChange("not written");
  EXPECT_NE(History().back(), "not written");

  doc.WrittenAs = "/somewhere/r.HAR";
  ASSERT_TRUE(doc.CloseFileData(err)) << err;
  EXPECT_EQ(doc.FData, nullptr);
  EXPECT_EQ(doc.OrigData, nullptr);
  EXPECT_FALSE(doc.Modified);
  EXPECT_TRUE(doc.ContentsStale);
  EXPECT_EQ(doc.WrittenAs, "");
  EXPECT_EQ(doc.CurHead, nullptr);

  // A header-array file taken is its own written file; a text file is not.
  doc.TakeFile(testutil::NewFile(), "/f/r.HAR", false);
  EXPECT_EQ(doc.WrittenAs, "/f/r.HAR");
  EXPECT_TRUE(doc.SetsStale);
  doc.TakeFile(testutil::NewFile(), "/f/r.txt", true);
  EXPECT_EQ(doc.WrittenAs, "");
  EXPECT_TRUE(doc.FromTextFile);
}

// The save policy with the window's questions answered by the test.
class OrvaneSavePolicy : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    ASSERT_TRUE(tmp.Ok());
    Add(testutil::MakeReal("R001", {3, 2}));
    Add(testutil::MakeReal("R002", {2}));
    doc.DefPath = tmp.Path();
    saver.ResultsFileName = tmp.File("an1");
    saver.SaveHooks.Waiting = [this](bool on) { busy += on ? 1 : -1; };
    saver.SaveHooks.AskResultsName = [this](std::string& name, const std::string& folder) {
      dialogs.push_back(name + " in " + folder);
      if (names.empty()) return false;
      name = names.front();
      names.erase(names.begin());
      return true;
    };
    saver.SaveHooks.AskReplace = [this](const std::string& name) {
      replaceAsked.push_back(name);
      return replaceAnswer;
    };
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  TempFolder tmp;
  TOrvaneSaver saver{doc};
  int busy = 0;
  std::vector<std::string> names;  // the dialog's answers in turn; none left: Cancel
  std::vector<std::string> dialogs, replaceAsked;
  TViewerAnswer replaceAnswer = TViewerAnswer::Cancel;
};

// The first save asks for a name beside the results' work name and keeps
// the file there as a backup, in the history too; the next goes to the same
// name without a dialog and without a backup.
TEST_F(OrvaneSavePolicy, NameBackupHistoryAndTheNextSave) {
  const std::string r = tmp.File("r.HAR");
  testutil::WriteAll(r, "previous");
  names = {r};
  ASSERT_TRUE(saver.SaveFile());
  EXPECT_EQ(dialogs, std::vector<std::string>{"an1 in " + tmp.Path()});
  EXPECT_EQ(busy, 0);
  const std::string bak = tmp.File("Orvane001.bak");
  EXPECT_EQ(testutil::ReadAll(bak), "previous");
  EXPECT_TRUE(Saw("Existing file: " + r + "\r\nrenamed to: " + bak));
  EXPECT_FALSE(doc.Modified);
  EXPECT_EQ(saver.SavedResultsName, r);
  EXPECT_EQ(doc.WrittenAs, r);
  EXPECT_EQ(saver.HarFilesWritten, 1);
  std::string joined;
  for (const auto& l : History()) joined += l;
  EXPECT_NE(joined.find("Saved by Orvane at "), std::string::npos) << joined;
  EXPECT_NE(joined.find("Previous version saved as:"), std::string::npos) << joined;
  PHarData back;
  bool skipped = false;
  std::string err;
  ASSERT_TRUE(ReadHarFile(r, back, false, false, skipped, err)) << err;
  EXPECT_EQ(back->NHeaders, 2);
  EXPECT_EQ(back->XXCR->StringRec[1].substr(0, 17), "Dravik and Orvane");

  Add(testutil::MakeReal("R003", {1}));
  ASSERT_TRUE(saver.SaveFile());
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(replaceAsked.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp.File("Orvane002.bak")));
  back.reset();
  ASSERT_TRUE(ReadHarFile(r, back, false, false, skipped, err)) << err;
  EXPECT_EQ(back->NHeaders, 3);
}

// A named file the results did not come from: Cancel gives up with the file,
// the name and the history as they were; No asks for another name; Yes
// replaces it, keeping it as a backup.
TEST_F(OrvaneSavePolicy, ANamedFileTheResultsDidNotComeFrom) {
  const std::string old = tmp.File("old.HAR"), other = tmp.File("other.HAR");
  testutil::WriteAll(old, "keep me");
  saver.SavedResultsName = old;
  doc.FileName = "NoName.HAR";
  const auto lines = History();
  struct Case {
    TViewerAnswer answer;
    std::vector<std::string> dialogNames;
    bool saved;
    std::string wrote;
  } cases[] = {
      {TViewerAnswer::Cancel, {}, false, ""},
      {TViewerAnswer::No, {}, false, ""},  // the dialog cancelled
      {TViewerAnswer::No, {other}, true, other},
      {TViewerAnswer::Yes, {}, true, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer) * 10 + int(c.dialogNames.size()));
    replaceAsked.clear();
    dialogs.clear();
    replaceAnswer = c.answer;
    names = c.dialogNames;
    saver.SavedResultsName = old;
    doc.WrittenAs.clear();
    EXPECT_EQ(saver.SaveFile(), c.saved);
    EXPECT_EQ(replaceAsked, std::vector<std::string>{old});
    EXPECT_EQ(dialogs.size(), c.answer == TViewerAnswer::No ? 1u : 0u);
    if (!c.saved) {
      EXPECT_EQ(testutil::ReadAll(old), "keep me");
      EXPECT_EQ(doc.FileName, "NoName.HAR");
      EXPECT_EQ(History(), lines);
      EXPECT_TRUE(doc.Modified);
    } else {
      EXPECT_EQ(saver.SavedResultsName, c.wrote);
      EXPECT_FALSE(doc.Modified);
      doc.MarkModified();
    }
  }
  EXPECT_NE(testutil::ReadAll(old), "keep me");
  EXPECT_EQ(testutil::ReadAll(tmp.File("Orvane001.bak")), "keep me");
  // Unanswered (no window), the question gives the save up.
  saver.SaveHooks.AskReplace = nullptr;
  saver.SavedResultsName = old;
  doc.WrittenAs.clear();
  EXPECT_FALSE(saver.SaveFile());
}

// A disk without room: nothing is written and no backup is left; the dialog
// comes back for another name until it is cancelled; a batch run's named
// save just fails.
TEST_F(OrvaneSavePolicy, AFullDiskAsksAgainOrFailsANamedSave) {
  const std::string har = tmp.File("old.HAR");
  testutil::WriteAll(har, "previous har");
  const auto before = Entries();
  const auto lines = History();
  doc.FileName = "NoName.HAR";
  saver.SaveHooks.DiskFree = [](const std::string&, std::string&) -> std::int64_t { return 10; };
  names = {har};
  EXPECT_FALSE(saver.SaveFile());
  // The file keeps no line about a save that never was, nor its name.
  EXPECT_EQ(History(), lines);
  EXPECT_EQ(doc.FileName, "NoName.HAR");
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1], "old.HAR in " + tmp.Path());
  EXPECT_TRUE(Saw("Insufficient diskspace to save file:\r\n" + har + "\r\nEstimated space needed = "));
  EXPECT_TRUE(Saw("Can't save file " + har + ": its disk has too little free space for it."));
  EXPECT_EQ(testutil::ReadAll(har), "previous har");
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(doc.Modified);
  EXPECT_EQ(busy, 0);

  saver.NamedSaveOnly = true;
  saver.SavedResultsName = har;
  dialogs.clear();
  saver.SaveHooks.DiskFree = [](const std::string&, std::string& r) -> std::int64_t {
    r = "No disk";
    return -1;
  };
  EXPECT_FALSE(saver.SaveFile());
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(replaceAsked.empty());
  EXPECT_TRUE(Saw("Cannot save file \"" + har + "\" , reason:\r\nNo disk"));
  EXPECT_EQ(Entries(), before);
}

// The caller's check before the write, a read-only file and a name that
// cannot be written.
TEST_F(OrvaneSavePolicy, GivenUpBeforeTheWriteOrRefused) {
  const std::string r = tmp.File("r.HAR");
  testutil::WriteAll(r, "previous");
  const auto before = Entries();
  const auto lines = History();
  names = {r};
  std::string asked;
  EXPECT_FALSE(saver.SaveFile([&](const std::string& name) {
    asked = name;
    return false;
  }));
  EXPECT_EQ(asked, r);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(History(), lines);

  doc.ReadOnlyFile = true;
  dialogs.clear();
  EXPECT_FALSE(saver.SaveFile());
  EXPECT_TRUE(dialogs.empty());
  doc.ReadOnlyFile = false;

  // A file in a folder that takes no new names cannot be kept as a backup:
  // refused, the file as it was, and the dialog comes back.
  const std::string folder = tmp.File("ro"), ro = folder + "/ro.HAR";
  std::filesystem::create_directory(folder);
  testutil::WriteAll(ro, "ro");
  testutil::ReadOnlyScope lock(folder);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";
  names = {ro};
  msgs.clear();
  EXPECT_FALSE(saver.SaveFile());
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(Saw(ro)) << (msgs.empty() ? "" : msgs[0].text);
  EXPECT_EQ(testutil::ReadAll(ro), "ro");
}

// The records of header n of a file (up to the next header's name).
std::vector<std::vector<unsigned char>> RecordsOf(const std::string& file, const std::string& n) {
  std::vector<std::vector<unsigned char>> out;
  bool in = false;
  for (const auto& r : testutil::Records(file)) {
    if (r.size() == 4) {
      in = testutil::RecText(r) == n;
      continue;
    }
    if (in) out.push_back(r);
  }
  return out;
}

// The values a text data file keeps of a header: its texts, integers or reals.
void ExpectSameValues(const THeadRec& a, const THeadRec& b) {
  SCOPED_TRACE(a.Name);
  if (a.Type == "1C") {
    ASSERT_EQ(b.Type, "1C");
    ASSERT_EQ(a.NStrings, b.NStrings);
    for (std::int32_t i = 1; i <= a.NStrings; ++i)
      EXPECT_EQ(HeaderNameTrimmed(a.StringRec[static_cast<std::size_t>(i)]),
                HeaderNameTrimmed(b.StringRec[static_cast<std::size_t>(i)]));
  } else if (a.Type == "2I") {
    ASSERT_EQ(b.Type, "2I");
    ASSERT_EQ(a.NRows, b.NRows);
    ASSERT_EQ(a.NCols, b.NCols);
    for (std::int32_t r = 1; r <= a.NRows; ++r)
      for (std::int32_t c = 1; c <= a.NCols; ++c)
        EXPECT_EQ(a.IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                  b.IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
  } else {
    EXPECT_EQ(a.Dims, b.Dims);
    const auto x = a.HeadMat.Flat(), y = b.HeadMat.Flat();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], y[i]) << i;
  }
}

// A file of every kind of header, opened and saved in each form the viewer
// offers: the whole file and each header as header-array files keep every
// header's records as they came (a real matrix stays "2R", an array without
// sets "RL"); as text, each keeps its values.
TEST_F(OrvaneSavePolicy, EveryKindOfHeaderSavesAsItCame) {
  const std::string src = tmp.File("kinds.har");
  testutil::WriteEveryKindOfHeader(src);
  PHarData data;
  bool text = false;
  std::string err;
  ASSERT_TRUE(ReadViewerFile(src, doc.HeadersSorted, false, data, text, err)) << err;
  doc.TakeFile(std::move(data), src, text);
  saver.ResultsFileName = src;
  const std::vector<std::string> heads = {"TEXT", "INTS", "MATX", "ROWV", "COLV", "ONE1", "NONE", "ARRS", "ARRL"};
  ASSERT_EQ(doc.FData->NHeaders, std::int32_t(heads.size()));

  names = {tmp.File("all.har")};
  ASSERT_TRUE(saver.SaveFile());
  for (const std::string& n : heads) EXPECT_EQ(RecordsOf(tmp.File("all.har"), n), RecordsOf(src, n)) << n;
  ASSERT_TRUE(saver.WriteSelection(tmp.File("all.txt"), 1, 0, err)) << err;
  PHarData all;
  ASSERT_TRUE(ReadViewerFile(tmp.File("all.txt"), false, false, all, text, err)) << err;
  EXPECT_TRUE(text);
  ASSERT_EQ(all->NHeaders, doc.FData->NHeaders);

  for (const std::string& n : heads) {
    SCOPED_TRACE(n);
    doc.SetCurHeadNo(FindHeaderNo(doc.FData, n));
    ASSERT_NE(doc.CurHead, nullptr);
    ASSERT_TRUE(saver.WriteSelection(tmp.File(n + ".har"), 0, 1, err)) << err;
    EXPECT_EQ(RecordsOf(tmp.File(n + ".har"), n), RecordsOf(src, n));
    ASSERT_TRUE(saver.WriteSelection(tmp.File(n + ".txt"), 1, 1, err)) << err;
    PHarData one;
    ASSERT_TRUE(ReadViewerFile(tmp.File(n + ".txt"), false, false, one, text, err)) << err;
    ASSERT_EQ(one->NHeaders, 1);
    ExpectSameValues(*doc.CurHead, *one->Headers[1]);
    const std::int32_t i = FindHeaderNo(all.get(), n);
    ASSERT_GT(i, 0);
    ExpectSameValues(*doc.CurHead, *all->Headers[static_cast<std::size_t>(i)]);
  }
}

// Closing: the question only where it matters; its answers.
TEST_F(OrvaneSavePolicy, ClosingAsksOnlyWhenItMatters) {
  std::optional<TViewerAnswer> answer;
  int asked = 0;
  saver.SaveHooks.AskSaveResults = [&] {
    ++asked;
    return *answer;
  };
  doc.Embedded = true;
  doc.Modified = false;
  EXPECT_TRUE(saver.CanCloseOldFile());
  EXPECT_EQ(asked, 0);
  doc.MarkModified();
  struct {
    TViewerAnswer answer;
    bool closes;
    std::size_t dialogs;
  } cases[] = {{TViewerAnswer::Cancel, false, 0}, {TViewerAnswer::No, true, 0}, {TViewerAnswer::Yes, false, 1}};
  for (const auto& c : cases) {
    answer = c.answer;
    dialogs.clear();
    EXPECT_EQ(saver.CanCloseOldFile(), c.closes) << int(c.answer);
    EXPECT_EQ(dialogs.size(), c.dialogs) << int(c.answer);
  }
  EXPECT_EQ(asked, 3);
  // Unanswered, the file stays open.
  saver.SaveHooks.AskSaveResults = nullptr;
  EXPECT_FALSE(saver.CanCloseOldFile());
  // Results saved before go to their name again without a question.
  names = {tmp.File("r.HAR")};
  ASSERT_TRUE(saver.SaveFile());
  doc.MarkModified();
  EXPECT_TRUE(saver.CanCloseOldFile());
  EXPECT_FALSE(doc.Modified);
}

// The save dialog as the policy drives it: the names chosen in it in turn
// (none left: Cancel), and where each return opens.
class ScriptedSaveDialog : public TSaveNameDialog {
 public:
  ScriptedSaveDialog(std::vector<std::string>& names, std::vector<std::string>& moves)
      : names_(names), moves_(moves) {}
  bool Run(std::string& chosen) override {
    if (names_.empty()) return false;
    chosen = names_.front();
    names_.erase(names_.begin());
    return true;
  }
  void MoveTo(const std::string& path, bool propose) override {
    moves_.push_back(path + (propose ? " (proposed)" : ""));
  }

 private:
  std::vector<std::string>& names_;
  std::vector<std::string>& moves_;
};

// The save dialog's round: the names it is given, the checks after it and
// the retries, with no window.
class OrvaneSaveDialogRound : public DocFixture {
 protected:
  void SetUp() override {
    DocFixture::SetUp();
    ASSERT_TRUE(tmp.Ok());
    Add(testutil::MakeReal("R001", {3, 2}));
    doc.DefPath = tmp.Path();
    saver.ResultsFileName = tmp.File("an1");
    saver.SaveHooks.Waiting = [this](bool on) { busy += on ? 1 : -1; };
    saver.SaveHooks.SaveDialog = [this](const TSaveDialogSpec& spec) {
      specs.push_back(spec);
      return std::make_unique<ScriptedSaveDialog>(names, moves);
    };
    saver.SaveHooks.OwnFiles = [this] {
      TOwnFiles own;
      own.Files.push_back(ownFile);
      return own;
    };
  }

  TempFolder tmp;
  TOrvaneSaver saver{doc};
  int busy = 0;
  std::string ownFile = tmp.File("Orvane.ini");
  std::vector<TSaveDialogSpec> specs;
  std::vector<std::string> names, moves;
};

// Before the dialog closes: a folder's name opens it, a name needs an
// extension (a final point asks for none), the programs' files are refused,
// a name in other letters than a file there is asked about.
TEST_F(OrvaneSaveDialogRound, WhatTheDialogDoesWithANameChosenInIt) {
  TOwnFiles own;
  own.Files.push_back(ownFile);
  struct Case {
    std::string name;
    std::optional<bool> otherCaseAnswer;  // asked; unset: not asked, the name is the file's
    TDialogNameStep step;
    std::string after, told;
  } cases[] = {
      {tmp.Path(), {}, TDialogNameStep::OpenFolder, tmp.Path(), ""},
      {tmp.File("r"), {}, TDialogNameStep::StayOpen, tmp.File("r"), kNeedExtensionText},
      {tmp.File("r."), {}, TDialogNameStep::Close, tmp.File("r."), ""},
      {"\"" + tmp.File("r.HAR") + "\"", {}, TDialogNameStep::Close, tmp.File("r.HAR"), ""},
      {ownFile, {}, TDialogNameStep::StayOpen, ownFile, ownFile},
      {tmp.File("old.har"), true, TDialogNameStep::CloseAsAsked, tmp.File("Old.HAR"), ""},
      {tmp.File("old.har"), false, TDialogNameStep::StayOpen, tmp.File("old.har"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msgs.clear();
    std::string name = c.name;
    bool asked = false;
    const auto accept = [&](const std::string& n) { return AcceptChosenName(n, own); };
    const TDialogNameStep step = JudgeDialogName(name, accept, [&](std::string& n) {
      asked = true;
      if (!c.otherCaseAnswer) return true;
      n = tmp.File("Old.HAR");
      return *c.otherCaseAnswer;
    });
    EXPECT_EQ(step, c.step);
    if (step != TDialogNameStep::StayOpen) {
      EXPECT_EQ(name, c.after);
    }
    EXPECT_EQ(asked, c.step == TDialogNameStep::Close || c.otherCaseAnswer.has_value());
    if (c.told.empty()) {
      EXPECT_TRUE(msgs.empty()) << msgs.front().text;
    } else {
      EXPECT_TRUE(Saw(c.told));
    }
  }
}

// After the dialog: the type's extension (told), the programs' files and a
// file that cannot be replaced refused (told), each bringing the dialog
// back; the next name is taken; Cancel gives up with the name as it was.
TEST_F(OrvaneSaveDialogRound, ChecksAfterTheDialogAndItsReturns) {
  const std::string shared = tmp.File("shared");
  std::filesystem::create_directory(shared);
  const std::string locked = testutil::WriteAll(shared + "/old.HAR", "keep me");
  const testutil::ReadOnlyScope readOnly(shared);
  ASSERT_TRUE(readOnly.Ok());
  ownFile = testutil::WriteAll(tmp.File("set.HAR"), "settings");
  std::string name = "an 1";
  names = {tmp.File("set.csv"), locked, tmp.File("r.")};
  ASSERT_TRUE(saver.AskSaveName(name, 65592, 0, "All", ""));
  EXPECT_EQ(name, tmp.File("r.HAR"));
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].Title, "Save All as .HAR file");
  EXPECT_EQ(specs[0].Filter, "HAR Files (*.har)");
  EXPECT_EQ(specs[0].Name, "an1.HAR");
  EXPECT_EQ(specs[0].At, tmp.File("x"));
  EXPECT_FALSE(specs[0].AskBeforeReplacing);
  EXPECT_EQ(specs[0].Help, 65592);
  EXPECT_EQ(specs[0].Own.Files, std::vector<std::string>{ownFile});
  EXPECT_EQ(moves, (std::vector<std::string>{tmp.File("set.HAR"), locked + " (proposed)"}));
  EXPECT_TRUE(Saw("File extension changed, file will be saved as:\r\n" + tmp.File("set.HAR") +
                  "\r\nSuffix .csv is not allowed with .HAR file type"));
  EXPECT_TRUE(Saw("You must use a different name.\r\nThe file \"" + locked + "\"\r\ncannot be saved: "));
  EXPECT_TRUE(Saw("File extension changed, file will be saved as:\r\n" + tmp.File("r.HAR") +
                  "\r\nDefault extension was added"));
  EXPECT_EQ(testutil::ReadAll(locked), "keep me");

  // A name the extension turns into a file there is asked about; No brings
  // the dialog back.
  testutil::WriteAll(tmp.File("r.HAR"), "there");
  doc.PromptOverWrite = true;
  std::vector<std::string> questions;
  ScopedAskSink ask{[&](const AskRequest& q) -> unsigned {
    questions.push_back(q.text);
    return kMbNo;
  }};
  moves.clear();
  names = {tmp.File("r.csv")};
  name = "kept";
  EXPECT_FALSE(saver.AskSaveName(name, 0, 0, "All", tmp.Path()));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(questions, std::vector<std::string>{"r.HAR already exists.\r\nDo you want to replace it?"});
  EXPECT_EQ(moves, std::vector<std::string>{tmp.File("r.HAR")});

  // Without a dialog no name is chosen.
  saver.SaveHooks.SaveDialog = nullptr;
  EXPECT_FALSE(saver.AskSaveName(name, 0, 0, "All", ""));
}

// The results' save asks through the same round; Save As's own writes: a
// write that fails is told and brings the dialog back at its name, the
// older file kept; the next name is written, the file there kept as a backup.
TEST_F(OrvaneSaveDialogRound, TheResultsSaveAndAWriteOfItsOwn) {
  names = {tmp.File("r.HAR")};
  ASSERT_TRUE(saver.SaveFile());
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].Title, "Save Dravik calculations as .HAR file");
  EXPECT_EQ(specs[0].Name, "an1.HAR");
  EXPECT_EQ(saver.SavedResultsName, tmp.File("r.HAR"));

  const std::string a = testutil::WriteAll(tmp.File("a.csv"), "older a");
  const std::string b = testutil::WriteAll(tmp.File("b.csv"), "older b");
  std::vector<std::string> written;
  auto write = [&](const std::string& chosen, std::string& err) {
    written.push_back(chosen);
    if (chosen == a) {
      err = "the disk is full";
      return false;
    }
    testutil::WriteAll(chosen, "new");
    return true;
  };
  specs.clear();
  names = {a, b};
  msgs.clear();
  EXPECT_TRUE(saver.SaveThroughDialog("t.csv", tmp.Path(), 65572, 1, "Current Screen", "Can't Save File", write));
  EXPECT_EQ(written, (std::vector<std::string>{a, b}));
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].Name, "t.csv");
  EXPECT_EQ(specs[1].Name, "a.csv");
  EXPECT_TRUE(Saw("Can't Save File " + a + ": "));
  EXPECT_TRUE(Saw(".\nChoose another folder or name."));
  EXPECT_EQ(testutil::ReadAll(a), "older a");
  EXPECT_EQ(testutil::ReadAll(b), "new");
  EXPECT_TRUE(Saw("Existing file: " + b + "\r\n"));
  EXPECT_EQ(busy, 0);

  // Cancelled: nothing written.
  written.clear();
  names.clear();
  EXPECT_FALSE(saver.SaveThroughDialog("t.csv", tmp.Path(), 65572, 1, "Current Screen", "Can't Save File", write));
  EXPECT_TRUE(written.empty());
}

// The Options dialog's choices as the document takes them, and what the
// window does after it.
TEST_F(OrvaneDocFile, OptionsTakenAndWhatFollows) {
  TOrvaneOptions o = doc.Options();
  EXPECT_TRUE(o.HeadersSorted);
  EXPECT_EQ(o.CellColourOpt, doc.CellColourOpt);
  o.ShowMin = o.PromptOverWrite = o.NoQuotes = true;
  o.BackupMessages = false;
  o.CellColourOpt = -1;  // none checked
  o.ReLabelOpt = 2;
  o.UserName = "a name longer than twenty letters";
  doc.UserName = "before";
  doc.ApplyOptions(o);
  EXPECT_TRUE(doc.ShowMin && doc.PromptOverWrite && doc.NoQuotes);
  EXPECT_FALSE(doc.BackupMessages);
  EXPECT_EQ(doc.CellColourOpt, 0);
  EXPECT_EQ(doc.ReLabelOpt, 2);
  EXPECT_EQ(doc.UserName, "before");  // not typed: kept
  EXPECT_TRUE(msgs.empty());
  o.UserNameTyped = true;
  o.HeadersSorted = false;
  doc.ApplyOptions(o);
  EXPECT_EQ(doc.UserName, "a name longer than t");
  EXPECT_FALSE(doc.HeadersSorted);
  EXPECT_TRUE(Saw("New \"sort headers\" setting will apply next time you open a file"));

  msgs.clear();
  doc.ChooseFont(doc.FontName);
  EXPECT_TRUE(msgs.empty());
  doc.ChooseFont(std::string(60, 'F'));
  EXPECT_EQ(doc.FontName, std::string(50, 'F'));
  EXPECT_TRUE(Saw("You must start Orvane again to use the new font"));

  doc.SetScreenState(0);
  EXPECT_EQ(doc.AfterOptions(true, true), TAfterOptions::ShowQuote);
  doc.SetScreenState(1);
  EXPECT_EQ(doc.AfterOptions(true, true), TAfterOptions::RebuildContents);
  EXPECT_EQ(doc.AfterOptions(true, false), TAfterOptions::Nothing);
  EXPECT_EQ(doc.AfterOptions(false, true), TAfterOptions::Nothing);
}

// A file named on the command line: read in its real folder, and open only
// once it is taken; one that does not read leaves the open file as it was.
TEST_F(OrvaneDocFile, AGivenFileIsReadThenOpened) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  Add(testutil::MakeReal("R001", {2}));
  const std::string har = tmp.File("x.har");
  std::string headName, err;
  ASSERT_TRUE(WriteHarFile(har, "Orvane", ViewerNowText(), doc.FData, headName, err)) << err;
  const THarData* const open = doc.FData;
  TReadFile read;
  EXPECT_FALSE(doc.ReadGivenFile("no-such.har", read, err));
  EXPECT_EQ(read.Name, std::filesystem::current_path().string() + "/no-such.har");
  EXPECT_FALSE(err.empty());
  err.clear();
  testutil::WriteAll(tmp.File("zero.har"), std::string(64, '\0'));
  EXPECT_FALSE(doc.ReadGivenFile(tmp.File("zero.har"), read, err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(read.Data, nullptr);
  ASSERT_TRUE(doc.ReadGivenFile(har, read, err)) << err;
  EXPECT_EQ(doc.FData, open);
  EXPECT_FALSE(read.Text);
  doc.OpenReadFile(std::move(read));
  EXPECT_NE(doc.FData, open);
  ASSERT_NE(doc.FData, nullptr);
  EXPECT_EQ(doc.FData->NHeaders, 1);
  EXPECT_EQ(doc.FileName, har);
  EXPECT_EQ(doc.WrittenAs, har);
  EXPECT_TRUE(doc.ContentsStale);
}

// A header that comes in while a data screen stays: the contents sort it in
// before the header shown, which stays current under its new number.
TEST_F(OrvaneDocFile, TheHeaderShownStaysCurrentWhenTheContentsSortAnotherIn) {
  Add(testutil::MakeReal("B001", {2}));
  Add(testutil::MakeReal("C001", {2}));
  std::string err;
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  doc.SetCurHeadNo(FindHeaderNo(doc.FData, "B001"));
  const THeadRec* shown = doc.CurHead;
  ASSERT_NE(shown, nullptr);
  Add(testutil::MakeReal("A001", {2}));
  ASSERT_TRUE(doc.MakeContents(err)) << err;
  ASSERT_NE(doc.CurHead, shown);
  EXPECT_TRUE(doc.KeepHeaderCurrent(shown));
  EXPECT_EQ(doc.CurHead, shown);
  EXPECT_EQ(doc.HeadNo, 2);
  EXPECT_FALSE(doc.KeepHeaderCurrent(nullptr));
  EXPECT_EQ(doc.CurHead, shown);
}

// Save: nothing without a file or for one opened read-only; the choices
// first for a text data file or a new file not yet named; else the results' save.
TEST_F(OrvaneSaveDialogRound, WhatSaveDoes) {
  using Step = TOrvaneSaver::TSaveStep;
  struct {
    bool readOnly, text;
    std::string name;
    Step step;
  } cases[] = {
      {true, false, tmp.File("r.HAR"), Step::Nothing},
      {false, true, tmp.File("r.csv"), Step::ChooseFirst},
      {false, false, "NoName.HAR", Step::ChooseFirst},
      {false, false, tmp.File("r.HAR"), Step::Save},
  };
  for (const auto& c : cases) {
    doc.ReadOnlyFile = c.readOnly;
    doc.FromTextFile = c.text;
    doc.FileName = c.name;
    EXPECT_EQ(saver.SaveStep(), c.step) << c.name;
  }
  doc.ReadOnlyFile = doc.FromTextFile = false;
  std::string err;
  ASSERT_TRUE(doc.CloseFileData(err)) << err;
  EXPECT_EQ(saver.SaveStep(), Step::Nothing);
}

}  // namespace

}  // namespace KX_TEST_FILE
