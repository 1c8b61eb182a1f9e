/*
 * Drives a real main window through page changes, menu actions, clicks and typed or pasted text,
 * and checks what it shows, asks, copies, prints and saves. Most tests build a FormFixture, which
 * puts the window on temporary folders; messages and picture boxes land in vectors that the test
 * reads afterwards. Dialogs are answered by seams or handlers, which have to be in place before
 * the click or trigger that opens the dialog, because that call returns only once the dialog has
 * been answered. Seams and printer access are global to the program, so the fixture resets them
 * when a test ends. The checks on saving and printing read the files themselves, often byte for
 * byte.
 */
#include "frontend/pages_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QtPrintSupport/QPrinter>

#include <optional>

#include "foundations/solmdlg.h"
#include "frontend/mainform_gui.h"
#include "frontend/pagefiles.h"
#include "frontend/pagetest.h"
#include "frontend/printer_gui.h"
#include "frontend/savopt1_gui.h"
#include "platform/inifile.h"
#include "support/filesizelimit.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/qtenv.h"
#include "support/refusal.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::WriteAll;

// Grabs the widget as it is drawn now into the pictures folder of the build; the suffix of the
// name picks the image format. Only the saving is checked: the picture is for a person to look at
// and is compared with nothing.
void SavePicture(QWidget& w, const std::string& name) {
  const std::string dir = std::string(KX_BINARY_DIR) + "/pictures";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name)));
}

// A main window on the fixture's folders with the pages bound.
struct FormFixture : pagetest::Fixture {
  // Built after the base fixture's folders and message sinks and destroyed before them, so the
  // window has both for its whole life.
  TMainForm form;
  FormFixture() {
    // The window has a State of its own, apart from the fixture's st. The folders are copied once
    // here, so a later change to st does not reach the window; tests set and read fx.form.State.
    form.State.HomeDir = st.HomeDir;
    form.State.VersionDir = st.VersionDir;
    form.State.WorkDir = st.WorkDir;
    form.State.IniDir = st.HomeDir;
    form.State.IniFileName = st.HomeDir + "/Morlane.ini";
    form.State.VersionWritable = true;
    form.InstallWindowHooks();
    BindPages(form);
    // Set after BindPages, so that nothing bound there can take its place. The lambda writes a
    // member of this fixture, which is why the destructor drops the seams first.
    PageSeams().SetResultsPageShowing = [this](TMainState&, bool on) { resultsShowing = on; };
    form.resize(900, 650);
    form.show();
  }
  // This body runs before the form member is destroyed, so lambdas that refer to the fixture or to
  // a test's locals are gone by the time the window is taken down.
  ~FormFixture() {
    // The window's dialogs must not outlive it.
    PageSeams() = TPageSeams{};
    // The base fixture saves and restores the page seams but not the printer access, so a
    // PrintDialog given by one test would stay for the next without this.
    PrinterAccess() = TPrinterAccess{};
  }
  // Goes through the tab widget's own signal, so the work of leaving and entering a page runs as
  // after a click on the tab. Asking for the page already in front changes nothing and emits no
  // signal.
  void Page(int p) { form.TabbedNotebook1->setCurrentIndex(p); }
  // What the window last reported about the Results page being in front; false until it reports
  // anything.
  bool resultsShowing = false;
};

TEST(PagesGui, PageChangesAndTheirMenus) {
  FormFixture fx;
  fx.Page(pgClosure);
  EXPECT_TRUE(fx.form.Copy1->isEnabled());
  // The items are adjusted when the menu is about to open, so the signal is emitted by hand;
  // without it the checks below would see the state from before the page change.
  emit fx.form.Tools1->aboutToShow();
  EXPECT_TRUE(fx.form.LoadClosureFile1->isVisible());
  EXPECT_FALSE(fx.form.LoadShocksFile1->isVisible());
  emit fx.form.File1->aboutToShow();
  EXPECT_EQ(fx.form.Print1->text(), QStringLiteral("&Print Closure"));
  EXPECT_FALSE(fx.form.SaveOutputs->menuAction()->isEnabled());

  // The Results page before any solve steps back to the page left, which is
  // in front while the box says why (as its help tells).
  fx.form.State.ResultsExist = false;
  int inFront = -1;
  // Takes the place of the fixture's sink for one page change, to note which page is in front
  // while the box is up. It still records the box in fx.lusk in the same form, so the checks below
  // read it as usual.
  const LuskSink prev = SetLuskSink([&](const TLuskRequest& r) {
    inFront = fx.form.TabbedNotebook1->currentIndex();
    fx.lusk.push_back(r.Caption + "|" + r.Text + "|" + std::to_string(r.HelpContext));
  });
  fx.Page(pgResults);
  // Put back before the test goes on, since the lambda refers to locals of this test.
  SetLuskSink(prev);
  EXPECT_EQ(fx.form.TabbedNotebook1->currentIndex(), pgClosure);
  // Taken during the box: the index read after the change could not tell whether the step back
  // came before the box or after it.
  EXPECT_EQ(inFront, pgClosure);
  ASSERT_EQ(fx.lusk.size(), 1u);
  // 47 characters are the caption (8), a bar, the text (37) and a bar; the help number behind them
  // is left out of the comparison.
  EXPECT_EQ(fx.lusk[0].substr(0, 47), " Sorry !|You must solve before viewing results|");

  // A typed closure is checked when its page is left.
  QTest::keyClicks(fx.form.ClosureMemo, "rest endogenous;");
  fx.Page(pgSolve);
  // The count runs from the start of the test, so 1 also means that the refused step to Results,
  // made before anything was typed, checked nothing.
  EXPECT_EQ(fx.closureChecks, 1);
  EXPECT_EQ(fx.form.State.LastChange, "Closure");
  EXPECT_FALSE(fx.form.Copy1->isEnabled());
  emit fx.form.File1->aboutToShow();
  EXPECT_EQ(fx.form.Print1->text(), QStringLiteral("Can't print this page"));

  // After a solve with changes the page opens with its warning.
  fx.form.State.ResultsExist = true;
  // Two flags work together: ResultsExist decides whether the page opens at all, ResultsCurrent
  // whether it opens with a warning. The warning names LastChange, which leaving the Closure page
  // set to "Closure".
  fx.form.State.ResultsCurrent = false;
  fx.Page(pgResults);
  EXPECT_EQ(fx.form.TabbedNotebook1->currentIndex(), pgResults);
  EXPECT_TRUE(fx.resultsShowing);
  ASSERT_FALSE(fx.msgs.empty());
  EXPECT_EQ(fx.msgs.back().text,
            "Closure was changed:\r\nresults have not been updated\r\nto reflect latest settings.");
  fx.Page(pgShocks);
  EXPECT_FALSE(fx.resultsShowing);
  emit fx.form.Tools1->aboutToShow();
  EXPECT_TRUE(fx.form.SaveShocksFile1->isVisible());
  EXPECT_FALSE(fx.form.SaveClosureFile1->isVisible());
  SavePicture(fx.form, "pages_mainwindow.png");
}

TEST(PagesGui, SaveAndLoadAnExperimentThroughTheWindow) {
  FormFixture fx;
  // The stem stands for par.prm in the version folder, which is created next; it comes out as the
  // first line of the saved experiment and, without its suffix, in the label after loading.
  fx.form.State.ParamStem = "par";
  WriteAll(fx.V("par.prm"), "x\n");
  // The solution method is shared by the program rather than held by the window. Resetting it
  // keeps a method left by another test out of the Method and Steps lines expected below.
  SetDefaultMethod(CurrentMethod);
  fx.form.ClosureMemo->setPlainText("! head\nrest endogenous;");
  fx.form.ShockMemo->setPlainText("shock tms = 10;");
  // The spaces at both ends and the "!" have to go: the dialog is already offered "cut tariffs",
  // as seen.Description shows.
  fx.form.VerbalDescriptionEdit->setText(" cut tariffs! ");
  TFileChoice seen;
  fx.AnswerFileDialog("TARIFF", "cut tariffs", &seen);
  fx.Page(pgSolve);
  QTest::mouseClick(fx.form.SaveExpBtn, Qt::LeftButton);
  EXPECT_EQ(seen.Title, "Save Experiment File");
  EXPECT_EQ(seen.Description, "cut tariffs");
  // The whole file is compared, so the order counts: parameter file, description, method settings,
  // closure, then shocks. The dialog's answer had no suffix, and .EXP was added to it.
  EXPECT_EQ(ReadAll(fx.V("TARIFF.EXP")),
            "file ulvoPARM = par.prm;\nVerbal Description =\ncut tariffs;\nMethod = Johansen;\n"
            "Steps = 1;\nautomatic accuracy = no;\nsubintervals = 1;\n! head\nrest endogenous;\n"
            "shock tms = 10;\n");
  EXPECT_EQ(fx.form.State.ExperimentName, "TARIFF");
  EXPECT_EQ(fx.form.VerbalDescriptionEdit->text(), QStringLiteral("cut tariffs"));

  // Emptied so that the text checked after loading can come only from the file.
  fx.form.ClosureMemo->clear();
  fx.form.ShockMemo->clear();
  fx.AnswerFileDialog("TARIFF.EXP");
  QTest::mouseClick(fx.form.LoadExpBtn, Qt::LeftButton);
  // Loading splits the file again: the settings lines go to their own controls, the text from "!
  // head" on to the closure, and the shock statement to the shocks, with no line end added to
  // either memo.
  EXPECT_EQ(fx.form.ClosureMemo->toPlainText(), QStringLiteral("! head\nrest endogenous;"));
  EXPECT_EQ(fx.form.ShockMemo->toPlainText(), QStringLiteral("shock tms = 10;"));
  EXPECT_EQ(fx.form.ParamFileLabel->text(), QStringLiteral("Parameter file: par"));
  EXPECT_EQ(fx.form.SolMethodLabel->text().left(17), QStringLiteral("Solution Method: "));
  // Text put in by loading does not count as a change by the user; otherwise a freshly loaded
  // experiment would look unsaved.
  EXPECT_FALSE(fx.form.ShockMemo->document()->isModified());
  // The message is streamed only when the check fails, which means msgs has an entry, so front()
  // is not called on an empty vector.
  EXPECT_TRUE(fx.msgs.empty()) << fx.msgs.front().text;
}
// A save that did not save the experiment leaves it unsaved, so Exit still
// offers it: the experiment's own save that failed on a full disk, and a
// closure or shock file saved or failed (a file of the page is not the
// experiment). Cancel at the offer keeps the window.
TEST(PagesGui, TheExperimentStaysUnsavedUntilItIsSaved) {
  // One way of saving: the page it is done from, whether the disk is full, and the name that the
  // question at Exit gives to the changed part.
  struct Row {
    const char* save;
    int page;
    bool fails;
    const char* change;
  };
  const Row rows[] = {{"Save Experiment", pgSolve, true, "Verbal Description"},
                      {"Save Closure File", pgClosure, true, "Closure"},
                      {"Save Closure File", pgClosure, false, "Closure"},
                      {"Save Shocks File", pgShocks, true, "Shocks list"},
                      {"Save Shocks File", pgShocks, false, "Shocks list"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.save) + (r.fails ? " fails" : " saves"));
    FormFixture fx;
    fx.form.State.SuggestSaveExp = true;
    // an experiment as loaded: nothing changed
    fx.form.ClosureMemo->setPlainText(QStringLiteral("rest endogenous;"));
    fx.form.ShockMemo->setPlainText(QStringLiteral("shock x = 1;"));
    fx.form.VerbalDescriptionEdit->setText(QStringLiteral("cut tariffs"));
    // With the three flags cleared, the " Z" typed below is the one change the window can find.
    fx.form.ClosureMemo->document()->setModified(false);
    fx.form.ShockMemo->document()->setModified(false);
    fx.form.VerbalDescriptionEdit->setModified(false);
    fx.Page(r.page);
    // The field that belongs to the row's page. The page is brought to the front first, because a
    // field on a hidden tab cannot take the focus.
    QWidget* typed = r.page == pgSolve      ? static_cast<QWidget*>(fx.form.VerbalDescriptionEdit)
                     : r.page == pgClosure ? static_cast<QWidget*>(fx.form.ClosureMemo)
                                           : static_cast<QWidget*>(fx.form.ShockMemo);
    typed->setFocus();
    // End alone reaches the end of a line edit; a memo needs Ctrl+End to get past its last line.
    QTest::keyClick(typed, Qt::Key_End, r.page == pgSolve ? Qt::NoModifier : Qt::ControlModifier);
    QTest::keyClicks(typed, " Z");
    fx.AnswerFileDialog("default", "cut tariffs");
    // Optional so that the limit can be lifted in the middle of the test; it stays empty in the
    // rows where the save works.
    std::optional<testutil::FileSizeLimit> full;
    if (r.fails) {
      full.emplace(4);
      // Without the limit the save would succeed and the row would test the wrong case, so the
      // test stops here.
      ASSERT_TRUE(full->Ok());
    }
    if (r.page == pgSolve)
      QTest::mouseClick(fx.form.SaveExpBtn, Qt::LeftButton);
    else
      (r.page == pgClosure ? fx.form.SaveClosureFile1 : fx.form.SaveShocksFile1)->trigger();
    // Lifted before Exit, so that closing meets a working disk and only the earlier failure is
    // left to matter. On an empty optional this does nothing.
    full.reset();
    // A failed save says so exactly once and a good one says nothing.
    EXPECT_EQ(fx.msgs.size(), r.fails ? 1u : 0u) << ::testing::PrintToString(fx.Texts());

    std::vector<std::string> asked;
    ScopedAskSink ask{[&](const AskRequest& q) {
      asked.push_back(q.text);
      return static_cast<unsigned>(kMbCancel);
    }};
    fx.form.Exit1->trigger();
    // Comparing the whole list also proves that the question came once, and named the part that
    // was typed in even where that part's own file had just been saved.
    EXPECT_EQ(asked, std::vector<std::string>{std::string(r.change) +
                                              " was changed\r\nWould you like to save your "
                                              "experiment details before quitting Morlane?"});
    EXPECT_TRUE(fx.form.isVisible());
  }
}

// The experiment's description, closure, shocks and shock value take typed
// or pasted text the experiment file holds and refuse the rest with the box;
// the file gets the bytes and no "?" the user did not type.
TEST(PagesGui, TextBeyondTheFileBytesIsRefusedOnThePages) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  FormFixture fx;
  fx.form.State.ParamStem = "par";
  WriteAll(fx.V("par.prm"), "x\n");
  SetDefaultMethod(CurrentMethod);
  fx.Page(pgSolve);
  // One input into one field. An empty message means that no box may come up.
  struct Case {
    QWidget* field;
    bool paste;
    const char* text;
    const char* message;
  } cases[] = {
      {fx.form.VerbalDescriptionEdit, true, "Tariff cut 5% \u2013 Zollsenkung \u20ac",
       "The file cannot hold: \"\u2013\", \"\u20ac\"; type \"-\" for \"\u2013\""},
      {fx.form.VerbalDescriptionEdit, false, "Zollsenkung \u00e9\u20ac", "The file cannot hold: \"\u20ac\""},
      {fx.form.ClosureMemo, true, "exogenous \u201cpop\u201d;",
       "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
      {fx.form.ClosureMemo, false, "rest endogenous; ! \u00fc\u0151", "The file cannot hold: \"\u0151\""},
      {fx.form.ShockMemo, true, "shock tms = \u2212" "5;", "The file cannot hold: \"\u2212\"; type \"-\" for \"\u2212\""},
      {fx.form.ShockMemo, false, "shock tms = 10;", ""},
      {fx.form.ShockValueEdit, true, "\u2212" "5", "The file cannot hold: \"\u2212\"; type \"-\" for \"\u2212\""},
  };
  // The fields are not cleared between the cases, so what an earlier case leaves behind counts in
  // the checks after the loop.
  for (const Case& c : cases) {
    c.field->setFocus();
    const QString box = testutil::BoxAfter([&] {
      if (c.paste)
        testutil::PasteText(c.field, u(c.text));
      else
        testutil::TypeText(c.field, u(c.text));
    });
    EXPECT_EQ(box, u(c.message)) << c.text;
  }
  // A paste with a letter the file cannot hold is refused whole, while typing loses just that
  // letter: the pasted "Tariff cut 5%" left nothing, and the typed "Zollsenkung é€" left
  // "Zollsenkung é".
  EXPECT_EQ(fx.form.VerbalDescriptionEdit->text(), u("Zollsenkung \u00e9"));
  EXPECT_EQ(fx.form.ClosureMemo->toPlainText(), u("rest endogenous; ! \u00fc"));
  // The paste of a minus sign and 5 was refused whole too: a 5 left alone would have turned a
  // negative shock into a positive one.
  EXPECT_EQ(fx.form.ShockValueEdit->text(), QString());
  TFileChoice seen;
  // The dialog's strings hold the bytes of the file, not UTF-8: é is the single byte E9 here and ü
  // is FC in the file.
  fx.AnswerFileDialog("TARIFF", "Zollsenkung \xe9", &seen);
  QTest::mouseClick(fx.form.SaveExpBtn, Qt::LeftButton);
  EXPECT_EQ(seen.Description, "Zollsenkung \xe9");
  const std::string exp = ReadAll(fx.V("TARIFF.EXP"));
  EXPECT_NE(exp.find("Verbal Description =\nZollsenkung \xe9;\n"), std::string::npos) << exp;
  EXPECT_NE(exp.find("rest endogenous; ! \xfc\nshock tms = 10;\n"), std::string::npos) << exp;
  // A question mark is what a conversion commonly puts in place of a letter it cannot hold. None
  // was typed, so one in the file would mean text lost without a word.
  EXPECT_EQ(exp.find('?'), std::string::npos) << exp;
  // Read back, as after a restart: the letters come back as saved.
  fx.form.VerbalDescriptionEdit->clear();
  fx.form.ClosureMemo->clear();
  fx.AnswerFileDialog("TARIFF.EXP");
  QTest::mouseClick(fx.form.LoadExpBtn, Qt::LeftButton);
  EXPECT_EQ(fx.form.VerbalDescriptionEdit->text(), u("Zollsenkung \u00e9"));
  EXPECT_NE(fx.form.ClosureMemo->toPlainText().indexOf(u("rest endogenous; ! \u00fc")), -1)
      << fx.form.ClosureMemo->toPlainText().toStdString();
}

TEST(PagesGui, CopyTakesTheSelectionOrTheWholeMemo) {
  FormFixture fx;
  fx.form.VersionMemo->setPlainText("first line\nsecond line");
  fx.Page(pgVersion);
  QTextCursor c = fx.form.VersionMemo->textCursor();
  c.setPosition(0);
  // Keeping the anchor at 0 while the position moves to 5 selects the first five characters,
  // "first".
  c.setPosition(5, QTextCursor::KeepAnchor);
  fx.form.VersionMemo->setTextCursor(c);
  PagesCopy1Click(fx.form);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first"));
  c.clearSelection();
  fx.form.VersionMemo->setTextCursor(c);
  PagesCopy1Click(fx.form);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
  // Copying the whole memo must not leave it selected, or the user's next key would replace all of
  // the text.
  EXPECT_FALSE(fx.form.VersionMemo->textCursor().hasSelection());

  fx.Page(pgSolve);
  PagesCopy1Click(fx.form);
  ASSERT_EQ(fx.lusk.size(), 1u);
  // 30 characters are the caption (8), a bar and the text (21).
  EXPECT_EQ(fx.lusk[0].substr(0, 30), " Sorry !|Cannot copy this page");
}

// The printed pages line their columns up with spaces: the printer's font
// gives every letter, digit and space one width, whatever font stands for
// "Courier New".
TEST(PagesGui, PrinterFontGivesEveryLetterOneWidth) {
  // Fractional metrics, because widths rounded to whole pixels could hide small differences that
  // add up along a printed line.
  const QFontMetricsF fm(PrinterFont(QApplication::font()));
  const QString letters = QStringLiteral(" 0123456789.-+eE()%abcdefgmuwxyzMWRGT");
  for (const QChar c : letters)
    EXPECT_EQ(fm.horizontalAdvance(c), fm.horizontalAdvance(QLatin1Char(' '))) << QString(c).toStdString();
}

TEST(PagesGui, PrintsThePageToAPdfFile) {
  FormFixture fx;
  const std::string pdf = fx.st.HomeDir + "/closure.pdf";
  std::string title;
  // Takes the place of the print dialog: notes the job title and help number it was called with,
  // and hands back a printer that writes straight to the PDF file.
  PrinterAccess().PrintDialog = [&](QWidget*, const QString& jobTitle, int help) {
    title = jobTitle.toStdString() + "|" + std::to_string(help);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return std::unique_ptr<QPagedPaintDevice>(std::move(printer));
  };
  QStringList lines;
  for (int i = 0; i < 150; ++i) lines << QStringLiteral("exogenous v%1;").arg(i);
  fx.form.ClosureMemo->setPlainText(lines.join(QLatin1Char('\n')));
  fx.Page(pgClosure);
  PagesPrint1Click(fx.form);
  EXPECT_EQ(title, "Morlane Printout|333496");
  // A PDF file begins with these four bytes, so this tells a real print from an empty or partly
  // made file.
  EXPECT_EQ(ReadAll(pdf).substr(0, 4), "%PDF");
  EXPECT_TRUE(fx.form.isEnabled());

  std::vector<std::string> printed;
  std::string err;
  ASSERT_TRUE(PrintedPageLines(fx.form, pgClosure, 60, 80, "H", printed, err));
  // The 150 lines of the memo plus two in front of them: index 1 is the page's title, and v0
  // follows at index 2.
  ASSERT_EQ(printed.size(), 152u);
  EXPECT_EQ(printed[1], "Closure information");
  EXPECT_EQ(printed[2], "exogenous v0;");

  // The Results page without a table: the printing error, the window enabled.
  fx.form.State.ResultsExist = true;
  // With both flags set the page opens without the box about missing results or the warning about
  // old ones, and the print is what fails.
  fx.form.State.ResultsCurrent = true;
  fx.Page(pgResults);
  PagesPrint1Click(fx.form);
  ASSERT_FALSE(fx.msgs.empty());
  EXPECT_EQ(fx.msgs.back().text, "Printing Error\nNo table to print");
  EXPECT_EQ(fx.msgs.back().helpContext, 700);
  EXPECT_TRUE(fx.form.isEnabled());
}

// Print Setup chooses the printer and prints nothing; the print dialog then
// offers that choice, and a print that fails names its file.
TEST(PagesGui, PrintSetupKeepsItsChoiceForThePrint) {
  namespace fs = std::filesystem;
  FormFixture fx;
  // Installs the real Qt dialogs in place of a stub, since this test is about what one dialog
  // passes on to the next.
  InstallQtPrinter();
  const std::string pdf = fx.st.HomeDir + "/closure.pdf";
  fx.form.ClosureMemo->setPlainText(QStringLiteral("exogenous pop;"));
  fx.Page(pgClosure);
  std::string caption;
  // Registered before the trigger, because the dialog holds up that call until it is answered; the
  // handler then fills in the file and closes it.
  testutil::OnModalNamed("PrinterSetupDialog1", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Print Setup");
    caption = testutil::AnswerPrintToFile(w, pdf);
  });
  fx.form.PrintSetup1->trigger();
  // Also shows that the handler ran: caption would still be empty if no set-up dialog had come up.
  EXPECT_EQ(caption, "OK");
  EXPECT_FALSE(fs::exists(pdf));  // the set-up printed nothing

  std::string offered;
  testutil::OnModal([&](QWidget* w) {
    // Read before OK is pressed: this is the file name the dialog came up with, and the handler
    // does not type one.
    if (auto* name = w->findChild<QLineEdit*>("filename")) offered = name->text().toStdString();
    auto* buttons = w->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  fx.form.Print1->trigger();
  EXPECT_EQ(offered, pdf);
  EXPECT_EQ(ReadAll(pdf).substr(0, 4), "%PDF");
  EXPECT_TRUE(fx.msgs.empty());

  // A file that cannot be written (its folder is gone) fails the print.
  const std::string lost = fx.st.HomeDir + "/gone/closure.pdf";
  // From here on a seam replaces the real dialog, to give the print files that the dialog itself
  // might not accept.
  PrinterAccess().PrintDialog = [&](QWidget*, const QString&, int) {
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(lost));
    return std::unique_ptr<QPagedPaintDevice>(std::move(printer));
  };
  fx.form.Print1->trigger();
  // Messages add up through the rest of this test: one here, two after the full device, and still
  // two after both answers about replacing.
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Cannot print on " + lost + "\r\nCannot create file " + lost + ": its folder does not exist");
  EXPECT_TRUE(fx.form.isEnabled());

  // A device that takes the file only in part (a full disk) fails it too.
  PrinterAccess().PrintDialog = [&](QWidget*, const QString&, int) {
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    // On Linux this device can be opened, but each write to it fails as on a full disk, so the
    // failure comes after the print has begun.
    printer->setOutputFileName(QStringLiteral("/dev/full"));
    return std::unique_ptr<QPagedPaintDevice>(std::move(printer));
  };
  fx.form.Print1->trigger();
  ASSERT_EQ(fx.msgs.size(), 2u);
  EXPECT_EQ(fx.msgs[1].text, "Cannot print on /dev/full\r\nCannot write file /dev/full: the disk is full");

  // A name in other letters than a file there: asked about by its own name;
  // No prints nothing and says no more, Yes replaces it under its own name.
  const std::string users = testutil::WriteAll(fx.st.HomeDir + "/Closure.PDF", "the user's own");
  PrinterAccess().PrintDialog = [&](QWidget*, const QString&, int) {
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(fx.st.HomeDir + "/CLOSURE.pdf"));
    return std::unique_ptr<QPagedPaintDevice>(std::move(printer));
  };
  // No has to come first: Yes replaces the text, after which there would be nothing left to show
  // that No had kept it.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    QString asked;
    testutil::AnswerNextBox(answer, asked);
    fx.form.Print1->trigger();
    EXPECT_EQ(asked.toStdString(), "Closure.PDF already exists.\nDo you want to replace it?");
    EXPECT_EQ(fx.msgs.size(), 2u);
    EXPECT_FALSE(fs::exists(fx.st.HomeDir + "/CLOSURE.pdf"));
    // "the " is the start of the user's own text, still there after No; after Yes the same file,
    // under its old name, holds a PDF.
    EXPECT_EQ(ReadAll(users).substr(0, 4), answer == QMessageBox::No ? "the " : "%PDF");
  }
}

TEST(PagesGui, OutputsDialogTicks) {
  // The plain fixture is enough, as the dialog needs no main window; it serves to record the
  // messages.
  pagetest::Fixture fx;
  TSavOptItems items;
  const char* keys[7] = {"SavNewView", "SavNewRates", "SavDecomp", "SavVol", "SavSl4", "SavUpd", "SavXAC"};
  for (std::size_t i = 0; i < 7; ++i) {
    items[i].Text = "Item " + std::to_string(i + 1);
    items[i].WorkFile = "FILE" + std::to_string(i + 1) + ".HAR";
    items[i].Key = keys[i];
    // The third item stands for an output that cannot be chosen; its box is shown ticked all the
    // same.
    items[i].Enabled = i != 2;
  }
  TSavOpt1Form dlg;
  dlg.SetItems(items);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select files to include in ZIP"));
  EXPECT_EQ(dlg.CheckBoxes[0]->text(), QStringLiteral("Item 1 (file1.har)"));
  EXPECT_FALSE(dlg.CheckBoxes[2]->isEnabled());
  EXPECT_TRUE(dlg.CheckBoxes[2]->isChecked());
  SavePicture(dlg, "pages_savopt1.png");
  // A check box reacts only over its indicator and text, so the click goes 6 pixels from the left
  // edge at half height; the middle of a wide box could miss both.
  QTest::mouseClick(dlg.CheckBoxes[5], Qt::LeftButton, {}, QPoint(6, dlg.CheckBoxes[5]->height() / 2));
  QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // A single click unticked the sixth item, so its box had started ticked, as the untouched first
  // one still is.
  EXPECT_FALSE(dlg.Items()[5].Ticked);
  EXPECT_TRUE(dlg.Items()[0].Ticked);

  // Only a disabled box ticked: nothing to save.
  TSavOpt1Form none;
  none.SetItems(items);
  none.show();
  for (std::size_t i = 0; i < 7; ++i)
    if (i != 2) none.CheckBoxes[i]->setChecked(false);
  QTest::mouseClick(none.OKBtn, Qt::LeftButton);
  // A ticked box does not count while it is disabled: the third stays ticked, yet OK ends without
  // accepting and says why.
  EXPECT_EQ(none.result(), QDialog::Rejected);
  EXPECT_EQ(fx.Texts(), std::vector<std::string>{"No files to save !"});
}

TEST(PagesGui, ClosingRemembersTheExperiment) {
  FormFixture fx;
  // Set in the State alone, so finding the name in the ini file afterwards shows that closing
  // wrote it there.
  fx.form.State.ExperimentName = "TARIFF";
  bool closedViewer = false;
  // Notes that closing the window also closes the viewer. The lambda refers to a local, and the
  // fixture drops it before the window is destroyed.
  PageSeams().ClosePPell = [&](TMainState&) { closedViewer = true; };
  fx.form.Exit1->trigger();
  EXPECT_TRUE(closedViewer);
  const std::string ini = ReadAll(fx.form.State.IniFileName);
  EXPECT_NE(ini.find("TARIFF"), std::string::npos) << ini;
}

}  // namespace

}  // namespace KX_TEST_FILE
