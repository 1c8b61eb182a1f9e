// Dravik's main window, the model-text editor: its creation, start,
// activation and closing, its messages and caption, and files dragged on it.
#include "editor/editform_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/helpwin_gui.h"

#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/edtools_gui.h"
#include "editor/mrufiles_gui.h"
#include "editor/vldlexer_gui.h"
#include "foundations/vyutil.h"
#include "foundations/vyabout_gui.h"
#include "hardata/btn5_gui.h"
#include "hardata/quots.h"
#include "hardata/quotseek_gui.h"
#include "hardata/usehtmlhelp.h"
#include "platform/textutil.h"
#include "foundations/menukeys_gui.h"
#include "platform/pathname_gui.h"
#include "foundations/screenfit_gui.h"

namespace kx {
namespace {

// Shown by RunFirstActivation through FlashCaption, so it gives way to NormalCaption when the
// caption timer runs out.
const char* const kTitleLine = "Quillet - the model-text editor of Dravik";

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TEditorForm::TEditorForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(PathToQString(EditorCaption(true, "", "")));
  QFont wf = font();
  wf.setPointSize(8);
  // The resting height of the status panel: 2.8 * 8 is 22.4, rounded to 22. FlashPanelTimerTimer
  // goes back to it after a taller message.
  normalStatusHeight_ = static_cast<int>(std::lround(2.8 * 8));
  // The first parser is also kept under its own type, because SetFolders loads the word script
  // through vldLexer_. All five are children of the form and are shared by the pages.
  parsers_[0] = vldLexer_ = new TVldLexer(this);
  parsers_[1] = new TPlainLexer(this);
  parsers_[2] = new TCmfLexer(this);
  parsers_[3] = new QsciLexerHTML(this);
  parsers_[4] = new QsciLexerFortran(this);
  parsers_[0]->setObjectName("VELDO_Parser");
  parsers_[1]->setObjectName("PlainText_Parser");
  parsers_[2]->setObjectName("CMF_Parser");
  parsers_[3]->setObjectName("HTML_Parser");
  parsers_[4]->setObjectName("FOR_Parser");
  // Until the settings are read, every parser shows the default editor font.
  SetParserFont();
  DefPath = DefaultDefPath();
  Settings.DefPath = DefPath;
  // Questions from saving go through Ask, so a Peripherals.Ask hook answers them as well.
  saves_.Hooks.Ask = [this](MsgKind k, const std::string& t, TAskButtons b, int h) { return Ask(k, t, b, h); };
  saves_.Hooks.FlashCaption = [this](const std::string& t) { FlashCaption(t); };

  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tabs_ = new QTabBar(central);
  QFont bold = tabs_->font();
  bold.setBold(true);
  tabs_->setFont(bold);
  tabs_->setVisible(false);
  stack_ = new QStackedWidget(central);
  lay->addWidget(tabs_);
  lay->addWidget(stack_, 1);
  setCentralWidget(central);
  BuildStartPage();
  BuildMenus();
  BuildStatusPanel();
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { TabChanged(i); });

  flashTimer_.setSingleShot(true);
  connect(&flashTimer_, &QTimer::timeout, this, [this] { FlashPanelTimerTimer(); });
  captionTimer_.setSingleShot(true);
  connect(&captionTimer_, &QTimer::timeout, this, [this] { CaptionTimerTimer(); });
  setAcceptDrops(true);
  resize(900, 650);
  RefreshVisibility();
  new TEditorTools(this);
  KeepMenuShortcutsCurrent(this);
}

// The form's child objects are deleted only after this body has run, so the shared lexers still
// exist while the memos let go of them.
TEditorForm::~TEditorForm() {
  // Pages' memos hold the shared lexers; let them go first.
  for (int i = 0; i < TabCount(); ++i)
    if (QsciScintilla* m = Entry(i)->Memo) m->setLexer(nullptr);
}

void TEditorForm::SetFolders(const std::string& keepDir, const std::string& tempDir,
                             const std::string& programDir) {
  keepDir_ = keepDir;
  tempDir_ = tempDir;
  programDir_ = programDir;
  // Without a folder to keep settings in, the name stays empty and RunFirstActivation restores no
  // placement.
  placementFile_ = keepDir.empty() ? std::string() : JoinPath(keepDir, "Quillet.ini");
  SetApplicationHelpFile(JoinPath(programDir, "Quillet.hlp"));
  AddProgramHelpFile(EditorHelpFile());
  AddProgramHelpFile(AnalysisHelpFile());
  SetUpQuoteMenu(programDir, MenuAction("Wisdom1"));
  quoteLabel_->setText(BytesText(PickedQuotation()));
  if (!programDir.empty()) {
    std::string script = JoinPath(programDir, "kald-an.txt");
    std::string err;
    if (SafeFileExists(script)) vldLexer_->LoadWordScript(script, err);
  }
  // Taken after the word script has been loaded, so each scheme records its parser as the script
  // left it. Both arrays use the same index.
  for (int i = 0; i < kNumParsers; ++i) builtInSchemes_[static_cast<std::size_t>(i)] = SaveLexerScheme(*parsers_[static_cast<std::size_t>(i)]);
}

void TEditorForm::FindTranslator() {
  std::string path;
  FindPackageFile("veldo.exe", path);
  // Paths are kept to 255 bytes. VldExe ends up empty when the search puts nothing in path.
  VldExe = path.substr(0, 255);
}

void TEditorForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // At least 14.5 Open buttons wide and a third of the screen high.
  const int minW = ToolButton("OpenButton")->sizeHint().width() * 29 / 2;
  const int minH = screen() ? screen()->geometry().height() / 3 : 0;
  // Setting a minimum can itself resize the window and bring this event again; the comparison ends
  // that after one round. The width multiplies before it halves, so a button of 41 gives 1189 / 2
  // = 594.
  if (minimumWidth() != minW || minimumHeight() != minH) setMinimumSize(minW, minH);
  LayoutStartPage();
}

// ---------------------------------------------------------------------------
// Start, activation, closing

void TEditorForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Later shows, such as after hiding the window, must not make the link or hand over the command
  // line a second time.
  if (!shownOnce_) {
    shownOnce_ = true;
    tabs_->setVisible(TabCount() > 0);
    RefreshVisibility();
    // A link set beforehand is kept, and the factory is called only when there is none. The
    // command line goes over next, once the link exists either way.
    if (AnalyseFactory && !analyse_) SetAnalyseLink(AnalyseFactory(this));
    if (analyse_) analyse_->SetCommandLine(CmdLine);
    UpdateFrontItems();
    // While a flashed caption is running, its timer will set the normal one.
    if (!captionTimer_.isActive()) setWindowTitle(PathToQString(NormalCaption()));
    // The first activation may never come without a window system that
    // activates windows; its work still runs once.
    QTimer::singleShot(0, this, [this] {
      // This runs from the event loop, after the show event; if a real activation came first, the
      // flag is already cleared.
      if (firstActivation_) FormActivate();
    });
  }
}

void TEditorForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Qt sends this event both when the window gains and when it loses activation; only the gain
  // counts.
  if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  FormActivate();
}

void TEditorForm::FormActivate() {
  // The help file is one setting for the whole application and the analysis window uses another,
  // so each activation puts the editor's back.
  SetApplicationHelpFile(EditorHelpFile());
  if (firstActivation_) RunFirstActivation();
}

std::string TEditorForm::EditorHelpFile() const { return JoinPath(programDir_, "dravquil.chm"); }
std::string TEditorForm::AnalysisHelpFile() const { return JoinPath(programDir_, "dravik.chm"); }

// Help opened during call uses the analysis window's file; the editor's is set again as soon as
// call returns.
void TEditorForm::AnalysisHelp(const std::function<void()>& call) {
  SetApplicationHelpFile(AnalysisHelpFile());
  call();
  SetApplicationHelpFile(EditorHelpFile());
}

std::string TEditorForm::PickedQuotation() const {
  if (Peripherals.Quotation) return Peripherals.Quotation();
  std::string quote;
  PickQuote(quote);
  return quote;
}

void TEditorForm::RunFirstActivation() {
  if (!firstActivation_) return;
  // Cleared before the work, because a message box shown below can cause another activation, which
  // must not start all this again.
  firstActivation_ = false;
  // Every action gets the general context first and the table then overrides some; the other order
  // would wipe out the table's values.
  for (QAction* a : findChildren<QAction*>()) a->setProperty("helpContext", 1);
  const std::pair<const char*, int> contexts[] = {
      {"Tools1", 88888899}, {"Backups1", 88888895}, {"Gloss1", 88888891}, {"Find1", 3434563},
      {"SeeInf1", 88888898}, {"SeeLog1", 88888898}, {"SeeWarnings1", 88888894}};
  for (const auto& [name, context] : contexts) {
    // A name may belong to an action or to a menu. A menu carries the context on its menuAction,
    // so both are tried.
    if (QAction* a = MenuAction(name)) a->setProperty("helpContext", context);
    if (auto* m = findChild<QMenu*>(name)) m->menuAction()->setProperty("helpContext", context);
  }
  if (Peripherals.HintOfTheDay) hintLabel_->setText(BytesText(Peripherals.HintOfTheDay()));
  if (!placementFile_.empty()) RestorePlacement(placementFile_, this);
  if (Peripherals.DidYouKnow) didYouKnowLabel_->setText(BytesText(Peripherals.DidYouKnow()));
  FlashCaption(kTitleLine);
  // With no command processor named, the start ends at the message and the translator is not
  // looked for.
  if (Trim(ComspecValue()).empty()) {
    ShowMsg(MsgKind::Error, NoBatchRunnerText(programDir_), false, 88888890);
    return;
  }
  if (VldExe.empty() || !SafeFileExists(VldExe)) FindTranslator();
}

// Each modified page is brought to the front and asked about before the analysis window is told to
// close. One refusal keeps the program open, though pages dealt with before it may already have
// been saved.
void TEditorForm::closeEvent(QCloseEvent* e) {
  for (int i = 0; i < TabCount(); ++i) {
    TEditorEntry& en = *Entry(i);
    if (!en.Modified) continue;
    SelectTab(i);
    if (!saves_.MayClose(en, [&] { return SaveEntry(en); })) {
      e->ignore();
      return;
    }
  }
  // The analysis window may still refuse. Only without one does the editor call DoIni itself.
  if (analyse_) {
    bool cancel = false;
    analyse_->CloseDown(cancel);
    if (cancel) {
      e->ignore();
      return;
    }
  } else {
    DoIni(true);
  }
  closing_ = true;
  e->accept();
  // The other windows are the analysis window's and end with the process.
  if (endsProgram_) QCoreApplication::quit();
}

TAnswer TEditorForm::Ask(MsgKind kind, const std::string& text, TAskButtons buttons, int help) {
  if (Peripherals.Ask) return Peripherals.Ask(kind, text, buttons, help);
  QMessageBox::StandardButtons b = buttons == TAskButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                   : buttons == TAskButtons::OkCancel
                                       ? QMessageBox::Ok | QMessageBox::Cancel
                                       : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  QMessageBox box(kind == MsgKind::Error ? QMessageBox::Critical
                  : kind == MsgKind::Warning ? QMessageBox::Warning
                                             : QMessageBox::Question,
                  "Quillet", PathToQString(text), b, this);
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    case QMessageBox::Ok: return TAnswer::Ok;
    // Any result other than Yes, No or Ok counts as Cancel.
    default: return TAnswer::Cancel;
  }
}

// ---------------------------------------------------------------------------
// Messages and caption

void TEditorForm::StatusMsg(const std::string& text, int code) { StatusMsgText(PathToQString(text), code); }

void TEditorForm::StatusMsgText(const QString& text, int code) {
  // Stops the timer of an earlier message, which could otherwise clear this one too soon.
  flashTimer_.stop();
  QPalette pal = flashPanel_->palette();
  pal.setColor(QPalette::Window, code == 1 ? QColor(0, 128, 0) : QColor(255, 0, 0));
  pal.setColor(QPalette::WindowText, Qt::white);
  flashPanel_->setPalette(pal);
  QFont f = flashPanel_->font();
  f.setBold(true);
  flashPanel_->setFont(f);
  if (code == 2) QApplication::beep();
  // Height and duration both follow from the text, so a long message can make the panel taller for
  // a while.
  const TStatusTiming t = StatusTimingFor(TextBytes(text), normalStatusHeight_);
  statusPanel_->setFixedHeight(t.Height);
  flashPanel_->setText(" " + text);
  // Kept after the panel is cleared, so that FlashPanelClick can show the message again.
  lastMsg_ = text;
  lastCode_ = code;
  flashTimer_.start(t.Milliseconds);
}

QString TEditorForm::StatusText() const { return flashPanel_->text(); }
int TEditorForm::StatusTimerInterval() const { return flashTimer_.isActive() ? flashTimer_.interval() : 0; }
// setFixedHeight also sets the maximum height, so a panel not on screen still answers with the
// height it was last given.
int TEditorForm::StatusPanelHeight() const { return statusPanel_->height() > 0 && statusPanel_->isVisible()
                                                        ? statusPanel_->height()
                                                        : statusPanel_->maximumHeight(); }

// Puts back colours, font and height but leaves lastMsg_ and lastCode_ alone.
void TEditorForm::FlashPanelTimerTimer() {
  flashTimer_.stop();
  flashPanel_->setText("");
  QPalette pal = flashPanel_->palette();
  pal.setColor(QPalette::Window, palette().color(QPalette::Button));
  pal.setColor(QPalette::WindowText, Qt::black);
  flashPanel_->setPalette(pal);
  QFont f = flashPanel_->font();
  f.setBold(false);
  flashPanel_->setFont(f);
  statusPanel_->setFixedHeight(normalStatusHeight_);
}

void TEditorForm::FlashPanelClick() {
  // The repeat runs its full time again, and code 2 beeps again.
  if (!lastMsg_.isEmpty()) StatusMsgText(lastMsg_, lastCode_);
}

void TEditorForm::FlashCaption(const std::string& text) {
  setWindowTitle(PathToQString(text));
  // Starting a running timer begins its time anew: a caption flashed 3 seconds after another still
  // gets its own 5 seconds.
  captionTimer_.start(5000);
}

std::string TEditorForm::NormalCaption() const {
  // The file is named only while the tabs are visible, even if a page is active.
  const TEditorEntry* e = ActiveEntry();
  return EditorCaption(analyse_ != nullptr, analyse_ ? analyse_->LoadedSolutionName() : std::string(),
                       e && TabsVisible() ? e->FileName : std::string());
}

int TEditorForm::CaptionTimerInterval() const {
  return captionTimer_.isActive() ? captionTimer_.interval() : 0;
}

void TEditorForm::CaptionTimerTimer() {
  captionTimer_.stop();
  setWindowTitle(PathToQString(NormalCaption()));
}

// ---------------------------------------------------------------------------
// Layout and dragged files

void TEditorForm::Btn5Click(int layout) {
  QScreen* s = screen();
  if (!s) return;
  const QRect wa = s->availableGeometry();
  if (wa.isEmpty()) return;
  // A maximised or minimised window has to be normal before a rectangle of its own can apply to
  // it.
  showNormal();
  const TLayoutRect r = EditorLayoutRect({wa.x(), wa.y(), wa.width(), wa.height()}, layout);
  // The layout's rectangle is the whole window, its frame and title bar too;
  // a window that cannot be that small is moved in to stay whole.
  const QMargins frame = ExpectedFrame(this);
  // With a frame of 8 at the sides and bottom and 30 on top, an 800 by 600 rectangle at 0,0 leaves
  // contents of 784 by 562 at 8,30.
  QRect want = QRect(r.Left, r.Top, r.Width, r.Height).marginsRemoved(frame);
  want.setSize(want.size().expandedTo(minimumSize().expandedTo(minimumSizeHint())));
  PlaceOnScreen(this, want);
}

// True means the event has been dealt with, even if the drag was refused; false leaves it to the
// normal handling.
bool TEditorForm::TakeFileDrag(QEvent* e) {
  const QEvent::Type t = e->type();
  if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
  // The drag enter and drag move events derive from QDropEvent, so one cast serves all three
  // types.
  auto* d = static_cast<QDropEvent*>(e);
  const QMimeData* m = d->mimeData();
  QString file;
  if (m && m->hasUrls())
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) {
        file = u.toLocalFile();
        break;
      }
  // Dragged text and web links end here, so a page's text control can still take them.
  if (file.isEmpty()) return false;
  // Only ever a copy: a Move would have the file manager delete the original.
  if (!(d->possibleActions() & Qt::CopyAction)) {
    // Refused but still reported as handled; otherwise the text control would get the event.
    d->ignore();
    return true;
  }
  d->setDropAction(Qt::CopyAction);
  d->accept();
  // The viewer opens the first file; the editor itself does nothing with it.
  if (t == QEvent::Drop && analyse_) analyse_->OpenDroppedFile(QStringToPath(file));
  return true;
}

void TEditorForm::dragEnterEvent(QDragEnterEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dragEnterEvent(e);
}

void TEditorForm::dragMoveEvent(QDragMoveEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dragMoveEvent(e);
}

void TEditorForm::dropEvent(QDropEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dropEvent(e);
}

bool TEditorForm::eventFilter(QObject* obj, QEvent* ev) {
  // A page's text control would paste a dropped file's name as text.
  if (obj != flashPanel_ && obj != caretPanel_ && TakeFileDrag(ev)) return true;
  if (obj == flashPanel_ && ev->type() == QEvent::MouseButtonPress) {
    FlashPanelClick();
    return true;
  }
  if (obj == caretPanel_ && ev->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(ev);
    // The right button marks the caret's line, any other button lists the marks.
    if (me->button() == Qt::RightButton)
      AddBookmark();
    else
      ListBookmarks();
    return true;
  }
  if (ev->type() == QEvent::MouseButtonRelease) {
    TEditorEntry* e = ActiveEntry();
    // The filter sees the release before the text control does. The message therefore waits for
    // the event loop, when the control has finished with the click, and the event itself still
    // passes on below.
    if (e && obj == e->Memo->viewport() && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton)
      QTimer::singleShot(0, this, [this] { ShowMarkerMessageAtCaret(); });
  }
  return QMainWindow::eventFilter(obj, ev);
}

}  // namespace kx
