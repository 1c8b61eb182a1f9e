#include "viewer/orvane1_gui.h"
#include "foundations/savename_gui.h"
#include "foundations/bytetext_gui.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundations/msgsink.h"
#include "foundations/savename_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/settingsfile.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vyutil.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/btn5_gui.h"
#include "hardata/inihelp.h"
#include "hardata/locdirs.h"
#include "hardata/quots.h"
#include "hardata/quotseek_gui.h"
#include "hardata/rdkaltxt.h"
#include "hardata/simtab_gui.h"
#include "hardata/tbfilter.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"
#include "platform/pathjoin.h"
#include "platform/pathcase.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "platform/userfile.h"
#include "viewer/history1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/saveopt_gui.h"
#include "viewer/sparsdlg.h"
#include "foundations/menukeys_gui.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  return BytesText(s);
}

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tmv);
  return buf;
}

std::string FilePart(const std::string& path) {
  const auto s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

std::string FolderPart(const std::string& path) {
  const auto s = path.find_last_of('/');
  return s == std::string::npos ? std::string() : path.substr(0, s == 0 ? 1 : s);
}

std::string TrimName(const std::string& n) {
  auto e = n.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : n.substr(0, e + 1);
}

// An existing file of that name in any letter case, else the name itself.
std::string ExistingOrSame(const std::string& path) {
  std::string found;
  return ResolvePathCase(path, found) ? found : path;
}

// The system's name for the user, as it writes it (UTF-8), cut to at most
// 20 bytes without splitting a character.
std::string WindowsUserName() {
  std::string name;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    name = pw->pw_name;
  else if (const char* u = std::getenv("USER"))
    name = u;
  return CutUtf8(name, 20);
}

// The disk-space probe; tests replace it.
std::function<std::int64_t(const std::string&, std::string&)>& DiskFreeProbe() {
  static std::function<std::int64_t(const std::string&, std::string&)> f = DiskFreeForFile;
  return f;
}

}  // namespace

TViewerAnswer AskViewerQuestion(const std::string& text) {
  const unsigned a = AskMsg(MsgKind::Confirmation, text, kMbYes | kMbNo | kMbCancel);
  return a == kMbYes ? TViewerAnswer::Yes : a == kMbNo ? TViewerAnswer::No : TViewerAnswer::Cancel;
}

void SetViewerDiskFreeProbe(std::function<std::int64_t(const std::string&, std::string&)> f) {
  DiskFreeProbe() = f ? std::move(f) : std::function<std::int64_t(const std::string&, std::string&)>(DiskFreeForFile);
}

// Milliseconds of work after which the waiting window is drawn again.
constexpr int kDrawAfterMs = 100;

void RunWhileWaiting(const std::function<void()>& work) {
  if (QCoreApplication::instance() == nullptr) {
    work();
    return;
  }
  QThread* th = QThread::create(work);
  QEventLoop loop;
  QObject::connect(th, &QThread::finished, &loop, &QEventLoop::quit);
  th->start();
  // Work done within a moment leaves the window to be drawn once, after it,
  // rather than drawn disabled while the work takes the processor.
  if (!th->wait(QDeadlineTimer(kDrawAfterMs)) && !th->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  th->wait();
  delete th;
}

// ============================================================================
// Creation
// ============================================================================

TOrvaneForm::TOrvaneForm(TViewerOwner* owner, QWidget* parent)
    : QMainWindow(parent), owner_(owner) {
  std::string log;
  if (!CheckKeepAndTempDirs("Orvane", "TempTest.$$$", TempDir, kKeepDirHelpContext,
                            kTempDirHelpContext, log, KeepDir)) {
    CreateFailed = true;
  }
  IniFileName = ExistingOrSame(KeepDir + "/Orvane.ini");
  std::string err;
  InitSetStore(SetLib, err);
  InitMapStore(MapLib, err);
  if (!AllocSliceLibrary(Slices, err)) Slices.reset();

  BuildPanels();
  BuildMenus();
  KeepMenuShortcutsCurrent(this);
  BuildDataTableActions();
  Action("Export1")->setVisible(true);
  SetDefaults();

  ProgDir = QStringToPath(QCoreApplication::applicationDirPath());
  AddProgramHelpFile(JoinPath(ProgDir, "dravorva.chm"));
  QScreen* scr = screen();
  const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  MinHeight = sg.height() * 4 / 10;
  MinWidth = sg.width() * 4 / 10;
  setAcceptDrops(false);  // a dropped file has no effect
  FontHeight = DialogFontHeight(sg.height()) + 1;
  QFont f(Latin1(FontName));
  f.setPixelSize(FontHeight);
  setFont(f);
  {
    QFontMetrics fm(f);
    for (int c = 0; c < 256; ++c)
      CharWidths[static_cast<std::size_t>(c)] =
          static_cast<float>(fm.horizontalAdvance(QChar(static_cast<char16_t>(c))));
    NormaliseCharWidths();
  }
  Action("Programs1")->setVisible(false);
  Action("Front1")->setVisible(true);
  UpdateFrontItems();
  for (const char* n : {"File_Open", "OpenKALDREXTextfile1", "NewFile", "Close1"})
    Action(n)->setEnabled(false);
  setWindowIcon(QApplication::windowIcon());
  SetUpQuoteMenu(ProgDir, Action("Wisdom1"));
  ShowQuote();
  setWindowTitle(QStringLiteral("Orvane"));
}

TOrvaneForm::~TOrvaneForm() {
  if (!closing_) FormClose();
}

void TOrvaneForm::SetDefaults() {
  FileName.clear();
  FileDate = -1;
  FontName = "Arial";
  FontHeight = 12;
  FontWidthFct = 10;
  RowHeightFact = 13;
  NDec = 3;
  ContentsTab = TSimTabAccess();
  DataTab.reset();
  ShownTab = nullptr;
  ContentsStale = true;
  PlaceFromIni = true;
  BrowseMode = Browsing = true;
  PrintOrientation = 0;
  CellColourOpt = 2;
  ReLabelOpt = 1;
  ReportRelabelling = CheckLabelsOnFileOpen = WarnFujLhyClash = false;
  ShowCoeffNames = ShowTotals = BackupMessages = HeadersSorted = true;
  ShowNegs = ShowMin = ShowMax = ShowZeros = NoQuotes = ShowNElms = ShowLargestABS =
      ShowDimsAsNums = NumberSetElements = PromptOverWrite = false;
  Modified = false;
  ExportOpts = TExportOpts{};
  HeadNo = 0;
  CurHead = nullptr;
}

void TOrvaneForm::DoIni(bool write) {
  auto fixNDec = [this] {
    if (NDec < 0) NDec = 0;
    if (NDec > 8) NDec = 3;
  };
  QScreen* scr = screen();
  const bool fewColours = scr != nullptr && scr->depth() <= 8;
  fixNDec();
  if (fewColours) CellColourOpt = 0;
  const std::string path =
      owner_ ? owner_->ViewerIniFile() : ExistingOrSame(KeepDir + "/orvane.ini");
  IniFile ini(path);
  const bool w = write;
  std::string s;
  const QString home = QDir::homePath();
  IniReadWriteStr(w, ini, "Prefs", "DefPath", DefPath, "/", s);
  DefPath = s;
  if (!w) CheckDefPath();
  IniReadWriteStr(w, ini, "Prefs", "UserName", UserName, "", s);
  UserName = s.substr(0, 20);
  if (w) {
    FavExt = SaveExtCounts();
    IniReadWriteStr(true, ini, "Prefs", "FavExt", FavExt, "", s);
  } else {
    IniReadWriteStr(false, ini, "Prefs", "FavExt", FavExt, "", s);
    LoadExtCounts(s);
    for (const char* x : {"HAR", "DAT", "UPD", "SUM", "SOL", "SLC", "UDC", "AVC", "PRM"})
      NoteExtUse(x, ExtWeightDefault);
  }
  const std::string o = "Options";
  IniReadWriteStr(w, ini, o, "FontName", FontName, "Arial", s);
  FontName = s.substr(0, 50);
  FontHeight = IniReadWriteInt(w, ini, o, "FontHeight", FontHeight, FontHeight);
  FontWidthFct = IniReadWriteInt(w, ini, o, "FontWidthFct", FontWidthFct, 10);
  RowHeightFact = IniReadWriteInt(w, ini, o, "RowHeightFact", RowHeightFact, 13);
  PrintFontSize = IniReadWriteInt(w, ini, o, "PrintFontSize", PrintFontSize, 6);
  NDec = IniReadWriteInt(w, ini, o, "NDecNew", NDec, 1);
  Browsing = IniReadWriteBool(w, ini, o, "Browsing", Browsing, true);
  if (!w) BrowseMode = Browsing;
  ShowCoeffNames = IniReadWriteBool(w, ini, o, "ShowCoeffNames", ShowCoeffNames, true);
  ShowNegs = IniReadWriteBool(w, ini, o, "ShowNegs", ShowNegs, false);
  ShowMin = IniReadWriteBool(w, ini, o, "ShowMin", ShowMin, false);
  ShowMax = IniReadWriteBool(w, ini, o, "ShowMax", ShowMax, false);
  ShowZeros = IniReadWriteBool(w, ini, o, "ShowZeros", ShowZeros, false);
  NoQuotes = IniReadWriteBool(w, ini, o, "NoQuotes", NoQuotes, false);
  ShowNElms = IniReadWriteBool(w, ini, o, "ShowNElms", ShowNElms, false);
  ShowTotals = IniReadWriteBool(w, ini, o, "ShowTotals", ShowTotals, true);
  ShowLargestABS = IniReadWriteBool(w, ini, o, "ShowLargestABS", ShowLargestABS, false);
  ShowDimsAsNums = IniReadWriteBool(w, ini, o, "ShowDimsAsNums", ShowDimsAsNums, false);
  NumberSetElements = IniReadWriteBool(w, ini, o, "NumberSetElements", NumberSetElements, true);
  UseDefaultShares = IniReadWriteBool(w, ini, o, "UseDefaultShares", UseDefaultShares, false);
  PromptOverWrite = IniReadWriteBool(w, ini, o, "PromptOverWrite", PromptOverWrite, false);
  BackupMessages = IniReadWriteBool(w, ini, o, "BackupMessages", BackupMessages, true);
  HeadersSorted = IniReadWriteBool(w, ini, o, "HeadersSorted", HeadersSorted, false);
  WarnFujLhyClash = IniReadWriteBool(w, ini, o, "WarnFujLhyClash", WarnFujLhyClash, false);
  IgnoreBadHeaders = IniReadWriteBool(w, ini, o, "IgnoreBadHeaders", IgnoreBadHeaders, false);
  AggMakeClones = IniReadWriteBool(w, ini, o, "AggMakeClones", AggMakeClones, false);
  AggOldSetNames = IniReadWriteBool(w, ini, o, "AggOldSetNames", AggOldSetNames, false);
  ForcePreferredFormatWrites = IniReadWriteBool(w, ini, o, "ForcePreferredFormatWrites",
                                                ForcePreferredFormatWrites,
                                                ForcePreferredFormatWrites);
  FujitsuPreferred = IniReadWriteBool(w, ini, o, "FujitsuPreferred", FujitsuPreferred,
                                      FujitsuPreferred);
  ExportOpts.Labels = IniReadWriteBool(w, ini, o, "ExportLabels", ExportOpts.Labels, true);
  ExportOpts.Totals = IniReadWriteBool(w, ini, o, "ExportTotals", ExportOpts.Totals, true);
  IniReadWriteInt(w, ini, o, "PrevVersionNo", 300, 0);
  CellColourOpt = IniReadWriteInt(w, ini, o, "CellColourOpt", CellColourOpt, CellColourOpt);
  ReportRelabelling =
      IniReadWriteBool(w, ini, o, "ReportRelabelling", ReportRelabelling, ReportRelabelling);
  CheckLabelsOnFileOpen = IniReadWriteBool(w, ini, o, "CheckLabelsOnFileOpen",
                                           CheckLabelsOnFileOpen, CheckLabelsOnFileOpen);
  ReLabelOpt = IniReadWriteInt(w, ini, o, "ReLabelOpt", ReLabelOpt, ReLabelOpt);
  if (UserName.empty()) UserName = WindowsUserName();
  fixNDec();
  if (fewColours) CellColourOpt = 0;
  if (!w) {
    if (CellColourOpt < 0 || CellColourOpt > 3) CellColourOpt = 2;
    if (NDecCombo) NDecCombo->setCurrentIndex(NDec);
    return;
  }
  if (!Embedded && owner_ == nullptr) {
    // The stand-alone window keeps its place for the next start.
    TFormPosition p;
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.Left = g.left();
    p.Top = g.top();
    p.Width = g.width();
    p.Height = g.height();
    p.Maxed = isMaximized();
    SaveFormPosition(ini, p);
  }
  WriteSettingsFile(ini);
}

// ============================================================================
// Panels and menus
// ============================================================================

namespace {

// A one-line label that ends a text too long for it with "...", so that a cut
// is seen, and shows the whole text as its tip; text() stays whole.
class TStatusLine : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  QString Shown() const {
    const QRect r = contentsRect().adjusted(margin(), 0, -margin(), 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, r.width()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), 0, -margin(), 0);
    style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), Shown(), foregroundRole());
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
      if (Shown() != text()) QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
      return true;
    }
    return QLabel::event(e);
  }
};

}  // namespace

QWidget* TOrvaneForm::SpinButton(const QString& hint, int kind) {
  auto* w = new QWidget(BottomPanel);
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  auto* up = new QToolButton(w);
  auto* down = new QToolButton(w);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  up->setObjectName("Up");
  down->setObjectName("Down");
  for (auto* b : {up, down}) {
    b->setFixedSize(14, 9);
    b->setToolTip(hint);
    lay->addWidget(b);
  }
  w->setToolTip(hint);
  connect(up, &QToolButton::clicked, this, [this, kind] { ChangeTableSize(kind, 1); });
  connect(down, &QToolButton::clicked, this, [this, kind] { ChangeTableSize(kind, -1); });
  return w;
}

void TOrvaneForm::BuildPanels() {
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  TopPanel = new QWidget(central);
  TopPanel->setObjectName("TopPanel");
  // The slice lists go on one row while they show their texts there; the
  // last ones move to a second row when even a screen-wide window cannot.
  auto* rows = new QVBoxLayout(TopPanel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(1);
  rows->addLayout(top);
  sliceRow2_ = new QHBoxLayout;
  sliceRow2_->setContentsMargins(0, 0, 0, 0);
  sliceRow2_->setSpacing(1);
  sliceRow2_->setAlignment(Qt::AlignRight);
  rows->addLayout(sliceRow2_);
  topRow_ = top;
  TransposeBtn = new QPushButton(TopPanel);
  TransposeBtn->setObjectName("TransposeBtn");
  TransposeBtn->setToolTip("Toggle transpose view");
  TransposeBtn->setStyleSheet("background-color: yellow;");
  SpecialViewBtn = new QPushButton(TopPanel);
  SpecialViewBtn->setObjectName("SpecialViewBtn");
  SpecialViewBtn->setToolTip("Special View Menu");
  SpecialViewBtn->setStyleSheet("background-color: lime;");
  top->addWidget(TransposeBtn);
  top->addWidget(SpecialViewBtn);
  top->addStretch(1);
  for (int k = 1; k <= 7; ++k) {
    auto* c = new QComboBox(TopPanel);
    c->setObjectName(QString("ComboBox%1").arg(k));
    // Widths are set by SetSizeAggCombos: never measure every element.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(1);
    ComboList[static_cast<std::size_t>(k)] = c;
    top->addWidget(c);
    connect(c, &QComboBox::currentIndexChanged, this, [this, k](int) {
      if (!suppressComboEvents_) SliceComboChange(k);
    });
  }
  SharesCombo = new QComboBox(TopPanel);
  SharesCombo->setObjectName("SharesCombo");
  SharesCombo->setToolTip("Display Row or Column Shares");
  NDecCombo = new QComboBox(TopPanel);
  NDecCombo->setObjectName("NDecCombo");
  NDecCombo->setToolTip("Number of  Decimal Places");
  ComboList[8] = SharesCombo;
  ComboList[9] = NDecCombo;
  top->addWidget(SharesCombo);
  top->addWidget(NDecCombo);
  connect(SharesCombo, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!suppressComboEvents_) SharesComboChange();
  });
  connect(NDecCombo, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!suppressComboEvents_) NDecComboChange();
  });
  connect(TransposeBtn, &QPushButton::clicked, this, [this] { TransposeBtnClick(); });
  for (int k = 1; k <= 9; ++k) ComboList[static_cast<std::size_t>(k)]->setVisible(false);
  TopPanel->setVisible(false);

  auto* stack = new QStackedWidget(central);
  stack->setObjectName("Screens");
  BlankScreen = new QWidget(stack);
  Image1 = new QLabel(BlankScreen);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(120, 90);
  Image1->setFrameShape(QFrame::Box);
  Image1->move(40, 40);
  Image1->installEventFilter(this);
  PhotoLabel = new QLabel(BlankScreen);
  PhotoLabel->setObjectName("PhotoLabel");
  PhotoLabel->setText("Orvane");
  PhotoLabel->setAlignment(Qt::AlignCenter);
  PhotoLabel->setGeometry(40, 40 + 90 + PhotoLabel->sizeHint().height() / 2, 120,
                          PhotoLabel->sizeHint().height());
  QuoteLabel = new QLabel(BlankScreen);
  QuoteLabel->setObjectName("QuoteLabel");
  QuoteLabel->setWordWrap(true);
  QuoteLabel->installEventFilter(this);
  ContentsTable = new TKxGrid(stack);
  ContentsTable->setObjectName("ContentsTable");
  ContentsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  ContentsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  ContentsTable->Model()->RightAligned = [this](int c) {
    return c >= 0 && c < 21 && RightAlignCols[static_cast<std::size_t>(c)];
  };
  DataTable = new TKxGrid(stack);
  DataTable->setObjectName("DataTable");
  DataTable->setSelectionMode(QAbstractItemView::NoSelection);
  DataTable->Model()->Attributes = [this](int r, int c, int role) {
    return DataCellAttributes(r, c, role);
  };
  stack->addWidget(BlankScreen);
  stack->addWidget(ContentsTable);
  stack->addWidget(DataTable);
  ContentsTable->setEnabled(false);
  DataTable->setEnabled(false);

  connect(ContentsTable, &TKxGrid::editRequested, this, [this](int r, int) { ContentsChoose(r); });
  connect(ContentsTable, &TKxGrid::lockedCellClicked, this, [this](int r, int c) {
    if (c != 0 || r < 1 || !FData || r > FData->NHeaders) return;
    const QModelIndex cur = ContentsTable->currentIndex();
    if (cur.isValid() && cur.row() + 1 == r)
      ContentsChoose(r);
    else
      ContentsTable->setCurrentIndex(ContentsTable->Model()->index(r - 1, 0));
  });
  connect(ContentsTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (!now.isValid()) return;
            if (now.column() != 0) {
              ContentsTable->setCurrentIndex(now.siblingAtColumn(0));
              return;
            }
            if (ScreenState == 1 && FData && now.row() + 1 <= FData->NHeaders)
              SetCurHeadNo(now.row() + 1);
          });
  connect(DataTable, &TKxGrid::editRequested, this, [this](int, int) { Timer1->start(); });
  connect(DataTable, &TKxGrid::topLeftChanged, this, [this](int r, int c) {
    if (DataTable->isEnabled() && CurHead) {
      CurHead->ViewState[8] = r;
      CurHead->ViewState[9] = c;
    }
  });
  connect(DataTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) {
            if (CellColourOpt == 2) DataTable->Model()->RepaintAll();
            else {
              DataTable->horizontalHeader()->viewport()->update();
              DataTable->verticalHeader()->viewport()->update();
            }
          });

  BottomPanel = new QWidget(central);
  BottomPanel->setObjectName("BottomPanel");
  auto* bot = new QHBoxLayout(BottomPanel);
  bot->setContentsMargins(2, 0, 0, 0);
  bot->setSpacing(2);
  StatusLabel = new TStatusLine(BottomPanel);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setContextMenuPolicy(Qt::CustomContextMenu);
  // The slice description of a header of many dimensions is longer than a
  // screen is wide: the status line ends before the size buttons with "..."
  // (its tip shows it and its popup copies it whole) instead of widening the
  // window past the screen.
  StatusLabel->setSizePolicy(QSizePolicy::Ignored, StatusLabel->sizePolicy().verticalPolicy());
  BottomPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  bot->addWidget(StatusLabel, 1);
  SpinButtons[0] = SpinButton("Change Column Widths", 0);
  SpinButtons[1] = SpinButton("Change Row Height", 2);
  SpinButtons[2] = SpinButton("Change Font Size", 1);
  SpinButtons[0]->setObjectName("FontWidthSpinButton");
  SpinButtons[1]->setObjectName("RowHeightSpinButton");
  SpinButtons[2]->setObjectName("FontHeightSpinButton");
  for (auto* b : SpinButtons) bot->addWidget(b);
  FormatPanel = new QLabel("?", BottomPanel);
  FormatPanel->setObjectName("FormatPanel");
  FormatPanel->setToolTip("file format information (Lahey or Fujitsu)");
  FormatPanel->setStyleSheet("background-color: aqua;");
  FormatPanel->installEventFilter(this);
  bot->addWidget(FormatPanel);
  auto* btnHolder = new QWidget(BottomPanel);
  btnHolder->setFixedSize(24, 24);
  bot->addWidget(btnHolder);
  HalfScreenBtn = new TBtn5(
      this, [this](QObject*, TBtn5*, int code) { Btn5Click(code); }, this, btnHolder);
  HalfScreenBtn->setObjectName("HalfScreenBtn");

  v->addWidget(TopPanel);
  v->addWidget(stack, 1);
  v->addWidget(BottomPanel);
  setCentralWidget(central);

  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    if (ScreenState == 2) ShowContentsScreen();
  });
}

QAction* TOrvaneForm::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TOrvaneForm::Menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

void TOrvaneForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [&](const std::string& name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(Latin1(name));
    menus_[name] = m;
    actions_[name] = m->menuAction();
    return m;
  };
  auto item = [&](QMenu* m, const std::string& name, const QString& caption,
                  const QKeySequence& key = {}) {
    QAction* a = m->addAction(caption);
    a->setObjectName(Latin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    actions_[name] = a;
    return a;
  };
  auto help = [this](int ctx) {
    return [this, ctx] {
      UseViewerHelp();
      ShowHelpContext(ctx);
    };
  };

  QMenu* file = menu("File1", "&File");
  connect(file, &QMenu::aboutToShow, this, [this] { File1Click(); });
  item(file, "File_Open", "&Open Header Array File...", QKeySequence("Ctrl+O"));
  item(file, "OpenKALDREXTextfile1", "Open &KALDREX Text Data File...")->setVisible(false);
  QAction* nf = item(file, "NewFile", "Create &New File", QKeySequence("Ctrl+N"));
  nf->setVisible(false);
  connect(nf, &QAction::triggered, this, [this] { NewFileClick(); });
  connect(item(file, "Close1", "&Close", QKeySequence("F2")), &QAction::triggered, this,
          [this] { Close1Click(); });
  connect(item(file, "Save1", "&Save", QKeySequence("Ctrl+S")), &QAction::triggered, this,
          [this] { Save1Click(); });
  connect(item(file, "SaveAs1", "Save as ...."), &QAction::triggered, this,
          [this] { SaveAs1Click(); });
  connect(item(file, "File_Print", "&Print Screen...", QKeySequence("Ctrl+P")),
          &QAction::triggered, this, [this] { File_PrintClick(); });
  actions_["ChangeModeBar"] = file->addSeparator();
  item(file, "ChangeMode", "");
  connect(item(file, "Options1", "Options..."), &QAction::triggered, this,
          [this] { Options1Click(); });
  connect(item(file, "File_Exit", "E&xit"), &QAction::triggered, this, [this] { close(); });

  QAction* contents = bar->addAction("&Contents");
  contents->setObjectName("Contents1");
  actions_["Contents1"] = contents;
  connect(contents, &QAction::triggered, this, [this] { ShowContentsScreen(); });

  menu("Edit1", "&Edit");
  menu("Sets1", "Se&ts");
  QMenu* exp = menu("Export1", "E&xport");
  QAction* copy = item(exp, "Export_Copy", "&Copy Screen to ClipBoard", QKeySequence("Ctrl+C"));
  copy->setShortcutContext(Qt::WindowShortcut);
  connect(copy, &QAction::triggered, this, [this] { Export_CopyClick(); });
  connect(exp, &QMenu::aboutToShow, this, [this] { Export1Click(); });
  connect(item(exp, "Export_Save", "&Save Screen as CSV file..."), &QAction::triggered, this,
          [this] { Export_SaveClick(); });
  connect(item(exp, "CopyOptions1", "Copy Options..."), &QAction::triggered, this,
          [this] { CopyOptions1Click(); });
  connect(item(exp, "VldCodeTest", "Create Veldo Code"), &QAction::triggered, this,
          [this] { VldCodeTestClick(); });
  connect(item(exp, "HelponExportMenu1", "Help on Export Menu"), &QAction::triggered, this,
          help(939393));
  QMenu* imp = menu("Import1", "I&mport");
  connect(imp, &QMenu::aboutToShow, this, [this] { Import1Click(); });
  connect(item(imp, "PastetoScreenfromClipboard1", "&Paste to Screen from Clipboard",
               QKeySequence("Ctrl+V")),
          &QAction::triggered, this, [this] { PasteClick(); });
  QAction* hist = bar->addAction("H&istory");
  hist->setObjectName("History1");
  actions_["History1"] = hist;
  connect(hist, &QAction::triggered, this, [this] { History1Click(); });
  QMenu* search = menu("SearchMenu1", "&Search");
  connect(item(search, "Search1", "Find", QKeySequence("Ctrl+F")), &QAction::triggered, this,
          [this] { Search1Click(); });
  connect(item(search, "SearchAgain1", "Search Again", QKeySequence("F3")), &QAction::triggered,
          this, [this] { SearchAgain1Click(); });
  menu("Aggregation1", "&Aggregation");
  QMenu* front = menu("Front1", "F&ront");
  connect(item(front, "BringQuilletToFront1", "Bring &Quillet to Front", QKeySequence("Ctrl+T")),
          &QAction::triggered, this, [this] {
            if (owner_) owner_->BringEditorToFront();
          });
  connect(item(front, "BringDravikToFront1", "Bring &Dravik to Front", QKeySequence("Ctrl+G")),
          &QAction::triggered, this, [this] {
            QWidget* w = owner_ ? owner_->OwnerWindow() : nullptr;
            if (!w) return;
            if (w->isMinimized()) w->showNormal();
            w->show();
            w->raise();
            w->activateWindow();
          });
  menu("Programs1", "&Programs");
  QMenu* hm = menu("Help1", "&Help");
  connect(item(hm, "Help1_Contents", "&Contents", QKeySequence("F1")), &QAction::triggered, this, [this] {
    UseViewerHelp();
    HTMLHelpRequest(HelpCommand::Contents, 0);
  });
  connect(item(hm, "WhatsNew1", "What's &New"), &QAction::triggered, this, help(77235));
  connect(item(hm, "Problem1", "&Problem ?"), &QAction::triggered, this, help(567732));
  connect(item(hm, "Help1_About", "&About Orvane/Diagnostics"), &QAction::triggered, this, [this] {
    activateWindow();  // the box is owned by the active window
    ShowAboutBox(windowIcon(), "Orvane", TempDir, false, 567732, nullptr, IniFileName, KeepDir,
                 3.0);
  });
  connect(item(hm, "Wisdom1", "&Wisdom"), &QAction::triggered, this,
          [this] { ShowQuoteSeek(ProgDir); });

  // Hidden items keep their shortcuts: the window runs them through their menu.
  auto hidden = [&](const char* name, const char* key, const char* menuName, const char* itemName) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcut(QKeySequence(key));
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    actions_[name] = a;
    connect(a, &QAction::triggered, this,
            [this, menuName, itemName] { RunHiddenShortcut(menuName, itemName); });
  };
  hidden("SaveShortcut", "Ctrl+S", "File1", "Save1");
  hidden("PasteShortcut", "Ctrl+V", "Import1", "PastetoScreenfromClipboard1");

  auto* botMenu = new QMenu(this);
  botMenu->setObjectName("BotmPanelRClickMenu");
  menus_["BotmPanelRClickMenu"] = botMenu;
  connect(item(botMenu, "Copy1", "Copy Panel Text to Clipboard"), &QAction::triggered, this,
          // The panel's text as shown: it may name a file, which is no Latin-1 text.
          [this] { QApplication::clipboard()->setText(StatusLabel->text()); });
  auto popup = [this, botMenu](const QPoint& p) {
    botMenu->popup(qobject_cast<QWidget*>(sender())->mapToGlobal(p));
  };
  connect(BottomPanel, &QWidget::customContextMenuRequested, this, popup);
  connect(StatusLabel, &QWidget::customContextMenuRequested, this, popup);
}

void TOrvaneForm::RunHiddenShortcut(const char* menuName, const char* itemName) {
  // A hidden action counts as disabled, so its state is kept beside it.
  const std::string m = menuName, i = itemName;
  if (m == "File1") {
    File1Click();
    if (i == "Save1" && saveEnabled_) Save1Click();
  } else if (m == "Import1") {
    Import1Click();
    if (pasteEnabled_) PasteClick();
  }
}

void TOrvaneForm::File1Click() {
  Action("Close1")->setEnabled(false);
  if (ScreenState == 0) ShowQuote();
  const bool has = FData && FData->NHeaders > 0;
  saveEnabled_ = has && FData == OrigData.get() && Modified && !ReadOnlyFile;
  Action("Save1")->setEnabled(saveEnabled_);
  Action("SaveAs1")->setEnabled(has && !ReadOnlyFile);
  Action("File_Print")->setEnabled(has);
}


void TOrvaneForm::ShowQuote() {
  if (NoQuotes) {
    QuoteLabel->clear();
    return;
  }
  std::string q;
  PickQuote(q);
  QuoteLabel->setText(Latin1(q));
}

bool TOrvaneForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    if (o == Image1) ShowHelpContext(336193);
    if (o == FormatPanel) ShowHelpContext(837102);
    if (o == QuoteLabel) ShowQuote();
  }
  return QMainWindow::eventFilter(o, e);
}

// ============================================================================
// Activation, sizes, screens
// ============================================================================

void TOrvaneForm::UpdateFrontItems() {
  Action("BringQuilletToFront1")->setEnabled(owner_ != nullptr);
  Action("BringDravikToFront1")->setEnabled(owner_ != nullptr && owner_->OwnerWindow() != nullptr);
}

void TOrvaneForm::UseViewerHelp() { SetApplicationHelpFile(JoinPath(ProgDir, "dravorva.chm")); }

void TOrvaneForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Inside Dravik each window has its own help file while it is active.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) UseViewerHelp();
}

void TOrvaneForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  UpdateFrontItems();
  if (!activated_) {
    activated_ = true;
    FirstActivation();
  }
}

void TOrvaneForm::FirstActivation() {
  QScreen* scr = screen();
  const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  const int sw = sg.width(), sh = sg.height();
  if (PlaceFromIni) {
    IniFile ini(IniFileName);
    const TFormPosition p = RestoreFormPosition(
        ini, {sw / 10, sh / 8, sw * 4 / 5, sh * 3 / 4, false}, sw, sh);
    PlaceOnScreen(this, QRect(p.Left, p.Top, p.Width, p.Height));
    if (p.Maxed) showMaximized();
  }
  DataTable->setEnabled(false);
  SetUpSizes();
  SetUpBlankScreen();
  const int H = TopPanelHeight(sw);
  const int B = BottomPanelHeight(H);
  topPanelHeight_ = H;
  TopPanel->setFixedHeight(H);
  BottomPanel->setFixedHeight(B);
  QFont bf(Latin1(FontName));
  bf.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(0.65 * B))));
  BottomPanel->setFont(bf);
  for (QPushButton* b : {TransposeBtn, SpecialViewBtn}) {
    b->setFixedSize(std::max(1, H / 3), H);
    QFont f = b->font();
    f.setPixelSize(std::max(1, (H / 3) * 4 / 5));
    b->setFont(f);
  }
  HalfScreenBtn->parentWidget()->setFixedSize(B, B);
  // The lists: the decimals list's font fits it to the panel; the rest follow.
  int F = 10;
  suppressComboEvents_ = true;
  for (int k = 9; k >= 1; --k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    c->setVisible(false);
    c->clear();
    QFont f(Latin1(FontName));
    f.setPixelSize(k == 9 ? 10 : F);
    c->setFont(f);
    if (k == 9) {
      int px = 10;
      while (px > 1 && c->sizeHint().height() > H - 2) {
        f.setPixelSize(--px);
        c->setFont(f);
      }
      while (px < 40 && c->sizeHint().height() < H - 2) {
        f.setPixelSize(++px);
        c->setFont(f);
      }
      F = px;
      c->setFixedWidth((H - 2) * 3 / 2 + 16);
      c->setWhatsThis("322134");
      for (const char* s : {"0", "1", "2", "3", "4", "5", "6", "Sci", "Flex"}) c->addItem(s);
      c->setCurrentIndex(NDec);
    } else if (k == 8) {
      c->setFixedWidth((H - 2) * 5 / 2 + 16);
      for (const char* s : {"None", "Row", "Col", "Matrix"}) c->addItem(s);
    } else {
      c->setToolTip("Aggregate Multi-Dimensional Matrices to 2 Dimensions");
      c->addItem(QString::number(k));
    }
    c->setMaxVisibleItems(std::max(1, static_cast<int>(std::nearbyint(0.4 * (sh / std::max(F, 1))))));
  }
  suppressComboEvents_ = false;
  SetChangeModeCaption();
}

void TOrvaneForm::SetUpSizes() {
  for (TKxGrid* g : {ContentsTable, DataTable}) {
    g->setUpdatesEnabled(false);
    QFont f(Latin1(FontName));
    f.setPixelSize(std::max(1, FontHeight));
    g->setFont(f);
    g->horizontalHeader()->setFont(f);
    g->verticalHeader()->setFont(f);
    g->SetRowPixels(RowPixels(FontHeight, RowHeightFact));
    // A table already shown is measured again in the new font.
    FitTableColumns(g);
    g->setUpdatesEnabled(true);
  }
}

void TOrvaneForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (isVisible() && !isMaximized() && (height() < MinHeight || width() < MinWidth))
    resize(std::max(width(), MinWidth), std::max(height(), MinHeight));
  if (SliceCombosShown) SetSizeAggCombos();
  if (BlankScreen) {
    const QSize s = BlankScreen->size();
    QuoteLabel->setGeometry(static_cast<int>(std::nearbyint(s.width() * 0.6)),
                            static_cast<int>(std::nearbyint(s.height() * 0.7)),
                            static_cast<int>(std::nearbyint(s.width() * 0.4)),
                            static_cast<int>(std::nearbyint(s.height() * 0.3)));
  }
}

void TOrvaneForm::Waiting(bool on) {
  static bool cursorSet = false;
  if (on) {
    StatusLabel->setText("  WORKING - PLEASE WAIT A MOMENT.... ");
    if (!cursorSet && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      cursorSet = true;
    }
    // Only the notice is drawn now: the rest of the window is drawn while
    // the work runs, not before it.
    StatusLabel->repaint();
    waitFocus_.Hold(this);
    setEnabled(false);
  } else {
    setEnabled(true);
    waitFocus_.Return();
    if (cursorSet) {
      QApplication::restoreOverrideCursor();
      cursorSet = false;
    }
    StatusLabel->setText(MessageText(StatusText));
  }
}

void TOrvaneForm::TakeFocus(QWidget* w) {
  if (isEnabled())
    w->setFocus();
  else
    waitFocus_.Send(w);
}

void TOrvaneForm::ShowProgramError(const std::string& message, const std::string& detail,
                                   int helpContext) {
  // The trace of routine names is for the log, the box says the rest.
  ShowMsgTraced(MsgKind::Error, message + "\r\nProgram Error Code was:\r\n" + detail, helpContext > 0,
                helpContext);
}

void TOrvaneForm::SetScreenState(int state) {
  PrevScreenState = ScreenState;
  ScreenState = state;
  ShownTab = state == 1 ? static_cast<const TTableAccess*>(&ContentsTab)
                        : state == 2 ? DataTab.get() : nullptr;
  ContentsTable->Model()->SetLive(state == 1 && !ContentsStale);
}

void TOrvaneForm::SetCurHeadNo(std::int32_t n) {
  HeadNo = n;
  CurHead = (n >= 1 && FData && n <= FData->NHeaders)
                ? FData->Headers[static_cast<std::size_t>(n)].get()
                : nullptr;
}

void TOrvaneForm::SelectHeader(std::int32_t n) {
  SetCurHeadNo(n);
  if (n >= 1 && n <= ContentsTable->Model()->rowCount())
    ContentsTable->setCurrentIndex(ContentsTable->Model()->index(n - 1, 0));
}

bool TOrvaneForm::CurHeadValid() {
  if (!FData || FData->NHeaders < 1 || HeadNo < 1 || HeadNo > FData->NHeaders ||
      !FData->Headers[static_cast<std::size_t>(HeadNo)])
    return false;
  CurHead = FData->Headers[static_cast<std::size_t>(HeadNo)].get();
  return true;
}

void TOrvaneForm::MarkModified() {
  if (!Modified) Modified = true;
}

void TOrvaneForm::InitHeadViewState(THeadRec* h) {
  if (h) h->ViewState = UnsetViewState;
}

void TOrvaneForm::SetUpFileMenus(bool enable) {
  for (const char* n : {"Edit1", "Sets1", "History1", "Import1"}) Action(n)->setEnabled(enable);
  const bool data = enable && FData && FData->NHeaders >= 1;
  for (const char* n : {"Export1", "Aggregation1", "Search1", "SearchAgain1"})
    Action(n)->setEnabled(data);
}

void TOrvaneForm::SetBrowseMode() {
  Action("Options1")->setVisible(true);
  for (const char* n : {"Save1", "SaveAs1", "Edit1", "Sets1", "OpenKALDREXTextfile1", "Import1",
                        "NewFile", "Aggregation1"})
    Action(n)->setVisible(!BrowseMode);
}

void TOrvaneForm::SetChangeModeCaption() {
  Action("Export1")->setVisible(true);
  BrowseMode = true;
  Action("ChangeMode")->setVisible(false);
  Action("ChangeModeBar")->setVisible(false);
  SetBrowseMode();
}

void TOrvaneForm::Btn5Click(int a) {
  showNormal();
  QCoreApplication::processEvents();
  if (a < 0 || a > 4) return;
  ArrangeWindow(this, a);
}

void TOrvaneForm::SetUpBlankScreen() {
  ClearDataScreen();
  SetScreenState(0);
  SetUpFileMenus(false);
  Action("Contents1")->setEnabled(false);
  HeadNo = 0;
  CurHead = nullptr;
  ShownTab = nullptr;
  FromTextFile = false;
  ContentsTable->setVisible(false);
  ContentsTable->setEnabled(false);
  ContentsTable->Model()->SetTable(nullptr);
  std::string err;
  if (!FreeHarData(AggData, err)) {
    ShowProgramError("Program Error", err, 10023);
    return;
  }
  FData = nullptr;
  writtenAs_.clear();
  if (!FreeHarData(OrigData, err)) {
    ShowProgramError("Program Error", err, 10023);
    return;
  }
  ContentsTab = TSimTabAccess();
  FileDate = -1;
  FormatPanel->setText("");
  FormatPanel->setStyleSheet("");
  // Files are opened only from the command line here (the Open item stays
  // disabled), so the empty screen says where a file comes from instead.
  StatusText = Embedded ? " Results appear here as the analysis window evaluates them"
                        : " No file open: start Orvane with the name of a header-array file";
  StatusLabel->setText(MessageText(StatusText));
  Modified = false;
  ContentsStale = true;
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(BlankScreen);
}

void TOrvaneForm::SetUpTableColumns(TKxGrid* grid, const TTableAccess& t, bool rightAlign) {
  (void)rightAlign;
  grid->setUpdatesEnabled(false);
  grid->Model()->SetTable(&t);
  FitTableColumns(grid);
  grid->setUpdatesEnabled(true);
}

void TOrvaneForm::FitTableColumns(TKxGrid* grid) {
  const TTableAccess* t = grid->Model()->Table();
  if (!t) return;
  // The letter widths are estimates of an average font; the fonts on hand
  // decide, so a column is never narrower than its widest text.
  std::vector<int> px = grid->FitColumnPixels(*t);
  for (std::size_t c = 0; c < px.size(); ++c)
    px[c] = std::max(px[c], ColumnPixels(t->ColWidth(static_cast<std::int32_t>(c)), FontHeight,
                                         FontWidthFct));
  grid->SetColumnPixels(px);
  grid->SetRowPixels(RowPixels(FontHeight, RowHeightFact));
}

void TOrvaneForm::CheckDefPath() {
  if (!SafeDirExists(DefPath)) DefPath = QStringToPath(QDir::homePath());
}

// Where the user's files are: the open file's folder, else the folder its
// results are to be saved in, else the default folder.
std::string TOrvaneForm::ExportFolder() const {
  if (SafeFileExists(FileName)) return FolderPart(FileName);
  const std::string results = FolderPart(ResultsFileName);
  if (!results.empty() && SafeDirExists(results)) return results;
  return DefPath;
}

bool TOrvaneForm::ExecuteOpenDialog(QFileDialog* dialog, std::string& name,
                                    const std::string& folder) {
  ProposeFileName(*dialog, "");
  dialog->setDirectory(DialogFolder(folder));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  name = QStringToPath(dialog->selectedFiles().first());
  return true;
}

void TOrvaneForm::ChangeTableSize(int kind, int step) {
  if (ScreenState == 0) return;
  if (!StepTableSize(kind, step, FontWidthFct, FontHeight, RowHeightFact)) return;
  for (auto* b : SpinButtons) b->setEnabled(false);
  SetUpSizes();
  for (auto* b : SpinButtons) b->setEnabled(true);
}

// ============================================================================
// Contents screen
// ============================================================================

bool TOrvaneForm::BuildContentsTable(bool showScreen) {
  std::string err;
  bool ok = true;
  if (FData && HeadersSorted) ok = sortheaders(FData, err);
  for (std::int32_t i = 1; ok && FData && i <= FData->NHeaders; ++i) {
    THeadRec* h = FData->Headers[static_cast<std::size_t>(i)].get();
    if (h && h->Type == "RE" && !h->SummaryDone) ok = HedSum(h, err);
  }
  SimTab t;
  if (ok) {
    const std::int32_t n = FData ? FData->NHeaders : 0;
    if (HeadNo < 1) SetCurHeadNo(1);
    if (HeadNo > n) SetCurHeadNo(n);
    SetCurHeadNo(HeadNo);
    TContentsOptions o;
    o.ShowCoeffNames = ShowCoeffNames;
    o.ShowTotals = ShowTotals;
    o.ShowNegs = ShowNegs;
    o.ShowZeros = ShowZeros;
    o.ShowNElms = ShowNElms;
    o.ShowMin = ShowMin;
    o.ShowMax = ShowMax;
    o.ShowLargestABS = ShowLargestABS;
    o.ShowDimsAsNums = ShowDimsAsNums;
    ok = MakeContentsTable(FData, o, t, RightAlignCols, err);
  }
  if (!ok) {
    ShowProgramError("Can't Build Contents Table", err, 10030);
    return false;
  }
  ContentsTable->Model()->SetTable(nullptr);
  ContentsTab = TSimTabAccess(std::move(t));
  ContentsTable->Model()->MinRows = 1;
  SetUpTableColumns(ContentsTable, ContentsTab, true);
  ContentsStale = false;
  if (showScreen) {
    ShowContentsScreen();
  } else {
    ContentsTable->Model()->SetLive(ScreenState == 1);
    if (ScreenState == 1) ShownTab = &ContentsTab;
  }
  SetUpFileMenus(true);
  return true;
}

void TOrvaneForm::ShowContentsScreen() {
  std::string err;
  if (SetsStale) {
    if (!ReFreshSetsFromHAR(SetLib, FData, err)) {
      ShowProgramError("Can't Show Contents", err, 0);
      return;
    }
    SetsStale = false;
  }
  if (ContentsStale) {
    BuildContentsTable();
    return;
  }
  if (pendingSelect_ > 0) {
    SetCurHeadNo(pendingSelect_);
    pendingSelect_ = 0;
  }
  SetScreenState(1);
  Action("Contents1")->setEnabled(false);
  StatusText = FData && FData->NHeaders > 0
                   ? " Double-Click on an item to view it (or arrow keys + space bar)"
                   : " No data: use Edit..Create   or  Import..from file to create some.";
  StatusLabel->setText(MessageText(StatusText));
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(ContentsTable);
  ContentsTable->setVisible(true);
  ContentsTable->setEnabled(true);
  if (HeadNo >= 1 && HeadNo <= ContentsTable->Model()->rowCount())
    ContentsTable->setCurrentIndex(ContentsTable->Model()->index(HeadNo - 1, 0));
  ContentsTable->raise();
  TakeFocus(ContentsTable);
  ContentsTable->Model()->RepaintAll();
  if (PrevScreenState == 2) ClearDataScreen();
  WidenForContentsTotals();
}

// The totals stand right-aligned after the long dimension texts: a window
// that ends before the Total column's right edge shows them as an empty
// column. It widens so far, as the screen it stands on allows.
void TOrvaneForm::WidenForContentsTotals() {
  if (!isVisible() || isMaximized() || isFullScreen() || screen() == nullptr) return;
  std::int32_t totalCol = -1;
  for (std::int32_t c = 1; c <= ContentsTab.NCol(); ++c)
    if (ContentsTab.Cell(0, c) == " Total") totalCol = c;
  if (totalCol < 1) return;
  // the grid's column k shows the table's column k + 1
  const QHeaderView* top = ContentsTable->horizontalHeader();
  const int section = totalCol - 1;
  if (section >= top->count()) return;
  const int ends = ContentsTable->verticalHeader()->width() + top->sectionPosition(section) + top->sectionSize(section);
  const int edge = 2 * ContentsTable->frameWidth() +
                   (ContentsTable->verticalScrollBar()->isVisible() ? ContentsTable->verticalScrollBar()->width() : 0);
  const int extra = ends + edge - ContentsTable->width();
  if (extra <= 0) return;
  const QRect avail = screen()->availableGeometry();
  const int frame = std::max(0, frameGeometry().width() - width());
  const int want = std::min(width() + extra, std::max(width(), avail.width() - frame));
  if (want <= width()) return;
  resize(want, height());
  // the wider window stays on its screen
  const int right = frameGeometry().left() + want + frame;
  if (right > avail.right() + 1) move(std::max(avail.left(), pos().x() - (right - avail.right() - 1)), pos().y());
}

// ============================================================================
// Data screen
// ============================================================================

namespace {

bool IntMatOf(const THeadRec& h, TIntMat2& m, std::string& err) {
  if (!AllocMat2(m, h.NRows, h.NCols, err)) return false;
  for (std::int32_t r = 1; r <= h.NRows; ++r)
    for (std::int32_t c = 1; c <= h.NCols; ++c)
      m(r, c) = h.IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  return true;
}

}  // namespace

bool TOrvaneForm::ReduceCurrent(std::string& err) {
  TMask7 mask;
  for (int k = 1; k <= 7; ++k) mask[k] = CurHead->ViewState[static_cast<std::size_t>(k)];
  bool allShown = true;
  for (int k = 1; k <= 7; ++k) allShown = allShown && mask[k] == -1;
  if (allShown && CurHead->HeadMat.HoldsData()) {
    // Nothing to reduce: the table reads the header's own values (the
    // header outlives the data screen, which drops this on clearing).
    AggRec = std::shared_ptr<TMat7>(std::shared_ptr<TMat7>(), &CurHead->HeadMat);
    AggRest.clear();
  } else {
    auto agg = std::make_shared<TMat7>();
    bool ok = true;
    const THeadRec* h = CurHead;
    std::vector<double> rest;
    // The slice's values are singles; what their sums lack goes to the totals.
    RunWhileWaiting([&] { ok = ReduceMat7_2(h->HeadMat, mask, *agg, &rest, err); });
    if (!ok) return false;
    AggRec = agg;
    AggRest = std::move(rest);
  }
  SliceRows = AggRec->Dims[7];
  SliceCols = AggRec->Dims[6];
  std::string desc;
  MakeMaskedDimString(CurHead->Dims, CurHead->SetElements, CurHead->DimNames, CurHead->NDim, mask,
                      ShowDimsAsNums, desc);
  RowLabels.reset();
  ColLabels.reset();
  if (!FindLabs(mask, CurHead->SetElements, RowLabels, ColLabels, err)) return false;
  const std::string ln = CurHead->LongName;
  StatusText = desc.empty() ? TrimName(CurHead->Name) + ": " + ln
                            : TrimName(CurHead->Name) + "  Size: " + desc + " " + ln;
  return true;
}

bool TOrvaneForm::BuildRealTable(std::string& err) {
  if (!AggRec) {
    err = "Unexpected Nil Pointer [BuildRealTable]";
    return false;
  }
  std::unique_ptr<TTableAccess> table;
  bool ok = true;
  const std::string A0 = GetHeaderCoeffName(CurHead);
  std::string A = A0, B = TrimName(CurHead->Name);
  if (A == "?") {
    A = B;
    B.clear();
  }
  const bool tr = Transposed;
  const std::int32_t nrow = tr ? SliceCols : SliceRows, ncol = tr ? SliceRows : SliceCols;
  if (ViewStyle == 0 || ViewStyle == 2) {
    auto form = std::make_unique<TRealTabForm>();
    TRealTabSpec spec;
    spec.Decimals = NDec;
    spec.ShowMode = SharesOpt;
    spec.ZeroShares = UseDefaultShares;
    spec.Transposed = tr;
    spec.NumbersOnly = ShowDimsAsNums;
    spec.NumberLabels = NumberSetElements;
    spec.Colour = CellColourOpt == 3;
    spec.LevelsPlusShares = ViewStyle == 2;
    std::shared_ptr<const TMat7> vals = AggRec;
    RunWhileWaiting([&] { ok = form->Build(vals, AggRest, RowLabels, ColLabels, spec, err); });
    if (ok) {
      if (ncol == 1) {
        form->SetLabelCell(0, 1, A);
        form->SetLabelCell(0, 0, B);
      } else if (nrow == 1) {
        form->SetLabelCell(1, 0, A);
        form->SetLabelCell(0, 0, B);
      } else {
        form->SetLabelCell(0, 0, A);
      }
      table = std::move(form);
    }
  } else if (ViewStyle == 1) {
    TMat2 m;
    ok = AllocMat2(m, SliceRows, SliceCols, err);
    for (std::int32_t i = 1; ok && i <= SliceRows; ++i)
      for (std::int32_t j = 1; j <= SliceCols; ++j)
        m(i, j) = AggRec->Root[static_cast<std::size_t>(i - 1) +
                               static_cast<std::size_t>(SliceRows) * static_cast<std::size_t>(j - 1)];
    TSimTabAccess t;
    TPStrVec none;
    const TPStrVec& rl = tr ? (ColLabels ? *ColLabels : none) : (RowLabels ? *RowLabels : none);
    const TPStrVec& cl = tr ? (RowLabels ? *RowLabels : none) : (ColLabels ? *ColLabels : none);
    if (ok)
      ok = MakeSparseRealTable(t.Tab(), m, nrow, ncol, NDec, rl, cl, UseDefaultShares, SharesOpt,
                               SparseTableOptions(SparseOpts), tr, ShowDimsAsNums, NumberSetElements, err);
    if (ok) {
      SimTab& s = t.Tab();
      if (ncol == 1) {
        ok = SetSimTabString(s, 0, 1, A, err) && SetSimTabString(s, 0, 0, B, err);
      } else if (nrow == 1) {
        ok = SetSimTabString(s, 1, 0, A, err) && SetSimTabString(s, 0, 0, B, err);
      } else {
        ok = SetSimTabString(s, 0, 0, A, err);
      }
      ok = ok && SetUpSimTab(s, err);
      table = std::make_unique<TSimTabAccess>(std::move(t));
    }
  } else {
    err = "Unknown Table Style";
    ok = false;
  }
  if (!ok) {
    err += "[BuildRealTable]";
    return false;
  }
  DataTable->Model()->SetTable(nullptr);
  DataTab = std::move(table);
  return true;
}

void TOrvaneForm::FillSliceCombos() {
  suppressComboEvents_ = true;
  const int n = std::clamp(CurHead->NDim, 0, 7);
  for (int k = 1; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    c->setVisible(false);
    if (k < 8 - n) continue;
    QStringList items;
    for (const auto& s : SliceComboItems(*CurHead, k, ShowDimsAsNums, NumberSetElements))
      items << Latin1(s);
    // A plain string model fills a list of thousands of elements at once
    // (the combo box deletes the model it owned before).
    c->setModel(new QStringListModel(items, c));
    const int sel = CurHead->Dims[k] < 2 ? 0 : CurHead->ViewState[static_cast<std::size_t>(k)] + 1;
    c->setCurrentIndex(std::clamp(sel, 0, c->count() - 1));
    c->setVisible(true);
  }
  SharesCombo->setCurrentIndex(0);
  SharesCombo->setVisible(true);
  NDecCombo->setCurrentIndex(std::clamp(NDec, 0, 8));
  NDecCombo->setVisible(true);
  suppressComboEvents_ = false;
  SliceCombosShown = true;
  TopPanel->setVisible(true);
  SetSizeAggCombos();
}

void TOrvaneForm::SetSizeAggCombos() {
  if (!CurHead) return;
  const int n = std::clamp(CurHead->NDim, 0, 7);
  QFontMetrics fm(ComboList[1]->font());
  std::vector<int> widest;
  for (int k = 8 - n; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    // Only the longest texts can be the widest; long lists are not measured
    // whole, and their texts are read from the list itself.
    QStringList items;
    if (auto* list = qobject_cast<QStringListModel*>(c->model()))
      items = list->stringList();
    else
      for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    qsizetype longest = 0;
    for (const QString& t : items) longest = std::max(longest, t.size());
    int w = 0;
    for (const QString& t : items)
      if (t.size() + 3 >= longest) w = std::max(w, fm.horizontalAdvance(t));
    widest.push_back(w);
  }
  // A list's arrow and frame may take more than the 1.4 scroll-bar widths
  // allowed for them: the text then still gets its own width (and the pixel
  // the label keeps either side).
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QStyleOptionComboBox opt;
  opt.initFrom(ComboList[1]);
  opt.frame = ComboList[1]->hasFrame();
  opt.rect = QRect(0, 0, 200, std::max(ComboList[1]->height(), 20));
  const int chrome =
      200 - style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, ComboList[1]).width();
  const int more = std::max(0, chrome + 2 - static_cast<int>(std::lround(1.4 * sb)));
  for (int& x : widest) x += more;
  // The room is the window's width less what the rest of the panel takes as
  // laid out (a panel just shown may not have its width yet), so that the
  // lists never widen the window.
  // Lists on the second row come back first, each to its place.
  for (int k = 1; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    if (sliceRow2_->indexOf(c) < 0) continue;
    sliceRow2_->removeWidget(c);
    topRow_->insertWidget(kFirstSliceItem + k - 1, c);
  }
  auto* lay = topRow_;
  int others = 0, shown = 0;
  for (int i = 0; i < lay->count(); ++i) {
    QLayoutItem* item = lay->itemAt(i);
    QWidget* w = item->widget();
    if (!w) continue;
    if (w->isHidden()) continue;
    ++shown;
    bool slice = false;
    for (int k = 1; k <= 7; ++k) slice = slice || w == ComboList[static_cast<std::size_t>(k)];
    if (!slice) others += item->sizeHint().width();
  }
  const QMargins m = lay->contentsMargins();
  int room = centralWidget()->width() - m.left() - m.right() - others - 5 -
                   std::max(0, shown - 1) * std::max(0, lay->spacing());
  // Lists that would cut their texts widen the window first, as far as the
  // screen it stands on allows; only a window as wide as that shares less.
  long long need = 0;
  for (int x : widest) need += x + static_cast<int>(std::lround(1.4 * sb));
  if (need > room && !isMaximized() && !isFullScreen() && screen() != nullptr) {
    const QRect avail = screen()->availableGeometry();
    const int frame = std::max(0, frameGeometry().width() - width());
    const int want = static_cast<int>(
        std::min<long long>(width() + (need - room), std::max(width(), avail.width() - frame)));
    if (want > width()) {
      room += want - width();
      setMinimumWidth(want);
      resize(want, height());
      // the wider window stays on its screen
      const int right = frameGeometry().left() + want + frame;
      if (right > avail.right() + 1) move(std::max(avail.left(), pos().x() - (right - avail.right() - 1)), pos().y());
    }
  }
  // Still too narrow: the last lists take a second row, as few as let the
  // first row show its texts whole.
  std::size_t onFirst = widest.size();
  long long firstNeed = need;
  const int extra = static_cast<int>(std::lround(1.4 * sb));
  while (firstNeed > room && onFirst > 1) {
    --onFirst;
    firstNeed -= widest[onFirst] + extra;
  }
  const std::vector<int> first(widest.begin(), widest.begin() + static_cast<std::ptrdiff_t>(onFirst));
  const std::vector<int> second(widest.begin() + static_cast<std::ptrdiff_t>(onFirst), widest.end());
  const int secondRoom = centralWidget()->width() - m.left() - m.right() - 5 -
                         std::max(0, static_cast<int>(second.size()) - 1) * std::max(0, sliceRow2_->spacing());
  const auto w1 = SizeAggCombos(first, sb, room);
  const auto w2 = SizeAggCombos(second, sb, secondRoom);
  for (int k = 8 - n, i = 0; k <= 7; ++k, ++i) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    const auto at = static_cast<std::size_t>(i);
    if (at < onFirst) {
      c->setFixedWidth(w1[at]);
    } else {
      topRow_->removeWidget(c);
      sliceRow2_->addWidget(c);
      c->setFixedWidth(w2[at - onFirst]);
    }
  }
  TopPanel->setFixedHeight(second.empty() ? topPanelHeight_ : 2 * topPanelHeight_);
}

void TOrvaneForm::ContentsChoose(std::int32_t n) {
  if (!FData || n < 1 || n > FData->NHeaders) return;
  Waiting(true);
  RowLabels.reset();
  ColLabels.reset();
  SetCurHeadNo(n);
  SharesOpt = 0;
  Transposed = false;
  ViewStyle = 0;
  RealHead = false;
  if (!CurHead) {
    Waiting(false);
    return;
  }
  if (CurHead->ViewState[0] == -1) {
    CurHead->ViewState[0] = NDec;
  } else {
    NDec = CurHead->ViewState[0];
    suppressComboEvents_ = true;
    NDecCombo->setCurrentIndex(std::clamp(NDec, 0, 8));
    suppressComboEvents_ = false;
  }
  const std::string dimText = HeaderDimText(*CurHead, ShowDimsAsNums);
  StatusText = TrimName(CurHead->Name) + "  Size: " + dimText + " " + CurHead->LongName;
  std::string err;
  bool ok = true;
  const std::string type = CurHead->Type;
  auto info = [this](const std::string& text) {
    Waiting(false);
    ShowMsg(MsgKind::Information, text, true, 65623);
  };
  if (type == "1C") {
    if (CurHead->NStrings == 0) {
      info("This header is of length zero\r\nThere are no contents to view");
      return;
    }
    auto t = std::make_unique<TSimTabAccess>();
    ok = MakeStringsTable(t->Tab(), CurHead->StringRec, CurHead->NStrings, err);
    if (ok) {
      DataTable->Model()->SetTable(nullptr);
      DataTab = std::move(t);
    }
  } else if (type == "2I") {
    if (CurHead->NRows == 0 || CurHead->NCols == 0) {
      info("This header has a zero dimension:\r\n" + CurHead->DimText + "\r\n" +
           "There are no contents to view");
      return;
    }
    TIntMat2 m;
    auto t = std::make_unique<TSimTabAccess>();
    ok = IntMatOf(*CurHead, m, err) &&
         MakeIntMatTable(t->Tab(), m, CurHead->NRows, CurHead->NCols, err);
    if (ok) {
      DataTable->Model()->SetTable(nullptr);
      DataTab = std::move(t);
    }
  } else if (type == "RE" || type == "RL") {
    RealHead = true;
    CurMat = CurHead->Dims;
    if (AnyDimZero(CurHead->Dims)) {
      info("This header has a zero dimension\r\n" + CurHead->DimText + "\r\n" +
           CurHead->DimSizeText + "\r\n" + "There are no contents to view");
      return;
    }
    ok = SetMaskFromSliceLibrary(Slices.get(), CurHead, MaskFromLib, err);
    if (ok) {
      for (int k = 1; k <= 7; ++k)
        CurHead->ViewState[static_cast<std::size_t>(k)] = CurHead->SliceMask[k];
      ok = ReduceCurrent(err) && BuildRealTable(err);
    }
    if (ok) FillSliceCombos();
  } else {
    err = "Unrecognized Header Type";
    ok = false;
  }
  if (!ok) {
    Waiting(false);
    ShowProgramError("Can't Display Header Data", err, 10023);
    ShowContentsScreen();
    return;
  }
  if (!RealHead) TopPanel->setVisible(false);
  SetDataTable(type);
  Waiting(false);
  DataTable->setCurrentIndex(DataTable->Model()->index(DataTable->TopRow() - 1,
                                                       DataTable->LeftCol() - 1));
}

void TOrvaneForm::SetDataTable(const std::string& type) {
  const bool oneC = type == "1C";
  DataTable->Model()->RightAligned = [oneC](int c) { return !(oneC && c == 1); };
  SetUpTableColumns(DataTable, *DataTab, false);
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(DataTable);
  DataTable->setVisible(true);
  DataTable->setEnabled(true);
  if (CurHead) DataTable->ScrollToCell(CurHead->ViewState[8], CurHead->ViewState[9]);
  DataTable->raise();
  TakeFocus(DataTable);
  SetScreenState(2);
  ContentsTable->setEnabled(false);
  Action("Contents1")->setEnabled(true);
  TransposeBtn->setText(Transposed ? "T" : "");
  SpecialViewBtn->setText(ViewStyle == 1 ? "S" : ViewStyle == 2 ? "L" : "");
  StatusLabel->setText(MessageText(StatusText));
}

void TOrvaneForm::ClearDataScreen() {
  if (!DataTable) return;
  DataTable->setVisible(false);
  DataTable->setEnabled(false);
  TopPanel->setVisible(false);
  setMinimumWidth(0);  // only the lists shown asked for more
  for (int k = 9; k >= 1; --k)
    if (ComboList[static_cast<std::size_t>(k)]) ComboList[static_cast<std::size_t>(k)]->setVisible(false);
  SliceCombosShown = false;
  DataTable->Model()->SetTable(nullptr);
  DataTab.reset();
  AggRec.reset();
  AggRest.clear();
  if (ShownTab && ScreenState == 2) ShownTab = nullptr;
}

void TOrvaneForm::ReDrawDataTable() {
  if (!CurHead || !DataTab) return;
  Waiting(true);
  std::string err;
  bool ok = true;
  std::unique_ptr<TTableAccess> old;
  if (RealHead) {
    ok = BuildRealTable(err);
  } else if (CurHead->Type == "2I") {
    TIntMat2 m;
    auto t = std::make_unique<TSimTabAccess>();
    ok = IntMatOf(*CurHead, m, err) && MakeIntMatTable(t->Tab(), m, CurHead->NRows, CurHead->NCols, err);
    if (ok) {
      DataTable->Model()->SetTable(nullptr);
      DataTab = std::move(t);
    }
  } else {
    auto t = std::make_unique<TSimTabAccess>();
    ok = MakeStringsTable(t->Tab(), CurHead->StringRec, CurHead->NStrings, err);
    if (ok) {
      DataTable->Model()->SetTable(nullptr);
      DataTab = std::move(t);
    }
  }
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Create New Table", err, 10023);
    return;
  }
  const int top = DataTable->TopRow(), left = DataTable->LeftCol();
  SetUpTableColumns(DataTable, *DataTab, false);
  DataTable->ScrollToCell(top, left);
  ShownTab = DataTab.get();
}

void TOrvaneForm::ReAggRealTable() {
  std::string err;
  Waiting(true);
  const bool ok = ReduceCurrent(err) && BuildRealTable(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Aggregate Real Matrix", err, 10023);
    ShowContentsScreen();
    return;
  }
  SetDataTable(CurHead->Type);
}

void TOrvaneForm::NDecComboChange() {
  NDec = NDecCombo->currentIndex();
  if (CurHead) CurHead->ViewState[0] = NDec;
  BottomPanel->setFocus();
  ReDrawDataTable();
}

void TOrvaneForm::SharesComboChange() {
  SharesOpt = std::max(0, SharesCombo->currentIndex());
  BottomPanel->setFocus();
  ReDrawDataTable();
}

void TOrvaneForm::SliceComboChange(int k) {
  if (!CurHead || !RealHead) return;
  QComboBox* c = ComboList[static_cast<std::size_t>(k)];
  const int i = c->currentIndex();
  const int old = CurHead->ViewState[static_cast<std::size_t>(k)];
  if (i < 0 || i == old + 1 || CurHead->Dims[k] < 2) return;
  CurHead->ViewState[static_cast<std::size_t>(k)] = i - 1;
  TMask7 mask;
  for (int p = 1; p <= 7; ++p) mask[p] = CurHead->ViewState[static_cast<std::size_t>(p)];
  TDims7 nd;
  int shown = 0;
  std::string err;
  bool ok = FindMaskedDim(CurHead->Dims, CurHead->NDim, mask, nd, shown, err);
  if (ok) {
    shown = 0;
    for (int p = 8 - CurHead->NDim; p <= 7; ++p)
      if (mask[p] == -1) ++shown;
  }
  if (ok && shown >= 3) {
    ShowMsg(MsgKind::Error,
            "You cannot view more than 2 dimensions...\r\nAggregate another dimension first",
            true, 10024);
    CurHead->ViewState[static_cast<std::size_t>(k)] = old;
    suppressComboEvents_ = true;
    c->setCurrentIndex(old + 1);
    suppressComboEvents_ = false;
    BottomPanel->setFocus();
    return;
  }
  if (ok) {
    CurHead->SliceMask = mask;
    ok = PutMaskInSliceLibrary(Slices.get(), CurHead, err) &&
         PutDimInSliceLibrary(Slices.get(), CurHead->DimNames[k], CurHead->Dims[k], i - 1, err);
  }
  if (!ok) {
    ShowProgramError("Can't Interpret Aggregation Instructions", err, 10023);
    return;
  }
  CurHead->ViewState[8] = 1;
  CurHead->ViewState[9] = 1;
  ReAggRealTable();
  BottomPanel->setFocus();
}

void TOrvaneForm::TransposeBtnClick() {
  if (!RealHead || !CurHead) return;
  Transposed = !Transposed;
  std::string err;
  Waiting(true);
  const bool ok = BuildRealTable(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Transpose Real Matrix", err, 10023);
    ShowContentsScreen();
    return;
  }
  SetDataTable(CurHead->Type);
}

QVariant TOrvaneForm::DataCellAttributes(int r, int c, int role) const {
  if (ScreenState != 2 || !DataTab) return {};
  const QModelIndex cur = DataTable->currentIndex();
  const int ar = cur.isValid() ? cur.row() + 1 : -1, ac = cur.isValid() ? cur.column() + 1 : -1;
  if (r == 0 || c == 0) {
    if (role == Qt::FontRole && (r == ar || c == ac)) {
      QFont f = DataTable->font();
      f.setBold(true);
      return f;
    }
    return {};
  }
  if (role == Qt::ForegroundRole) {
    const std::string s = DataTab->Cell(r, c);
    const bool neg = ViewStyle == 1 ? s.find('-') != std::string::npos : (!s.empty() && s[0] == '-');
    if (neg) return QColor(Qt::red);
    return {};
  }
  if (role != Qt::BackgroundRole || (r == ar && c == ac)) return {};
  switch (CellColourOpt) {
    case 1:
      if (((r - 1) / 3) % 2 == 1) return QColor(200, 200, 180);
      break;
    case 2:
      if (r == ar || c == ac) return QColor(200, 200, 200);
      break;
    case 3: {
      const std::uint32_t w = DataTab->Colour(r, c);
      if (w != 0) return QColor((w >> 8) & 0xFF, (w >> 16) & 0xFF, (w >> 24) & 0xFF);
      break;
    }
    default:
      break;
  }
  return {};
}

// ============================================================================
// Saving and closing
// ============================================================================

bool TOrvaneForm::SaveFile(bool, const TBeforeWrite& beforeWrite) {
  if (!FData) return true;
  if (ReadOnlyFile) return false;
  CheckDefPath();
  bool named = !SavedResultsName.empty();
  const std::string start = named ? SavedResultsName : ResultsFileName;
  std::string proposed = FilePart(start);
  std::string folder = FolderPart(start);
  if (folder.empty()) folder = DefPath;
  // A save that fails or is given up leaves the open file's name and its
  // history as they were: the file keeps no line about a save that never was.
  const std::string openName = FileName;
  THeadRec* const hs = FData->XXHS.get();
  const std::int32_t histLines = hs ? hs->NStrings : 0;
  auto giveUp = [&] {
    FileName = openName;
    if (hs && hs->NStrings > histLines) hs->NStrings = histLines;
    return false;
  };
  // A name chosen in the dialog that cannot be written brings the dialog back
  // (another folder, another name); only its Cancel gives up, and then the
  // results count as not saved. A named save that fails goes on to the
  // dialog likewise, where someone can answer it.
  for (;;) {
    std::string backup;
    bool replacing = false;
    if (named) {
      // A file there in other letters is the one asked about and written.
      FileName = UserFileName(SavedResultsName);
      // A file of that name that these results did not come from (a batch
      // run's result kept open, an older file) is replaced only when the
      // user says so, and then with a backup.
      if (!NamedSaveOnly && SafeFileExists(FileName) && !SameFilePath(FileName, writtenAs_)) {
        const unsigned a = AskReplaceNamedFile(FileName);
        if (a != kMbYes && a != kMbNo) return giveUp();
        if (a == kMbNo) {
          named = false;
          continue;
        }
        replacing = true;
      }
    } else {
      FileName = proposed;
      if (!GetSaveFileName(FileName, 0, 0, "Dravik calculations", folder)) return giveUp();
    }
    // Later saves of the results go over their own file without a backup.
    if ((!named || replacing) && !BackupBeforeSave(FileName, backup)) {
      proposed = FilePart(FileName);
      folder = FolderPart(FileName);
      giveUp();
      if (named && NamedSaveOnly) return false;
      named = false;
      continue;
    }
    if (beforeWrite && !beforeWrite(FileName)) {
      DropBackupOf(FileName, backup);
      return giveUp();
    }
    std::string err;
    bool ok = AddHistLine(hs, "Saved by Orvane at " + NowText() + " as file:", err) &&
              AddHistLine(hs, "  " + FileName, err);
    if (ok && !backup.empty()) ok = AddHistLine(hs, "Previous version saved as: " + backup, err);
    if (!ok) ShowProgramError("Problem adding History", err, 10023);
    if (SaveHarFileOk(backup)) {
      SavedResultsName = FileName;
      TellBackup(FileName, backup);
      return true;
    }
    proposed = FilePart(FileName);
    folder = FolderPart(FileName);
    giveUp();
    if (named && NamedSaveOnly) return false;
    named = false;
  }
}

unsigned TOrvaneForm::AskReplaceNamedFile(const std::string& name) {
  return AskMsg(MsgKind::Confirmation,
                "The file\r\n" + name +
                    "\r\nalready exists and does not hold these results.\r\n"
                    "Do you want to replace it? (The older file is kept as a backup.)\r\n"
                    "[No: choose another name.]",
                kMbYes | kMbNo | kMbCancel, 0, kMbNo);
}

void TOrvaneForm::SaveHarFile() { SaveHarFileOk(); }

bool TOrvaneForm::SaveHarFileOk(const std::string& backup) {
  // A save that fails takes back the backup made for it before any box
  // about the failure: a run that ends at the box leaves no backup behind.
  auto dropBackup = [&] { DropBackupOf(FileName, backup); };
  Waiting(true);
  const std::string creator = OrvaneCreatorText(CallerName);
  std::string reason, failure;
  const std::int64_t expected = EstimateHarFileBytes(FData);
  const std::int64_t free = DiskFreeProbe()(FileName, reason);
  bool ok = false;
  std::string err;
  if (free < 0) {
    dropBackup();
    ShowMsg(MsgKind::Error, "Cannot save file \"" + FileName + "\" , reason:\r\n" + reason);
    failure = "Cannot save file " + FileName + ": " + (reason.empty() ? "its disk cannot be found" : reason);
  } else if (expected > free) {
    dropBackup();
    ShowMsg(MsgKind::Error, "Insufficient diskspace to save file:\r\n" + FileName + "\r\n" +
                                "Estimated space needed = " + std::to_string(expected) +
                                " bytes." + "\r\n" + "Free disk space = " +
                                std::to_string(free) + " bytes.");
    failure = "Cannot save file " + FileName + ": its disk has too little free space for it";
  } else {
    std::string headName;
    // What a killed save of an earlier run left in the folder goes first.
    RemoveDeadSaveTemps(FolderPart(FileName));
    if (ForcePreferredFormatWrites) FData->NewFujitsu = FujitsuPreferred;
    ok = WriteHarFile(FileName, creator, NowText(), FData, headName, err);
    if (ok) {
      ++HarFilesWritten;
      if (FData == OrigData.get()) {
        writtenAs_ = FileName;
        Modified = false;
        FileDate = std::max(FileDate, GetFileDateTime(FileName));
      }
      Waiting(false);
      if (!TrimName(headName).empty())
        ShowMsg(MsgKind::Warning,
                "Incomplete labelling information was not saved for header " + headName, true,
                10078);
      return true;
    }
    dropBackup();
    Waiting(false);
    QCoreApplication::processEvents();
    // The reason and what to do, in words: the writer's trace of routine
    // names tells a user nothing.
    ShowMsg(MsgKind::Error, SaveFailureText(FileName, err), true, 65592);
    return false;
  }
  Waiting(false);
  QCoreApplication::processEvents();
  ShowMsg(MsgKind::Error, SaveFailureText(FileName, failure, "Can't save file"), true, 65592);
  return false;
}

void TOrvaneForm::Save1Click() {
  if (ReadOnlyFile || !FData) return;
  if (FromTextFile || FileName == "NoName.HAR")
    SaveAs1Click();
  else
    SaveFile();
}

void TOrvaneForm::SaveAs1Click() {
  if (!FData || ReadOnlyFile) return;
  CheckDefPath();
  const std::string folder = SafeFileExists(FileName) ? FolderPart(FileName) : DefPath;
  const std::string headName = HeadNo > 0 && CurHead ? TrimName(CurHead->Name) : std::string();
  int type = FromTextFile ? 1 : 0, extent = 0;
  if (ChooseSaveOptions(" Choose Save Options ", headName, 65592, type, extent) !=
      QDialog::Accepted)
    return;
  if (extent == 0 && type == 0) {
    SaveFile();
    return;
  }
  if (type == 2) return;  // no writer: the choice is never offered
  std::string name = extent == 1 ? headName + SaveTypes[static_cast<std::size_t>(type)].DefaultExt
                                 : FilePart(FileName);
  std::string backup;
  const char* extentText = extent == 1 ? "Selected Header" : "All";
  if (!GetSaveFileName(name, 65592, type, extentText, folder) || !BackupBeforeSave(name, backup))
    return;
  Waiting(true);
  std::string err;
  bool ok = false;
  if (extent == 0) {
    ok = SaveHARasKalTextFile(name, FData, err);
  } else if (type == 0) {
    PHeadRec copy;
    std::string hn;
    ok = CloneHeader(CurHead, copy, err) &&
         WriteHeaderAsHarFile(name, "Orvane", NowText(), copy, hn, err);
  } else {
    ok = SaveHeaderAsKalTextFile(name, CurHead, 1.0f, err);
  }
  Waiting(false);
  if (!EndSave(ok, name, backup)) ShowMsg(MsgKind::Error, "Program Error\r\n" + SaveFailureText(name, err));
}

int TOrvaneForm::ChooseSaveOptions(const std::string& caption, const std::string& headName,
                                   int help, int& type, int& extent) {
  TSaveOptForm dlg(this);
  dlg.Setup(caption, headName, help, type, extent);
  const int r = dlg.exec();
  if (r == QDialog::Accepted) {
    type = dlg.Type();
    extent = dlg.Extent();
  }
  return r;
}

bool TOrvaneForm::GetSaveFileName(std::string& name, int help, int type,
                                  const std::string& extentText, const std::string& folder) {
  if (type < 0 || type > 2) type = 0;
  std::string proposed;
  RemoveBlanks(FilePart(name), proposed);
  FixSaveExtension(proposed, type);
  TSaveDialog dlg(this);
  const TSaveType& st = SaveTypes[static_cast<std::size_t>(type)];
  dlg.setWindowTitle(Latin1(std::string("Save ") + extentText + " as " + st.DefaultExt + " file"));
  const std::string filt = st.Filter;
  const auto bar = filt.find('|');
  dlg.setNameFilter(Latin1(filt.substr(0, bar) + " (" + filt.substr(bar + 1) + ")"));
  dlg.setDirectory(DialogFolder(folder.empty() ? DefPath : JoinPath(folder, "x")));
  ProposeFileName(dlg, proposed);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !PromptOverWrite);
  dlg.HelpContext = help;
  dlg.Own = OwnFiles();
  for (;;) {
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    std::string chosen = QStringToPath(dlg.selectedFiles().first());
    chosen.erase(std::remove(chosen.begin(), chosen.end(), '"'), chosen.end());
    const std::string typed = chosen;
    const std::string msg = FixSaveExtension(chosen, type);
    if (!msg.empty())
      ShowMsg(MsgKind::Warning,
              "File extension changed, file will be saved as:\r\n" + chosen + "\r\n" + msg);
    // The dialog asked about the name typed: the file the new extension names
    // is asked about itself.
    struct stat there{};
    if (chosen != typed && PromptOverWrite && ::lstat(chosen.c_str(), &there) == 0 &&
        AskMsg(MsgKind::Warning, FilePart(chosen) + " already exists.\r\nDo you want to replace it?",
               kMbYes | kMbNo) != kMbYes) {
      dlg.setDirectory(DialogFolder(chosen));
      continue;
    }
    // A name that the extension's fix turned into one of the programs' files.
    if (!AcceptChosenName(chosen, OwnFiles())) {
      dlg.setDirectory(DialogFolder(chosen));
      continue;
    }
    if (!CanReplaceFile(chosen)) {
      RefuseSaveName(chosen);
      // Back where the refused name was, to pick another beside it or move on.
      dlg.setDirectory(DialogFolder(chosen));
      ProposeFileName(dlg, FilePart(chosen));
      continue;
    }
    name = chosen;
    return true;
  }
}

TOwnFiles TOrvaneForm::OwnFiles() const {
  TOwnFiles own = CallerOwnFiles ? CallerOwnFiles() : TOwnFiles{};
  own.Files.push_back(IniFileName);
  return own;
}

void TOrvaneForm::RefuseSaveName(const std::string& name) {
  // What is known is said plainly; the guesses only where nothing is.
  const std::string why = ReplaceRefusal(name);
  ShowMsg(MsgKind::Error,
          "You must use a different name.\r\nThe file \"" + name + "\"" +
              (why.empty() ? std::string("\r\nmay be read-only,\r\nor in use by another program.")
                           : "\r\ncannot be saved: " + why + "."),
          true, 65593);
}

bool TOrvaneForm::BackupBeforeSave(const std::string& name, std::string& backup) {
  std::string why;
  backedUp_ = IdOfFileSaved(name);
  if (MakeBackupFile(name, backup, backupCounter_, &why)) return true;
  // A file that could be replaced but not kept first (a full disk) is not
  // saved, and the user is told why.
  if (!why.empty())
    ShowMsg(MsgKind::Error,
            "Can't Save File " + name + ": its older version could not be kept as a backup first: " + why +
                ".\nChoose another folder or name.",
            true, 10023);
  else RefuseSaveName(name);
  return false;
}

void TOrvaneForm::TellBackup(const std::string& name, const std::string& backup) {
  // Told once the save is done: a run that ends while the box is up has
  // both the new file and the older one's backup.
  // Written in place (a teammate's file, a file of several names), the file
  // stayed where it was and the backup is a copy of it.
  if (!backup.empty() && BackupMessages)
    ShowMsg(MsgKind::Information,
            "Existing file: " + name + (WrittenInPlace(backedUp_, name) ? "\r\ncopied to: " : "\r\nrenamed to: ") +
                backup,
            true, 65593);
}

bool TOrvaneForm::EndSave(bool ok, const std::string& name, const std::string& backup) {
  if (ok)
    TellBackup(name, backup);
  else
    DropBackupOf(name, backup);  // the older file is still under its name
  return ok;
}

bool TOrvaneForm::CanCloseOldFile(const TBeforeWrite& beforeWrite) {
  const std::int32_t n = OrigData ? OrigData->NHeaders : 0;
  const bool alwaysAsk = !Embedded && CallerName.empty();
  switch (CloseOldFileStep(Modified && !ReadOnlyFile, OrigData != nullptr, n,
                           !SavedResultsName.empty(), alwaysAsk)) {
    case TCloseStep::CloseNow:
      return true;
    case TCloseStep::Save:
      return SaveFile(false, beforeWrite);
    case TCloseStep::Ask:
      break;
  }
  // Cancel keeps the file open and changes nothing.
  switch (AskViewerQuestion("Do you want to save the results of all calculations in a Header Array file?")) {
    case TViewerAnswer::Yes:
      return SaveFile(false, beforeWrite);
    case TViewerAnswer::No:
      return true;
    case TViewerAnswer::Cancel:
      break;
  }
  return false;
}

bool TOrvaneForm::Close1Click() {
  if (!CanCloseOldFile()) return false;
  SetUpBlankScreen();
  return true;
}

void TOrvaneForm::closeEvent(QCloseEvent* e) {
  if (Embedded) {
    if (owner_) owner_->BringEditorToFront();
    e->ignore();
    return;
  }
  if (!CanCloseOldFile()) {
    e->ignore();
    return;
  }
  if (owner_ == nullptr) DoIni(true);
  FormClose();
  e->accept();
}

void TOrvaneForm::FormClose() {
  if (closing_) return;
  closing_ = true;
  ClearDataScreen();
  if (ContentsTable) {
    ContentsTable->setUpdatesEnabled(false);
    ContentsTable->Model()->SetTable(nullptr);
  }
  std::string err;
  auto report = [this](const char* what, const std::string& e) {
    ShowProgramError(what, e, 10023);
  };
  if (!FreeQuotes(err)) report("Can't free quote store", err);
  if (!FreeSetStore(SetLib, err)) report("Can't free set store", err);
  if (!FreeMapStore(MapLib, err)) report("Can't free mapping store", err);
  if (!FreeSliceLibrary(Slices, err)) report("Can't free slice library", err);
  FData = nullptr;
  CurHead = nullptr;
  if (!FreeHarData(OrigData, err)) report("Can't free FData", err);
  FreeHarData(AggData, err);
  DataTab.reset();
  ContentsTab = TSimTabAccess();
  AggRec.reset();
  AggRest.clear();
}

// ============================================================================
// History, new files, incoming headers
// ============================================================================

void TOrvaneForm::RecordChange(const std::string& text) {
  if (!FData) return;
  if (!NoInputFileLine) {
    std::string err;
    if (!AddHistLine(FData->XXHS.get(), text, err))
      ShowMsg(MsgKind::Error, "Problem adding History: " + err, true, 10023);
  }
  if (FData == OrigData.get()) MarkModified();
}

void TOrvaneForm::History1Click() {
  THistoryDlg dlg(this, FData);
  dlg.exec();
}

bool TOrvaneForm::StartNewFile(const std::string& newName, const std::string& creatorText,
                               std::string& errorText) {
  SetUpBlankScreen();
  FileName = newName;
  PHarData f;
  if (!NewHarFile(f, creatorText, NowText(), HeadersSorted, false, errorText)) {
    Waiting(false);
    QCoreApplication::processEvents();
    return false;
  }
  OrigData = std::move(f);
  FData = OrigData.get();
  Modified = false;
  if (!BuildContentsTable()) {
    errorText = "Can't Build Contents Table [StartNewFile]";
    Waiting(false);
    QCoreApplication::processEvents();
    return false;
  }
  UpdateCaption();
  return true;
}

void TOrvaneForm::NewFileClick() {
  if (!CanCloseOldFile()) return;
  FromTextFile = false;
  const std::string creator = OrvaneCreatorText(CallerName);
  std::string err;
  bool ok = StartNewFile("NoName.HAR", creator, err);
  if (ok) {
    THeadRec* hs = FData->XXHS.get();
    ok = AddHistLine(hs, creator + " session commencing " + NowText(), err);
    if (ok && !NoInputFileLine) ok = AddHistLine(hs, "on input file " + FileName, err);
    if (ok && !UserName.empty()) ok = AddHistLine(hs, "user: " + UserName, err);
  }
  if (!ok) {
    Waiting(false);
    QCoreApplication::processEvents();
    ShowProgramError("Can't create file", err, 0);
  }
}

void TOrvaneForm::AddIncomingHeader(PHeadRec& head, const std::string& fromName, bool showIt) {
  if (!head) return;
  if (ScreenState == 0 || !FData) {
    NewFileClick();
    if (!FData) return;  // the header stays with the caller
  }
  InitHeadViewState(head.get());
  std::string name;
  MakeUniqueHeaderName(FData, head->Name, name);
  if (name != head->Name) head->Name = name;
  std::string err;
  if (!AddHeaderNil(FData, head, err)) {
    ShowProgramError("Error", err, 10023);
    return;
  }
  RecordChange("Header " + TrimName(name) + " imported from " + fromName);
  // A data screen that stays keeps its own header current.
  const bool keepData = ScreenState == 2 && !showIt;
  THeadRec* shown = keepData ? CurHead : nullptr;
  if (!BuildContentsTable(!keepData)) {
    ShowProgramError("Error", "", 0);
    return;
  }
  const std::int32_t no = FindHeaderNo(FData, name);
  if (keepData) {
    for (std::int32_t i = 1; i <= FData->NHeaders; ++i)
      if (FData->Headers[static_cast<std::size_t>(i)].get() == shown) SetCurHeadNo(i);
    ContentsTable->Model()->SetLive(false);
    pendingSelect_ = no;
    return;
  }
  SelectHeader(no);
  if (showIt) {
    if (isMinimized()) showNormal();
    ContentsChoose(HeadNo);
  }
}

bool TOrvaneForm::OpenFileForView(const std::string& given) {
  // A bare name keeps its real folder: saves and backups go beside the file.
  const std::string name = !given.empty() && given.front() != '/' ? ExpandFileNameIn("", given) : given;
  PHarData data;
  std::string err;
  bool ok = false, text = false;
  const bool sort = HeadersSorted, tolerant = IgnoreBadHeaders;
  Waiting(true);
  RunWhileWaiting([&] { ok = ReadViewerFile(name, sort, tolerant, data, text, err); });
  Waiting(false);
  SetUpBlankScreen();
  if (!ok) {
    ShowProgramError("Can't read file " + name, err, 10030);
    return false;
  }
  OrigData = std::move(data);
  FData = OrigData.get();
  FromTextFile = text;
  FileName = name;
  // What a killed save of an earlier run left beside the file goes now.
  RemoveDeadSaveTemps(FolderPart(name));
  writtenAs_ = text ? std::string() : name;
  ResultsFileName = name;
  FileDate = GetFileDateTime(name);
  ContentsStale = true;
  SetsStale = true;
  ShowContentsScreen();
  UpdateCaption();
  return true;
}

void TOrvaneForm::OpenDroppedFile(const std::string& name) {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (!CanCloseOldFile()) return;
  // The earlier results' name belongs to that file: later saves of this one
  // ask for a name rather than write over it.
  if (OpenFileForView(name)) SavedResultsName.clear();
}

void TOrvaneForm::UpdateCaption() {
  if (!Embedded && CallerName.empty()) setWindowTitle(PathToQString("Orvane - " + FileName));
}

}  // namespace kx
