/*
 * Runs the chart window: tables arrive as text, are joined under one another in Tab, and are shown
 * as a plot or a grid of numbers. Tab is the source of the rest: after it changes, SimTabToChart
 * refills Data, the grid and the plot, while BuildChart merely turns the controls and fields into
 * a new look. The constructor makes the widgets; FormCreate must follow, as it finds the folders
 * and reads the settings, and FormClose writes them back. Routines that fail leave their reason in
 * ErrText for ShowProgramError.
 */
#include "charting/chart2_gui.h"
#include "foundations/savename_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/settingsfile.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <array>
#include <cmath>
#include <filesystem>

#include "foundations/bytetext_gui.h"
#include "platform/userfile_gui.h"
#include "charting/chartedit_gui.h"
#include "charting/charttext_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/fontdlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "charting/numgrid_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/printsetup_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/savename_gui.h"
#include "foundations/vyabout_gui.h"
#include "hardata/locdirs.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/simtab_gui.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"
#include "platform/pathcase.h"
#include "platform/pathjoin.h"

namespace kx {

namespace {

// The wait cursor while a table comes in and is drawn.
class TBusyCursor {
 public:
  // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The
  // destructor sees to that on every way out of the scope.
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time, hence no copying.
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};


// The save dialog of a chart picture. The file written is the chosen name
// with the picture's extension in place of its own, so the question before
// replacing a file asks about that name, not about the one typed.
class TPictureSaveDialog : public QFileDialog {
 public:
  // ext is the picture's extension without a dot; own lists files that AcceptChosenName is to
  // guard.
  TPictureSaveDialog(const QString& ext, QWidget* owner, TOwnFiles own)
      : QFileDialog(owner), ext_(ext), own_(std::move(own)) {
    // the dialog's own question would ask about the typed name
    setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  // The picked file itself when its extension is the picture's in any case
  // (fig1.bmp stays fig1.bmp, no twin fig1.BMP beside it); else the name with
  // the picture's extension in place of its own.
  static QString WrittenName(const QString& chosen, const QString& ext) {
    // Only the last extension is replaced: with BMP, "plot.v2.png" becomes "plot.v2.BMP".
    const QFileInfo fi(chosen);
    // A name typed without the kind's extension gets it ("fig1" to "fig1.BMP").
    const QString named = fi.suffix().compare(ext, Qt::CaseInsensitive) == 0
                              ? chosen
                              : PathToQString(JoinPath(QStringToPath(fi.path()),
                                                       QStringToPath(fi.completeBaseName() + "." + ext)));
    // The file there under the name in other letters is the one meant.
    return PathToQString(UserFileName(QStringToPath(named)));
  }
  // Returning without calling the base class keeps the dialog open, and this is how a refused name
  // or a "No" lets the user choose again. The checks run in order: folder, guarded file, then the
  // question about replacing.
  void accept() override {
    const QStringList files = selectedFiles();
    // a folder is opened by the base dialog
    if (files.isEmpty() || QFileInfo(files.first()).isDir()) {
      QFileDialog::accept();
      return;
    }
    // SaveChartAs derives the name in the same way after the dialog closes, so the question asked
    // here is about the file that will be written.
    const QFileInfo written(WrittenName(files.first(), ext_));
    // Lintrop's settings and the suite's programs are never saved over: the
    // dialog stays for another name.
    if (!AcceptChosenName(QStringToPath(written.filePath()), own_)) return;
    // A link whose file is not there yet makes a new file: nothing to replace.
    if (written.exists()) {
      const auto answer = QMessageBox::warning(
          this, windowTitle(), QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(written.fileName()),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer != QMessageBox::Yes) return;
    }
    QFileDialog::accept();
  }

 private:
  QString ext_;
  TOwnFiles own_;
};

}  // namespace

// Builds the widgets with neutral contents; folders, settings and the first picture are left to
// FormCreate. The tool panel has to exist before the colours are set, because the setters paint
// its colour panels.
TChartDlg::TChartDlg(TChartServices services, QWidget* parent)
    : QMainWindow(parent), Printer(std::make_unique<QPrinter>()), Services(std::move(services)) {
  setObjectName("ChartDlg");
  setWindowTitle(BytesText(kLintropTitle));
  // Closing hides the window and does not delete the object; its owner does that.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // What the window's refusals of a character call its texts' holder.
  SetTextHolder(this, QStringLiteral("The chart"),
                QStringLiteral("A chart's labels, series names and titles are single-byte (Latin-1) text, which has "
                               "no such character: type it otherwise (such as \"EUR\" for \"\u20ac\") or leave it out."));
  Chart = new TChartPlot(Data);
  Chart->setObjectName("Chart");
  connect(Chart, &TChartPlot::seriesClicked, this, [this](int series, int point, const QPoint& at) {
    // an X-Y point tips its category, any other series its name
    const QString tip = SeriesType == kXYScatter
                            ? ChartText(Data.CategoryLabels[static_cast<std::size_t>(point)])
                            : Chart->SeriesTitle(series);
    ChartClickSeries(tip, at);
  });
  // The plot and the grid share one place in a stack, and Toggle1Click chooses which of them is
  // seen.
  StringGrid1 = new TNumbersGrid;
  StringGrid1->setObjectName("StringGrid1");
  Stack = new QStackedWidget;
  Stack->addWidget(Chart);
  Stack->addWidget(StringGrid1);
  MakeToolPanel();
  auto* central = new QWidget;
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(ToolPanel);
  v->addWidget(Stack, 1);
  setCentralWidget(central);
  MakeMenu();
  TipTimer = new QTimer(this);
  TipTimer->setObjectName("TipTimer");
  TipTimer->setInterval(1000);
  // The timer fires once, 1000 ms after its start, and takes the tip away.
  TipTimer->setSingleShot(true);
  connect(TipTimer, &QTimer::timeout, this, &TChartDlg::TipTimerTimer);
  SetBkColor(WinColour(0xFFFF00));
  SetLineColor(WinColour(0));
  CopyFlags = kSimTabWithLabels | kSimTabWithTotals;
  // Services that the caller left empty get the standard ones. The code below calls most of them
  // without a test, so they must be filled here.
  if (!Services.SetDefaultFont) Services.SetDefaultFont = [](QFont& f) { SetDefaultFont(f); };
  if (!Services.HelpTopic) Services.HelpTopic = [](int topic) { ShowHelpContext(topic); };
  if (!Services.HelpContents)
    Services.HelpContents = [] { HTMLHelpRequest(HelpCommand::Contents, 0); };
  if (!Services.ShowAboutBox)
    Services.ShowAboutBox = [](QWidget*, const std::string& keep, const std::string& ini,
                               const std::string& temp) {
      ShowAboutBox(QApplication::windowIcon(), kLintropTitle, temp, false, kLintropAboutHelp,
                   nullptr, ini, keep, 1.5);
    };
}

TChartDlg::~TChartDlg() = default;

// Builds the menus through one helper, which gives each action a caption, an object name and its
// handler.
void TChartDlg::MakeMenu() {
  QMenuBar* mb = menuBar();
  mb->setObjectName("MainMenu1");
  // Without a menu the action is put straight on the menu bar and acts at once when clicked, as
  // Exit, Font and Toolbar do.
  auto act = [this](QMenu* menu, const char* name, const char* caption, void (TChartDlg::*slot)()) {
    QAction* a = menu ? menu->addAction(BytesText(caption))
                      : menuBar()->addAction(BytesText(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  Exit1 = act(nullptr, "Exit1", "E&xit", &TChartDlg::Exit1Click);
  Delete1 = mb->addMenu(QStringLiteral("&Delete"));
  Delete1->setObjectName("Delete1");
  // The items are enabled or greyed when the menu is about to open, so they need no upkeep when
  // the table changes.
  connect(Delete1, &QMenu::aboutToShow, this, &TChartDlg::Delete1Click);
  DelSeries1 = act(Delete1, "DelSeries1", "&Series...", &TChartDlg::DelSeries1Click);
  DelCategories1 = act(Delete1, "DelCategories1", "&Categories", &TChartDlg::DelCategories1Click);
  DelAll1 = act(Delete1, "DelAll1", "&All", &TChartDlg::DelAll1Click);
  QMenu* print = mb->addMenu(QStringLiteral("&Print"));
  print->setObjectName("Print1");
  Landscape1 = act(print, "Landscape1", "&Landscape", &TChartDlg::Landscape1Click);
  Portrait1 = act(print, "Portrait1", "&Portrait", &TChartDlg::Portrait1Click);
  PrintSetup = act(print, "PrintSetup", "Print &Setup", &TChartDlg::PrintSetupClick);
  QMenu* copy = mb->addMenu(QStringLiteral("&Copy"));
  copy->setObjectName("Copy1");
  CopyBitmap1 = act(copy, "CopyBitmap1", "as &Bitmap", &TChartDlg::CopyBitmap1Click);
  CopyMetafile1 = act(copy, "CopyMetafile1", "as &SVG (metafile)", &TChartDlg::CopyMetafile1Click);
  CopyNumbers1 = act(copy, "CopyNumbers1", "as &Numbers", &TChartDlg::CopyNumbers1Click);
  QMenu* save = copy->addMenu(QStringLiteral("Sa&ve to file"));
  save->setObjectName("Save1");
  SaveBitmap1 = act(save, "SaveBitmap1", "as &Bitmap", &TChartDlg::SaveBitmap1Click);
  SaveMetafile1 = act(save, "SaveMetafile1", "as &SVG (metafile)", &TChartDlg::SaveMetafile1Click);
  PasteNumbers1 = act(copy, "PasteNumbers1", "&Paste in (import) numbers", &TChartDlg::PasteNumbers1Click);
  Font1 = act(nullptr, "Font1", "&Font", &TChartDlg::Font1Click);
  ToolBar1 = act(nullptr, "ToolBar1", "&Toolbar", &TChartDlg::ToolBar1Click);
  Labels1 = act(nullptr, "Labels1", "&Labels", &TChartDlg::Labels1Click);
  Toggle1 = act(nullptr, "Toggle1", "&Numbers", &TChartDlg::Toggle1Click);
  QMenu* help = mb->addMenu(QStringLiteral("&Help"));
  help->setObjectName("Help1");
  Contents1 = act(help, "Contents1", "&Contents", &TChartDlg::Contents1Click);
  WhatsNew1 = act(help, "WhatsNew1", "What's &New", &TChartDlg::WhatsNew1Click);
  About1 = act(help, "About1", "&About", &TChartDlg::About1Click);
  AddHelpKey(this, [this] { Contents1Click(); });
  // the menu bar ends with an item without caption or action
  mb->addAction(QString())->setObjectName("Spare1");
}

// Builds the strip of controls above the chart. The check boxes share one handler, ClickSomeThing,
// because BuildChart reads all of them anew each time.
void TChartDlg::MakeToolPanel() {
  ToolPanel = new QWidget;
  ToolPanel->setObjectName("ToolPanel");
  auto* h = new QHBoxLayout(ToolPanel);
  h->setContentsMargins(4, 2, 4, 2);
  SeriesTypeRadioGroup = new QGroupBox(QStringLiteral("Chart Type"));
  SeriesTypeRadioGroup->setObjectName("SeriesTypeRadioGroup");
  SeriesTypeButtons = new QButtonGroup(this);
  auto* g = new QGridLayout(SeriesTypeRadioGroup);
  g->setContentsMargins(4, 2, 4, 2);
  // A caption's place in this list is its button id, and the id is used as SeriesType; reordering
  // the captions would change which chart each one draws.
  const char* types[4] = {"Lines", "Horizontal Bars", "Vertical Bars", "X-Y Scatter"};
  for (int i = 0; i < 4; ++i) {
    auto* rb = new QRadioButton(BytesText(types[i]));
    rb->setObjectName(QStringLiteral("SeriesType%1").arg(i));
    SeriesTypeButtons->addButton(rb, i);
    // Two columns, filled row by row: index 2 goes to row 1, column 0.
    g->addWidget(rb, i / 2, i % 2);
  }
  connect(SeriesTypeButtons, &QButtonGroup::idClicked, this, &TChartDlg::SeriesTypeRadioGroupClick);
  h->addWidget(SeriesTypeRadioGroup);

  auto* boxes = new QGridLayout;
  auto box = [&](QCheckBox*& cb, const char* name, const char* caption, int r, int c) {
    cb = new QCheckBox(BytesText(caption));
    cb->setObjectName(name);
    // The clicked signal comes from the user alone. Ticking a box from code, as FormCreate and
    // ReadWritePrefs do, therefore does not rebuild the chart.
    connect(cb, &QCheckBox::clicked, this, &TChartDlg::ClickSomeThing);
    boxes->addWidget(cb, r, c);
  };
  box(GradBarCheckBox, "GradBarCheckBox", "GradBar", 0, 0);
  box(GradBkCheckBox, "GradBkCheckBox", "GradBk", 1, 0);
  box(HGridCheckBox, "HGridCheckBox", "H Grid", 0, 1);
  box(VGridCheckBox, "VGridCheckBox", "V Grid", 1, 1);
  box(CheckBox3D, "CheckBox3D", "3D", 0, 2);
  box(LegendCheckBox, "LegendCheckBox", "Legend", 1, 2);
  box(PointsCheckBox, "PointsCheckBox", "Points", 0, 3);
  box(ColoredCheckBox, "ColoredCheckBox", "Coloured", 1, 3);
  h->addLayout(boxes);

  auto* lw = new QVBoxLayout;
  LineWidthLabel = new QLabel(QStringLiteral("Line width"));
  LineWidthLabel->setObjectName("LineWidthLabel");
  LineWidthSpinEdit = new QSpinBox;
  LineWidthSpinEdit->setObjectName("LineWidthSpinEdit");
  LineWidthSpinEdit->setRange(1, 10);
  LineWidthSpinEdit->setValue(1);
  LineWidthSpinEdit->setKeyboardTracking(false);
  // the value is changed by the arrows only
  if (auto* le = LineWidthSpinEdit->findChild<QLineEdit*>()) le->setReadOnly(true);
  connect(LineWidthSpinEdit, &QSpinBox::valueChanged, this, &TChartDlg::LineWidthSpinEditChange);
  lw->addWidget(LineWidthLabel);
  lw->addWidget(LineWidthSpinEdit);
  h->addLayout(lw);

  auto* colours = new QVBoxLayout;
  // Labels have no click signal, so the two colour panels and the switch label report their mouse
  // events through eventFilter.
  auto panel = [&](QLabel*& p, const char* name, const char* tip) {
    p = new QLabel;
    p->setObjectName(name);
    p->setToolTip(BytesText(tip));
    p->setFixedSize(36, 16);
    p->setAutoFillBackground(true);
    p->setFrameStyle(QFrame::Box | QFrame::Plain);
    p->installEventFilter(this);
  };
  panel(BkColorPanel, "BkColorPanel", "Back colour");
  panel(LineColorPanel, "LineColorPanel", "Line colour");
  SwitchLabel = new QLabel(QStringLiteral("switch"));
  SwitchLabel->setObjectName("SwitchLabel");
  SwitchLabel->setStyleSheet(QStringLiteral("color: red"));
  SwitchLabel->installEventFilter(this);
  colours->addWidget(BkColorPanel);
  colours->addWidget(SwitchLabel);
  colours->addWidget(LineColorPanel);
  h->addLayout(colours);

  auto* right = new QVBoxLayout;
  TransposeBtn = new QPushButton(QStringLiteral("Switch"));
  TransposeBtn->setObjectName("TransposeBtn");
  connect(TransposeBtn, &QPushButton::clicked, this, &TChartDlg::TransposeBtnClick);
  AAPBtn = new QRadioButton(QStringLiteral(" AAP"));
  AAPBtn->setObjectName("AAPBtn");
  AAPBtn->setToolTip(QStringLiteral("Adjust All Parameters"));
  // Qt does not let the checked button of an exclusive set be unchecked, and AAPBtnMouseDown has
  // to uncheck this one.
  AAPBtn->setAutoExclusive(false);
  connect(AAPBtn, &QRadioButton::pressed, this, &TChartDlg::AAPBtnMouseDown);
  right->addWidget(TransposeBtn);
  right->addWidget(AAPBtn);
  h->addLayout(right);

  auto* counts = new QVBoxLayout;
  CatCountLabel = new QLabel;
  CatCountLabel->setObjectName("CatCountLabel");
  SeriesCountLabel = new QLabel;
  SeriesCountLabel->setObjectName("SeriesCountLabel");
  counts->addWidget(CatCountLabel);
  counts->addWidget(SeriesCountLabel);
  h->addLayout(counts);
  h->addStretch(1);
}

// Acts when the mouse button is released over a colour panel or the switch label, and returns true
// so the event goes no further. All other events pass on to the base class.
bool TChartDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == BkColorPanel || watched == LineColorPanel) {
      BkColorPanelClick(static_cast<QLabel*>(watched));
      return true;
    }
    if (watched == SwitchLabel) {
      SwitchLabelClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// The colour fields are the chart's record of the colours; the panels merely display them.
QColor TChartDlg::BkColor() const { return bk_; }
QColor TChartDlg::LineColor() const { return line_; }

// Changes the field and its panel but not the plot; a caller that wants the change seen calls
// BuildChart afterwards, as SwitchLabelClick does after setting both colours.
void TChartDlg::SetBkColor(const QColor& c) {
  bk_ = c;
  QPalette p = BkColorPanel->palette();
  p.setColor(QPalette::Window, c);
  BkColorPanel->setPalette(p);
}

void TChartDlg::SetLineColor(const QColor& c) {
  line_ = c;
  QPalette p = LineColorPanel->palette();
  p.setColor(QPalette::Window, c);
  LineColorPanel->setPalette(p);
}

// ---- start and close ---------------------------------------------------------

bool TChartDlg::FormCreate() {
  // The base font is settled first, because ReadWritePrefs passes its name on when the settings
  // are read.
  QFont f = font();
  Services.SetDefaultFont(f);
  setFont(f);
  BaseFontName = FromChartText(f.family());
  QFont tf = f;
  tf.setPointSize(8);
  ToolPanel->setFont(tf);
  std::string log;
  // Without usable folders the start is given up here, before IniPath is set; ReadWritePrefs does
  // nothing while that path is empty.
  if (!CheckKeepAndTempDirs("Lintrop", "TempTest.$$$", TempDir, 0, 0, log, KeepDir)) return false;
  IniPath = KeepDir + "/" + kLintropIniName;
  HelpFile = QStringToPath(QCoreApplication::applicationFilePath()) + ".chm";
  SetApplicationHelpFile(HelpFile);
  // Needs IniPath from above, and must come before the boxes below are ticked from the fields it
  // fills.
  ReadWritePrefs(false);
  ErrText.clear();
  FreeSimTab(Tab, ErrText);
  Stack->setCurrentWidget(Chart);
  // BuildChart copies these boxes back into the fields. If they were not set from the settings
  // first, the first picture would replace the stored choices with the boxes' initial state.
  CheckBox3D->setChecked(See3D);
  LegendCheckBox->setChecked(ShowLegend);
  PointsCheckBox->setChecked(ShowPoints);
  ColoredCheckBox->setChecked(!Mono);
  if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
  LineWidth = 1;
  LineWidthSpinEdit->setValue(1);
  // The X-Y chart plots series 2 against series 1; series are counted from 1.
  XSeries = 1;
  YSeries = 2;
  CopyFlags = kSimTabWithLabels | kSimTabWithTotals;
  Data.FreeValues();
  Data.NSeries = 0;
  Data.NCategories = 0;
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    // Four fifths of the screen, centred: on 1920 by 1080 that is 1536 by 864, placed 192 from the
    // left and 108 from the top.
    resize(g.width() * 4 / 5, g.height() * 4 / 5);
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
  }
  BuildChart();
  return true;
}

// The flag makes a second close harmless: the settings are written and the table is freed once.
void TChartDlg::FormClose() {
  if (closed_) return;
  closed_ = true;
  ReadWritePrefs(true);
  Data.FreeValues();
  if (!FreeSimTab(Tab, ErrText)) ShowProgramError();
}

void TChartDlg::closeEvent(QCloseEvent* e) {
  FormClose();
  QMainWindow::closeEvent(e);
}

// Moves the settings in both directions through one TLintropPrefs. When writing, the record is
// filled from boxes and fields; when reading, they are filled from the record. A setting added to
// one half needs its line in the other, else it is lost at each start or close.
void TChartDlg::ReadWritePrefs(bool writing) {
  // The path is empty until FormCreate has found the folders, so a window that never started does
  // not write settings.
  if (IniPath.empty()) return;
  TLintropPrefs p;
  if (writing) {
    p.GradBk = GradBkCheckBox->isChecked();
    p.GradBar = GradBarCheckBox->isChecked();
    p.HGrid = HGridCheckBox->isChecked();
    p.VGrid = VGridCheckBox->isChecked();
    p.See3D = See3D;
    p.Mono = Mono;
    p.RotBotLab = RotBotLab;
    p.RotLeftLab = RotLeftLab;
    p.ShowPoints = ShowPoints;
    p.ShowLegend = ShowLegend;
    p.CatLabel = CatLabel;
    p.ValueLabel = ValueLabel;
    p.FontSize = FontSize;
    p.BkColor = WinColourNumber(BkColor());
    p.LineColor = WinColourNumber(LineColor());
    p.FontName = FontName;
    p.SeriesType = SeriesType;
    // Goes back with the rest, so that texts refused at the start can be kept in the file.
    p.Refused = RefusedPrefs;
  }
  std::string err;
  // The qualified name calls the free function; without kx:: the compiler would find this member
  // instead.
  if (!kx::ReadWritePrefs(IniPath, writing, p, BaseFontName, err)) {
    // the window is closing: the user can only be told
    TellSettingsNotWritten(IniPath, err);
    return;
  }
  if (writing) return;
  // From here on the call is a read that succeeded. The plot is not rebuilt here; FormCreate does
  // that at its end.
  GradBkCheckBox->setChecked(p.GradBk);
  GradBarCheckBox->setChecked(p.GradBar);
  HGridCheckBox->setChecked(p.HGrid);
  VGridCheckBox->setChecked(p.VGrid);
  See3D = p.See3D;
  Mono = p.Mono;
  RotBotLab = p.RotBotLab;
  RotLeftLab = p.RotLeftLab;
  ShowPoints = p.ShowPoints;
  ShowLegend = p.ShowLegend;
  CatLabel = p.CatLabel;
  ValueLabel = p.ValueLabel;
  FontSize = p.FontSize;
  SetBkColor(WinColour(p.BkColor));
  SetLineColor(WinColour(p.LineColor));
  FontName = p.FontName;
  SeriesType = p.SeriesType;
  RefusedPrefs = p.Refused;
  // The warning comes after the fields are set, with one line for each refused text.
  if (RefusedPrefs.empty()) return;
  std::string text = "The settings file " + IniPath + " holds texts the chart cannot hold:";
  for (const TRefusedPref& r : RefusedPrefs) text += "\r\n" + r.Key + " holds " + r.Why;
  ShowMsg(MsgKind::Warning, text + "\r\nThe chart shows their defaults instead; the file keeps them as they are "
                                   "until you set them anew.");
}

// ---- intake ----------------------------------------------------------------

void TChartDlg::RestoreAndFocus() {
  // Takes the window out of its minimized state before raising it.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// Takes in one table: the text handed over or, when that is empty, the clipboard. Both become a
// source function, so PasteAndAppend need not know where the text comes from.
void TChartDlg::HandleIntake(const std::string& text) {
  if (isMinimized()) showNormal();
  ClipTextSource src;
  if (!text.empty()) {
    src = BytesSource(text);
  } else {
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    // A clipboard with no text, or text that AcceptText turns down, ends the intake before the
    // beep and the count.
    if (md == nullptr || !md->hasText() || !AcceptText(this, md->text())) return;
    src = GetClipboardText;
  }
  QApplication::beep();
  if (isMinimized()) showNormal();
  PasteAndAppend(src);
  // Counts tables taken up for reading, including those that PasteAndAppend then refuses.
  ++IntakeCount;
}

// Reads a table into added, checks it, and only then joins it under Tab. Each refusal returns
// before Tab is touched, so the chart on screen stays as it was. The checks run from unreadable
// text to empty tables, control characters, values that cannot be drawn and an unequal number of
// categories.
void TChartDlg::PasteAndAppend(const ClipTextSource& src) {
  if (!src) return;
  SimTab added;
  bool pasted = false;
  {
    // The inner scope ends the wait cursor before a message box can open.
    TBusyCursor busy;
    pasted = PasteSimTab(src, added, ErrText);
  }
  // What the text is refused for is the user's to mend: no program error.
  const auto refuse = [this](const std::string& why) {
    // The window is brought forward before the message, and ErrText is emptied so its text does
    // not turn up in a later program error.
    RestoreAndFocus();
    ShowMsg(MsgKind::Error,
            "Lintrop cannot read the pasted text as a table, so nothing was added:\r\n" + why +
                "\r\nChange the table and send it again.",
            true, kChartValuesHelp);
    ErrText.clear();
  };
  if (!pasted) {
    refuse(WithoutRoutineNames(ErrText));
    return;
  }
  if (SimTabIsEmpty(added)) {
    refuse("it holds no rows, only empty lines");
    return;
  }
  if (const std::string control = ControlCharInTableText(added); !control.empty()) {
    refuse(control);
    return;
  }
  // Only the first table brings the window to the front; later ones are added without taking the
  // focus from the program that sends them.
  if (SimTabIsEmpty(Tab)) RestoreAndFocus();
  // A value the chart cannot draw is named, never drawn as 0; nothing changes.
  if (const std::string undrawable = UndrawableValuesText(added); !undrawable.empty()) {
    RestoreAndFocus();
    ShowMsg(MsgKind::Error, undrawable, true, kChartValuesHelp);
    return;
  }
  // Rows are series and columns are categories. A chart with 5 categories refuses a table with 4,
  // while the number of rows may differ. An empty Tab accepts any width.
  if (!SimTabIsEmpty(Tab) && Tab.NCol != added.NCol) {
    RestoreAndFocus();
    ShowMsg(MsgKind::Error,
            "Lintrop Size Mismatch:\r\nExisting series: " + std::to_string(Tab.NCol) +
                " categories\r\nIncoming series: " + std::to_string(added.NCol) + " categories",
            true, kSizeMismatchHelp);
    return;
  }
  bool charted = false;
  {
    TBusyCursor busy;
    // The chart is refilled only if the join succeeded, and drawn only if both did.
    charted = AppendSimTabUnder(Tab, added, ErrText) && SimTabToChart();
    // the first picture is drawn while the wait cursor shows
    if (charted) Chart->Picture();
  }
  if (!charted) ShowProgramError();
}

// Shows ErrText and then empties it. Emptying matters because TransposeChart adds to the text and
// does not replace it.
void TChartDlg::ShowProgramError() {
  RestoreAndFocus();
  ShowMsg(MsgKind::Error, "Program Error:\r\n" + ErrText, true, kProgramErrorHelp);
  ErrText.clear();
}

// Swaps series and categories. The swapped copy is finished before the old table is freed, so a
// failure to make it leaves Tab as it was. Its name is added to ErrText to show where the error
// came from.
bool TChartDlg::TransposeChart() {
  SimTab t;
  if (!MakeTransposedSimTab(Tab, t, ErrText) || !FreeSimTab(Tab, ErrText)) {
    ErrText += "[TransposeChart]";
    return false;
  }
  Tab = std::move(t);
  if (!SimTabToChart()) {
    ErrText += "[TransposeChart]";
    return false;
  }
  return true;
}

// ---- chart building ------------------------------------------------------------

void TChartDlg::ChartFont(QFont& f, float factor) const {
  f = QFont(ChartText(FontName));
  const int size = ChartFontSize(FontSize, factor);
  // Qt accepts point sizes above 0 only, so a small font with a small factor is held at 1.
  f.setPointSize(size > 0 ? size : 1);
}

// Brings everything shown into line with Tab. Data must be loaded first, since the step, the grid,
// the chart type and BuildChart all depend on it.
bool TChartDlg::SimTabToChart() {
  LoadChartData(Tab, Data);
  DataStep = ChartStep(Data, kLines);
  Chart->DataChanged();
  FillNumbersGrid();
  const int type = ChartTypeAfterLoad(SeriesType, Data.NSeries);
  if (type != SeriesType) {
    // The field and the radio button change together. Setting the button from code sends no
    // idClicked, so SeriesTypeRadioGroupClick is not run and the call below does the rebuilding.
    SeriesType = type;
    if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
    // no event processing here: an intake arriving now waits for the rebuilt chart
  }
  BuildChart();
  return true;
}

// Sets the grid's font and sizes, then fills it from Tab and makes each column as wide as its
// widest text. The same pad is given to the grid and added to the widths, so both must change
// together.
void TChartDlg::FillNumbersGrid() {
  QFont f(ChartText(FontName));
  f.setBold(false);
  f.setItalic(false);
  // widths are summed letter by letter: no pair may draw narrower than that
  f.setKerning(false);
  // Nine tenths of the chart's size, rounded and at least 1: size 10 gives 9.
  f.setPointSize(std::max(1, static_cast<int>(std::lround(FontSize * 0.9))));
  StringGrid1->setFont(f);
  StringGrid1->horizontalHeader()->setFont(f);
  StringGrid1->verticalHeader()->setFont(f);
  const QFontMetrics fm(f);
  const int fh = fm.height();
  // Heights follow the font: a text height of 16 gives rows of 20 and a pad of 6, which is 5.6
  // rounded.
  StringGrid1->SetRowHeight(static_cast<int>(std::lround(fh * 1.25)));
  GridPad = static_cast<int>(std::lround(fh * 0.35));
  StringGrid1->GridPad = GridPad;
  const bool empty = SimTabIsEmpty(Tab);
  // Row 0 and column 0 hold the names, so each count is one more than the table's; an empty table
  // shows a single cell.
  const int rows = empty ? 1 : Tab.NRow + 1;
  const int cols = empty ? 1 : Tab.NCol + 1;
  if (Data.NSeries > 0 && Data.NCategories > 0) {
    // the table's texts are Latin-1 bytes: one advance per byte value
    std::array<int, 256> advance{};
    // Measuring 256 letters once lets a cell's width be a plain sum, which is much cheaper than
    // measuring each text of a large table.
    for (int c = 0; c < 256; ++c) advance[static_cast<std::size_t>(c)] = fm.horizontalAdvance(QChar(c));
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    std::vector<int> widths(static_cast<std::size_t>(cols), 0);
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j) {
        const std::string& s = SimTabCell(Tab, i, j);
        // A cell shows at most 255 bytes, and its width is taken from the shortened text.
        cells.push_back(s.size() > 255 ? s.substr(0, 255) : s);
        int w = 0;
        // The byte must be unsigned: as a signed char, an accented letter such as 0xE9 would give
        // a negative index.
        for (unsigned char ch : cells.back()) w += advance[ch];
        int& widest = widths[static_cast<std::size_t>(j)];
        widest = std::max(widest, w);
      }
    }
    StringGrid1->SetCells(rows, cols, std::move(cells), true);
    // The pad is added once per column, after the widest text is known.
    for (int& w : widths) w += GridPad;
    StringGrid1->SetColWidths(widths);
  } else {
    // the grid keeps its old texts under the new counts
    StringGrid1->SetCounts(rows, cols);
  }
}

// Reads the controls, greys those that do not apply to the chart type, and hands the plot a
// complete new look. It does not reload Data, so it serves for changes of appearance; a change of
// Tab has to go through SimTabToChart.
void TChartDlg::BuildChart() {
  const int type = SeriesType;
  const bool bars = type == kHorizBars || type == kVertBars;
  // Greyed boxes keep their tick, so a choice returns when the user goes back to a type it applies
  // to.
  GradBarCheckBox->setEnabled(bars);
  LineWidthSpinEdit->setEnabled(type == kLines);
  LineWidthLabel->setEnabled(type == kLines);
  PointsCheckBox->setEnabled(type == kLines);
  CatCountLabel->setText(QStringLiteral("%1 categories").arg(Data.NCategories));
  SeriesCountLabel->setText(QStringLiteral("%1 series").arg(Data.NSeries));
  // For these four choices the boxes lead and the fields follow; code that sets a field alone
  // would see it overwritten here.
  See3D = CheckBox3D->isChecked();
  ShowLegend = LegendCheckBox->isChecked();
  ShowPoints = PointsCheckBox->isChecked();
  Mono = !ColoredCheckBox->isChecked();

  TChartLook k;
  k.Type = type;
  k.View3D = See3D;
  // Bars are drawn with twice the depth of the other types, and a flat chart keeps the look's own
  // default.
  if (See3D) k.Chart3DPercent = bars ? 10 : 5;
  k.LegendVisible = ShowLegend && type != kXYScatter;
  // the legend is hidden for X-Y charts: the Legend box switches the point labels
  k.MarksVisible = ShowLegend && type == kXYScatter;
  k.PointsVisible = ShowPoints && type == kLines;
  k.Mono = Mono;
  k.GradBk = GradBkCheckBox->isChecked();
  // The gradient needs both the tick and a bar chart, because a disabled box can still be ticked.
  k.GradBar = bars && GradBarCheckBox->isChecked();
  k.HGrid = HGridCheckBox->isChecked();
  k.VGrid = VGridCheckBox->isChecked();
  k.LineWidth = LineWidth;
  // Bars are narrower in a 3D view, 65 percent against 85.
  k.BarWidthPercent = See3D ? 65 : 85;
  k.ArrowLength = See3D ? 15 : 10;
  k.LegendColorWidth = type == kLines ? 25 : 0;
  k.BackColour = BkColor();
  k.LineColour = LineColor();
  // All four fonts share the name and FontSize and differ by a factor, so one choice of size
  // scales the whole chart.
  ChartFont(k.TitleFont, 1.1f);
  ChartFont(k.LabelFont, 1.0f);
  ChartFont(k.LegendFont, 0.8f);
  ChartFont(k.MarksFont, 0.7f);
  // The carriage returns that BarToLineBreak puts in become '\n', the line break that Qt draws.
  const QString catTitle = ChartText(BarToLineBreak(CatLabel)).replace(QChar('\r'), QChar('\n'));
  const QString valTitle = ChartText(BarToLineBreak(ValueLabel)).replace(QChar('\r'), QChar('\n'));
  if (type == kXYScatter) {
    // series names reach the axis titles as they are
    k.LeftTitle = ChartText(Data.SeriesNames[static_cast<std::size_t>(YSeries)]);
    k.BottomTitle = ChartText(Data.SeriesNames[static_cast<std::size_t>(XSeries)]);
  } else if (type == kHorizBars) {
    // Horizontal bars have their categories on the left axis, so the two titles change places.
    k.LeftTitle = catTitle;
    k.BottomTitle = valTitle;
  } else {
    k.LeftTitle = valTitle;
    k.BottomTitle = catTitle;
  }
  k.LeftTitleVertical = RotLeftLab;
  k.BottomLabelsVertical = RotBotLab;
  // DataStep was worked out for values along one axis; an X-Y chart uses a fixed 0.25 in both
  // directions.
  k.ValueIncrement = type == kXYScatter ? 0.25 : DataStep;
  k.XIncrement = 0.25;
  k.XSeries = XSeries;
  k.YSeries = YSeries;
  Chart->SetLook(k);
}

// ---- tool panel ------------------------------------------------------------------

void TChartDlg::SeriesTypeRadioGroupClick(int item) {
  // A click on the type already shown changes nothing and asks nothing.
  if (item == SeriesType) return;
  if (item == kXYScatter) {
    // The click has already moved the radio button, so a refusal must put it back on the type
    // still drawn. SeriesType itself has not been changed yet.
    if (Data.NSeries < 2) {
      ShowMsg(MsgKind::Error, "You need 2 series for X-Y scatterplot", true, kProgramErrorHelp);
      if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
      return;
    }
    // More than two series is no obstacle: the user is told and the chart is drawn.
    if (Data.NSeries > 2)
      ShowMsg(MsgKind::Warning, "Only the first 2 series will be used for X-Y scatterplot", true,
              kProgramErrorHelp);
  }
  SeriesType = item;
  BuildChart();
}

// The box that was clicked need not be known, since BuildChart reads them all.
void TChartDlg::ClickSomeThing() { BuildChart(); }

void TChartDlg::LineWidthSpinEditChange(int value) {
  // BuildChart takes the width from this field and not from the spin box, so it must be set first.
  LineWidth = value;
  BuildChart();
}

// One handler serves both panels: the panel clicked decides which colour is offered and which is
// set. Cancel leaves both colours alone.
void TChartDlg::BkColorPanelClick(QLabel* panel) {
  const bool back = panel == BkColorPanel;
  QColorDialog dlg(back ? BkColor() : LineColor(), this);
  dlg.setObjectName("ColorDialog1");
  dlg.setOption(QColorDialog::DontUseNativeDialog);
  if (dlg.exec() != QDialog::Accepted) return;
  if (back)
    SetBkColor(dlg.selectedColor());
  else
    SetLineColor(dlg.selectedColor());
  BuildChart();
}

void TChartDlg::SwitchLabelClick() {
  // The back colour is kept aside, because the next line overwrites it.
  const QColor b = BkColor();
  SetBkColor(LineColor());
  SetLineColor(b);
  BuildChart();
}

// The radio button is used as a plain push button: its dialog works on the plot directly, and the
// mark is taken off once the dialog closes.
void TChartDlg::AAPBtnMouseDown() {
  TChartEditForm dlg(Chart, this);
  dlg.exec();
  AAPBtn->setChecked(false);
}

void TChartDlg::TransposeBtnClick() {
  // An empty table has nothing to swap and is passed over without a message.
  if (SimTabIsEmpty(Tab)) return;
  if (!TransposeChart()) ShowProgramError();
}

// Offers both axis titles and the directions of the labels. The fields are written only after OK,
// so Cancel changes nothing.
void TChartDlg::Labels1Click() {
  TLabelDlg dlg(this);
  QFont f(ChartText(BaseFontName));
  f.setPointSize(11);
  dlg.setFont(f);
  dlg.setWhatsThis(QStringLiteral("779834"));
  dlg.CatAxLabEdit->setText(ChartText(CatLabel));
  dlg.ValAxLabEdit->setText(ChartText(ValueLabel));
  dlg.RotBotAxCheckBox->setChecked(RotBotLab);
  dlg.RotLeftAxCheckBox->setChecked(RotLeftLab);
  if (dlg.exec() != QDialog::Accepted) return;
  // Titles are held to 255 bytes, measured after the change from the dialog's text.
  CatLabel = FromChartText(dlg.CatAxLabEdit->text()).substr(0, 255);
  ValueLabel = FromChartText(dlg.ValAxLabEdit->text()).substr(0, 255);
  RotBotLab = dlg.RotBotAxCheckBox->isChecked();
  RotLeftLab = dlg.RotLeftAxCheckBox->isChecked();
  if (!SimTabToChart()) ShowProgramError();
}

// ---- menu --------------------------------------------------------------------

void TChartDlg::Exit1Click() { close(); }

// Runs whenever the Delete menu is about to open. Rows are the series and columns the categories,
// and "All" needs at least one of them.
void TChartDlg::Delete1Click() {
  const bool rows = !SimTabIsEmpty(Tab) && Tab.NRow > 0;
  const bool cols = !SimTabIsEmpty(Tab) && Tab.NCol > 0;
  DelSeries1->setEnabled(rows);
  DelCategories1->setEnabled(cols);
  DelAll1->setEnabled(rows || cols);
}

void TChartDlg::DelSeries1Click() {
  bool changed = false;
  // changed tells whether Tab is different; when it is not, the chart need not be rebuilt.
  // DelCategories1Click works in the same way on the columns.
  if (!DeleteSeries(Tab, this, changed, ErrText)) {
    ShowProgramError();
    return;
  }
  if (changed && !SimTabToChart()) ShowProgramError();
}

void TChartDlg::DelCategories1Click() {
  bool changed = false;
  if (!DeleteCategories(Tab, this, changed, ErrText)) {
    ShowProgramError();
    return;
  }
  if (changed && !SimTabToChart()) ShowProgramError();
}

void TChartDlg::DelAll1Click() {
  // The refill after freeing is what clears the plot, the grid and the two counts.
  if (!FreeSimTab(Tab, ErrText) || !SimTabToChart()) ShowProgramError();
}

// Draws the chart on one page in the given orientation. The printer object is kept between calls,
// so what was chosen in the setup still applies.
void TChartDlg::PrintChart(QPageLayout::Orientation orientation) {
  Printer->setPageOrientation(orientation);
  std::string err;
  const bool ok = PrintWhole(
      *Printer,
      [&](QPainter& p) {
        // the chart as on screen, scaled to the page
        const QRect page = Printer->pageLayout().paintRectPixels(Printer->resolution());
        // A plot that has no size yet is drawn as 800 by 600, which also avoids a division by zero
        // below.
        const QSize size = Chart->size().isEmpty() ? QSize(800, 600) : Chart->size();
        // The smaller factor keeps the proportions and fits both ways: 800 by 500 on a page of
        // 4000 by 3000 gives 5 and 6, so 5 is used.
        const double scale = std::min(static_cast<double>(page.width()) / size.width(),
                                      static_cast<double>(page.height()) / size.height());
        p.scale(scale, scale);
        Chart->Paint(p, QRect(QPoint(0, 0), size));
        return true;
      },
      err);
  // err is empty when the user chose not to replace the file: nothing printed
  if (!ok && !err.empty()) {
    // After a failed print the next attempt starts with a new printer object.
    ResetPrinter();
    ShowMsg(MsgKind::Error, err);
  }
}

// The choices are copied from the old printer to the new one before the old one is destroyed.
void TChartDlg::ResetPrinter() {
  auto fresh = std::make_unique<QPrinter>();
  CopyPrinterChoice(*Printer, *fresh);
  Printer = std::move(fresh);
}

void TChartDlg::Landscape1Click() { PrintChart(QPageLayout::Landscape); }
void TChartDlg::Portrait1Click() { PrintChart(QPageLayout::Portrait); }

void TChartDlg::PrintSetupClick() {
  RunPrinterSetup(*Printer, this, [this] { Contents1Click(); });
}

void TChartDlg::CopyBitmap1Click() {
  // grab takes the plot as it stands on the screen, child widgets included.
  QGuiApplication::clipboard()->setImage(Chart->grab().toImage());
}

// Draws the plot into a memory buffer through the same Paint that printing uses. Copying and
// saving both take their SVG from here, so the two are alike.
QByteArray TChartDlg::ChartSvg() {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&buf);
  gen.setSize(Chart->size());
  gen.setViewBox(QRect(QPoint(0, 0), Chart->size()));
  // The plot's own resolution is used, so texts keep the same proportion to the drawing as on the
  // screen.
  gen.setResolution(Chart->logicalDpiX());
  gen.setTitle(BytesText(kLintropTitle));
  QPainter p(&gen);
  Chart->Paint(p, Chart->rect());
  // The generator writes the document when painting ends, so the buffer must not be read earlier.
  p.end();
  return buf.data();
}

void TChartDlg::CopyMetafile1Click() {
  auto* md = new QMimeData;
  md->setData(QStringLiteral("image/svg+xml"), ChartSvg());
  // The clipboard takes ownership of md, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(md);
}

void TChartDlg::CopyNumbers1Click() {
  // CopyFlags is a lasting field; the bit for swapping is taken out so that the numbers are copied
  // the way Tab holds them.
  CopyFlags &= ~kSimTabTransposed;
  std::string err;
  if (!CopySimTabToClipboard(Tab, CopyFlags, err))
    ShowMsg(MsgKind::Error, "Could not Complete Copy Operation\r\n" + err, true, kProgramErrorHelp);
}

// "SVG" writes the drawing's text; every other kind is saved as a BMP image. The reason for a
// failure comes back in err and SaveChartAs shows it.
bool TChartDlg::SaveChartPicture(const QString& fileName, const char* kind, std::string& err) {
  const std::string path = QStringToPath(fileName);
  if (std::string(kind) == "SVG") {
    const QByteArray svg = ChartSvg();
    return WriteUserFileBytes(path, std::string_view(svg.constData(), static_cast<std::size_t>(svg.size())), err);
  }
  return SaveImageAsUserFile(Chart->grab().toImage(), path, "BMP", err);
}

// Asks for a name and saves, again and again until a picture is written or the user cancels. The
// kind serves as extension, filter and format at once.
void TChartDlg::SaveChartAs(const char* kind) {
  const QString k = BytesText(kind);
  TOwnFiles own;
  // The settings file is named as one of the program's own, so that accept can refuse it as a
  // target.
  own.Files = {IniPath};
  TPictureSaveDialog dlg(k, this, own);
  dlg.setObjectName("SaveDialog1");
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::HideNameFilterDetails, false);
  dlg.setSizeGripEnabled(true);
  dlg.setWindowTitle(QStringLiteral("Save Chart as %1 picture file").arg(k));
  dlg.setNameFilter(QStringLiteral("%1 files (*.%1)").arg(k));
  dlg.setDirectory(DialogFolder(std::string()));
  ProposeFileName(dlg, QStringToPath(QStringLiteral("AChart.") + k));
  for (;;) {
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // The dialog returns the name as typed; the name to be written has to be derived again, as
    // accept did for its question.
    const QString name = TPictureSaveDialog::WrittenName(dlg.selectedFiles().first(), k);
    std::string err;
    // the older picture stays whole when this fails
    if (SaveChartPicture(name, kind, err)) return;
    const std::string path = QStringToPath(name);
    ShowMsg(MsgKind::Error, SaveFailureText(path, err), true, kProgramErrorHelp);
    // Back where the refused name was, to choose another folder or name there.
    dlg.setDirectory(DialogFolder(path));
    ProposeFileName(dlg, std::filesystem::path(path).filename().string());
  }
}

void TChartDlg::SaveBitmap1Click() { SaveChartAs("BMP"); }
void TChartDlg::SaveMetafile1Click() { SaveChartAs("SVG"); }

void TChartDlg::PasteNumbers1Click() {
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  // Labels are bytes: a table they cannot hold is refused before any change.
  if (md == nullptr || !md->hasText() || !AcceptText(this, md->text())) return;
  // Goes straight to the joining of tables, without the beep and the count of HandleIntake.
  PasteAndAppend(GetClipboardText);
}

// Within the chart's sizes, so that no size chosen is refused at the next start.
int TChartDlg::LeastFontSize() const { return std::max(kLeastChartFontSize, std::abs(FontSize / 2)); }
// The range runs from half to twice the present size, within the chart's fixed limits: size 10
// allows 5 to 20. FontSize may be negative, hence the absolute value.
int TChartDlg::MostFontSize() const { return std::min(kMostChartFontSize, 2 * std::abs(FontSize)); }

// Opens the font dialog on the present font, with 9 standing in for a size of 0. A family name
// that AcceptText turns down leaves the font as it was.
void TChartDlg::Font1Click() {
  const int size = std::abs(FontSize);
  QFont f(ChartText(FontName));
  f.setPointSize(size > 0 ? size : 9);
  // only the sizes the limits allow are offered
  TFontDlg dlg(f, LeastFontSize(), MostFontSize(), this);
  if (dlg.exec() != QDialog::Accepted) return;
  // The font's name is kept as bytes in the settings.
  if (!AcceptText(this, dlg.SelectedFont().family())) return;
  ApplyChosenFont(dlg.SelectedFont());
}

void TChartDlg::ApplyChosenFont(const QFont& chosen) {
  // Both limits depend on FontSize, so they are taken before it changes. From size 10, a choice of
  // 30 is stored as 20.
  const int least = LeastFontSize();
  const int most = MostFontSize();
  // Qt gives -1 for a font sized in pixels; this becomes 1 and is then raised to the least size.
  int size = std::abs(chosen.pointSize());
  size = std::clamp(size, least, most);
  FontSize = size;
  FontName = FromChartText(chosen.family());
  BuildChart();
  // The grid has its own font and column widths, which BuildChart does not touch.
  FillNumbersGrid();
  StringGrid1->viewport()->update();
}

void TChartDlg::ToolBar1Click() { ToolPanel->setVisible(!ToolPanel->isVisible()); }

// The menu caption names the page that the next click will bring, not the one now shown.
void TChartDlg::Toggle1Click() {
  NumbersShown = !NumbersShown;
  if (NumbersShown) {
    Stack->setCurrentWidget(StringGrid1);
    // "&Chart" would share its letter with "&Copy"
    Toggle1->setText(QStringLiteral("Ch&art"));
  } else {
    Stack->setCurrentWidget(Chart);
    Toggle1->setText(QStringLiteral("&Numbers"));
  }
}

void TChartDlg::Contents1Click() { Services.HelpContents(); }
void TChartDlg::WhatsNew1Click() { Services.HelpTopic(kWhatsNewHelp); }

void TChartDlg::About1Click() {
  if (Services.ShowAboutBox) Services.ShowAboutBox(this, KeepDir, IniPath, TempDir);
}

// Shows a small yellow label at the clicked point until TipTimerTimer removes it. There is one tip
// at a time, so the previous one is deleted first.
void TChartDlg::ChartClickSeries(const QString& tip, const QPoint& at) {
  delete TipPanel;
  // The plot is the label's parent, so the position counts from the plot's corner.
  TipPanel = new QLabel(tip, Chart);
  TipPanel->setObjectName("TipPanel");
  TipPanel->setAutoFillBackground(true);
  QPalette p = TipPanel->palette();
  p.setColor(QPalette::Window, Qt::yellow);
  p.setColor(QPalette::WindowText, Qt::black);
  TipPanel->setPalette(p);
  TipPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  TipPanel->setLineWidth(1);
  TipPanel->setAlignment(Qt::AlignCenter);
  QFont f = Chart->Look().LegendFont;
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  TipPanel->setFont(f);
  // A font sized in pixels has no point size; 8 is used for it.
  const int fontSize = f.pointSize() > 0 ? f.pointSize() : 8;
  // One sixth is added as a margin: a text 60 wide gets a label of 70. An empty tip is still 4
  // wide.
  const int w = QFontMetrics(f).horizontalAdvance(tip) * 7 / 6;
  TipPanel->setGeometry(at.x(), at.y(), std::max(w, 4), 2 * fontSize);
  TipPanel->show();
  // Starting a running timer begins its time again, so a new tip gets its full second.
  TipTimer->start();
}

void TChartDlg::TipTimerTimer() {
  delete TipPanel;
  // The pointer must be cleared, because the next click deletes whatever it holds.
  TipPanel = nullptr;
  TipTimer->stop();
}

// ---- clipboard ---------------------------------------------------------------------

bool GetClipboardText(std::string& buf, std::string& err) {
  // The buffer is emptied first, so a caller finds no old text in it after one of the early
  // failures below.
  buf.clear();
  // Without an application object there is no clipboard to ask.
  if (QGuiApplication::instance() == nullptr) {
    err = "Cannot read from Clipboard";
    return false;
  }
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  // An absent text is an error with its reason here, whereas PasteNumbers1Click simply returns in
  // that case.
  if (md == nullptr || !md->hasText()) {
    err = "Clipboard contains no suitable data";
    return false;
  }
  const std::string bytes = TextBytes(md->text());
  // The length is passed along with the bytes, and the outcome of ClipBlockText becomes this
  // function's own.
  return ClipBlockText(bytes.data(), bytes.size(), buf, err);
}

}  // namespace kx
