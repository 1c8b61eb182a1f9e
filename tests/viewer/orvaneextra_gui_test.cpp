// The viewer window's copy, export, print and batch text, driven as a user
// and as the analysis window would drive them.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "foundations/msgsink.h"
#include "hardata/commapnt.h"
#include "hardata/zkregkey.h"
#include "hardata/harfile.h"
#include "hardata/harfile_testutil.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/readonly.h"
#include "support/refusal.h"
#include "support/smalldisk.h"
#include "support/testutil.h"
#include "viewer/exportdlg_gui.h"
#include "viewer/history1_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/options1_gui.h"
#include "viewer/saveopt_gui.h"
#include "viewer/vldcode.h"
#include "viewer/vldcode_gui.h"
#include "viewer/sparsdlg.h"
#include "viewer/sparsdlg_gui.h"
#include "hardata/chartshr.h"
#include "platform/msgchannel.h"
#include "viewer/searchit_gui.h"
#include "viewer/taboutput.h"

namespace kx {
namespace {

class FakeOwner : public TViewerOwner {
 public:
  std::string ini;
  QWidget window;
  std::string ViewerIniFile() const override { return ini; }
  void BringEditorToFront() override {}
  QWidget* OwnerWindow() override { return &window; }
};

using testutil::OnModal;

void SaveShot(QWidget* w, const char* name) {
  w->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName(name)));
}

// Pages of a PDF file: its page objects.
int PdfPages(const std::string& bytes) {
  int n = 0;
  for (std::size_t p = bytes.find("/Type /Page"); p != std::string::npos;
       p = bytes.find("/Type /Page", p + 1))
    if (bytes.compare(p, 12, "/Type /Pages") != 0) ++n;
  return n;
}

class ViewerExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.Ok());
    std::filesystem::create_directories(tmp.File("keep"));
    std::filesystem::create_directories(tmp.File("temp"));
    ::setenv("ZKKEEP", tmp.File("keep").c_str(), 1);
    ::setenv("ZKTEMP", tmp.File("temp").c_str(), 1);
    owner.ini = tmp.File("orvane.ini");
    InitCommaPntWith('.');
    sink = std::make_unique<ScopedMessageSink>([this](const MsgRequest& m) { msgs.push_back(m); });
    form = std::make_unique<TOrvaneForm>(&owner);
    ASSERT_FALSE(form->CreateFailed);
    form->Doc().Embedded = true;
    form->Doc().CallerName = "Dravik";
    form->Doc().NoInputFileLine = true;
    form->Doc().ShowCoeffNames = false;
    form->Saver().ResultsFileName = tmp.File("an1");
    form->DoIni(false);
    form->show();
    ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  }
  void TearDown() override {
    form->Doc().Embedded = false;
    form->Doc().Modified = false;
    form->close();
    form.reset();
  }

  void Give(PHeadRec h, bool show = false) { form->AddIncomingHeader(h, "Dravik", show); }

  static PHeadRec Real(const std::string& name, std::initializer_list<std::int32_t> sizes) {
    PHeadRec h = testutil::MakeReal(name, sizes, [](std::size_t i) {
      return static_cast<float>(i) + 0.125f;
    });
    int k = 1;
    for (auto s : sizes) {
      testutil::NameSet(h.get(), k, "S" + std::to_string(k), testutil::Labels("e", s));
      ++k;
    }
    return h;
  }

  bool Saw(const std::string& part) const {
    for (const auto& m : msgs)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  std::string Clip() const { return QApplication::clipboard()->text().toLatin1().toStdString(); }

  testutil::TempFolder tmp;
  FakeOwner owner;
  std::vector<MsgRequest> msgs;
  std::unique_ptr<ScopedMessageSink> sink;
  std::unique_ptr<TOrvaneForm> form;
};

TEST_F(ViewerExtras, CopyOptionsShapeTheCopyAndTheMenuCaption) {
  Give(Real("R34", {3, 4}), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  // The dialog: labels and totals off, transposition on.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TCopyOptionDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Export Options");
    EXPECT_TRUE(d->LabelsGroup->button(0)->isChecked());
    EXPECT_TRUE(d->OrientGroup->button(1)->isChecked());
    d->LabelsGroup->button(1)->click();
    d->TotalsGroup->button(1)->click();
    d->OrientGroup->button(0)->click();
    SaveShot(d, "orvane_copyoptions.png");
    d->OKBtn->click();
  });
  form->Action("CopyOptions1")->trigger();
  EXPECT_FALSE(form->Doc().ExportOpts.Labels);
  EXPECT_FALSE(form->Doc().ExportOpts.Totals);
  EXPECT_TRUE(form->Doc().ExportOpts.Transposed);
  emit form->Menu("Export1")->aboutToShow();
  EXPECT_EQ(form->Action("CopyOptions1")->text().toStdString(),
            "&Options (no labels, no totals, tranposed)");
  // Cancel keeps them.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TCopyOptionDlg*>(w);
    d->LabelsGroup->button(0)->click();
    d->CancelBtn->click();
  });
  form->Action("CopyOptions1")->trigger();
  EXPECT_FALSE(form->Doc().ExportOpts.Labels);

  form->Doc().ExportOpts.Transposed = false;
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  QApplication::clipboard()->clear();
  form->DataTable->setFocus();
  QTest::keyClick(form->DataTable, Qt::Key_C, Qt::ControlModifier);
  const std::string c = Clip();
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 3) << c;
  EXPECT_EQ(std::count(c.begin(), c.end(), '\t'), 9) << c;
  EXPECT_EQ(c.substr(0, c.find('\r')), "0.1\t3.1\t6.1\t9.1");

  // The contents screen: its heading row and number column whatever the options.
  form->ShowContentsScreen();
  form->Action("Export_Copy")->trigger();
  const std::string k = Clip();
  EXPECT_EQ(k.substr(0, k.find('\t', 2)), " \tHeader") << k;
  EXPECT_NE(k.find("\r\n1\tR34"), std::string::npos) << k;
}

TEST_F(ViewerExtras, CsvExportProposesTheNameAndWritesTheScreen) {
  Give(Real("R34", {3, 4}), true);
  form->Doc().DefPath = tmp.Path();
  std::string proposed;
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveDialog*>(w);
    ASSERT_NE(d, nullptr);
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    proposed = edit->text().toStdString();
    testutil::TypeFileName(d, QString::fromStdString(tmp.File("out.csv")));
    d->accept();
  });
  form->Action("Export_Save")->trigger();
  EXPECT_EQ(proposed, "R34.csv");
  const std::string csv = testutil::ReadAll(tmp.File("out.csv"));
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), ",1 e1,2 e2,3 e3,4 e4,Total,\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
  EXPECT_EQ(form->Doc().DefPath, tmp.Path());

  form->ShowContentsScreen();
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TSaveDialog*>(w);
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    proposed = edit->text().toStdString();
    testutil::TypeFileName(d, QString::fromStdString(tmp.File("no/such/folder/c.csv")));
    // Told, the dialog comes back for another name; its Cancel gives up.
    OnModal([](QWidget* again) {
      ASSERT_NE(qobject_cast<TSaveDialog*>(again), nullptr);
      qobject_cast<QDialog*>(again)->reject();
    });
    d->accept();
  });
  form->Action("Export_Save")->trigger();
  EXPECT_EQ(proposed, "contents.csv");
  // The file and the reason, without a trace of routine names.
  EXPECT_TRUE(Saw("Can't Save File " + tmp.File("no/such/folder/c.csv") +
                  ": its folder does not exist.\nChoose another folder or name."));
  EXPECT_FALSE(Saw("Program Error Code was:"));
  // A folder that takes no file is named, with why.
  std::filesystem::create_directories(tmp.File("ro"));
  testutil::ReadOnlyScope lock(tmp.File("ro"));
  if (lock.Ok()) {
    msgs.clear();
    OnModal([&](QWidget* w) {
      auto* d = qobject_cast<TSaveDialog*>(w);
      testutil::TypeFileName(d, QString::fromStdString(tmp.File("ro/c.csv")));
      OnModal([](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); });
      d->accept();
    });
    form->Action("Export_Save")->trigger();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, "Can't Save File " + tmp.File("ro/c.csv") + ": the folder is read-only.\nChoose another folder or name.");
  }
}

// A name in a folder of the suite's programs ($ZKDIR here, its help folders
// included, reached through a linked folder too) is refused in the dialog,
// which stays up; the file there is neither replaced nor moved to a backup.
TEST_F(ViewerExtras, CsvExportNeverOntoAProgramFolder) {
  Give(Real("R34", {3, 4}), true);
  form->Doc().DefPath = tmp.Path();
  const std::string app = tmp.File("dapp");
  std::filesystem::create_directories(app + "/dravik.chm");
  testutil::WriteAll(app + "/dravik", "#!/bin/sh\n");
  std::filesystem::permissions(app + "/dravik", std::filesystem::perms::owner_all);
  const std::string kald = testutil::WriteAll(app + "/kald-an.txt", "colours\n");
  const std::string map = testutil::WriteAll(app + "/dravik.chm/context.map", "1=a.htm\n");
  std::filesystem::create_directory_symlink(app + "/dravik.chm", tmp.File("help"));
  testutil::ScopedEnv env;
  env.Set("ZKDIR", app);
  for (const std::string& name : {kald, map, tmp.File("help/context.map")}) {
    bool stayed = false;
    OnModal([&](QWidget* w) {
      auto* d = qobject_cast<TSaveDialog*>(w);
      ASSERT_NE(d, nullptr);
      testutil::TypeFileName(d, QString::fromStdString(name));
      d->accept();
      stayed = d->isVisible() && d->result() != QDialog::Accepted;
      d->reject();
    });
    form->Action("Export_Save")->trigger();
    EXPECT_TRUE(stayed) << name;
    EXPECT_TRUE(Saw("holds the suite's programs, which a save must never replace.\nChoose another folder.")) << name;
  }
  EXPECT_EQ(testutil::ReadAll(kald), "colours\n");
  EXPECT_EQ(testutil::ReadAll(map), "1=a.htm\n");
  EXPECT_EQ(testutil::Entries(app).size(), 3u);  // no backup beside them
}

// An export over an existing file: the older file keeps its name until the
// new one is whole, and its backup keeps the older bytes once the new file is
// in place (a backup sharing the file's data would lose them to a write into
// the file). A write that fails (the process may write no more than a few
// bytes) leaves the file as it was, and no backup or temporary beside it.
TEST_F(ViewerExtras, CsvExportOverAFileKeepsItUntilTheNewOneIsWhole) {
  Give(Real("R34", {3, 4}), true);
  form->Doc().DefPath = tmp.Path();
  // Paths as the file dialog gives them back.
  auto norm = [](const std::string& p) { return std::filesystem::path(p).lexically_normal().string(); };
  const std::string out = norm(tmp.File("out.csv"));
  testutil::WriteAll(out, "older");
  // A save that fails brings the dialog back: fails cancels it there.
  auto exportAs = [&](const std::string& to, bool fails = false) {
    OnModal([&](QWidget* w) {
      auto* d = qobject_cast<TSaveDialog*>(w);
      ASSERT_NE(d, nullptr);
      testutil::TypeFileName(d, QString::fromStdString(to));
      if (fails) OnModal([](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); });
      d->accept();
    });
    form->Action("Export_Save")->trigger();
  };
  exportAs(out);
  const std::string csv = testutil::ReadAll(out);
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), ",1 e1,2 e2,3 e3,4 e4,Total,\r\n");
  const std::string bak = norm(tmp.File("Orvane001.bak"));
  EXPECT_TRUE(Saw("renamed to: " + bak));
  EXPECT_EQ(testutil::ReadAll(bak), "older");

  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit small = was;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  exportAs(out, true);
  ::setrlimit(RLIMIT_FSIZE, &was);
  // The older file is kept aside first: that copy is what the limit stops.
  EXPECT_TRUE(Saw("Can't Save File " + out +
                  ": its older version could not be kept as a backup first: the file would be larger than this "
                  "system lets a file be.\nChoose another folder or name."))
      << (msgs.empty() ? std::string() : msgs.back().text);
  EXPECT_FALSE(Saw("renamed to: " + norm(tmp.File("Orvane002.bak"))));  // told only of a done save
  EXPECT_EQ(testutil::ReadAll(out), csv);
  EXPECT_EQ(entries(), before);
  // A file of several names is written in place: its older version was
  // copied to the backup, no name of it renamed.
  const std::string two = norm(tmp.File("two.csv"));
  testutil::WriteAll(two, "older");
  std::filesystem::create_hard_link(two, tmp.File("two2.csv"));
  exportAs(two);
  EXPECT_EQ(testutil::ReadAll(tmp.File("two2.csv")), csv);
  const std::string twoBak = norm(tmp.File("Orvane003.bak"));
  EXPECT_EQ(testutil::ReadAll(twoBak), "older");
  EXPECT_TRUE(Saw("Existing file: " + two + "\r\ncopied to: " + twoBak));
  EXPECT_FALSE(Saw("renamed to: " + twoBak));
}

// The export dialog opens where the user's files are, not at the default
// folder: the results' folder, and an open file's own folder.
TEST_F(ViewerExtras, CsvExportOpensWhereTheFilesAre) {
  std::filesystem::create_directories(tmp.File("sol"));
  std::filesystem::create_directories(tmp.File("data"));
  form->Saver().ResultsFileName = tmp.File("sol/an1");
  form->Doc().DefPath = "/";
  Give(Real("R34", {3, 4}), true);
  std::string folder;
  auto dialogFolder = [&] {
    folder.clear();
    OnModal([&](QWidget* w) {
      auto* d = qobject_cast<TSaveDialog*>(w);
      ASSERT_NE(d, nullptr);
      folder = d->directory().absolutePath().toStdString();
      d->reject();
    });
    form->Action("Export_Save")->trigger();
    return folder;
  };
  const auto norm = [](const std::string& p) { return std::filesystem::path(p).lexically_normal(); };
  EXPECT_EQ(norm(dialogFolder()), norm(tmp.File("sol")));
  PHarData f = testutil::NewFile();
  testutil::Add(f.get(), Real("AAA", {4, 3}));
  std::string err, hn;
  ASSERT_TRUE(WriteHarFile(tmp.File("data/x.har"), "test", "now", f.get(), hn, err)) << err;
  form->Doc().Modified = false;
  ASSERT_TRUE(form->OpenFileForView(tmp.File("data/x.har")));
  EXPECT_EQ(norm(dialogFolder()), norm(tmp.File("data")));
  // A file opened by a bare name keeps its folder: not the root's.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(tmp.File("data"));
  form->Doc().Modified = false;
  const bool opened = form->OpenFileForView("x.har");
  std::filesystem::current_path(before);
  ASSERT_TRUE(opened);
  EXPECT_EQ(norm(form->Doc().FileName), norm(tmp.File("data/x.har")));
  EXPECT_EQ(norm(dialogFolder()), norm(tmp.File("data")));
}

// The paged text lines its columns up with spaces: the printout's font gives
// every letter, digit and space one width, whatever font stands for
// "Courier New", so that headings stand over their own numbers.
TEST_F(ViewerExtras, PrintFontGivesEveryLetterOneWidth) {
  const QFontMetricsF fm(PrintFont(form->ContentsTable->font(), 8));
  const QString letters = QStringLiteral(" 0123456789.-+eE()%abcdefgmuwxyzMWRGT");
  for (const QChar c : letters)
    EXPECT_EQ(fm.horizontalAdvance(c), fm.horizontalAdvance(QLatin1Char(' '))) << QString(c).toStdString();
}

TEST_F(ViewerExtras, PrintsPagedTextToAPdfFile) {
  Give(Real("BIG", {120, 30}), true);
  for (int screen : {2, 1}) {
    if (screen == 1) form->ShowContentsScreen();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = tmp.File("p" + std::to_string(screen) + ".pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    form->Doc().PrintFontSize = 8;
    std::string err;
    ASSERT_TRUE(form->PrintShownTable(printer, err)) << err;
    // The same paged text with the printer's measures.
    QPrinter again(QPrinter::HighResolution);
    again.setOutputFormat(QPrinter::PdfFormat);
    int lines = 0, chars = 0;
    PrintMetrics(again, PrintFont(form->ContentsTable->font(), 8), lines, chars);
    EXPECT_GT(lines, 20);
    EXPECT_GT(chars, 40);
    int pages = 1;
    ASSERT_TRUE(WriteTableAsText(*form->ShownTable(), lines, chars, "h", "t",
                                 [&](std::string_view, bool newPage) {
                                   pages += newPage;
                                   return true;
                                 },
                                 err));
    EXPECT_EQ(PdfPages(testutil::ReadAll(pdf)), pages) << screen;
    if (screen == 2) {
      EXPECT_GT(pages, 2);
    }
  }
}

TEST_F(ViewerExtras, PrintDialogKeepsItsChoices) {
  Give(Real("R34", {3, 4}), true);
  form->Printer = std::make_shared<QPrinter>();
  form->Printer->setOutputFormat(QPrinter::PdfFormat);
  form->Printer->setOutputFileName(QString::fromStdString(tmp.File("d.pdf")));
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TPrntDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Print");
    EXPECT_TRUE(d->PrinterLabel->text().startsWith("Printer: "));
    EXPECT_EQ(d->PointSize->value(), 6);
    EXPECT_EQ(d->PointSize->minimum(), 4);
    EXPECT_EQ(d->PointSize->maximum(), 20);
    d->OrientGroup->button(1)->click();
    d->PointSize->setValue(12);
    SaveShot(d, "orvane_print.png");
    d->OKBtn->click();
  });
  form->Action("File_Print")->trigger();
  EXPECT_EQ(form->PrintOrientation, 1);
  EXPECT_EQ(form->Doc().PrintFontSize, 12);
  EXPECT_EQ(form->Printer->pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_GT(PdfPages(testutil::ReadAll(tmp.File("d.pdf"))), 0);
  // Cancel prints nothing and keeps the choices.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TPrntDlg*>(w);
    d->PointSize->setValue(5);
    d->CancelBtn->click();
  });
  form->Action("File_Print")->trigger();
  EXPECT_EQ(form->Doc().PrintFontSize, 12);
}

// The dialog names where the print goes, also after the set-up picks a file;
// a print the device takes only in part (a full disk) is a failure.
TEST_F(ViewerExtras, PrintDialogNamesThePrinterAndAFailedPrintSaysSo) {
  Give(Real("R34", {3, 4}), true);
  form->Printer = std::make_shared<QPrinter>();
  form->Printer->setOutputFormat(QPrinter::PdfFormat);
  form->Printer->setOutputFileName(QStringLiteral("/dev/full"));
  const std::string pdf = tmp.File("set.pdf");
  OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TPrntDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->PrinterLabel->text(), "Printer: /dev/full");
    testutil::OnModalNamed("PrinterSetupDialog1",
                           [&](QWidget* s) { testutil::AnswerPrintToFile(s, pdf); });
    QTest::mouseClick(d->SetupBtn, Qt::LeftButton);
    EXPECT_EQ(d->PrinterLabel->text().toStdString(), "Printer: " + pdf);
    d->CancelBtn->click();
  });
  form->Action("File_Print")->trigger();
  EXPECT_FALSE(std::filesystem::exists(pdf));

  form->Printer->setOutputFileName(QStringLiteral("/dev/full"));
  OnModal([](QWidget* w) { qobject_cast<TPrntDlg*>(w)->OKBtn->click(); });
  form->Action("File_Print")->trigger();
  EXPECT_TRUE(Saw("Cannot print on /dev/full\r\nCannot write file /dev/full: the disk is full"));

  // A name in other letters than a file there: asked about by the file's own
  // name; No keeps it and says nothing more.
  const std::string users = testutil::WriteAll(tmp.File("Out.PDF"), "the user's own");
  form->Printer->setOutputFileName(QString::fromStdString(tmp.File("out.pdf")));
  QString asked;
  OnModal([&](QWidget* w) {
    qobject_cast<TPrntDlg*>(w)->OKBtn->click();
    OnModal([&](QWidget* b) {
      auto* box = qobject_cast<QMessageBox*>(b);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      box->button(QMessageBox::No)->click();
    });
  });
  const std::size_t before = msgs.size();
  form->Action("File_Print")->trigger();
  EXPECT_EQ(asked.toStdString(), "Out.PDF already exists.\nDo you want to replace it?");
  EXPECT_EQ(testutil::ReadAll(users), "the user's own");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("out.pdf")));
  EXPECT_EQ(msgs.size(), before);
}

TEST_F(ViewerExtras, BatchTextTakesTheFormatAndReplacesTheFile) {
  Give(Real("R34", {3, 4}), true);
  form->NDecCombo->setCurrentIndex(4);
  const std::string out = tmp.File("eval.txt");
  testutil::WriteAll(out, std::string(5000, 'x'));
  std::string err;
  ASSERT_TRUE(form->SaveDisplayAsText("2", out, err)) << err;
  EXPECT_EQ(form->Doc().NDec, 2);
  EXPECT_EQ(form->NDecCombo->currentIndex(), 2);
  const std::string t = testutil::ReadAll(out);
  EXPECT_EQ(t.substr(0, t.find('\r')), "\t1 e1\t2 e2\t3 e3\t4 e4\tTotal");
  EXPECT_NE(t.find("\r\n1 e1\t0.13\t3.13\t6.13\t9.13\t"), std::string::npos) << t;
  EXPECT_EQ(t.find('x'), std::string::npos);
  // An unknown format leaves the decimals; a file that cannot be made is
  // false, without a box, and the reason names it.
  msgs.clear();
  ASSERT_TRUE(form->SaveDisplayAsText("what", out, err)) << err;
  EXPECT_EQ(form->Doc().NDec, 2);
  EXPECT_FALSE(form->SaveDisplayAsText("sci", tmp.File("no/such/x.txt"), err));
  EXPECT_NE(err.find(tmp.File("no/such/x.txt")), std::string::npos) << err;
  EXPECT_EQ(form->Doc().NDec, 7);
  EXPECT_TRUE(msgs.empty());
}


void SetClip(const std::string& text) {
  QApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

TEST_F(ViewerExtras, PastesRealsTransposedAndRefusesWhatDoesNotFit) {
  Give(Real("R34", {3, 4}), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  emit form->Menu("Import1")->aboutToShow();
  EXPECT_TRUE(form->Action("PastetoScreenfromClipboard1")->isEnabled());
  // A 4 x 3 table onto the 3 x 4 screen: transposed.
  SetClip("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n10\t11\t12\r\n");
  form->Doc().Modified = false;
  form->Doc().ContentsStale = false;
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  QTest::keyClick(form->DataTable, Qt::Key_V, Qt::ControlModifier);
  THeadRec* h = form->Doc().CurHead;
  EXPECT_FLOAT_EQ(h->HeadMat.Flat()[0], 1);   // (1,1)
  EXPECT_FLOAT_EQ(h->HeadMat.Flat()[1], 2);   // (2,1) from row 1, column 2
  EXPECT_FLOAT_EQ(h->HeadMat.Flat()[3], 4);   // (1,2)
  EXPECT_TRUE(form->Doc().ContentsStale);
  EXPECT_TRUE(form->Doc().Modified);
  EXPECT_EQ(form->ShownTable()->Cell(1, 2), "4.0");
  // The copy of the screen pastes back byte for byte.
  form->Doc().ExportOpts = {false, false, false};
  form->Action("Export_Copy")->trigger();
  const std::string copied = Clip();
  form->Action("PastetoScreenfromClipboard1")->trigger();
  form->Action("Export_Copy")->trigger();
  EXPECT_EQ(Clip(), copied);
  // A 2 x 6 table: the size message, nothing changes.
  msgs.clear();
  SetClip("1\t2\t3\t4\t5\t6\r\n1\t2\t3\t4\t5\t6");
  form->PasteClick();
  EXPECT_TRUE(Saw("Size mismatch:\r\nClipboard has 2 rows 6 columns\r\nScreen has 3 rows 4 columns"));
  EXPECT_FLOAT_EQ(h->HeadMat.Flat()[0], 1);
  msgs.clear();
  SetClip("1\t2\t3\t4\r\n1\t2\tabc\t4\r\n1\t2\t3\t4");
  form->PasteClick();
  EXPECT_TRUE(Saw("Paste Error: At row 2: Expected number in col 3, found: \"abc\""));
  // Linux line ends: the same rows, not one long row.
  msgs.clear();
  SetClip("1\t2\t3\t4\n1\t2\tabc\t4\n1\t2\t3\t4\n");
  form->PasteClick();
  EXPECT_TRUE(Saw("Paste Error: At row 2: Expected number in col 3, found: \"abc\""));
  // Shares or a transposed view disable the command.
  form->SharesCombo->setCurrentIndex(1);
  emit form->Menu("Import1")->aboutToShow();
  EXPECT_FALSE(form->Action("PastetoScreenfromClipboard1")->isEnabled());
}

TEST_F(ViewerExtras, PasteIntoASubtotalIsRefusedBeforeReading) {
  Give(Real("R3", {2, 3, 2}), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  form->Doc().CurHead->ViewState[5] = 0;  // the third dimension summed
  form->ReAggRealTable();
  QApplication::clipboard()->clear();  // reading it would give another message
  msgs.clear();
  form->PasteClick();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "You cannot paste into a subtotal");
  EXPECT_EQ(msgs[0].helpContext, 10049);
}

TEST_F(ViewerExtras, PastesIntegersAndStrings) {
  Give(testutil::Make2I("II", 2, 2));
  Give(testutil::Make1CHead("SS", 4, {"a", "b", "c"}));
  form->ContentsChoose(1);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  SetClip("2.5\t3.5\r\n-2.5\t7");
  form->PasteClick();
  THeadRec* h = form->Doc().CurHead;
  EXPECT_EQ(h->IntData[1][1], 2);
  EXPECT_EQ(h->IntData[1][2], 4);
  EXPECT_EQ(h->IntData[2][1], -2);
  EXPECT_EQ(h->IntData[2][2], 7);
  msgs.clear();
  SetClip("1\t3000000000\r\n1\t1");
  form->PasteClick();
  EXPECT_TRUE(Saw("row 1, column 2 is outside the integer range: 3000000000"));
  EXPECT_EQ(h->IntData[1][2], 4);
  msgs.clear();
  SetClip("1\t1\r\n-4e9\t1");
  form->PasteClick();
  EXPECT_TRUE(Saw("row 2, column 1 is outside the integer range: -4e9"));
  EXPECT_EQ(h->IntData[1][2], 4);

  form->ContentsChoose(2);
  h = form->Doc().CurHead;
  SetClip("one\r\ntwo\r\nthreeee\r\n");
  form->PasteClick();
  EXPECT_EQ(h->StringRec[1], "one");
  EXPECT_EQ(h->StringRec[3], "thre");
  EXPECT_TRUE(form->Doc().SetsStale);
  SetClip("x\ty\tz");
  form->PasteClick();
  EXPECT_EQ(h->StringRec[2], "y");
  msgs.clear();
  SetClip("x\ty\r\nz\tw");
  form->PasteClick();
  EXPECT_TRUE(Saw("Clipboard has string matrix 2 rows 2 columns\r\nScreen has vector of 3 strings"));
  msgs.clear();
  SetClip("x\ty");
  form->PasteClick();
  EXPECT_TRUE(Saw("Size mismatch:\r\nClipboard has 2 strings\r\nScreen has 3 strings"));
  EXPECT_EQ(h->StringRec[1], "x");
  // Rows of unequal length are the user's to mend: no routine name is shown.
  msgs.clear();
  SetClip("x\ty\nz\n");
  form->PasteClick();
  EXPECT_TRUE(Saw("Paste Error: row 1 has 2 strings\r\nbut row 2 has 1 strings"));
  EXPECT_FALSE(Saw("[PasteStringMatrix]"));
  EXPECT_EQ(h->StringRec[1], "x");
}


// Text the file cannot hold, pasted into the table or typed as the search or
// the user name, is refused with the box naming it and changes nothing; what
// the file holds is kept as its bytes.
TEST_F(ViewerExtras, TextBeyondTheFileBytesIsRefusedAtEveryField) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  Give(testutil::Make1CHead("SS", 8, {"a?b", "b", "c"}));
  Give(Real("R2", {2}));
  form->ContentsChoose(1);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  THeadRec* h = form->Doc().CurHead;
  form->Doc().Modified = false;
  struct Case {
    const char* clip;
    const char* message;
  } strings[] = {
      {"\u03a9mega\r\nx\r\ny", "The file cannot hold: \"\u03a9\""},
      {"b\u00e9ta \u2013 x\r\nx\r\ny", "The file cannot hold: \"\u2013\"; type \"-\" for \"\u2013\""},
      {"\u201cq\u201d\r\nx\r\ny",
       "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
  };
  for (const Case& c : strings) {
    QApplication::clipboard()->setText(u(c.clip));
    msgs.clear();
    EXPECT_EQ(testutil::BoxAfter([&] { form->PasteClick(); }), u(c.message)) << c.clip;
    EXPECT_TRUE(msgs.empty()) << c.clip;
    EXPECT_EQ(h->StringRec[1], "a?b");
    EXPECT_FALSE(form->Doc().Modified);
  }
  QApplication::clipboard()->setText(u("caf\u00e9\r\nx\r\ny"));
  EXPECT_EQ(testutil::BoxAfter([&] { form->PasteClick(); }), QString());
  EXPECT_EQ(h->StringRec[1], "caf\xe9");
  // A number with a typographic minus: the box names what was pasted.
  form->ContentsChoose(2);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  h = form->Doc().CurHead;
  const float before = h->HeadMat.Flat()[0];
  QApplication::clipboard()->setText(u("\u2212" "5\r\n1"));
  msgs.clear();
  EXPECT_EQ(testutil::BoxAfter([&] { form->PasteClick(); }),
            u("The file cannot hold: \"\u2212\"; type \"-\" for \"\u2212\""));
  EXPECT_TRUE(msgs.empty());
  EXPECT_FLOAT_EQ(h->HeadMat.Flat()[0], before);

  // The search compares the characters as typed: "\u0151" never becomes a
  // search for "?", matches no cell and is quoted as typed.
  {
    TsearchitDlg search("", form.get());
    search.show();
    search.SearchEdit->setFocus();
    testutil::TypeText(search.SearchEdit, u("\u0151"));
    EXPECT_EQ(search.SearchEdit->text(), u("\u0151"));
    search.accept();
    EXPECT_TRUE(search.BeyondBytes);
    EXPECT_EQ(search.SearchString, "\xc5\x91");
    form->Doc().SearchString = search.SearchString;
    form->Doc().SearchBeyondBytes = true;
    msgs.clear();
    form->SearchAgain1Click();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, "Search String: \"\xc5\x91\" not found.");
    TsearchitDlg again(form->Doc().SearchString, form.get(), form->Doc().SearchBeyondBytes);
    EXPECT_EQ(again.SearchEdit->text(), u("\u0151"));
  }

  // The user name: typed and pasted alike; the name kept is bytes.
  {
    TOptionsDlgOrvane d(form.get(), 8);
    d.show();
    d.UserNameEdit->clear();
    d.UserNameEdit->setFocus();
    EXPECT_EQ(testutil::BoxAfter([&] { testutil::TypeText(d.UserNameEdit, u("\u0141\u00f3d\u017a")); }),
              u("The file cannot hold: \"\u0141\", \"\u017a\""));
    EXPECT_EQ(testutil::BoxAfter([&] { testutil::PasteText(d.UserNameEdit, u(" Zollsenkung \u20ac")); }),
              u("The file cannot hold: \"\u20ac\""));
    EXPECT_EQ(d.UserNameEdit->text(), u("\u00f3d"));
    d.OKBtn->click();
  }
  EXPECT_EQ(form->Doc().UserName, "\xf3" "d");
}

// A file's name stored in file text (a solution header, the file's record,
// the system's user name) shows as the system wrote it beside Latin-1 text.
TEST_F(ViewerExtras, NamesAsTheSystemWritesThemShowWhole) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  const std::string name = "/data/Mod\xC3\xA8les/\xE6\xA8\xA1\xE5\x9E\x8B\xE2\x82\xAC.sl4";
  Give(testutil::Make1CHead("S001", 40, {"Solution file is", name, "caf\xe9"}), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  QStringList cells;
  const QAbstractItemModel* m = form->DataTable->model();
  for (int r = 0; r < m->rowCount(); ++r)
    for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c)).toString();
  EXPECT_TRUE(cells.contains(u("/data/Mod\u00e8les/\u6a21\u578b\u20ac.sl4"))) << cells.join('|').toStdString();
  EXPECT_TRUE(cells.contains(u("caf\u00e9"))) << cells.join('|').toStdString();

  std::string err;
  ASSERT_TRUE(AddHistLine(form->Doc().FData->XXHS.get(), "  " + name, err)) << err;
  {
    THistoryDlg d(form.get(), form->Doc().FData);
    EXPECT_TRUE(d.Memo1->toPlainText().contains(u("/data/Mod\u00e8les/\u6a21\u578b\u20ac.sl4")))
        << d.Memo1->toPlainText().toStdString();
  }

  // The user name as the system gives it: shown whole, kept as it is unless
  // the user changes it.
  form->Doc().UserName = "J\xC3\xBCrgen";
  {
    TOptionsDlgOrvane d(form.get(), 8);
    d.show();
    EXPECT_EQ(d.UserNameEdit->text(), u("J\u00fcrgen"));
    d.OKBtn->click();
  }
  EXPECT_EQ(form->Doc().UserName, "J\xC3\xBCrgen");
}

TEST_F(ViewerExtras, FindAndSearchAgain) {
  Give(Real("R34", {3, 4}));
  Give(Real("TOTX", {2}));
  ASSERT_EQ(form->Doc().ScreenState, 1);
  form->Action("SearchAgain1")->trigger();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().text, "No Search String has been set");
  // Find through the dialog: its layout follows the dialog measures.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TsearchitDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Search  (F3 to repeat search)");
    EXPECT_TRUE(kx::testutil::WaitUntil([&] { return d->SearchEdit->hasFocus(); }));
    EXPECT_EQ(d->SearchEdit->maxLength(), 50);
    const int m = d->SearchEditLabel->x(), h = d->SearchEditLabel->height(), b = d->OKBtn->width();
    // at least as wide as the measures make it; wider for its whole title
    EXPECT_GE(d->width(), 4 * m + 3 * b);
    EXPECT_EQ(d->height(), 3 * h + 4 * m);
    EXPECT_EQ(d->HelpBtn->x(), 2 * b + 3 * m);
    SaveShot(d, "orvane_search.png");
    QTest::keyClicks(d->SearchEdit, "totx");
    d->OKBtn->click();
  });
  form->Action("Search1")->trigger();
  EXPECT_EQ(form->Doc().SearchString, "totx");
  EXPECT_EQ(form->ContentsTable->currentIndex().row(), 1);  // the second header
  // Cancel keeps the string and does not search.
  form->ContentsTable->setCurrentIndex(form->ContentsTable->Model()->index(0, 0));
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TsearchitDlg*>(w);
    d->SearchEdit->setText("other");
    d->CancelBtn->click();
  });
  form->Action("Search1")->trigger();
  EXPECT_EQ(form->Doc().SearchString, "totx");
  EXPECT_EQ(form->ContentsTable->currentIndex().row(), 0);

  // A data table: "total" finds the total column, then the total row.
  form->ContentsChoose(1);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  form->Doc().SearchString = "total";
  form->DataTable->setCurrentIndex(form->DataTable->Model()->index(0, 0));
  form->SearchAgain1Click();
  QModelIndex c = form->DataTable->currentIndex();
  EXPECT_EQ(c.row(), 3);  // row label "Total" shows on its first cell
  EXPECT_EQ(c.column(), 0);
  form->SearchAgain1Click();
  c = form->DataTable->currentIndex();
  EXPECT_EQ(c.row(), 0);  // heading of column 5, round the end of the table
  EXPECT_EQ(c.column(), 4);
  // A text in one cell only: F3 stays on it.
  form->Doc().SearchString = form->ShownTable()->Cell(2, 3);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(form->DataTable, Qt::Key_F3);
    c = form->DataTable->currentIndex();
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(c.column(), 2);
  }
  msgs.clear();
  form->Doc().SearchString = "nowhere";
  form->SearchAgain1Click();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Search String: \"nowhere\" not found.");
  EXPECT_EQ(form->DataTable->currentIndex().row(), 1);
}


// A font setting that names no installed font is shown as it is and kept
// by OK; a font picked from the list replaces it.
TEST_F(ViewerExtras, OptionsKeepAFontSettingThatIsNotInstalled) {
  form->Doc().FontName = "Arial";
  ASSERT_EQ(QFontDatabase::families().indexOf(QStringLiteral("Arial")), -1);
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FontComboBox->currentText(), "Arial");
    d->OKBtn->click();
  });
  form->Action("Options1")->trigger();
  EXPECT_EQ(form->Doc().FontName, "Arial");
  EXPECT_FALSE(Saw("You must start Orvane again to use the new font"));
  std::string picked;
  OnModal([&picked](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    ASSERT_NE(d, nullptr);
    d->FontComboBox->setCurrentIndex(d->FontComboBox->count() - 1);
    picked = d->FontComboBox->currentText().toStdString();
    d->OKBtn->click();
  });
  form->Action("Options1")->trigger();
  EXPECT_NE(picked, "Arial");
  EXPECT_EQ(form->Doc().FontName, picked);
}

TEST_F(ViewerExtras, OptionsDialogControlsAndEffects) {
  ::setenv("XDG_CONFIG_HOME", tmp.File("config").c_str(), 1);
  form->Doc().HeadersSorted = false;
  Give(Real("ZZ", {2}));
  Give(Real("AA", {2}));
  ASSERT_EQ(form->ShownTable()->Cell(1, 1), "ZZ  ");
  form->Doc().ShowDimsAsNums = true;
  form->Doc().NumberSetElements = false;
  {
    TOptionsDlgOrvane d(form.get(), 8);
    EXPECT_EQ(d.windowTitle(), "Options");
    EXPECT_FALSE(d.DataColourGroup->isEnabled());
    EXPECT_EQ(form->Doc().CellColourOpt, 0);
    EXPECT_FALSE(d.RelabellingGroup->isEnabled());  // browse mode
    EXPECT_FALSE(d.ReportRelabellingCheckBox->isEnabled());
    EXPECT_FALSE(d.ForceDecimalPointCheckBox->isEnabled());
    EXPECT_FALSE(d.ForceDecimalPointCheckBox->isChecked());
    EXPECT_EQ(d.UserNameEdit->maxLength(), 20);
    // The exclusive pair; the format boxes set no changed flag.
    d.NumberSetElementsCheckBox->click();
    EXPECT_FALSE(d.DimsAsNumsCheckBox->isChecked());
    d.DimsAsNumsCheckBox->click();
    EXPECT_FALSE(d.NumberSetElementsCheckBox->isChecked());
    EXPECT_TRUE(d.Changed);
    SaveShot(&d, "orvane_options.png");
  }
  form->Doc().BrowseMode = false;
  form->Doc().ReLabelOpt = 0;
  {
    TOptionsDlgOrvane d(form.get(), 24);
    EXPECT_TRUE(d.DataColourGroup->isEnabled());
    EXPECT_TRUE(d.RelabellingGroup->isEnabled());
    EXPECT_FALSE(d.ReportRelabellingCheckBox->isEnabled());
    d.RelabellingRadioGroup->button(1)->click();
    EXPECT_TRUE(d.ReportRelabellingCheckBox->isEnabled());
    EXPECT_TRUE(d.Changed);
    TOptionsDlgOrvane e(form.get(), 24);
    e.WarnFujLhyClashCheckBox->click();
    e.NoQuotesCheckBox->click();
    e.WritePreferredCheckBox->click();
    e.DataColourRadioGroup->button(3)->click();
    EXPECT_FALSE(e.Changed);
  }
  // Only the warning box changed: stored, the contents not rebuilt (not sorted).
  form->Doc().HeadersSorted = true;
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    ASSERT_NE(d, nullptr);
    d->WarnFujLhyClashCheckBox->click();
    d->OKBtn->click();
  });
  form->Action("Options1")->trigger();
  EXPECT_TRUE(form->Doc().WarnFujLhyClash);
  EXPECT_EQ(form->ShownTable()->Cell(1, 1), "ZZ  ");
  // Turning sorting on sorts at once; off shows the box and keeps the order.
  form->Doc().HeadersSorted = false;
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    d->SortHeadsCheckBox->click();
    d->OKBtn->click();
  });
  form->Action("Options1")->trigger();
  EXPECT_TRUE(form->Doc().HeadersSorted);
  EXPECT_EQ(form->ShownTable()->Cell(1, 1), "AA  ");
  msgs.clear();
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    d->SortHeadsCheckBox->click();
    d->OKBtn->click();
  });
  form->Action("Options1")->trigger();
  EXPECT_FALSE(form->Doc().HeadersSorted);
  EXPECT_TRUE(Saw("New \"sort headers\" setting will apply next time you open a file"));
  // A new font is kept after Cancel; the other choices are not.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TOptionsDlgOrvane*>(w);
    ASSERT_GT(d->FontComboBox->count(), 0);
    d->FontComboBox->setCurrentIndex(d->FontComboBox->count() - 1);
    d->ShowNegsCheckBox->click();
    d->CancelBtn->click();
  });
  const bool negs = form->Doc().ShowNegs;
  const std::string oldFont = form->Doc().FontName;
  form->Action("Options1")->trigger();
  EXPECT_EQ(form->Doc().ShowNegs, negs);
  if (form->Doc().FontName != oldFont) {
    EXPECT_TRUE(Saw("You must start Orvane again to use the new font"));
  }
  // The decimal-point box under a decimal-comma locale.
  InitCommaPntWith(',');
  SetForceDecimalPoint(false);
  InitCommaPntWith(',');
  {
    TOptionsDlgOrvane d(form.get(), 24);
    EXPECT_TRUE(d.ForceDecimalPointCheckBox->isEnabled());
    EXPECT_FALSE(d.ForceDecimalPointCheckBox->isChecked());
    d.ForceDecimalPointCheckBox->click();
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_TRUE(GetForceDecimalPoint());
    d.ForceDecimalPointCheckBox->click();
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_FALSE(GetForceDecimalPoint());
    d.FlashTaskBarCheckBox->setChecked(!GetFlashTaskBar());
    const bool want = d.FlashTaskBarCheckBox->isChecked();
    emit d.FlashTaskBarCheckBox->clicked(want);
    EXPECT_EQ(GetFlashTaskBar(), want);
  }
  InitCommaPntWith('.');
  ::unsetenv("XDG_CONFIG_HOME");
}


TEST_F(ViewerExtras, SpecialViewsMenuAndSparseDialog) {
  Give(Real("R34", {3, 4}), true);
  form->SpecialViewBtn->click();
  EXPECT_TRUE(form->Action("NormalView1")->isChecked());
  EXPECT_FALSE(form->Action("SparseSorted1")->isChecked());
  EXPECT_FALSE(form->Action("LevelswithShare1")->isEnabled());
  form->SpecialViewMenu->hide();
  // Cancel leaves the normal view.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TSparseViewDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->CancelBtn->click();
  });
  form->Action("SparseSorted1")->trigger();
  EXPECT_EQ(form->Doc().ViewStyle, 0);
  // 101 is refused, the focus stays on the edit; "1 0" is read as 10.
  OnModal([this](QWidget* w) {
    auto* d = qobject_cast<TSparseViewDlg*>(w);
    EXPECT_EQ(d->windowTitle(), "Sparse View Details");
    d->MaxEntriesEdit->setText("1 0");
    d->MinEntryEdit->setText("101");
    d->OKBtn->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(Saw("Min entry as % of total\r\nmust not exceed 100"));
    EXPECT_EQ(d->MaxEntriesEdit->text(), "10");
    EXPECT_EQ(d->focusWidget(), d->MinEntryEdit);
    d->MinEntryEdit->setText("0");
    SaveShot(d, "orvane_sparse.png");
    d->OKBtn->click();
  });
  form->Action("SparseSorted1")->trigger();
  EXPECT_EQ(form->Doc().ViewStyle, 1);
  EXPECT_EQ(SparseOpts.MaxEntries, 10);
  EXPECT_EQ(SparseOpts.MinEntry, 0);
  EXPECT_EQ(form->SpecialViewBtn->text(), "S");
  const TTableAccess* t = form->ShownTable();
  bool rest = false, total = false;
  for (std::int32_t c = 1; c <= t->NCol(); ++c) {
    rest = rest || t->Cell(1, c).rfind("Rest: ", 0) == 0;
    total = total || t->Cell(1, c).rfind("Total: ", 0) == 0;
  }
  EXPECT_FALSE(rest);  // every column listed
  EXPECT_TRUE(total);
  SparseOpts = TSparseOptions{};
  // Levels with share, once a shares choice is in force.
  form->SharesCombo->setCurrentIndex(1);
  form->SpecialViewBtn->click();
  EXPECT_TRUE(form->Action("SparseSorted1")->isChecked());
  EXPECT_TRUE(form->Action("LevelswithShare1")->isEnabled());
  form->SpecialViewMenu->hide();
  form->Action("LevelswithShare1")->trigger();
  EXPECT_EQ(form->Doc().ViewStyle, 2);
  EXPECT_NE(form->ShownTable()->Cell(1, 1).find('_'), std::string::npos)
      << form->ShownTable()->Cell(1, 1);
  form->Action("NormalView1")->trigger();
  EXPECT_EQ(form->Doc().ViewStyle, 0);
}

TEST_F(ViewerExtras, MouseOnTheDataGrid) {
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  Give(Real("R34", {3, 4}), true);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  TKxGrid* g = form->DataTable;
  auto rowLabel = [g](int r) {
    return QPoint(5, g->verticalHeader()->sectionViewportPosition(r - 1) + 3);
  };
  auto colHead = [g](int c) {
    return QPoint(g->horizontalHeader()->sectionViewportPosition(c - 1) + 3, 3);
  };
  // Ctrl+left on a row label and on a column heading copy them.
  form->Doc().ExportOpts = {true, false, false};
  QTest::mouseClick(g->verticalHeader()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    rowLabel(2));
  EXPECT_EQ(Clip(), "2 e2\t1.1\t4.1\t7.1\t10.1\r\n");
  QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    colHead(1));
  EXPECT_EQ(Clip(), "1 e1\r\n0.1\r\n1.1\r\n2.1\r\n");
  // Right on a cell copies its text.
  const QRect cell = g->visualRect(g->Model()->index(2, 3));
  QTest::mouseClick(g->viewport(), Qt::RightButton, {}, cell.center());
  EXPECT_EQ(Clip(), "11.1");
  EXPECT_EQ(g->currentIndex().row(), 2);
  EXPECT_EQ(g->currentIndex().column(), 3);
  // Right on a column heading charts that column with the row labels.
  ChannelListener lintrop;
  std::string err;
  ASSERT_TRUE(lintrop.Listen(LintropChannel(), err)) << err;
  QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::RightButton, {}, colHead(2));
  ChannelMessage m;
  ASSERT_TRUE(lintrop.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.WParam, 666);
  EXPECT_EQ(m.LParam, 666);
  EXPECT_EQ(m.Text, "\t1 e1\t2 e2\t3 e3\r\n2 e2\t3.1\t4.1\t5.1\r\n");
  EXPECT_EQ(Clip(), m.Text);
  // A left click on a row label makes it active; a second one returns to the contents.
  QTest::mouseClick(g->verticalHeader()->viewport(), Qt::LeftButton, {}, rowLabel(1));
  EXPECT_EQ(g->currentIndex().row(), 0);
  EXPECT_EQ(form->Doc().ScreenState, 2);
  QTest::mouseClick(g->verticalHeader()->viewport(), Qt::LeftButton, {}, rowLabel(1));
  EXPECT_EQ(form->Doc().ScreenState, 2);
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return form->Doc().ScreenState == 1; }));

  // An integer header charts nothing; a header named XX.. copies no cell.
  Give(testutil::Make2I("II", 2, 2), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::RightButton, {}, colHead(1));
  EXPECT_FALSE(lintrop.Receive(m, 100));
  PHeadRec xx = Real("XXAB", {2, 2});
  Give(std::move(xx), true);
  ASSERT_EQ(form->Doc().ScreenState, 2);
  form->Doc().CurHead->Name = "XXAB";  // as a file's own header would be named
  QApplication::clipboard()->setText("kept");
  QTest::mouseClick(g->viewport(), Qt::RightButton, {},
                    g->visualRect(g->Model()->index(0, 0)).center());
  EXPECT_EQ(Clip(), "kept");
}


// The chart is sent the numbers as the table shows them. Values that its
// decimals show as 0 went over as 0.0, a flat chart without a word: the
// viewer now says which after sending, and with more decimals (or sci) the
// same click sends them whole, without a notice.
TEST_F(ViewerExtras, ValuesShownAsZeroAreToldWhenCharted) {
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  PHeadRec h = testutil::MakeReal("TINY", {2, 2}, [](std::size_t i) {
    const float v[] = {2e-9f, 4e-9f, 6e-9f, 5.0f};
    return v[i];
  });
  testutil::NameSet(h.get(), 1, "S1", testutil::Labels("r", 2));
  testutil::NameSet(h.get(), 2, "S2", testutil::Labels("c", 2));
  Give(std::move(h), true);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  ChannelListener lintrop;
  std::string err;
  ASSERT_TRUE(lintrop.Listen(LintropChannel(), err)) << err;
  form->NDecCombo->setCurrentIndex(1);
  const auto send = [&](int r, int c) {
    msgs.clear();
    form->ChartTable(r, c);
    ChannelMessage m;
    EXPECT_TRUE(lintrop.Receive(m, kx::testutil::kWaitMs));
    return m.Text;
  };
  const std::string whole = send(0, 0);
  EXPECT_NE(whole.find("\t0.0\t"), std::string::npos) << whole;  // as shown, as the hand-off has it
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, MsgKind::Information);
  EXPECT_EQ(msgs[0].text,
            "Lintrop was sent the numbers as this table shows them, with 1 decimal: 3 values that are not 0 show as 0 "
            "and are charted as 0 (such as 2e-09 in row \"1 r1\", column \"1 c1\").\r\nChoose more decimals, or sci, "
            "and send the table again to chart them.");
  // A right click on the heading of the column of 6e-09 and 5, as a user sends it.
  msgs.clear();
  TKxGrid* g = form->DataTable;
  QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::RightButton, {},
                    QPoint(g->horizontalHeader()->sectionViewportPosition(1) + 3, 3));
  ChannelMessage column;
  ASSERT_TRUE(lintrop.Receive(column, kx::testutil::kWaitMs));
  EXPECT_EQ(column.Text, "\t1 r1\t2 r2\r\n2 c2\t0.0\t5.0\r\n");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].text.find("a value that is not 0 shows as 0 and is charted as 0 (6e-09 in row \"1 r1\""),
            std::string::npos)
      << msgs[0].text;
  send(2, 0);  // the row of 4e-09 and 5
  ASSERT_EQ(msgs.size(), 1u);
  form->NDecCombo->setCurrentIndex(7);  // sci
  const std::string sci = send(0, 0);
  EXPECT_EQ(sci.find("\t0.0"), std::string::npos) << sci;
  EXPECT_TRUE(msgs.empty());
}

TEST_F(ViewerExtras, VeldoCodeDialogAndClipboard) {
  Give(Real("R34", {3, 4}), true);
  VldCodeOptions = TVldCodeOptions{};
  // "Selected Header" switches the grouping; Cancel keeps the choices.
  OnModal([](QWidget* w) {
    auto* d = qobject_cast<TVldCodeForm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Create VELDO code");
    EXPECT_TRUE(d->GroupingRadioGroup->button(1)->isChecked());
    d->WhichHeadersRadioGroup->button(1)->click();
    EXPECT_TRUE(d->GroupingRadioGroup->button(0)->isChecked());
    d->WritesCheckBox->click();
    EXPECT_FALSE(d->LongnamesCheckBox->isEnabled());
    SaveShot(d, "orvane_vldcode.png");
    d->CancelBtn->click();
  });
  QApplication::clipboard()->setText("kept");
  form->Action("VldCodeTest")->trigger();
  EXPECT_EQ(VldCodeOptions.WhichHeaders, 1);
  EXPECT_EQ(VldCodeOptions.Grouping, 0);
  EXPECT_FALSE(VldCodeOptions.Writes);
  EXPECT_EQ(Clip(), "kept");
  OnModal([](QWidget* w) { qobject_cast<TVldCodeForm*>(w)->OKBtn->click(); });
  form->Action("VldCodeTest")->trigger();
  const std::string c = Clip();
  EXPECT_NE(c.find("Coefficient (all,s,S1)(all,a,S2) R34(s,a) # a real header #;"),
            std::string::npos) << c;
  EXPECT_EQ(c.find("OutFile #"), std::string::npos);  // no File statement
  // Nothing chosen: the box, and the clipboard stays.
  VldCodeOptions.Sets = VldCodeOptions.Coeff = VldCodeOptions.Reads = VldCodeOptions.Formulae =
      false;
  QApplication::clipboard()->setText("kept");
  OnModal([](QWidget* w) { qobject_cast<TVldCodeForm*>(w)->OKBtn->click(); });
  form->Action("VldCodeTest")->trigger();
  EXPECT_TRUE(Saw("Nothing to do !"));
  EXPECT_EQ(Clip(), "kept");
  VldCodeOptions = TVldCodeOptions{};
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
