/*
 * Joins the main window's widgets to the routines that handle pages, files, viewing, printing and
 * copying. BindPages starts it: it makes one page binder owned by the form, fills the dialog hooks
 * that other routines call, and connects buttons, actions and menus to handlers working on
 * form.State. From then on a tab change goes through the binder, which takes in the edits of the
 * page left before it applies the rules of the page entered. A menu has its items set afresh from
 * State as it opens. Closing the window passes through the binder's event filter, where the run or
 * the user can still refuse.
 */
#include "frontend/pages_gui.h"
#include "platform/outputcheck.h"
#include "foundations/txtfile.h"
#include "foundations/bytetext_gui.h"
#include "foundations/savename_gui.h"

#include <atomic>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/printsetup_gui.h"
#include "foundations/solmdlg.h"
#include "foundations/solmdlg_gui.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vyutil.h"
#include "foundations/settingsfile.h"
#include "frontend/fileform_gui.h"
#include "frontend/guards.h"
#include "frontend/setsinfo_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/orfedit_gui.h"
#include "frontend/pagefiles.h"
#include "frontend/pageseams.h"
#include "frontend/workfiles.h"
#include "frontend/prefs.h"
#include "frontend/options_gui.h"
#include "frontend/savopt1_gui.h"
#include "frontend/shockpage.h"
#include "frontend/saveouts.h"
#include "frontend/smallwin.h"
#include "frontend/tobrek_gui.h"
#include "frontend/viewing.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// Text is held as bytes in std::string and as QString in the widgets; this pair converts at the
// border between them.
QString PagesL1(const std::string& s) { return BytesText(s); }
std::string S(const QString& s) { return TextBytes(s); }

// An empty memo gives no lines at all, where split alone would give one empty line. Text ending in
// a line break keeps its last empty line: "a\n" gives "a" and "".
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = EditorText(memo);
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(S(l));
  return lines;
}

void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList l;
  for (const auto& s : lines) l << PagesL1(s);
  // An edit not yet taken into the experiment stays marked (a closure or
  // shock file saved is not the experiment saved); the routines that take
  // it in clear the mark themselves.
  const bool modified = memo->document()->isModified();
  memo->setPlainText(l.join(QLatin1Char('\n')));
  // setPlainText leaves the document marked as unmodified, so the mark has to be read before it
  // and put back after it.
  memo->document()->setModified(modified);
}

// The window disabled behind the hourglass while work goes on.
void SetBusyWindow(TMainForm& form, bool on) { form.SetBusy(on); }

// Page changes: what was left and the rules of entering a page.
class TPageBinder : public QObject {
 public:
  // The form is the QObject parent and so owns the binder. The page in front is read now because
  // currentChanged tells only the new page, and the first change must know which one was left.
  TPageBinder(TMainForm& form) : QObject(&form), form_(form), pages_(form) {
    current_ = form.TabbedNotebook1->currentIndex();
  }
  TFormExpPages& Pages() { return pages_; }

  // Runs after the notebook has already switched, so refusing a change means stepping back to the
  // page left. The order is: check for an old job, take in the edits, then enter the new page.
  void Changed(int page) {
    // StepTo moves the notebook itself, and the signal that causes comes back here; it is only
    // recorded, or leaving and entering would run again inside the step.
    if (stepping_) {
      current_ = page;
      return;
    }
    TMainState& st = form_.State;
    const int left = current_;
    // Leaving.
    if (auto& showing = PageSeams().SetResultsPageShowing) showing(st, false);
    pageLeft_ = left;
    // Tested before any edit is taken in, so a refused change leaves the memos and their modified
    // marks as they are.
    if (OldJobStillRunning(st)) {
      StepTo(left);
      return;
    }
    // The closure goes in only when its memo carries the modified mark; SetMemoLines keeps that
    // mark when a file is loaded over an unsaved edit.
    if (form_.ClosureMemo->document()->isModified()) ClosureChanged(st, MemoLines(form_.ClosureMemo));
    CollectEdits(st);
    current_ = page;
    // Entering.
    CheckVersionFolder(st);
    if (page != pgTitle) form_.PlayWave("", false);
    if (page == pgResults) {
      // Before a solve the page left is in front again while the box says
      // why: the box and its help are read over what stays.
      if (!st.ResultsExist) {
        // After a start on page 3 and a click on Results, left and pageLeft_ are 3, so the
        // notebook goes back to 3 before the box appears.
        StepTo(pageLeft_);
        // The nested change made by StepTo returns before the Copy item is set, so it is set here
        // for the page that is in front again.
        form_.Copy1->setEnabled(CanCopyPage(pageLeft_));
        // The result is not needed: the step back that false would ask for has already been made.
        EnterResultsPage(st);
        return;
      }
      EnterResultsPage(st);
      if (auto& showing = PageSeams().SetResultsPageShowing) showing(st, true);
      if (auto& refocus = PageSeams().RefocusPVTable) refocus(st);
    }
    form_.Copy1->setEnabled(CanCopyPage(page));
  }

  // Both questions come before the form sees the close event. The run is asked about first,
  // because PagesFormClose writes the settings and should do so only once nothing else can refuse.
  // Ignoring the event and returning true keeps the window open.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &form_ && e->type() == QEvent::Close) {
      auto& endRun = form_.State.Hooks.EndRunBeforeClosing;
      if (endRun && !endRun(form_.State)) {
        e->ignore();
        return true;
      }
      if (!PagesFormClose(form_)) {
        e->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  // The flag is up only during setCurrentIndex, which emits currentChanged before it returns.
  // current_ is set again afterwards because no signal comes when the notebook is already on that
  // page.
  void StepTo(int page) {
    stepping_ = true;
    form_.TabbedNotebook1->setCurrentIndex(page);
    stepping_ = false;
    current_ = page;
  }

  TMainForm& form_;
  TFormExpPages pages_;
  // The page last accepted as being in front; during Changed it still holds the old page until the
  // edits are in.
  int current_ = 0;
  // The page left by the latest real change, to which a refused entry to the results returns.
  int pageLeft_ = 0;
  bool stepping_ = false;
};

// Null until BindPages has run. The class has no Q_OBJECT, so findChild can tell the binder from
// other children only by its name; no other child of the form may bear it.
TPageBinder* BinderOf(TMainForm& form) { return form.findChild<TPageBinder*>(QStringLiteral("PageBinder")); }

// Runs the job on a second thread while an event loop here keeps the window painting, disabled so
// that no command can start meanwhile. The job must not touch widgets, nor let an exception out,
// which would end the program.
bool RunArchiveOffThread(TMainForm& form, const std::function<bool(std::string&)>& job,
                         std::string& err) {
  SetBusyWindow(form, true);
  std::atomic<bool> done{false};
  bool ok = false;
  std::string jobErr;
  std::thread worker([&] {
    ok = job(jobErr);
    // Set last, so that ok and jobErr are complete once done is seen as true.
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start(20);
  // A job that is already over skips the loop. One that ends between this test and exec is noticed
  // by the next tick, about 20 ms later, so the loop cannot wait for ever.
  if (!done) loop.exec();
  // The thread writes to locals of this function, so it must have ended before they are read or go
  // out of scope.
  worker.join();
  SetBusyWindow(form, false);
  err = jobErr;
  return ok;
}

// The lambdas keep a reference to the form, so none of them may be called once the form is gone.
void InstallDialogs(TMainForm& form) {
  TPageSeams& seams = PageSeams();
  seams.RunFileDialog = [&form](TMainState&, const TFileChoice& c) {
    TFileFormDlg dlg(&form);
    dlg.SetupFileDialog(c.Folder, c.Ext, c.Folders, !c.Naming, c.HelpContext, c.Description,
                        c.Title);
    QFont f = form.TabbedNotebook1->currentWidget()->font();
    // The letters take 0.6 of the name box's height: 25 pixels give 15. The lower bound of 1 is
    // there because Qt refuses a pixel size of zero.
    f.setPixelSize(qMax(1, qRound(0.6 * dlg.NameEdit->height())));
    dlg.setFont(f);
    TFileChoiceResult r;
    // A cancelled dialog and an accepted one without a path come out alike: the result as
    // constructed, with Ok not set here.
    if (dlg.exec() != QDialog::Accepted || dlg.ResultPath.empty()) return r;
    r.Ok = true;
    const std::string name = std::filesystem::path(dlg.ResultPath).filename().string();
    // Only the last part of the path goes back. When naming, the extension is dropped too, so
    // NEW1.CLS returns as NEW1; when choosing, the name stays whole.
    r.Name = c.Naming ? RemoveExt(name) : name;
    r.Description = dlg.ResultDesc;
    return r;
  };
  seams.OpenDialog = [&form](TMainState&, const std::string& folder, const std::string& filter,
                             int, const std::string& title) {
    // Turns a filter such as "Text files|*.txt" into Qt's form "Text files (*.txt)". Each bar
    // becomes an opening bracket but only one closing bracket is added, so the filter must hold a
    // single name and pattern pair.
    QFileDialog dlg(&form, PagesL1(title), DialogFolder(folder), PagesL1(filter).replace(QLatin1Char('|'), QStringLiteral(" (")) + QLatin1Char(')'));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::string();
    return QStringToPath(dlg.selectedFiles().front());
  };
  seams.SaveDialog = [&form](TMainState&, const std::string& start, const std::string& name,
                             const std::string& filter, int, const std::string& title) {
    QFileDialog dlg(&form, PagesL1(title), DialogFolder(JoinPath(start, name)),
                    PagesL1(filter).replace(QLatin1Char('|'), QStringLiteral(" (")) + QLatin1Char(')'));
    ProposeFileName(dlg, name);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The caller gives the name its extension and asks about the file it
    // will write (NameWithForcedExt): the dialog asks about no other name.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    return ExecSaveDialog(dlg, TOwnFiles{}, false);
  };
  seams.ShowTextEditor = [&form](TMainState& st, const std::string& file, const std::string& caption,
                                 int help, bool editable) {
    std::string name = file;
    const QRect g = form.geometry();
    // A file of the work folder is saved elsewhere unless the user insists.
    ShowTextEditor(&form, name, caption, "&Back to Morlane", g.left(), g.top(), g.width(),
                   g.height(), help, 8833, editable,
                   InWorkFolder(st, file) ? KeepFolder(st) : std::string(),
                   [&st](const std::string& chosen) {
                     // A name outside the work folder passes without a question; for one inside it
                     // the answer of ConfirmSaveInWork decides.
                     return !InWorkFolder(st, chosen) || ConfirmSaveInWork(st, chosen);
                   });
    return name;
  };
  seams.ShowInspector = [&form](TMainState& st) {
    return ShowInspector(&form, " Information about Sets, Subsets and Variables", st.SolInfo,
                         st.ErrorText, 446636);
  };
  SavOptDialogRunner() = [&form](TSavOptItems& items, int help) {
    return RunSavOpt1Form(&form, items, help);
  };
  ArchiveRunner() = [&form](const std::function<bool(std::string&)>& job, std::string& err) {
    return RunArchiveOffThread(form, job, err);
  };
  // The caption's bytes as made, not as shown: names and the description differ in kind.
  MainCaption() = [&form] {
    const QVariant made = form.property("CaptionBytes");
    // Without the property the shown title is converted back to bytes instead.
    if (!made.isValid()) return S(form.windowTitle());
    const QByteArray bytes = made.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  };
}

// Called as the View menu and each of its three submenus open, so the items follow the files
// present at that moment. When the state says nothing changed, every item keeps its last setting.
void ApplyViewMenu(TMainForm& f) {
  const TViewMenuState s = ViewMenuState(f.State);
  if (!s.Changed) return;
  f.ViewFinal1->menuAction()->setEnabled(s.UpdatedData);
  f.ViewLogFile1->setEnabled(s.LogFile);
  f.Sets1->setEnabled(s.Sets);
  f.ParametersText1->setEnabled(s.Parameters);
  f.SetsandVariables1->setEnabled(s.Variables);
  f.AccuracySummary1->setEnabled(s.AccSummary);
  f.ResultsusingPellane1->setVisible(s.PellaneVisible);
  f.ResultsusingPellane1->setEnabled(s.PellaneEnabled);
  f.ResultsusingDravik1->setVisible(s.DravikVisible);
  f.ResultsusingDravik1->setEnabled(s.DravikEnabled);
  // The order of this array, and of the two below, must match the order of the flags in the state,
  // since both are read at the same index.
  QAction* base[5] = {f.BaseCore1, f.BaseUlvoView1, f.BaseTaxRates1, f.GEElasticities1,
                      f.PEElasticities1};
  for (int i = 0; i < 5; ++i) base[i]->setEnabled(s.Base[i]);
  QAction* upd[6] = {f.FinalCore1, f.UpdatedUlvoViewOutput1, f.UpdatedTaxRates1, f.DecompOutput1,
                     f.UlvoVolOutput1, f.XACfile1};
  for (int i = 0; i < 6; ++i) upd[i]->setEnabled(s.Updated[i]);
  // The same order is used again in BindPages, where the index is what ViewVldItem receives;
  // change both together.
  QAction* vld[8] = {f.ViewVldMain, f.ViewCondensation, f.ViewVldDecomp, f.ViewVldShocks,
                     f.ViewVldUlvoView, f.ViewVldUlvoVol, f.ViewVldPEElast, f.ViewVldPricelas};
  for (int i = 0; i < 8; ++i) vld[i]->setEnabled(s.Vld[i]);
}

}  // namespace

// ---- the experiment's controls ----------------------------------------------

std::vector<std::string> TFormExpPages::ClosureLines() const { return MemoLines(form_.ClosureMemo); }
void TFormExpPages::SetClosureLines(const std::vector<std::string>& l) { SetMemoLines(form_.ClosureMemo, l); }
std::vector<std::string> TFormExpPages::ShockLines() const { return MemoLines(form_.ShockMemo); }
void TFormExpPages::SetShockLines(const std::vector<std::string>& l) { SetMemoLines(form_.ShockMemo, l); }
std::string TFormExpPages::Description() const { return S(form_.VerbalDescriptionEdit->text()); }
void TFormExpPages::SetDescription(const std::string& t) { form_.VerbalDescriptionEdit->setText(PagesL1(t)); }
void TFormExpPages::SetSolMethodLabel(const std::string& t) { form_.SolMethodLabel->setText(PagesL1(t)); }
// A file name goes through the path conversion, not the one used for plain text.
void TFormExpPages::SetParamFileLabel(const std::string& t) { form_.ParamFileLabel->setText(PathToQString(t)); }

// ---- printing -----------------------------------------------------------------

TPrinterAccess& PrinterAccess() {
  // One object for the whole program, made at the first call. Its functions may be empty, so
  // callers test each before using it.
  static TPrinterAccess access;
  return access;
}

QFont PrinterFont(const QFont& base) {
  QFont f = base;
  f.setFamily(QStringLiteral("Courier New"));
  f.setPointSize(9);
  f.setFixedPitch(true);
  // Guides Qt to another typewriter face where Courier New is not installed.
  f.setStyleHint(QFont::TypeWriter);
  // The columns are lined up by spaces: a font whose letters differ in
  // width would move each heading off its numbers.
  return FixedPitchFont(f);
}

// The painter must already be active on the device, whose first page is open. Lines go down the
// page until it is full or a form feed comes; false means that a new page could not be started.
bool PaintPrintLines(QPainter& p, QPagedPaintDevice& device, const QFont& font,
                     const std::vector<std::string>& lines, int linesPerPage) {
  p.setFont(font);
  // Measured against the device, since the heights must be in printer pixels and not screen
  // pixels.
  const QFontMetrics fm(font, &device);
  int onPage = 0;
  for (const auto& line : lines) {
    const bool formFeed = !line.empty() && line[0] == '\f';
    // With 3 lines per page the fourth line starts page 2. A form feed that arrives when the page
    // is just full still makes one new page, not two. A limit of zero or less leaves only form
    // feeds to break pages.
    if (formFeed || (linesPerPage > 0 && onPage >= linesPerPage)) {
      if (!device.newPage()) return false;
      onPage = 0;
      // The form feed line takes no room on the new page, and anything else on that line is not
      // printed.
      if (formFeed) continue;
    }
    // drawText wants the baseline, hence the ascent: with ascent 40 and height 50 the third line
    // stands at 40 + 2 * 50 = 140.
    p.drawText(0, fm.ascent() + onPage * fm.height(), PagesL1(line));
    ++onPage;
  }
  return true;
}

bool PrintedPageLines(TMainForm& form, int page, int linesPerPage, int charsPerLine,
                      const std::string& header, std::vector<std::string>& lines,
                      std::string& err) {
  TMainState& st = form.State;
  // Indexed by page number, 1 to 4 for pgMorlane to pgShocks; the null fills the place of the
  // title page, which the range test below keeps out.
  QPlainTextEdit* memos[5] = {nullptr, form.TextMemo, form.VersionMemo, form.ClosureMemo,
                              form.ShockMemo};
  if (page >= pgMorlane && page <= pgShocks) {
    lines = PrintMemoLines(header, PrintTitle(page), MemoLines(memos[page]));
    return true;
  }
  if (page == pgResults) {
    if (auto& print = PageSeams().PrintPVTable)
      return print(st, linesPerPage, charsPerLine, header, lines, err);
    err = "No table to print";
    return false;
  }
  // Other pages fail with err left as it was; PagesPrint1Click turns them away beforehand with
  // CanCopyPage.
  return false;
}

void PagesPrint1Click(TMainForm& form) {
  const int page = form.TabbedNotebook1->currentIndex();
  if (!CanCopyPage(page)) {
    ShowLuskMessage(" Sorry !", "Cannot print this page", 0);
    return;
  }
  auto& dialog = PrinterAccess().PrintDialog;
  if (!dialog) return;
  std::unique_ptr<QPagedPaintDevice> printer =
      dialog(&form, QStringLiteral("Morlane Printout"), 333496);
  // No printer means there is nothing to print on, and the command ends without a message.
  if (!printer) return;
  SetBusyWindow(form, true);
  QFont font = form.font();
  if (form.ContentsTable) font = form.ContentsTable->font();
  font = PrinterFont(font);
  const QFontMetrics fm(font, printer.get());
  // The paint area in the printer's own pixels: 8 inches wide at 600 dots per inch gives 4800. The
  // line and character counts below divide it by font sizes in the same unit.
  const QRect area = printer->pageLayout().paintRectPixels(printer->logicalDpiX());
  const int linesPerPage = PrintLinesPerPage(area.height(), fm.height());
  const int charsPerLine = PrintCharsPerLine(area.width(), fm.averageCharWidth());
  const QLocale loc = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  const std::string header = PrintHeaderLine(
      S(loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
        loc.toString(now.time(), QLocale::LongFormat)));
  std::vector<std::string> lines;
  std::string err;
  if (!PrintedPageLines(form, page, linesPerPage, charsPerLine, header, lines, err)) {
    // The printer is let go and the window enabled before the box appears, so neither is held
    // while the user reads it.
    printer.reset();
    SetBusyWindow(form, false);
    ShowMsg(MsgKind::Error, "Printing Error\n" + WithoutRoutineTrace(err), true, 700);
    return;
  }
  const auto paint = [&](QPainter& p) { return PaintPrintLines(p, *printer, font, lines, linesPerPage); };
  bool printed = false;
  // A real QPrinter is handed to PrintWhole; any other paged device is painted directly with a
  // painter opened and closed here.
  if (auto* qp = dynamic_cast<QPrinter*>(printer.get())) {
    printed = PrintWhole(*qp, paint, err);
  } else {
    QPainter p;
    printed = p.begin(printer.get()) && paint(p);
    // end() stands first so that it is called even after a failed paint; its own failure also
    // counts as not printed.
    if (p.isActive()) printed = p.end() && printed;
    if (!printed)
      err = "Cannot print on " + (PrinterAccess().Describe ? PrinterAccess().Describe(*printer)
                                                            : std::string("the printer"));
  }
  // The device goes only after painting has ended and Describe has been asked about it; the paint
  // lambda refers to it and must not be called after this.
  printer.reset();
  SetBusyWindow(form, false);
  // A failure that comes back without a reason is passed over in silence.
  if (!printed && !err.empty()) ShowMsg(MsgKind::Error, WithoutRoutineTrace(err));
}

// ---- copying ------------------------------------------------------------------

void PagesCopy1Click(TMainForm& form) {
  TMainState& st = form.State;
  if (OldJobStillRunning(st)) return;
  const int page = form.TabbedNotebook1->currentIndex();
  QPlainTextEdit* memos[5] = {nullptr, form.TextMemo, form.VersionMemo, form.ClosureMemo,
                              form.ShockMemo};
  if (page >= pgMorlane && page <= pgShocks) {
    QPlainTextEdit* memo = memos[page];
    // A selection is copied by itself; without one the whole memo is copied.
    if (memo->textCursor().hasSelection()) {
      memo->copy();
    } else {
      memo->selectAll();
      memo->copy();
      // Takes away the highlight made by selectAll; the caret stays where that left it.
      QTextCursor c = memo->textCursor();
      c.clearSelection();
      memo->setTextCursor(c);
    }
  } else if (page == pgResults) {
    // This text is shown when no copy routine is installed; an installed one that fails can
    // replace it with its own reason.
    std::string err = "No results viewer";
    auto& copy = PageSeams().CopyPVTable;
    if (!copy || !copy(st, err)) {
      ShowMsg(MsgKind::Error, "Error: Could not complete copy\r\n" + WithoutRoutineTrace(err));
      return;
    }
  } else {
    ShowLuskMessage(" Sorry !", "Cannot copy this page", 0);
    return;
  }
  ShowTempMessage("Data copied to Clipboard", "", 1500);
}

// ---- close-down -----------------------------------------------------------------

bool PagesFormClose(TMainForm& form) {
  // Asks first and writes afterwards. Settings that cannot be written are told to the user but do
  // not keep the window open.
  TMainState& st = form.State;
  // A cancelled close changes nothing.
  if (!OfferSaveExperiment(st, "before quitting Morlane?")) return false;
  form.PlayWave("", false);
  HTMLHelpRequest(HelpCommand::Quit, 0);
  // Both go into Morlane.ini: a failure is told once, naming it.
  std::string err;
  const bool expKept = DefaultExpIni(st, true, st.VersionDir, st.ExperimentName, &err);
  // ReadWritePrefs adds its reason to the end of ErrorText, so the old length marks where it
  // begins. With 40 characters before and 25 added, substr(40) is the new reason, and the resize
  // to 40 removes it again once told.
  const std::size_t said = st.ErrorText.size();
  if (!ReadWritePrefs(st, true)) {
    TellSettingsNotWritten(PrefsFileName(st), st.ErrorText.substr(said));
    st.ErrorText.resize(said);
  } else if (!expKept) {
    TellSettingsNotWritten(PrefsFileName(st), err);
  }
  if (auto& close = PageSeams().ClosePPell) close(st);
  return true;
}

// ---- binding --------------------------------------------------------------------

void BindPages(TMainForm& form) {
  // A second call would connect every signal again and run each command twice.
  if (BinderOf(form) != nullptr) return;
  auto* binder = new TPageBinder(form);
  binder->setObjectName(QStringLiteral("PageBinder"));
  form.installEventFilter(binder);
  InstallDialogs(form);
  TMainState& st = form.State;
  // The handlers outlive this call. They may capture st, pages and form by reference because these
  // name objects that live as long as the form; a true local must be captured by value.
  TFormExpPages& pages = binder->Pages();
  st.Hooks.LoadExperiment = [&pages](TMainState& s, const std::string& path) {
    LoadExperiment(s, pages, path);
  };
  st.Hooks.SaveExpBtnClick = [&pages](TMainState& s) { return SaveExpBtnClick(s, pages); };

  QObject::connect(form.TabbedNotebook1, &QTabWidget::currentChanged, binder,
                   [binder](int page) { binder->Changed(page); });

  // The form is the context object, so the connections end with it. The wrapper drops the checked
  // flag that triggered carries.
  auto on = [&form](QAction* a, std::function<void()> f) {
    QObject::connect(a, &QAction::triggered, &form, [f = std::move(f)] { f(); });
  };
  auto onButton = [&form](QPushButton* b, std::function<void()> f) {
    QObject::connect(b, &QPushButton::clicked, &form, [f = std::move(f)] { f(); });
  };
  auto onShow = [&form](QMenu* m, std::function<void()> f) {
    QObject::connect(m, &QMenu::aboutToShow, &form, [f = std::move(f)] { f(); });
  };

  // Closure, shock and experiment files.
  onButton(form.SaveClosureBtn, [&] { SaveClosureBtnClick(st, pages); });
  onButton(form.LoadClosureBtn, [&] { LoadClosureBtnClick(st, pages); });
  onButton(form.SaveShockFileButton, [&] { SaveShockFileButtonClick(st, pages); });
  onButton(form.LoadShockFileButton, [&] { LoadShockFileButtonClick(st, pages); });
  onButton(form.ClearShocksButton, [&] { ClearShocksButtonClick(st, pages); });
  on(form.SaveClosureFile1, [&] { SaveClosureBtnClick(st, pages); });
  on(form.LoadClosureFile1, [&] { LoadClosureBtnClick(st, pages); });
  on(form.SaveShocksFile1, [&] { SaveShockFileButtonClick(st, pages); });
  on(form.LoadShocksFile1, [&] { LoadShockFileButtonClick(st, pages); });
  onButton(form.LoadExpBtn, [&] { LoadExpBtnClick(st, pages); });
  onButton(form.SaveExpBtn, [&] { SaveExpBtnClick(st, pages); });
  onButton(form.ChangeParamFileBtn, [&] { ChangeParamFileBtnClick(st, pages); });
  onButton(form.ChangeSolBtn, [&] {
    MethodHelpContext = 333336;
    TSolveMethodDlg dlg(&form, form.font().family());
    dlg.exec();
    // Called however the dialog was closed; MethodChanged carries the outcome.
    SolMethodDialogClosed(st, pages, MethodChanged);
  });

  // Menus as they open.
  onShow(form.Tools1, [&] {
    const TToolsMenuState s = ToolsMenuState(st, form.TabbedNotebook1->currentIndex());
    // The version folder has gone, so the items stay as they were.
    if (!s.Changed) return;
    form.DevurOzu1->setEnabled(s.DevurOzuEnabled);
    form.LoadClosureFile1->setVisible(s.ClosureItemsVisible);
    form.SaveClosureFile1->setVisible(s.ClosureItemsVisible);
    form.LoadShocksFile1->setVisible(s.ShockItemsVisible);
    form.SaveShocksFile1->setVisible(s.ShockItemsVisible);
  });
  onShow(form.File1, [&] {
    const int page = form.TabbedNotebook1->currentIndex();
    // The ampersand that marks the shortcut letter is taken out: "&Closure" is passed on as
    // "Closure".
    const TFileMenuState s =
        FileMenuState(st, page, S(form.TabbedNotebook1->tabText(page).remove(QLatin1Char('&'))));
    form.SaveOutputs->menuAction()->setEnabled(s.SaveOutputsEnabled);
    form.ExportToKALDREX1->setEnabled(s.ExportEnabled);
    form.Print1->setEnabled(s.PrintEnabled);
    form.Print1->setText(PagesL1(s.PrintCaption));
  });
  onShow(form.SaveOutputs, [&] {
    const TSaveOutputsMenu m = SaveOutputsMenuState(st);
    if (!m.Changed) return;
    // Must follow the order of the oi constants, with one action for each. If oiCount grows
    // without a new entry here, the last place is null and the loop below would call through it.
    QAction* items[oiCount] = {form.SaveSolutionFile1, form.SaveXAC1, form.SaveUpdatedData1,
                               form.SaveUpdatedUlvoView1, form.SaveDecompOutput1,
                               form.SaveUlvoVoloutput1};
    for (int i = 0; i < oiCount; ++i) items[i]->setEnabled(m.Items[static_cast<std::size_t>(i)]);
    form.ZipOutputs1->setEnabled(m.Zip);
  });
  on(form.Options1, [&] {
    ShowOptionsDialog(st, &form, st.WorkDir);
    form.ApplyDeveloperMode();
  });
  on(form.Soraye1, [&] { ShowTobrekDialog(&form); });
  onShow(form.View1, [&] {
    // The answer is not used: the menu is brought up to date whether or not a job still runs.
    OldJobStillRunning(st);
    ApplyViewMenu(form);
  });
  for (QMenu* m : {form.ViewBase1, form.ViewFinal1, form.ViewVLDfile1})
    QObject::connect(m, &QMenu::aboutToShow, &form, [&form] { ApplyViewMenu(form); });

  // Saving outputs and exporting.
  on(form.SaveSolutionFile1, [&] { SaveOutputItem(st, oiSolution); });
  on(form.SaveXAC1, [&] { SaveOutputItem(st, oiXac); });
  on(form.SaveUpdatedData1, [&] { SaveOutputItem(st, oiUpdCore); });
  on(form.SaveUpdatedUlvoView1, [&] { SaveOutputItem(st, oiUpdView); });
  on(form.SaveDecompOutput1, [&] { SaveOutputItem(st, oiDecomp); });
  on(form.SaveUlvoVoloutput1, [&] { SaveOutputItem(st, oiVolume); });
  on(form.ZipOutputs1, [&] { ZipOutputs(st); });
  on(form.ExportToKALDREX1, [&] { ExportToKALDREX(st); });

  // Viewing.
  const std::pair<QAction*, int> items[] = {
      {form.BaseCore1, viBaseCore},     {form.BaseUlvoView1, viBaseView},
      {form.BaseTaxRates1, viBaseRates}, {form.GEElasticities1, viGEElast},
      {form.PEElasticities1, viPEElast}, {form.FinalCore1, viFinalCore},
      {form.UpdatedUlvoViewOutput1, viFinalView}, {form.UpdatedTaxRates1, viFinalRates},
      {form.DecompOutput1, viDecomp},    {form.UlvoVolOutput1, viVolume},
      {form.Sets1, viSets}};
  // The item number is copied into each handler, as the array it comes from ends with this
  // function.
  for (const auto& [action, item] : items) on(action, [&st, item = item] { ViewItem(st, item); });
  QAction* vld[8] = {form.ViewVldMain, form.ViewCondensation, form.ViewVldDecomp,
                     form.ViewVldShocks, form.ViewVldUlvoView, form.ViewVldUlvoVol,
                     form.ViewVldPEElast, form.ViewVldPricelas};
  for (int i = 0; i < 8; ++i) on(vld[i], [&st, i] { ViewVldItem(st, i); });
  on(form.ViewLogFile1, [&] { ViewLogFile(st); });
  on(form.XACfile1, [&] { ViewXacFile(st); });
  on(form.ParametersText1, [&] { ParametersText1Click(st, pages); });
  on(form.SetsandVariables1, [&] { SetsandVariables(st); });
  on(form.AccuracySummary1, [&] { AccuracySummary(st); });
  on(form.ViewOtherTextFile1, [&] { OpenOtherTextFile(st, st.VersionDir); });
  on(form.ResultsusingPellane1, [&] {
    // Before a solve EnterResultsPage returns false, and the viewer is not started.
    if (EnterResultsPage(st)) OpenInPellane(st, SolutionFileToView(st));
  });
  on(form.ResultsusingDravik1, [&] {
    if (EnterResultsPage(st)) OpenInDravik(st, SolutionFileToView(st));
  });
  on(form.ViewTempDirTextfiles, [&] { ViewTempDirText(st); });
  on(form.ViewTempDirHAR, [&] { ViewTempDirHar(st); });

  // Copy, print, help, about, exit.
  on(form.Copy1, [&] { PagesCopy1Click(form); });
  on(form.Print1, [&] { PagesPrint1Click(form); });
  on(form.PrintSetup1, [&] {
    if (auto& setup = PrinterAccess().PrintSetup) setup(&form);
  });
  on(form.Contents1, [] { HTMLHelpRequest(HelpCommand::Contents, 0); });
  // The topic follows the page in front at the time of the click: the closure page, 3, gives 598 +
  // 3 = 601.
  on(form.CurrentPage1,
     [&] { ShowHelpContext(PageHelpContext(form.TabbedNotebook1->currentIndex())); });
  on(form.WhatsNew1, [] { ShowHelpContext(333096); });
  on(form.About1, [&] {
    ShowAboutBox(form.windowIcon(), "Morlane", st.WorkDir, false, 0,
                 [&form] { form.AboutBoxIconClick(); }, st.IniFileName, st.IniDir, 3.53);
  });
  // Goes through close() so that the event filter asks the same questions as for the window's own
  // close button.
  on(form.Exit1, [&] { form.close(); });
  // No page change has happened yet, so the Copy item is set here for the page the window starts
  // on.
  form.Copy1->setEnabled(CanCopyPage(form.TabbedNotebook1->currentIndex()));
}

}  // namespace kx
