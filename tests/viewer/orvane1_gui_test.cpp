// The viewer window driven as a user and as its owning window would drive it.
#include "viewer/orvane1_gui.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "foundations/msgsink.h"
#include "hardata/harfile_testutil.h"
#include "hardata/rdkaltxt.h"
#include "platform/inifile.h"
#include "platform/pathname_gui.h"
#include "platform/textutil.h"
#include "support/menuwalk.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/readonly.h"
#include "support/saveanswers.h"
#include "support/testutil.h"
#include "support/leftalone.h"
#include "hardata/btn5_gui.h"
#include "viewer/history1_gui.h"
#include "viewer/orvane1.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/orvanemain_gui.h"
#include "viewer/saveopt_gui.h"

namespace kx {
namespace {

using testutil::TempFolder;

class FakeOwner : public TViewerOwner {
 public:
  std::string ini;
  int editorCalls = 0;
  QWidget window;
  std::string ViewerIniFile() const override { return ini; }
  void BringEditorToFront() override { ++editorCalls; }
  QWidget* OwnerWindow() override { return &window; }
};

using testutil::OnModal;

// Types a name into the save dialog's name field with the keys, as a user
// does, and presses Enter. A name set into the field without focus leaves the
// proposed file, when it exists, selected, and the dialog returns that one.
// A handler of the window that Enter brings is set by next just before it:
// set before the wait for this dialog, it would meet this one.
void KeySaveName(QWidget* w, const std::string& name, const std::function<void()>& next = {}) {
  auto* d = qobject_cast<TSaveDialog*>(w);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(d));
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(name));
  if (next) next();
  QTest::keyClick(edit, Qt::Key_Return);
}

// Types a name into the save dialog and presses its accept.
void TypeSaveName(QWidget* w, const std::string& name) {
  auto* d = qobject_cast<TSaveDialog*>(w);
  ASSERT_NE(d, nullptr);
  testutil::TypeFileName(d, QString::fromStdString(name));
  d->accept();
}

void SaveShot(QWidget* w, const char* name) {
  w->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName(name)));
}

// Every text of the table a grid shows fits its cell as Qt lays it out: a
// cell's text within its column less the grid line and the item margins; a
// heading (row 0, column 0, the corner) within its header less the header
// margins, plain and bold (the active row's and column's headings are bold).
void ExpectTextFits(TKxGrid* g, const TTableAccess& t, const std::string& what) {
  QStyle* st = g->style();
  const int cellPad = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) +
                      (g->showGrid() ? 1 : 0);
  const int headPad = 2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g->horizontalHeader());
  auto widest = [](QFont f, const QString& text) {
    const qreal plain = QFontMetricsF(f).horizontalAdvance(text);
    f.setBold(true);
    return std::max(plain, QFontMetricsF(f).horizontalAdvance(text));
  };
  for (std::int32_t c = 0; c <= t.NCol(); ++c)
    for (std::int32_t r = 0; r <= t.NRow(); ++r) {
      const QString text = QString::fromLatin1(t.Cell(r, c).c_str());
      qreal need = 0;
      int room = 0;
      if (r > 0 && c > 0) {
        need = QFontMetricsF(g->font()).horizontalAdvance(text);
        room = g->columnWidth(c - 1) - cellPad;
      } else if (c == 0) {
        need = widest(g->verticalHeader()->font(), text);
        room = g->verticalHeader()->maximumWidth() - headPad;
      } else {
        need = widest(g->horizontalHeader()->font(), text);
        room = g->horizontalHeader()->sectionSize(c - 1) - headPad;
      }
      EXPECT_LE(need, room) << what << ": row " << r << " column " << c << " \"" << t.Cell(r, c)
                            << "\" in " << QFontInfo(g->font()).family().toStdString();
    }
}

class ViewerWindow : public ::testing::Test {
 protected:
  // A path as the file dialogs give it back.
  std::string P(const std::string& name) const {
    return std::filesystem::path(tmp.File(name)).lexically_normal().string();
  }
  void SetUp() override {
    ASSERT_TRUE(tmp.Ok());
    std::filesystem::create_directories(tmp.File("keep"));
    std::filesystem::create_directories(tmp.File("temp"));
    ::setenv("ZKKEEP", tmp.File("keep").c_str(), 1);
    ::setenv("ZKTEMP", tmp.File("temp").c_str(), 1);
    owner.ini = tmp.File("orvane.ini");
    sink = std::make_unique<ScopedMessageSink>([this](const MsgRequest& m) {
      msgs.push_back(m);
      if (onMsg) onMsg(m);
    });
    ask = std::make_unique<ScopedAskSink>([this](const AskRequest& q) -> unsigned {
      questions.push_back(q.text);
      // a "save changes?" question has Cancel too, as does the question
      // before replacing a file the results did not come from
      const bool save = q.text.find("Do you want to save") != std::string::npos;
      if (save) {
        EXPECT_EQ(q.buttons, kMbYes | kMbNo | kMbCancel) << q.text;
      }
      EXPECT_TRUE(q.buttons == (kMbYes | kMbNo) || q.buttons == (kMbYes | kMbNo | kMbCancel)) << q.buttons;
      return answer == TViewerAnswer::Yes ? kMbYes : answer == TViewerAnswer::Cancel ? kMbCancel : kMbNo;
    });
  }
  void TearDown() override {
    if (form) {
      form->Doc().Embedded = false;
      form->Doc().Modified = false;
      form->close();
      form.reset();
    }
    ask.reset();
  }

  // The viewer as the analysis window sets it up.
  TOrvaneForm* Embed(const std::string& iniText = "") {
    if (!iniText.empty()) testutil::WriteAll(owner.ini, iniText);
    form = std::make_unique<TOrvaneForm>(&owner);
    EXPECT_FALSE(form->CreateFailed);
    form->Doc().Embedded = true;
    form->Doc().CallerName = "Dravik";
    form->Doc().NoInputFileLine = true;
    form->Doc().ShowCoeffNames = false;
    form->Saver().ResultsFileName = tmp.File("an1");
    form->DoIni(false);
    form->Doc().UserName = "tester";
    form->show();
    EXPECT_TRUE(kx::testutil::ActivateAndWait(form.get()));
    return form.get();
  }

  void Activate() {
    EXPECT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  }

  void Give(PHeadRec h, bool show = false) {
    form->AddIncomingHeader(h, "Dravik", show);
    EXPECT_EQ(h, nullptr);
  }

  bool Saw(const std::string& part) const {
    for (const auto& m : msgs)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  static PHeadRec Real3(const std::string& name, std::initializer_list<std::int32_t> sizes) {
    PHeadRec h = testutil::MakeReal(name, sizes, [](std::size_t i) {
      return static_cast<float>(i % 7) - 2.0f;
    });
    int k = 1;
    for (auto s : sizes) {
      testutil::NameSet(h.get(), k, "S" + std::to_string(k), testutil::Labels("e", s));
      ++k;
    }
    return h;
  }

  std::vector<std::string> History() const {
    std::vector<std::string> out;
    const THeadRec* hs = form->Doc().FData->XXHS.get();
    for (std::int32_t i = 1; hs && i <= hs->NStrings; ++i)
      out.push_back(hs->StringRec[static_cast<std::size_t>(i)]);
    return out;
  }

  TempFolder tmp;
  FakeOwner owner;
  std::vector<MsgRequest> msgs;
  // Runs while a message is up, as the box stays up until it is closed.
  std::function<void(const MsgRequest&)> onMsg;
  std::unique_ptr<ScopedMessageSink> sink;
  std::unique_ptr<ScopedAskSink> ask;
  std::vector<std::string> questions;
  TViewerAnswer answer = TViewerAnswer::No;
  std::unique_ptr<TOrvaneForm> form;
};

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ViewerWindow, SettingsDefaultsAndCorrections) {
  Embed("[Prefs]\nUserName=someone with a very long name indeed\n");
  EXPECT_EQ(form->Doc().NDec, 1);
  EXPECT_TRUE(form->Doc().BrowseMode);
  EXPECT_TRUE(form->Doc().ShowTotals);
  EXPECT_TRUE(form->Doc().NumberSetElements);
  EXPECT_TRUE(form->Doc().ShowCoeffNames);
  EXPECT_FALSE(form->Doc().NoQuotes);
  EXPECT_FALSE(form->Doc().HeadersSorted);
  EXPECT_EQ(form->Doc().CellColourOpt, 2);
  for (auto [text, want] : {std::pair{"-3", 0}, std::pair{"12", 3}, std::pair{"8", 8}}) {
    testutil::WriteAll(owner.ini, std::string("[Options]\nNDecNew=") + text + "\n");
    form->DoIni(false);
    EXPECT_EQ(form->Doc().NDec, want) << text;
  }
  form->Doc().UserName = "";
  form->Doc().ShowNegs = true;
  form->DoIni(true);
  IniFile back(owner.ini);
  EXPECT_EQ(back.ReadInteger("Options", "PrevVersionNo", 0), 300);
  EXPECT_TRUE(back.ReadBool("Options", "ShowNegs", false));
  EXPECT_EQ(back.ReadInteger("Options", "NDecNew", -1), 8);
  EXPECT_FALSE(back.ReadString("Prefs", "FavExt", "").empty());
  EXPECT_FALSE(form->Doc().UserName.empty());  // the user's login name
  EXPECT_LE(form->Doc().UserName.size(), 20u);
  // Once a session's close has settled what each session notes (the
  // favourite extensions' counts, the login name), a later session that
  // changed nothing writes nothing.
  form->DoIni(false);
  form->DoIni(true);
  form->DoIni(false);
  EXPECT_TRUE(testutil::LeftAlone(owner.ini, [&] {
    form->DoIni(true);
    return true;
  }));
}

TEST_F(ViewerWindow, MenuTableAndBrowseModeThatNeverEnds) {
  Embed("[Options]\nBrowsing=0\n");
  struct {
    const char* name;
    const char* caption;
    const char* key;
    bool visible, enabled;
  } items[] = {
      {"File_Open", "&Open Header Array File...", "Ctrl+O", true, false},
      {"NewFile", "Create &New File", "Ctrl+N", false, false},
      {"Close1", "&Close", "F2", true, false},
      {"Save1", "&Save", "Ctrl+S", false, true},
      {"SaveAs1", "Save as ....", "", false, true},
      {"File_Print", "&Print Screen...", "Ctrl+P", true, true},
      {"Options1", "Options...", "", true, true},
      {"File_Exit", "E&xit", "", true, true},
      {"Export_Copy", "&Copy Screen to ClipBoard", "Ctrl+C", true, true},
      {"Search1", "Find", "Ctrl+F", true, true},
      {"SearchAgain1", "Search Again", "F3", true, true},
      {"BringQuilletToFront1", "Bring &Quillet to Front", "Ctrl+T", true, true},
      {"BringDravikToFront1", "Bring &Dravik to Front", "Ctrl+G", true, true},
      {"Help1_Contents", "&Contents", "F1", true, true},
      {"Help1_About", "&About Orvane/Diagnostics", "", true, true},
      {"Copy1", "Copy Panel Text to Clipboard", "", true, true},
  };
  for (const auto& i : items) {
    QAction* a = form->Action(i.name);
    ASSERT_NE(a, nullptr) << i.name;
    EXPECT_EQ(a->text().toStdString(), i.caption) << i.name;
    EXPECT_EQ(a->shortcut().toString().toStdString(), i.key) << i.name;
    EXPECT_EQ(a->isVisible(), i.visible) << i.name;
    if (!i.enabled) {
      EXPECT_FALSE(a->isEnabled()) << i.name;
    }
  }
  for (const char* hidden : {"Edit1", "Import1", "Sets1", "Aggregation1", "Programs1", "ChangeMode"})
    EXPECT_FALSE(form->Action(hidden)->isVisible()) << hidden;
  EXPECT_TRUE(form->Doc().BrowseMode);  // the stored "Browsing=0" changes nothing
  EXPECT_FALSE(form->Action("Wisdom1")->isVisible());  // no quotations here
  // Open stays disabled, so the empty screen says where results come from.
  EXPECT_EQ(form->StatusLabel->text().toStdString(),
            " Results appear here as the analysis window evaluates them");

  // Closing while embedded only brings the editor forward.
  form->close();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(owner.editorCalls, 1);
  // Ctrl+N, Ctrl+O and F2 do nothing.
  QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_F2);
  EXPECT_EQ(form->Doc().FData, nullptr);
}

TEST_F(ViewerWindow, IncomingHeadersStartAndFillTheResultsFile) {
  Embed();
  Give(testutil::MakeReal("R001", {3}, [](std::size_t i) { return float(i); }));
  ASSERT_NE(form->Doc().FData, nullptr);
  EXPECT_EQ(form->Doc().FileName, "NoName.HAR");
  EXPECT_EQ(form->Doc().FData->NHeaders, 1);
  EXPECT_TRUE(form->Doc().Modified);
  auto hist = History();
  ASSERT_EQ(hist.size(), 3u);
  EXPECT_EQ(hist[0], "no previous history");
  EXPECT_EQ(hist[1].rfind("Dravik and Orvane session commencing ", 0), 0u) << hist[1];
  EXPECT_EQ(hist[2], "user: tester");
  EXPECT_EQ(form->Doc().ScreenState, 1);

  // A taken name and an illegal one get the counter's names, silently.
  const auto before = msgs.size();
  Give(testutil::MakeReal("R001", {2}));
  Give(testutil::Make1CHead("XXAB", 3, {"abc"}));
  EXPECT_EQ(msgs.size(), before);
  EXPECT_EQ(form->Doc().FData->Headers[1]->Name, "R001");
  EXPECT_EQ(form->Doc().FData->Headers[2]->Name.substr(0, 3), "NH0");
  EXPECT_EQ(form->Doc().FData->Headers[3]->Name.substr(0, 2), "NH");
  EXPECT_NE(form->Doc().FData->Headers[3]->Name, form->Doc().FData->Headers[2]->Name);
  EXPECT_EQ(History().size(), 3u);  // NoInputFileLine: no change lines

  // Shown at once with ShowIt; a later header without it leaves that screen.
  Give(Real3("R002", {4, 3}), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  EXPECT_EQ(form->Doc().CurHead->Name, "R002");
  const TTableAccess* shown = form->Doc().ShownTab;
  Give(testutil::MakeReal("R003", {2}), false);
  EXPECT_EQ(form->Doc().ScreenState, 2);
  EXPECT_EQ(form->Doc().ShownTab, shown);
  EXPECT_EQ(form->Doc().CurHead->Name, "R002");
  form->ShowContentsScreen();
  EXPECT_EQ(form->Doc().CurHead->Name, "R003");
  EXPECT_EQ(form->ContentsTable->Model()->rowCount(), 5);

  // A full file refuses the header, which stays with the caller.
  while (form->Doc().FData->NHeaders < MaxHeaders) {
    PHeadRec h = testutil::Make1CHead("F", 1, {"x"});
    std::string n, err;
    MakeUniqueHeaderName(form->Doc().FData, "ZZZZ", n);
    h->Name = n;
    ASSERT_TRUE(AddHeaderNil(form->Doc().FData, h, err)) << err;
  }
  PHeadRec extra = testutil::MakeReal("R004", {1});
  form->AddIncomingHeader(extra, "Dravik", true);
  EXPECT_NE(extra, nullptr);
  EXPECT_TRUE(Saw("Too many headers: max is 8000"));
  EXPECT_TRUE(Saw("Program Error Code was:"));
}

TEST_F(ViewerWindow, DataScreenSlicesSharesFormatsAndCorners) {
  Embed();
  PHeadRec a = Real3("A3", {5, 1, 4});
  SetHeaderCoeffName(a.get(), "COEFA");
  Give(std::move(a));
  Give(Real3("B3", {5, 3, 4}));
  PHeadRec one = testutil::MakeReal("ONE", {1}, [](std::size_t) { return 2.5f; });
  SetHeaderCoeffName(one.get(), "CONE");
  Give(std::move(one));
  form->ContentsTable->setFocus();
  SaveShot(form.get(), "viewer_contents.png");

  form->ContentsChoose(1);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  // The size-1 dimension (position 6) is fixed at its element; its list has one item.
  EXPECT_EQ(form->Doc().CurHead->ViewState[6], 1);
  EXPECT_EQ(form->ComboList[6]->count(), 1);
  EXPECT_EQ(form->ComboList[7]->itemText(0).toStdString(), "All S1");
  EXPECT_EQ(form->Doc().ShownTab->NRow(), 6);
  EXPECT_EQ(form->Doc().ShownTab->NCol(), 5);
  EXPECT_EQ(form->Doc().ShownTab->Cell(0, 0), "COEFA");
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 0), "1 e1");
  // Every value, label and total shows whole in the fonts on hand.
  ExpectTextFits(form->DataTable, *form->Doc().ShownTab, "data");
  ExpectTextFits(form->ContentsTable, form->Doc().ContentsTab, "contents");
  SaveShot(form.get(), "viewer_data.png");

  // Shares raise the decimals to 3; back to none they return.
  form->NDecCombo->setCurrentIndex(1);
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 1), "-2.0");
  form->SharesCombo->setCurrentIndex(1);
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 5), "1.000");
  form->SharesCombo->setCurrentIndex(0);
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 5).find('.') + 2, form->Doc().ShownTab->Cell(1, 5).size());

  // Transposed, the table turns.
  form->TransposeBtnClick();
  EXPECT_EQ(form->Doc().ShownTab->NRow(), 5);
  EXPECT_EQ(form->Doc().ShownTab->NCol(), 6);
  EXPECT_EQ(form->TransposeBtn->text().toStdString(), "T");

  // Three dimensions: the default sums the third; showing it too is refused.
  form->ContentsChoose(2);
  EXPECT_EQ(form->Doc().CurHead->ViewState[5], 0);
  QComboBox* third = form->ComboList[5];
  msgs.clear();
  third->setCurrentIndex(0);
  EXPECT_TRUE(Saw("You cannot view more than 2 dimensions...\r\nAggregate another dimension first"));
  EXPECT_EQ(third->currentIndex(), 1);
  EXPECT_EQ(form->Doc().CurHead->ViewState[5], 0);
  // Fixing an element works and is remembered for the header.
  third->setCurrentIndex(3);
  EXPECT_EQ(form->Doc().CurHead->ViewState[5], 2);
  EXPECT_EQ(form->Doc().ShownTab->NRow(), 6);

  // A 1 x 1 slice: the coefficient heads the column, the header name the corner.
  form->ContentsChoose(3);
  EXPECT_EQ(form->Doc().ShownTab->Cell(0, 1), "CONE");
  EXPECT_EQ(form->Doc().ShownTab->Cell(0, 0), "ONE");
  form->NDecCombo->setCurrentIndex(5);
  form->ContentsChoose(2);
  EXPECT_EQ(form->Doc().CurHead->ViewState[5], 2);
  EXPECT_EQ(form->Doc().NDec, 1);
  form->ContentsChoose(3);
  EXPECT_EQ(form->Doc().NDec, 5);  // the header's own format returns
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 1), "2.50000");

  // Size buttons respect their range.
  form->Doc().FontHeight = 30;
  form->ChangeTableSize(1, 1);
  EXPECT_EQ(form->Doc().FontHeight, 30);
  form->ChangeTableSize(0, -1);
  EXPECT_EQ(form->Doc().FontWidthFct, 9);

  // A double click on the data returns to the contents.
  emit form->DataTable->editRequested(1, 1);
  EXPECT_TRUE(testutil::WaitUntil([&] { return form->Doc().ScreenState == 1; }));
  EXPECT_EQ(form->Doc().ScreenState, 1);
}

TEST_F(ViewerWindow, EmptyAndZeroHeadersShowOnlyABox) {
  Embed();
  Give(testutil::Make2I("II", 2, 3));
  PHeadRec c = testutil::Make1CHead("CC", 4, {});
  Give(std::move(c));
  form->ContentsChoose(1);
  EXPECT_EQ(form->Doc().ScreenState, 2);
  EXPECT_EQ(form->Doc().ShownTab->Cell(1, 1), "1001");
  form->ShowContentsScreen();
  form->ContentsChoose(2);
  EXPECT_TRUE(Saw("This header is of length zero\r\nThere are no contents to view"));
  EXPECT_EQ(msgs.back().helpContext, 65623);
}

TEST_F(ViewerWindow, CopyTakesTheWholeTableEvenFromTheGrid) {
  Embed();
  Give(Real3("R", {3, 2}), true);
  form->DataTable->setFocus();
  QApplication::clipboard()->clear();
  QTest::keyClick(form->DataTable, Qt::Key_C, Qt::ControlModifier);
  const QString text = QApplication::clipboard()->text();
  EXPECT_EQ(text.count("\r\n"), 5) << text.toStdString();  // labels, 3 rows, totals
  EXPECT_TRUE(text.startsWith("\t1 e1\t2 e2\tTotal\r\n")) << text.toStdString();
}

// The file asked about is the file written: a name whose extension the
// save type changes (c.csv saved as c.HAR) is asked about by the name written
// when that file is there; No keeps it and brings the dialog back.
TEST_F(ViewerWindow, AnExtensionChangedAsksAboutTheFileWritten) {
  Embed();
  Give(Real3("R001", {3, 2}));
  form->Doc().PromptOverWrite = true;
  testutil::WriteAll(tmp.File("c.HAR"), "mine");
  for (const TViewerAnswer reply : {TViewerAnswer::No, TViewerAnswer::Yes}) {
    SCOPED_TRACE(reply == TViewerAnswer::Yes ? "Yes" : "No");
    questions.clear();
    answer = reply;
    int dialogs = 0;
    OnModal([&](QWidget* w) {
      ++dialogs;
      TypeSaveName(w, tmp.File("c.csv"));
      if (reply == TViewerAnswer::No)
        OnModal([&](QWidget* again) {
          ++dialogs;
          qobject_cast<QDialog*>(again)->reject();
        });
    });
    const bool saved = form->Saver().SaveFile();
    EXPECT_EQ(saved, reply == TViewerAnswer::Yes);
    EXPECT_EQ(dialogs, reply == TViewerAnswer::Yes ? 1 : 2);
    EXPECT_EQ(questions, std::vector<std::string>{"c.HAR already exists.\r\nDo you want to replace it?"});
    if (reply == TViewerAnswer::No) {
      EXPECT_EQ(testutil::ReadAll(tmp.File("c.HAR")), "mine");
    }
  }
  EXPECT_NE(testutil::ReadAll(tmp.File("c.HAR")), "mine");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("c.csv")));
}

TEST_F(ViewerWindow, SavesWithBackupAndReadsBackEqual) {
  Embed();
  Give(Real3("R001", {3, 2}));
  Give(testutil::Make1CHead("E001", 5, {"a+b"}));
  testutil::WriteAll(tmp.File("r.HAR"), "previous");
  // The box about the backup comes once the save is done: a run killed while
  // it is up has the new file under the name and the older one as the backup.
  std::string fileWhileBoxUp = "(no box)", backupWhileBoxUp;
  onMsg = [&](const MsgRequest& m) {
    if (m.text.find("renamed to: ") == std::string::npos) return;
    fileWhileBoxUp = std::filesystem::exists(tmp.File("r.HAR")) ? testutil::ReadAll(tmp.File("r.HAR"))
                                                                : "(gone)";
    backupWhileBoxUp = testutil::ReadAll(P("Orvane001.bak"));
  };
  // A name without an extension keeps the dialog open; then the real name.
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Save Dravik calculations as .HAR file");
    testutil::TypeFileName(d, QString::fromStdString(tmp.File("r")));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    TypeSaveName(d, tmp.File("r.HAR"));
  });
  ASSERT_TRUE(form->Saver().SaveFile());
  EXPECT_TRUE(Saw(kNeedExtensionText));
  const std::string bak = P("Orvane001.bak");
  EXPECT_EQ(testutil::ReadAll(bak), "previous");
  EXPECT_TRUE(Saw("Existing file: " + P("r.HAR") + "\r\nrenamed to: " + bak));
  EXPECT_EQ(backupWhileBoxUp, "previous");
  EXPECT_EQ(fileWhileBoxUp, testutil::ReadAll(tmp.File("r.HAR")));
  onMsg = nullptr;
  EXPECT_FALSE(form->Doc().Modified);
  EXPECT_EQ(form->Saver().SavedResultsName, P("r.HAR"));
  auto hist = History();
  ASSERT_GE(hist.size(), 5u);
  // History lines are trimmed and split at 60 characters, so a long folder
  // name runs on over lines: the names are read back from the lines joined.
  std::string joined;
  for (const auto& l : hist) joined += l;
  auto noBlanks = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
  };
  EXPECT_NE(noBlanks(joined).find(noBlanks(P("r.HAR") + "Previous version saved as:" + bak)),
            std::string::npos)
      << joined;

  PHarData back;
  bool skipped = false;
  std::string err;
  ASSERT_TRUE(ReadHarFile(tmp.File("r.HAR"), back, false, false, skipped, err)) << err;
  ASSERT_EQ(back->NHeaders, 2);
  EXPECT_EQ(back->Headers[1]->Name, "R001");
  EXPECT_TRUE(std::equal(back->Headers[1]->HeadMat.Flat().begin(),
                         back->Headers[1]->HeadMat.Flat().end(),
                         form->Doc().FData->Headers[1]->HeadMat.Flat().begin()));
  EXPECT_EQ(back->Headers[2]->StringRec[1].substr(0, 3), "a+b");
  EXPECT_EQ(back->XXCR->StringRec[1].substr(0, 17), "Dravik and Orvane");

  // Later saves go to the same name without a dialog, and Ctrl+S runs one.
  Give(testutil::MakeReal("R002", {1}));
  form->Doc().FileName = form->Saver().SavedResultsName;
  Activate();
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(form->Doc().Modified);
  EXPECT_FALSE(std::filesystem::exists(tmp.File("Orvane002.bak")));
  back.reset();
  ASSERT_TRUE(ReadHarFile(tmp.File("r.HAR"), back, false, false, skipped, err)) << err;
  EXPECT_EQ(back->NHeaders, 3);
}

TEST_F(ViewerWindow, AFullDiskRefusesAndKeepsTheOldFile) {
  Embed();
  Give(Real3("R001", {3, 2}));
  testutil::WriteAll(tmp.File("old.HAR"), "keep me");
  form->Saver().SavedResultsName = tmp.File("old.HAR");
  form->Saver().SaveHooks.DiskFree = [](const std::string&, std::string&) -> std::int64_t { return 10; };
  // Not the file these results came from: replaced only after a Yes; after
  // the failure the dialog offers another name, and its Cancel gives up.
  answer = TViewerAnswer::Yes;
  int dialogs = 0;
  auto cancelDialog = [&] {
    OnModal([&](QWidget* w) {
      ASSERT_NE(qobject_cast<TSaveDialog*>(w), nullptr);
      ++dialogs;
      qobject_cast<QDialog*>(w)->reject();
    });
  };
  cancelDialog();
  EXPECT_FALSE(form->Saver().SaveFile());
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(tmp.File("old.HAR") + "\r\nalready exists"), std::string::npos) << questions[0];
  EXPECT_TRUE(Saw("Insufficient diskspace to save file:\r\n" + tmp.File("old.HAR") +
                  "\r\nEstimated space needed = "));
  // The second box names the file and the reason, without "Program Error Code was:".
  EXPECT_TRUE(Saw("Can't save file " + tmp.File("old.HAR") +
                  ": its disk has too little free space for it.\nChoose another folder or name."));
  EXPECT_FALSE(Saw("Program Error Code was:"));
  EXPECT_TRUE(form->Doc().Modified);
  EXPECT_EQ(testutil::ReadAll(tmp.File("old.HAR")), "keep me");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("Orvane001.bak")));
  // Where nobody can answer (a batch run), the named save just fails.
  form->Saver().NamedSaveOnly = true;
  questions.clear();
  form->Saver().SaveHooks.DiskFree = [](const std::string&, std::string& r) -> std::int64_t {
    r = "No disk";
    return -1;
  };
  EXPECT_FALSE(form->Saver().SaveFile());
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(Saw("Cannot save file \"" + tmp.File("old.HAR") + "\" , reason:\r\nNo disk"));
  EXPECT_EQ(testutil::ReadAll(tmp.File("old.HAR")), "keep me");
}

// With the option to ask before replacing a file, a name typed in other
// letters than the file there is asked about once, by the file's own name.
TEST_F(ViewerWindow, ANameInOtherLettersIsAskedAboutOnce) {
  Embed();
  Give(Real3("R001", {3, 2}));
  Give(testutil::MakeReal("R002", {2}));
  const std::string there = testutil::WriteAll(tmp.File("Old.HAR"), "keep me");
  form->Doc().PromptOverWrite = true;
  std::vector<std::string> asked;
  QTimer boxes;
  boxes.setInterval(10);
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    asked.push_back(box->text().toStdString());
    box->button(QMessageBox::Yes)->click();
  });
  boxes.start();
  OnModal([&](QWidget* w) { TypeSaveName(w, tmp.File("old.har")); });
  ASSERT_TRUE(form->Saver().SaveFile());
  boxes.stop();
  EXPECT_EQ(asked, std::vector<std::string>{"Old.HAR already exists.\nDo you want to replace it?"});
  EXPECT_NE(testutil::ReadAll(there), "keep me");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("old.har")));
}

TEST_F(ViewerWindow, ClosingAsksOnlyWhenItMatters) {
  Embed();
  Give(testutil::MakeReal("R001", {2}));
  EXPECT_TRUE(form->Saver().CanCloseOldFile());  // one header: closed without a question
  EXPECT_TRUE(questions.empty());
  Give(testutil::MakeReal("R002", {2}));
  answer = TViewerAnswer::No;
  EXPECT_TRUE(form->Saver().CanCloseOldFile());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to save the results of all calculations in a Header Array file?");
  // Ctrl+S on the unsaved results opens the save options (Excel not offered).
  bool sawOptions = false;
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveOptForm*>(w);
    ASSERT_NE(d, nullptr);
    sawOptions = true;
    EXPECT_EQ(d->windowTitle().toStdString(), " Choose Save Options ");
    EXPECT_FALSE(d->Types->button(2)->isEnabled());
    d->reject();
  });
  Activate();
  QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(sawOptions);
  // Yes with a cancelled name dialog: not closed.
  answer = TViewerAnswer::Yes;
  OnModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(form->Saver().CanCloseOldFile());
  // Cancel (Escape): nothing closed, nothing written
  answer = TViewerAnswer::Cancel;
  EXPECT_FALSE(form->Close1Click());
  EXPECT_NE(form->Doc().FData, nullptr);
  answer = TViewerAnswer::No;  // No: closed without saving
  form->Close1Click();
  EXPECT_EQ(form->Doc().FData, nullptr);
  EXPECT_EQ(form->Doc().ScreenState, 0);
}

// A save over an existing file whose writing fails (the process may write
// no more than a few bytes), by Save As and by the results' own save: the
// older file is as it was under its name, and neither a backup nor a
// temporary is left beside it.
TEST_F(ViewerWindow, AFailedSaveLeavesTheOlderFileAndNothingElse) {
  Embed();
  Give(Real3("R001", {3, 2}));
  Give(Real3("R002", {3, 2}));
  const std::string old = P("old.csv"), har = P("old.HAR");
  testutil::WriteAll(old, "previous");
  testutil::WriteAll(har, "previous har");
  const std::vector<std::string> before = Entries(tmp.Path());
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit small = was;
  small.rlim_cur = 16;
  auto limited = [&](const std::function<void()>& f) {
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    f();
    ::setrlimit(RLIMIT_FSIZE, &was);
  };

  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveOptForm*>(w);
    ASSERT_NE(d, nullptr);
    d->Extents->button(0)->click();
    d->Types->button(1)->click();
    // The failure is told and the dialog comes back; its Cancel gives up.
    OnModal([&](QWidget* f) {
      KeySaveName(f, old, [] {
        OnModal([](QWidget* again) {
          ASSERT_NE(qobject_cast<TSaveDialog*>(again), nullptr);
          qobject_cast<QDialog*>(again)->reject();
        });
      });
    });
    d->accept();
  });
  limited([&] { form->SaveAs1Click(); });
  EXPECT_FALSE(Saw("Program Error"));
  EXPECT_TRUE(Saw("Cannot save file " + old + ": ")) << (msgs.empty() ? "" : msgs[0].text);
  EXPECT_FALSE(Saw("renamed to: "));  // no backup is told of a save that failed
  EXPECT_EQ(testutil::ReadAll(old), "previous");
  EXPECT_EQ(Entries(tmp.Path()), before);

  // The results' save brings the dialog back after the failure; its Cancel
  // gives up.
  msgs.clear();
  OnModal([&](QWidget* f) {
    KeySaveName(f, har, [] {
      OnModal([](QWidget* again) {
        ASSERT_NE(qobject_cast<TSaveDialog*>(again), nullptr);
        qobject_cast<QDialog*>(again)->reject();
      });
    });
  });
  limited([&] { EXPECT_FALSE(form->Saver().SaveFile()); });
  EXPECT_TRUE(Saw("Cannot save file " + har + ": "));
  EXPECT_TRUE(Saw("Choose another folder or name."));
  EXPECT_FALSE(Saw("[WriteHarFile]"));
  EXPECT_FALSE(Saw("renamed to: "));
  EXPECT_EQ(testutil::ReadAll(har), "previous har");
  EXPECT_EQ(Entries(tmp.Path()), before);
  EXPECT_TRUE(form->Doc().Modified);

  // A full disk is told of before anything is written; the backup made for
  // the save is gone by then, so a run that ends at the box leaves none.
  std::vector<std::string> atBox;
  onMsg = [&](const MsgRequest& m) {
    if (m.text.rfind("Insufficient diskspace", 0) == 0) atBox = Entries(tmp.Path());
  };
  form->Saver().SaveHooks.DiskFree = [](const std::string&, std::string&) -> std::int64_t { return 10; };
  OnModal([&](QWidget* f) {
    KeySaveName(f, har, [] { OnModal([](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); }); });
  });
  EXPECT_FALSE(form->Saver().SaveFile());
  onMsg = nullptr;
  form->Saver().SaveHooks.DiskFree = nullptr;
  EXPECT_EQ(atBox, before);
  EXPECT_EQ(Entries(tmp.Path()), before);
}

// A header saved as text under a name the write refuses: the box names the
// file and the reason, and the dialog comes back for another name.
TEST_F(ViewerWindow, ARefusedSaveAsNameIsToldAndTheDialogComesBack) {
  Embed();
  Give(Real3("R001", {3, 2}), true);
  const std::string bad = P("no/such/folder/r001.csv"), good = P("r001.csv");
  std::vector<std::string> shownAt;
  auto folder = [&](QWidget* f) { shownAt.push_back(qobject_cast<QFileDialog*>(f)->directory().absolutePath().toStdString()); };
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveOptForm*>(w);
    ASSERT_NE(d, nullptr);
    d->Extents->button(1)->click();
    d->Types->button(1)->click();
    OnModal([&](QWidget* f) {
      folder(f);
      OnModal([&](QWidget* again) {
        folder(again);
        TypeSaveName(again, good);
      });
      TypeSaveName(f, bad);
    });
    d->accept();
  });
  form->SaveAs1Click();
  EXPECT_EQ(shownAt.size(), 2u);
  EXPECT_FALSE(Saw("Program Error"));
  std::string told;
  for (const auto& m : msgs) told += m.text + "|";
  EXPECT_TRUE(Saw("Cannot save file " + bad + ": its folder does not exist.")) << told;
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(bad, ec));
  EXPECT_NE(testutil::ReadAll(good).find("Real SpreadSheet"), std::string::npos);
  for (const std::string& at : shownAt) EXPECT_EQ(at, std::filesystem::path(P("x")).parent_path().string());
}

// With no file of its own and a bare results' name, the results' dialog opens
// in the working folder, not at the root the default folder names.
TEST_F(ViewerWindow, TheResultsDialogOpensInTheWorkingFolder) {
  Embed();
  Give(Real3("R001", {3, 2}));
  form->Doc().DefPath = "/";
  form->Saver().ResultsFileName = "an1";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tmp.Path());
  std::string at;
  OnModal([&](QWidget* f) {
    at = qobject_cast<QFileDialog*>(f)->directory().absolutePath().toStdString();
    qobject_cast<QDialog*>(f)->reject();
  });
  const bool saved = form->Saver().SaveFile();
  std::filesystem::current_path(before);
  EXPECT_FALSE(saved);
  EXPECT_EQ(at, std::filesystem::path(P("x")).parent_path().string());
}

TEST_F(ViewerWindow, HistoryWindowShowsTheFileRecord) {
  Embed();
  Give(testutil::MakeReal("R001", {2}));
  bool seen = false;
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<THistoryDlg*>(w);
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_EQ(d->windowTitle().toStdString(), "File History");
    const std::string title = d->Label1->text().toStdString();
    EXPECT_NE(title.find("Created at"), std::string::npos) << title;
    EXPECT_NE(title.find("by program Dravik and Orvane"), std::string::npos) << title;
    EXPECT_NE(title.find("with routines from "), std::string::npos) << title;
    EXPECT_TRUE(d->Memo1->isReadOnly());
    EXPECT_EQ(d->Memo1->toPlainText().split('\n').size(), 3);
    d->accept();
  });
  const bool wasModified = form->Doc().Modified;
  const auto lines = History();
  form->History1Click();
  EXPECT_TRUE(seen);
  EXPECT_EQ(form->Doc().Modified, wasModified);
  EXPECT_EQ(History(), lines);
}

TEST_F(ViewerWindow, RecordChangeBreaksLongLinesWhenAllowed) {
  Embed();
  Give(testutil::MakeReal("R001", {2}));
  form->Doc().NoInputFileLine = false;
  const auto before = History().size();
  form->Doc().RecordChange(std::string(130, 'x'));
  auto h = History();
  ASSERT_EQ(h.size(), before + 3);
  EXPECT_EQ(h[before], std::string(60, 'x'));
  EXPECT_EQ(h[before + 1], "   " + std::string(57, 'x'));
  EXPECT_EQ(h[before + 2], "   " + std::string(13, 'x'));
}

TEST_F(ViewerWindow, PanelsBusyStateAndErrorBoxes) {
  Embed();
  const int sw = form->screen()->geometry().width();
  EXPECT_EQ(form->TopPanel->height(), TopPanelHeight(sw));
  EXPECT_EQ(form->BottomPanel->height(), BottomPanelHeight(TopPanelHeight(sw)));
  EXPECT_EQ(form->NDecCombo->count(), 9);
  EXPECT_EQ(form->NDecCombo->itemText(7).toStdString(), "Sci");
  EXPECT_EQ(form->SharesCombo->itemText(3).toStdString(), "Matrix");
  form->Waiting(true);
  EXPECT_EQ(form->StatusLabel->text().toStdString(), "  WORKING - PLEASE WAIT A MOMENT.... ");
  EXPECT_FALSE(form->isEnabled());
  form->Waiting(false);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(form->StatusLabel->text().toStdString(), form->Doc().StatusText);
  msgs.clear();
  form->ShowProgramError("Can't do it", "detail [Here]", 10023);
  form->ShowProgramError("No help", "x", 0);
  ASSERT_EQ(msgs.size(), 2u);
  // The trace of routine names is for the log, not the box.
  EXPECT_EQ(msgs[0].text, "Can't do it\r\nProgram Error Code was:\r\ndetail");
  EXPECT_TRUE(msgs[0].helpButton);
  EXPECT_EQ(msgs[0].helpContext, 10023);
  EXPECT_FALSE(msgs[1].helpButton);
  // A window smaller than 40% of the screen is set back to that.
  form->resize(10, 10);
  QApplication::processEvents();
  EXPECT_GE(form->width(), form->MinWidth);
  EXPECT_GE(form->height(), form->MinHeight);
  // The arrangement button: a maximised window is restored, then placed.
  form->showMaximized();
  form->Btn5Click(0);
  EXPECT_FALSE(form->isMaximized());
  const QRect area = form->screen()->availableGeometry();
  const QRect want = Btn5Arrangement(area, 0);
  EXPECT_EQ(form->frameGeometry().topLeft(), want.topLeft());
  EXPECT_EQ(form->frameGeometry().height(), want.height());
  EXPECT_GE(form->frameGeometry().width(), want.width());
}

TEST_F(ViewerWindow, ContentsClicksSortingAndCellLooks) {
  Embed();
  form->Doc().HeadersSorted = true;
  Give(testutil::MakeReal("M", {2}));
  Give(testutil::MakeReal("Z", {2}));
  Give(testutil::MakeReal("A", {2}));
  // Sorted: A moved to the top; the current number stays, so the header may change.
  EXPECT_EQ(form->Doc().FData->Headers[1]->Name, "A   ");
  EXPECT_EQ(form->Doc().ContentsTab.Cell(3, 1), "Z   ");
  // A row number that is not current only moves the cursor; a second click opens.
  form->SelectHeader(1);
  emit form->ContentsTable->lockedCellClicked(2, 0);
  EXPECT_EQ(form->Doc().ScreenState, 1);
  EXPECT_EQ(form->Doc().HeadNo, 2);
  emit form->ContentsTable->lockedCellClicked(2, 0);
  EXPECT_EQ(form->Doc().ScreenState, 2);
  EXPECT_EQ(form->Doc().CurHead->Name, "M   ");
  form->ShowContentsScreen();
  // Space on the current row opens it too.
  form->ContentsTable->setFocus();
  QTest::keyClick(form->ContentsTable, Qt::Key_Space);
  EXPECT_EQ(form->Doc().ScreenState, 2);

  // Cell looks: red negatives, banded rows, the builder's colours.
  Give(Real3("NEG", {7, 2}), true);
  TTableModel* m = form->DataTable->Model();
  form->DataTable->setCurrentIndex(m->index(5, 1));
  auto at = [&](int r, int c, int role) { return m->data(m->index(r - 1, c - 1), role); };
  EXPECT_EQ(at(1, 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));  // "-2.000"
  EXPECT_FALSE(at(3, 1, Qt::ForegroundRole).isValid());
  form->Doc().CellColourOpt = 1;
  EXPECT_EQ(at(4, 1, Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 180));
  EXPECT_FALSE(at(3, 1, Qt::BackgroundRole).isValid());
  form->Doc().CellColourOpt = 2;
  EXPECT_EQ(at(6, 1, Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 200));
  EXPECT_FALSE(at(6, 2, Qt::BackgroundRole).isValid());  // the active cell itself
  EXPECT_TRUE(m->headerData(5, Qt::Vertical, Qt::FontRole).value<QFont>().bold());
  form->Doc().CellColourOpt = 3;
  form->ContentsChoose(form->Doc().HeadNo);
  m = form->DataTable->Model();
  EXPECT_TRUE(at(2, 2, Qt::BackgroundRole).isValid());
  EXPECT_EQ(form->Doc().ShownTab->Colour(2, 2) != 0, true);
}

// ---- the stand-alone program --------------------------------------------------

class OrvaneProgram : public ViewerWindow {
 protected:
  // The stand-alone window, read-only as "#" opens it, on file `name` written
  // from f, and made the window a user types into.
  std::unique_ptr<TOrvaneForm> OpenActive(PHarData& f, const std::string& name) {
    std::string err, hn;
    const std::string path = tmp.File(name);
    if (!WriteHarFile(path, "test", "now", f.get(), hn, err)) {
      ADD_FAILURE() << err;
      return nullptr;
    }
    int code = -1;
    auto w = OpenOrvaneWindow("#" + path, code);
    if (!w) return nullptr;
    EXPECT_TRUE(kx::testutil::ActivateAndWait(w.get()));
    return w;
  }
};

TEST_F(OrvaneProgram, OpensAFileReadOnlyOrForEditing) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), Real3("AAA", {4, 3}));
  testutil::Add(f.get(), testutil::Make1CHead("SET", 3, {"x", "y"}));
  std::string err, hn;
  const std::string path = tmp.File("data.har");
  ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
  int code = -1;
  auto w = OpenOrvaneWindow("#" + path, code);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(w->windowTitle().toStdString(), "Orvane - " + path);
  EXPECT_EQ(w->Doc().ScreenState, 1);
  EXPECT_EQ(w->Doc().FData->NHeaders, 2);
  EXPECT_TRUE(w->Doc().ReadOnlyFile);
  EXPECT_TRUE(w->Doc().Embedded == false && w->Doc().CallerName.empty());
  SaveShot(w.get(), "orvane_contents.png");
  w->ContentsChoose(1);
  EXPECT_EQ(w->Doc().ScreenState, 2);
  SaveShot(w.get(), "orvane_data.png");
  w->close();
  IniFile ini(tmp.File("keep/ZKKEEP/Orvane/orvane.ini"));
  EXPECT_TRUE(ini.ValueExists("Position", "Width"));
  EXPECT_TRUE(ini.ValueExists("Options", "NDecNew"));

  // For editing: a modified file always asks before closing.
  auto e = OpenOrvaneWindow(path, code);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->Doc().ReadOnlyFile);
  e->Doc().MarkModified();
  answer = TViewerAnswer::No;
  questions.clear();
  e->close();
  EXPECT_EQ(questions.size(), 1u);
}

// A changed file in a folder that cannot be written: the save at close
// fails, the file stays as it was and the dialog comes back; its Cancel keeps
// the viewer open with the changes.
TEST_F(OrvaneProgram, AFailedSaveAtCloseKeepsTheFileAndTheWindow) {
  const std::string ro = tmp.File("readonly");
  std::filesystem::create_directories(ro);
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("AAA", {2, 2}, [](std::size_t i) { return static_cast<float>(i); }));
  std::string err, hn;
  const std::string path = P("readonly/data.har");
  ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
  const std::string bytes = testutil::ReadAll(path);
  int code = -1;
  auto w = OpenOrvaneWindow(path, code);
  ASSERT_NE(w, nullptr);
  w->ContentsChoose(1);
  ASSERT_EQ(w->Doc().ScreenState, 2);
  QApplication::clipboard()->setText(QStringLiteral("5\t6\r\n7\t8\r\n"));
  ASSERT_TRUE(kx::testutil::ActivateAndWait(w.get()));
  QTest::keyClick(w->DataTable, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(w->Doc().Modified);
  testutil::ReadOnlyScope lock(ro);
  if (!lock.Ok()) GTEST_SKIP() << "no read-only folder on this system";

  answer = TViewerAnswer::Yes;
  std::vector<std::string> shown, boxes;
  std::function<void(QWidget*)> handle = [&](QWidget* d) {
    // A dialog being closed may still be the modal one for a moment.
    if (!d->isVisible()) {
      OnModal(handle);
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      boxes.push_back(box->text().toStdString());
      OnModal(handle);
      box->accept();
      return;
    }
    auto* sd = qobject_cast<TSaveDialog*>(d);
    ASSERT_NE(sd, nullptr);
    shown.push_back(QStringToPath(sd->selectedFiles().value(0)));
    if (shown.size() > 1) {
      sd->reject();
      return;
    }
    OnModal(handle);
    TypeSaveName(sd, path);
  };
  OnModal(handle);
  EXPECT_FALSE(w->close());
  EXPECT_EQ(questions.size(), 1u);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], path);
  EXPECT_EQ(shown[1], path);
  EXPECT_TRUE(Saw("You must use a different name.\r\nThe file \"" + path + "\"\r\ncannot be saved: the folder is read-only."))
      << ::testing::PrintToString(boxes);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Doc().Modified);
  EXPECT_EQ(testutil::ReadAll(path), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ro), std::filesystem::directory_iterator()), 1);

  EXPECT_EQ(w->Doc().FileName, path);

  // Closing again: a new name in the read-only folder fails to write, then a
  // folder that can be written takes the changes and the window closes. The
  // failed attempt leaves no line in the saved file's history.
  const std::string out = P("elsewhere.har"), fails = P("readonly/new.har");
  shown.clear();
  msgs.clear();
  OnModal([&](QWidget* d) {
    auto* sd = qobject_cast<TSaveDialog*>(d);
    ASSERT_NE(sd, nullptr);
    shown.push_back(QStringToPath(sd->selectedFiles().value(0)));
    KeySaveName(sd, fails, [&] {
      OnModal([&](QWidget* again) {
        auto* sd2 = qobject_cast<TSaveDialog*>(again);
        ASSERT_NE(sd2, nullptr);
        shown.push_back(QStringToPath(sd2->selectedFiles().value(0)));
        KeySaveName(sd2, out);
      });
    });
  });
  EXPECT_TRUE(w->close());
  EXPECT_EQ(shown, (std::vector<std::string>{path, fails}));
  std::string told;
  for (const auto& m : msgs) told += m.text + "\n";
  EXPECT_TRUE(Saw("Cannot save file " + fails + ": ")) << told;
  EXPECT_FALSE(Saw("You must use a different name"));
  EXPECT_FALSE(std::filesystem::exists(fails));
  EXPECT_FALSE(w->Doc().Modified);
  PHarData back;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(out, back, false, false, skipped, err)) << err;
  ASSERT_EQ(back->NHeaders, 1);
  const auto& vals = back->Headers[1]->HeadMat.Flat();
  EXPECT_EQ(std::vector<float>(vals.begin(), vals.end()), (std::vector<float>{5, 7, 6, 8}));
  std::string history;
  // A long name runs on into the next record, after its indent; the names
  // here hold no blanks.
  for (std::int32_t i = 1; i <= back->XXHS->NStrings; ++i)
    for (char c : back->XXHS->StringRec[static_cast<std::size_t>(i)])
      if (c != ' ') history += c;
  EXPECT_NE(history.find("elsewhere.har"), std::string::npos) << history;
  EXPECT_EQ(history.find("new.har"), std::string::npos) << history;
  EXPECT_EQ(testutil::ReadAll(path), bytes);
}

// On its own the viewer has no editor and no analysis window to bring
// forward: both Front items are disabled and their shortcuts do nothing; in
// Dravik's windows the same keys reach the owner.
TEST_F(OrvaneProgram, FrontItemsWorkOnlyWithDravik) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), Real3("AAA", {4, 3}));
  auto w = OpenActive(f, "data.har");
  ASSERT_NE(w, nullptr);
  for (const char* n : {"BringQuilletToFront1", "BringDravikToFront1"}) {
    EXPECT_TRUE(w->Action(n)->isVisible()) << n;
    EXPECT_FALSE(w->Action(n)->isEnabled()) << n;
  }
  QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
  QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_FALSE(w->Action("BringDravikToFront1")->isEnabled());  // still, after the keys
  w->close();

  Embed();
  for (const char* n : {"BringQuilletToFront1", "BringDravikToFront1"})
    EXPECT_TRUE(form->Action(n)->isEnabled()) << n;
  QTest::keyClick(form.get(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(owner.editorCalls, 1);
  owner.window.hide();
  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(owner.window.isVisible());
}

// A wait disables the window, which then holds no keyboard focus: the grid
// the work shows gets it back, so keys act at once, as before a copy.
TEST_F(OrvaneProgram, KeysActInTheGridRightAfterChoosingAHeaderAndAfterACopy) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("MAT", {6, 3}, [](std::size_t i) { return static_cast<float>(i); }));
  auto w = OpenActive(f, "keys.har");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), w->ContentsTable);
  w->ContentsChoose(1);
  ASSERT_EQ(QApplication::focusWidget(), w->DataTable);
  const int row = w->DataTable->currentIndex().row();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(w->DataTable->currentIndex().row(), row + 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("\t5.0\t"));
  ASSERT_EQ(QApplication::focusWidget(), w->DataTable);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(w->DataTable->currentIndex().row(), row + 2);
}

// A file's values open with the default number format (one decimal), as do
// what is copied of them, and every number, total and heading shows whole,
// in the stand-alone window as in the analysis window's.
TEST_F(OrvaneProgram, FileValuesShowWholeWithTheDefaultDecimals) {
  PHarData f = testutil::NewFile();
  const float vals[] = {1.5f, -3.1f, 9.5f, 4.6f, 10.0f, 1234.5f};
  PHeadRec m = testutil::MakeReal("MAT", {3, 2}, [&](std::size_t i) { return vals[i]; });
  testutil::NameSet(m.get(), 1, "COM", testutil::Labels("commodity", 3));
  testutil::NameSet(m.get(), 2, "REG", testutil::Labels("r", 2));
  testutil::Add(f.get(), std::move(m));
  testutil::Add(f.get(), testutil::MakeReal("TEN", {1}, [](std::size_t) { return 10.0f; }));
  std::string err, hn;
  const std::string path = tmp.File("values.har");
  ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
  int code = -1;
  auto w = OpenOrvaneWindow("#" + path, code);
  ASSERT_NE(w, nullptr);
  ExpectTextFits(w->ContentsTable, w->Doc().ContentsTab, "contents");
  w->ContentsChoose(1);
  ASSERT_EQ(w->Doc().ScreenState, 2);
  EXPECT_EQ(w->Doc().NDec, 1);
  EXPECT_EQ(w->NDecCombo->currentText().toStdString(), "1");
  EXPECT_EQ(w->Doc().ShownTab->Cell(1, 1), "1.5");
  EXPECT_EQ(w->Doc().ShownTab->Cell(2, 1), "-3.1");
  EXPECT_EQ(w->Doc().ShownTab->Cell(4, 3), "1257.0");  // the grand total
  ExpectTextFits(w->DataTable, *w->Doc().ShownTab, "data");
  SaveShot(w.get(), "viewer_totals.png");
  ASSERT_TRUE(kx::testutil::ActivateAndWait(w.get()));  // the window a user types into
  QApplication::clipboard()->clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("\t1.5\t")) << QApplication::clipboard()->text().toStdString();
  w->ContentsChoose(2);
  EXPECT_EQ(w->Doc().ShownTab->Cell(1, 1), "10.0");
  ExpectTextFits(w->DataTable, *w->Doc().ShownTab, "one value");
  w.reset();

  // The analysis window's first result: one column with its total.
  Embed();
  PHeadRec r = testutil::MakeReal("R001", {4}, [](std::size_t i) { return i == 0 ? 10.0f : 0.5f; });
  SetHeaderCoeffName(r.get(), "x");
  Give(std::move(r), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  ExpectTextFits(form->DataTable, *form->Doc().ShownTab, "first result");
  SaveShot(form.get(), "viewer_first_result.png");
}

// A table of more than 65,536 cells is measured on a few rows: in the view of
// levels with their row shares, the rows of the widest levels are not those of
// the widest shares (a row of equal values has equal shares), and their
// numbers were cut ("0.004-1234567…"). Every number shows whole, as at 100 x 100.
TEST_F(OrvaneProgram, LevelsWithSharesOfALargeTableShowWhole) {
  for (const std::int32_t rows : {300, 100}) {
    const std::int32_t cols = rows == 300 ? 250 : 100;
    PHarData f = testutil::NewFile();
    testutil::Add(f.get(), testutil::MakeReal("BIG", {rows, cols}, [rows](std::size_t i) {
      const std::size_t r = i % static_cast<std::size_t>(rows);
      return r == 1 ? 123456789.0f : r == 2 ? -123456789.0f : 1.0f;
    }));
    std::string err, hn;
    const std::string path = tmp.File("big.har");
    ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
    int code = -1;
    auto w = OpenOrvaneWindow("#" + path, code);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(kx::testutil::ActivateAndWait(w.get()));
    w->ContentsTable->setFocus();
    QTest::keyClick(w->ContentsTable, Qt::Key_Space);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    const int row = w->SharesCombo->findText("Row");
    ASSERT_GE(row, 0);
    w->SharesCombo->setCurrentIndex(row);
    w->SpecialViewBtn->click();
    ASSERT_TRUE(w->Action("LevelswithShare1")->isEnabled());
    w->SpecialViewMenu->hide();
    w->Action("LevelswithShare1")->trigger();
    ASSERT_EQ(w->Doc().ViewStyle, 2);
    const TTableAccess& t = *w->Doc().ShownTab;
    ASSERT_EQ(t.NRow(), rows + 1);
    EXPECT_NE(t.Cell(2, 1).find("12345679"), std::string::npos) << t.Cell(2, 1);
    ExpectTextFits(w->DataTable, t, std::to_string(rows) + " rows");
    if (rows == 300) SaveShot(w.get(), "viewer_levels_with_shares_large.png");
    w.reset();
  }
}

// At the table's right end (End, Ctrl+End) the first column in view began
// behind the row labels: -123456792.0 read "456792.0". The end starts at a
// whole column and a whole row.
TEST_F(OrvaneProgram, TheTablesEndShowsWholeColumnsBesideTheLabels) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("WIDE", {60, 45}, [](std::size_t) { return -123456792.0f; }));
  std::string err, hn;
  const std::string path = tmp.File("wide.har");
  ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
  int code = -1;
  auto w = OpenOrvaneWindow("#" + path, code);
  ASSERT_NE(w, nullptr);
  for (const QSize size : {QSize(700, 500), QSize(913, 611), QSize(1031, 707)}) {
    w->resize(size);
    w->ContentsChoose(1);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    TKxGrid* g = w->DataTable;
    ASSERT_EQ(w->Doc().ShownTab->Cell(1, 45), "-123456792.0");
    g->setFocus();
    auto whole = [&](const char* key) {
      QApplication::processEvents();
      const int c = g->columnAt(0), r = g->rowAt(0);
      ASSERT_GE(c, 0) << key;
      EXPECT_EQ(g->columnViewportPosition(c), 0) << key << " at " << size.width() << "x" << size.height();
      EXPECT_EQ(g->rowViewportPosition(r), 0) << key << " at " << size.width() << "x" << size.height();
    };
    QTest::keyClick(g, Qt::Key_End);
    whole("End");
    EXPECT_EQ(g->currentIndex().column(), g->model()->columnCount() - 1);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    whole("Ctrl+End");
    EXPECT_EQ(g->currentIndex().row(), g->model()->rowCount() - 1);
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    whole("both scroll bars at their ends");
    if (size.width() == 913) SaveShot(w.get(), "viewer_table_end.png");
  }
}

TEST_F(OrvaneProgram, TextDataFilesFoldersAndUnreadableFiles) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), Real3("TXT", {2, 2}));
  std::string err;
  const std::string txt = tmp.File("data.txt");
  ASSERT_TRUE(SaveHARasKalTextFile(txt, f.get(), err)) << err;
  int code = -1;
  auto w = OpenOrvaneWindow("#" + txt, code);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Doc().FromTextFile);
  EXPECT_EQ(w->Doc().FData->NHeaders, 1);
  w.reset();

  // Short, empty, zero-filled and cut files are refused by name, and the
  // empty screen does not send the user to the disabled Open item.
  for (const std::string& bytes : {std::string("\x04\x00\x00\x00junk", 8), std::string(),
                                   std::string(4096, '\0')}) {
    testutil::WriteAll(tmp.File("bad.har"), bytes);
    msgs.clear();
    w = OpenOrvaneWindow(tmp.File("bad.har"), code);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Doc().ScreenState, 0);
    ASSERT_FALSE(msgs.empty());
    EXPECT_NE(msgs.back().text.find("Program Error Code was:"), std::string::npos);
    EXPECT_NE(msgs.back().text.find(kNotHarFileText), std::string::npos) << msgs.back().text;
    EXPECT_EQ(msgs.back().helpContext, 10030);
    EXPECT_FALSE(w->Action("File_Open")->isEnabled());
    EXPECT_EQ(w->StatusLabel->text().toStdString(),
              " No file open: start Orvane with the name of a header-array file");
    w.reset();
  }

  OnModal([&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->directory().absolutePath().toStdString(),
              std::filesystem::path(tmp.Path()).lexically_normal().string());
    ASSERT_TRUE(testutil::TypeFileName(fd, QStringLiteral("data.txt")));
    QMetaObject::invokeMethod(fd, "accept");
  });
  w = OpenOrvaneWindow("%" + tmp.Path(), code);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Doc().ReadOnlyFile);
  EXPECT_EQ(w->Doc().FileName, P("data.txt"));
}

TEST_F(OrvaneProgram, NoKeepFolderEndsWithExitCode1) {
  ::setenv("ZKKEEP", "/proc/no/keep", 1);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/proc/no/home", 1);
  ::setenv("XDG_CONFIG_HOME", "/proc/no/config", 1);
  int code = 0;
  auto w = OpenOrvaneWindow("#x", code);
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(Saw("FATAL ERROR: Cannot locate writeable KEEP directory for INI file"));
}

// The text a total of whole numbers shows: the exact sum's digits while
// they are fifteen at most, the digits a double holds; a longer sum shows
// its first eight digits, rounded half up here from the exact digits, zeros
// after them; then the decimals.
std::string TotalText(__int128 exact, int decimals) {
  if (exact == 0) return "0";
  const bool neg = exact < 0;
  unsigned __int128 a = neg ? -static_cast<unsigned __int128>(exact) : static_cast<unsigned __int128>(exact);
  std::string d;
  for (unsigned __int128 b = a; b != 0; b /= 10) d.insert(d.begin(), static_cast<char>('0' + static_cast<int>(b % 10)));
  if (d.size() > 15) {
    const std::size_t len = d.size();
    const bool up = d[8] >= '5';
    d.resize(8);
    for (std::size_t k = 8; up && k-- > 0;) {
      if (d[k] != '9') {
        ++d[k];
        break;
      }
      d[k] = '0';
      if (k == 0) d.insert(d.begin(), '1');
    }
    d.append(len - d.size(), '0');
  }
  if (decimals > 0) d += "." + std::string(static_cast<std::size_t>(decimals), '0');
  return neg ? "-" + d : d;
}

// Totals where values cancel, near 1e30, near 10^7 and equal to a single:
// every total of the table, of its transpose, of the contents and of the
// text the batch form writes is the exact sum, summed here in 128-bit
// integers from the whole-number values.
TEST_F(OrvaneProgram, TotalsAreExactSumsOnEveryScreenAndInTheBatchText) {
  struct Case {
    const char* name;
    std::int32_t rows, cols;
    std::function<float(std::int32_t, std::int32_t)> value;  // 0-based row, column
  };
  const Case cases[] = {
      {"CAN", 40, 3,
       [](std::int32_t i, std::int32_t j) {
         if (j == 0 && (i == 0 || i == 39)) return i == 0 ? 1e20f : -1e20f;
         if (j == 1 && (i == 5 || i == 20)) return i == 5 ? -1e20f : 1e20f;
         return 1.0f;
       }},
      {"E30", 3, 2, [](std::int32_t i, std::int32_t j) { return j == 0 ? 1e30f : i == 0 ? 1.0f : i == 1 ? 1e30f : -1e30f; }},
      {"SEV", 200, 2,
       [](std::int32_t i, std::int32_t j) { return static_cast<float>(j == 0 ? 12345678 - i % 97 : 9999991 + i % 5); }},
      {"SNG", 2, 1, [](std::int32_t i, std::int32_t) { return i == 0 ? 7407407104.0f : 0.0f; }},
      // sums near 1e30 whose single reads differently in its eighth digit
      {"M30", 4, 3,
       [](std::int32_t i, std::int32_t j) {
         static constexpr float v[4][3] = {{1.2345678e30f, 9.8765434e29f, 2.0402430e30f},
                                           {-3.3333331e30f, 7.1717171e29f, 4.4444447e30f},
                                           {2.7182818e30f, -1.4142135e30f, 3.1415927e30f},
                                           {5.5511151e29f, 6.0221408e30f, -2.2250739e29f}};
         return v[i][j];
       }},
  };
  PHarData f = testutil::NewFile();
  for (const Case& c : cases)
    testutil::Add(f.get(), testutil::MakeReal(c.name, {c.rows, c.cols}, [&](std::size_t k) {
                    const auto n = static_cast<std::int32_t>(k);
                    return c.value(n % c.rows, n / c.rows);
                  }));
  auto w = OpenActive(f, "totals.har");
  ASSERT_NE(w, nullptr);
  std::int32_t totalCol = -1;
  for (std::int32_t c = 0; c <= w->Doc().ContentsTab.NCol(); ++c)
    if (w->Doc().ContentsTab.Cell(0, c) == " Total") totalCol = c;
  ASSERT_GT(totalCol, 0);
  for (std::int32_t h = 1; h <= static_cast<std::int32_t>(std::size(cases)); ++h) {
    const Case& c = cases[h - 1];
    SCOPED_TRACE(c.name);
    std::vector<__int128> rowSum(static_cast<std::size_t>(c.rows), 0), colSum(static_cast<std::size_t>(c.cols), 0);
    __int128 grand = 0;
    for (std::int32_t i = 0; i < c.rows; ++i)
      for (std::int32_t j = 0; j < c.cols; ++j) {
        const auto v = static_cast<__int128>(static_cast<long double>(c.value(i, j)));
        rowSum[static_cast<std::size_t>(i)] += v;
        colSum[static_cast<std::size_t>(j)] += v;
        grand += v;
      }
    EXPECT_EQ(w->Doc().ContentsTab.Cell(h, totalCol), TotalText(grand, 2));
    w->ContentsChoose(h);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    for (bool turned : {false, true}) {
      SCOPED_TRACE(turned ? "transposed" : "as stored");
      if (turned) w->TransposeBtnClick();
      const TTableAccess& t = *w->Doc().ShownTab;
      const auto& rs = turned ? colSum : rowSum;
      const auto& cs = turned ? rowSum : colSum;
      const auto nr = static_cast<std::int32_t>(rs.size()), nc = static_cast<std::int32_t>(cs.size());
      const int dec = w->Doc().NDec;
      if (nc >= 2) {
        for (std::int32_t i = 1; i <= nr; ++i) {
          EXPECT_EQ(t.Cell(i, nc + 1), TotalText(rs[static_cast<std::size_t>(i - 1)], dec)) << i;
        }
      }
      if (nr >= 2) {
        for (std::int32_t j = 1; j <= nc; ++j) {
          EXPECT_EQ(t.Cell(nr + 1, j), TotalText(cs[static_cast<std::size_t>(j - 1)], dec)) << j;
        }
      }
      if (nr >= 2 && nc >= 2) {
        EXPECT_EQ(t.Cell(nr + 1, nc + 1), TotalText(grand, dec));
      }
    }
    w->TransposeBtnClick();
    // The text the batch form writes, with six decimals.
    std::string err;
    const std::string out = tmp.File(std::string(c.name) + ".txt");
    ASSERT_TRUE(w->SaveDisplayAsText("6", out, err)) << err;
    const std::string text = testutil::ReadAll(out);
    const std::string totalLine = text.substr(text.rfind("Total\t"));
    std::string want = "Total";
    for (__int128 v : colSum) want += "\t" + TotalText(v, 6);
    if (c.cols >= 2) want += "\t" + TotalText(grand, 6);
    EXPECT_EQ(totalLine, want + "\r\n");
  }

  // A header of three dimensions shows the sums over its third as singles;
  // the table's totals are still the exact sums of the header's elements,
  // the contents screen's figure.
  PHarData g = testutil::NewFile();
  auto v3 = [](std::int32_t i, std::int32_t j, std::int32_t k) {
    return 123456784.0f + 8.0f * static_cast<float>(i + 3 * j + 7 * k);  // singles 8 apart
  };
  testutil::Add(g.get(), testutil::MakeReal("SUM", {4, 3, 5}, [&](std::size_t n) {
                  const auto m = static_cast<std::int32_t>(n);
                  return v3(m % 4, m / 4 % 3, m / 12);
                }));
  w = OpenActive(g, "summed.har");
  ASSERT_NE(w, nullptr);
  __int128 all = 0;
  std::vector<__int128> rows(4, 0), cols(3, 0);
  for (std::int32_t i = 0; i < 4; ++i)
    for (std::int32_t j = 0; j < 3; ++j)
      for (std::int32_t k = 0; k < 5; ++k) {
        const auto v = static_cast<__int128>(v3(i, j, k));
        rows[static_cast<std::size_t>(i)] += v;
        cols[static_cast<std::size_t>(j)] += v;
        all += v;
      }
  EXPECT_EQ(w->Doc().ContentsTab.Cell(1, totalCol), TotalText(all, 2));
  w->ContentsChoose(1);
  ASSERT_EQ(w->Doc().ShownTab->NRow(), 5);
  const int dec = w->Doc().NDec;
  for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(w->Doc().ShownTab->Cell(i, 4), TotalText(rows[static_cast<std::size_t>(i - 1)], dec)) << i;
  for (std::int32_t j = 1; j <= 3; ++j) EXPECT_EQ(w->Doc().ShownTab->Cell(5, j), TotalText(cols[static_cast<std::size_t>(j - 1)], dec)) << j;
  EXPECT_EQ(w->Doc().ShownTab->Cell(5, 4), TotalText(all, dec));
  w->TransposeBtnClick();
  EXPECT_EQ(w->Doc().ShownTab->Cell(4, 5), TotalText(all, dec));
  for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(w->Doc().ShownTab->Cell(4, i), TotalText(rows[static_cast<std::size_t>(i - 1)], dec)) << i;
}

// Each shortcut that a menu of the viewer alone shows works at the first
// press, with no menu opened before, whenever its item shows enabled, and
// never while it shows disabled (Print Screen ran on the empty contents).
TEST_F(OrvaneProgram, EveryShortcutAMenuShowsWorksAtTheFirstPress) {
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("MAT", {3, 2}, [](std::size_t i) { return 1.5f * i; }));
  std::string err, hn;
  const std::string path = tmp.File("keys.har");
  ASSERT_TRUE(WriteHarFile(path, "test", "now", f.get(), hn, err)) << err;
  int code = -1;
  for (const std::string& arg : {"#" + path, path}) {
    auto w = OpenOrvaneWindow(arg, code);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(testutil::MenuKeys(w.get()).empty());
    EXPECT_EQ(testutil::MnemonicClashes(w.get()), std::vector<std::string>{}) << arg;
    EXPECT_EQ(testutil::WalkMenuShortcuts(w.get()), std::vector<std::string>{}) << arg << " contents";
    w->ContentsTable->setFocus();
    EXPECT_EQ(testutil::WalkMenuShortcuts(w.get()), std::vector<std::string>{}) << arg << " contents grid";
    w->ContentsChoose(1);
    ASSERT_EQ(w->Doc().ScreenState, 2);
    EXPECT_EQ(testutil::WalkMenuShortcuts(w.get()), std::vector<std::string>{}) << arg << " data";
    w->DataTable->setFocus();
    EXPECT_EQ(testutil::WalkMenuShortcuts(w.get()), std::vector<std::string>{}) << arg << " data grid";
    w->Doc().Modified = false;
    w.reset();
  }
  // A file that does not read leaves nothing to print.
  testutil::WriteAll(tmp.File("bad.har"), std::string(4096, '\0'));
  auto w = OpenOrvaneWindow(tmp.File("bad.har"), code);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Doc().ScreenState, 0);
  EXPECT_EQ(testutil::WalkMenuShortcuts(w.get()), std::vector<std::string>{}) << "no file";
}

// Every command of the viewer on its own that writes a file the user names,
// as a user gives it: over the older file, at the name there in other
// letters, on a full disk, over a read-only file and into a read-only folder,
// with Escape at the question before the file is replaced and killed at the
// rename. The user has the viewer ask before a save replaces a file.
TEST(OrvaneSaveDoors, EveryCommandKeepsTheOlderFileUnlessItSavesWhole) {
  namespace fs = std::filesystem;
  using testutil::SaveAnswers;
  using testutil::SaveDoor;
  TempFolder home("orvanedoors");
  fs::create_directories(home.File("keep/ZKKEEP/Orvane"));
  fs::create_directories(home.File("temp"));
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  testutil::WriteAll(home.File("keep/ZKKEEP/Orvane/orvane.ini"), "[Options]\nPromptOverWrite=1\n");
  testutil::ProgramBoxes boxes;
  // A file of one header as the viewer reads and writes it.
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("AAA", {2, 2}, [](std::size_t i) { return static_cast<float>(i); }));
  std::string err, hn;
  ASSERT_TRUE(WriteHarFile(home.File("data.har"), "test", "now", f.get(), hn, err)) << err;
  const std::string har = testutil::ReadAll(home.File("data.har"));
  const auto source = [har](const std::string& folder) { testutil::WriteAll(folder + "/src.har", har); };
  // A save over a file keeps the older one as OrvaneNNN.bak.
  const auto backup = [](const std::string& e) {
    return e.size() == 13 && e.rfind("Orvane", 0) == 0 && e.compare(9, 4, ".bak") == 0 &&
           std::all_of(e.begin() + 6, e.begin() + 9, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // The file the user opens: the source, or the file there by its own name.
  const auto theSource = [](const std::string& folder, const std::string&) { return folder + "/src.har"; };
  const auto theFileThere = [](const std::string& folder, const std::string& typed) {
    for (const auto& e : fs::directory_iterator(folder))
      if (LowerAscii(e.path().filename().string()) == typed) return e.path().string();
    return folder + "/" + typed;
  };
  // The viewer started on a file ("orvane FILE"), a value pasted in when
  // change is asked for, the command given, the window closed after.
  const auto viewer = [](std::function<std::string(const std::string&, const std::string&)> file, bool change,
                         std::function<void(SaveAnswers&, const std::string& path)> steps,
                         std::function<void(TOrvaneForm&)> command) {
    return [=](const std::string& folder, const std::string& typed, bool yes) {
      SaveAnswers a(yes);
      steps(a, folder + "/" + typed);
      return a.Run([&] {
        int code = -1;
        std::unique_ptr<TOrvaneForm> w = OpenOrvaneWindow(file(folder, typed), code);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Doc().ScreenState, 1);
        ASSERT_TRUE(kx::testutil::ActivateAndWait(w.get()));
        if (change) {
          w->ContentsChoose(1);
          QApplication::clipboard()->setText(QStringLiteral("5\t6\r\n7\t8\r\n"));
          QTest::keyClick(w->DataTable, Qt::Key_V, Qt::ControlModifier);
          ASSERT_TRUE(w->Doc().Modified);
        }
        command(*w);
        w->Doc().Modified = false;
        w->close();
      });
    };
  };
  const auto nameDialog = [](SaveAnswers& a, const std::string& path) {
    a.Step([](QWidget* w) { return qobject_cast<TSaveDialog*>(w) != nullptr; },
           [path](QWidget* w) { testutil::PasteFileName(w, path); });
  };
  // Save as: the options chosen (extent, type), then the name.
  const auto saveAs = [nameDialog](int extent, int type) {
    return [=](SaveAnswers& a, const std::string& path) {
      a.Step([](QWidget* w) { return w->objectName() == "SaveOptForm"; },
             [=](QWidget* w) {
               auto* d = qobject_cast<TSaveOptForm*>(w);
               ASSERT_NE(d, nullptr);
               QTest::mouseClick(d->Extents->button(extent), Qt::LeftButton);
               QTest::mouseClick(d->Types->button(type), Qt::LeftButton);
               QTest::mouseClick(d->OKBtn, Qt::LeftButton);
             });
      nameDialog(a, path);
    };
  };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [=](TOrvaneForm& w) {
      ASSERT_TRUE(kx::testutil::ActivateAndWait(&w));
      QTest::keyClick(&w, k, m);
    };
  };
  const auto menu = [](const char* item, bool header = false) {
    return [=](TOrvaneForm& w) {
      if (header) w.ContentsChoose(1);
      w.Action(item)->trigger();
    };
  };
  const std::string opened = "saves the file it opened, which must be there first";
  const std::string typeExtension = "a name without an extension (or ending in a period) gets the type's own";
  std::vector<SaveDoor> doors;
  doors.push_back({.program = "Orvane", .command = "File > Save (Ctrl+S) of the file opened",
                   .driver = "orvane FILE, a value pasted, Ctrl+S, save dialog with the path pasted, boxes",
                   .name = "data.har", .older = har, .backup = backup, .needsTheFile = opened,
                   .save = viewer(theFileThere, true, nameDialog, key(Qt::Key_S, Qt::ControlModifier))});
  doors.push_back({.program = "Orvane", .command = "File > Exit, Yes to save the results",
                   .driver = "orvane FILE, a value pasted, menu item, the question, save dialog, boxes",
                   .name = "data.har", .older = har, .backup = backup, .needsTheFile = opened,
                   .save = viewer(theFileThere, true, nameDialog, menu("File_Exit"))});
  struct AsCase {
    const char* command;
    const char* name;
    int extent, type;
  };
  for (const AsCase& c : {AsCase{"File > Save as, all headers, HAR file", "out.har", 0, 0},
                          AsCase{"File > Save as, all headers, text file", "out.csv", 0, 1},
                          AsCase{"File > Save as, the selected header, HAR file", "aaa.har", 1, 0},
                          AsCase{"File > Save as, the selected header, text file", "aaa.csv", 1, 1}})
    doors.push_back({.program = "Orvane", .command = c.command,
                     .driver = "orvane FILE, menu item, save options, save dialog with the path pasted, boxes",
                     .name = c.name, .prepare = source, .backup = backup, .noStream = typeExtension,
                     .save = viewer(theSource, false, saveAs(c.extent, c.type), menu("SaveAs1", c.extent == 1))});
  doors.push_back({.program = "Orvane", .command = "Export > Save Screen as CSV file",
                   .driver = "orvane FILE, menu item, save dialog with the path pasted, boxes",
                   .name = "screen.csv", .prepare = source, .backup = backup, .noStream = typeExtension,
                   .save = viewer(theSource, false, nameDialog, menu("Export_Save"))});
  doors.push_back({.program = "Orvane", .command = "File > Print Screen, Setup: Print to File",
                   .driver = "orvane FILE, Ctrl+P, the print dialog's set-up with the path typed, OK, boxes",
                   .name = "screen.pdf", .prepare = source,
                   .save = viewer(theSource, false,
                                  [](SaveAnswers& a, const std::string& path) {
                                    testutil::PrintToFileSteps(a, QStringLiteral("PrntDlg"), path);
                                  },
                                  key(Qt::Key_P, Qt::ControlModifier))});
  doors.push_back({.program = "Orvane", .command = "Help > About Orvane/Diagnostics > Diagnostics > Save",
                   .driver = "orvane FILE, menu item, the about box's button, the report's Save, save dialog, boxes",
                   .name = "diag.txt", .prepare = source,
                   .save = viewer(theSource, false, testutil::DiagnosticsSaveSteps, menu("Help1_About"))});
  testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
}

// A folder's name opens the folder instead of meeting the extension box; a
// name ending in a point closes the dialog and is given the type's extension,
// which the user is told.
TEST_F(ViewerWindow, AFolderOpensAndAFinalPointIsGivenTheExtension) {
  Embed();
  Give(Real3("R001", {3, 2}));
  std::filesystem::create_directory(tmp.File("sub"));
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveDialog*>(w);
    ASSERT_NE(d, nullptr);
    testutil::TypeFileName(d, QString::fromStdString(tmp.File("sub")));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(std::filesystem::equivalent(d->directory().absolutePath().toStdString(), tmp.File("sub")));
    KeySaveName(d, "data.");
  });
  ASSERT_TRUE(form->Saver().SaveFile());
  EXPECT_FALSE(Saw(kNeedExtensionText));
  EXPECT_TRUE(Saw("Default extension was added"));
  EXPECT_EQ(form->Saver().SavedResultsName, P("sub/data.HAR"));
  EXPECT_GT(std::filesystem::file_size(tmp.File("sub/data.HAR")), 0u);
  EXPECT_FALSE(std::filesystem::exists(tmp.File("sub/data")));
  EXPECT_FALSE(std::filesystem::exists(tmp.File("sub/data.")));
  EXPECT_FALSE(form->Doc().Modified);
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
