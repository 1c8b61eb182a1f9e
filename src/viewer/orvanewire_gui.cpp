// The viewer window made: its document and save policy wired to it, its
// panels and menus built and wired to the screens (orvane1_gui.cpp) and to
// the outputs, pasting, search and options (orvaneextra_gui.cpp).
#include "viewer/orvane1_gui.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/menukeys_gui.h"
#include "foundations/msgsink.h"
#include "foundations/screenfit_gui.h"
#include "foundations/vyabout_gui.h"
#include "hardata/btn5_gui.h"
#include "hardata/inihelp.h"
#include "hardata/locdirs.h"
#include "hardata/quotseek_gui.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/pathname_gui.h"
#include "viewer/orvanegrid_gui.h"

namespace kx {

// ============================================================================
// Creation
// ============================================================================

TOrvaneForm::TOrvaneForm(TViewerOwner* owner, QWidget* parent)
    : QMainWindow(parent), owner_(owner) {
  std::string log;
  if (!CheckKeepAndTempDirs("Orvane", "TempTest.$$$", TempDir, kKeepDirHelpContext,
                            kTempDirHelpContext, log, KeepDir)) {
    // A constructor cannot return a failure, so it is marked in CreateFailed and the rest of the
    // window is still built. Whoever makes the form has to look at the flag.
    CreateFailed = true;
  }
  // an existing file of that name in any letter case
  std::string found;
  IniFileName = ResolvePathCase(KeepDir + "/Orvane.ini", found) ? found : KeepDir + "/Orvane.ini";
  WireDocument();

  // The order matters: BuildMenus connects signals of BottomPanel and StatusLabel, which
  // BuildPanels creates, and the Action() calls further down name items that BuildMenus enters in
  // actions_.
  BuildPanels();
  BuildMenus();
  KeepMenuShortcutsCurrent(this);
  BuildDataTableActions();
  Action("Export1")->setVisible(true);
  SetWindowDefaults();

  ProgDir = QStringToPath(QCoreApplication::applicationDirPath());
  AddProgramHelpFile(JoinPath(ProgDir, "dravorva.chm"));
  QScreen* scr = screen();
  const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  // Four tenths of the screen each way, multiplied before dividing so that whole numbers lose
  // little: the fallback screen of 1024 by 768 gives a width of 409 and a height of 307.
  MinHeight = sg.height() * 4 / 10;
  MinWidth = sg.width() * 4 / 10;
  setAcceptDrops(false);  // a dropped file has no effect
  // FontHeight is in pixels, since it goes to setPixelSize below; it must not be handed on as a
  // point size.
  doc_.FontHeight = DialogFontHeight(sg.height()) + 1;
  QFont f(BytesText(doc_.FontName));
  f.setPixelSize(doc_.FontHeight);
  setFont(f);
  {
    QFontMetrics fm(f);
    // One advance width for each code from 0 to 255, taken as the first 256 Unicode characters,
    // which are those of Latin-1. The font f must have its final size before this loop, as the
    // widths are measured in it.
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
  // Needs ProgDir, set above, and the Wisdom1 item from BuildMenus, so it cannot move ahead of
  // either.
  SetUpQuoteMenu(ProgDir, Action("Wisdom1"));
  ShowQuote();
  setWindowTitle(QStringLiteral("Orvane"));
}

// A window deleted without having been closed still gets its closing work here; closing_ keeps
// FormClose from being run again when closing has already begun.
TOrvaneForm::~TOrvaneForm() {
  if (!closing_) FormClose();
}

// Gives the document and the saver their ways back into the window, as callbacks that hold this
// form's pointer. They look up the grids when they are called, not now, which is why this can run
// before BuildPanels.
void TOrvaneForm::WireDocument() {
  doc_.DocHooks.RunWork = RunWhileWaiting;
  // A table about to go is taken out of whichever grid model still shows it, since a later repaint
  // would otherwise read through a dangling pointer. A grid showing another table is left alone.
  doc_.DocHooks.TableGoing = [this](const TTableAccess* t) {
    for (TKxGrid* g : {ContentsTable, DataTable})
      if (g != nullptr && g->Model()->Table() == t) g->Model()->SetTable(nullptr);
  };
  saver_.SaveHooks.Waiting = [this](bool on) { Waiting(on); };
  // Pending events are handled inside this call, so slots of this window can run while the saver
  // is still in the middle of its work.
  saver_.SaveHooks.Settle = [] { QCoreApplication::processEvents(); };
  saver_.SaveHooks.SaveDialog = [this](const TSaveDialogSpec& spec) { return MakeSaveDialog(spec); };
  saver_.SaveHooks.OwnFiles = [this] { return OwnFiles(); };
  saver_.SaveHooks.AskReplace = [](const std::string& name) {
    const unsigned a = AskMsg(MsgKind::Confirmation,
                              "The file\r\n" + name +
                                  "\r\nalready exists and does not hold these results.\r\n"
                                  "Do you want to replace it? (The older file is kept as a backup.)\r\n"
                                  "[No: choose another name.]",
                              kMbYes | kMbNo | kMbCancel, 0, kMbNo);
    // Any answer other than Yes or No counts as Cancel, so an unexpected result never leads to a
    // file being replaced.
    return a == kMbYes ? TViewerAnswer::Yes : a == kMbNo ? TViewerAnswer::No : TViewerAnswer::Cancel;
  };
  saver_.SaveHooks.AskSaveResults = [] {
    return AskViewerQuestion("Do you want to save the results of all calculations in a Header Array file?");
  };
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
  // Worked out afresh on each call from the present width, so the cut follows a resize. A label
  // narrower than its margins would give a negative width, hence the floor of 0.
  QString Shown() const {
    const QRect r = contentsRect().adjusted(margin(), 0, -margin(), 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, r.width()));
  }
  // Draws the shortened text itself instead of calling QLabel, which would paint text() whole and
  // clip it without a sign. Setting the shortened text on the label would spoil what the popup
  // menu copies.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), 0, -margin(), 0);
    style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), Shown(), foregroundRole());
  }
  // A tip set with setToolTip takes precedence and goes to QLabel. Otherwise the whole text is
  // shown only if it was cut, and true is returned either way so that the event does not pass on
  // to the parent panel.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
      if (Shown() != text()) QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
      return true;
    }
    return QLabel::event(e);
  }
};

}  // namespace

// Builds an up and down pair of arrows that call ChangeTableSize with the given kind and a step of
// 1 or -1. BottomPanel is the parent, so it must exist before the first call.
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

// Stacks three strips in the central widget: the top panel with buttons and lists, the stack of
// screens, and the bottom panel with the status line. Signals are connected as the widgets are
// made, and Timer1 is made last, so no grid signal may be raised before this returns.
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
  // The stretch takes up the spare width, which keeps the two buttons at the left edge and pushes
  // the lists added after it to the right.
  top->addStretch(1);
  // ComboList is counted from 1: places 1 to 7 are the slice lists, 8 is SharesCombo and 9 is
  // NDecCombo. The loop that hides them below relies on places 1 to 9 being filled.
  for (int k = 1; k <= 7; ++k) {
    auto* c = new QComboBox(TopPanel);
    c->setObjectName(QString("ComboBox%1").arg(k));
    // Widths are set by SetSizeAggCombos: never measure every element.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(1);
    ComboList[static_cast<std::size_t>(k)] = c;
    top->addWidget(c);
    connect(c, &QComboBox::currentIndexChanged, this, [this, k](int) {
      // Qt sends currentIndexChanged for changes made by code as well as by the user. Code that
      // refills the lists has to set suppressComboEvents_ meanwhile, or each step would be taken
      // for a choice of slice.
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
  // Events of this label pass through the form's eventFilter first, as do those of QuoteLabel and
  // FormatPanel below; a plain QLabel has no clicked signal to connect to.
  Image1->installEventFilter(this);
  PhotoLabel = new QLabel(BlankScreen);
  PhotoLabel->setObjectName("PhotoLabel");
  PhotoLabel->setText("Orvane");
  PhotoLabel->setAlignment(Qt::AlignCenter);
  // The caption starts half its own height below the 90-pixel picture: with a height of 16 its top
  // is at 40 + 90 + 8 = 138. The text has to be set first, because sizeHint depends on it.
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
  // The range is tested before the cast, since a negative column would turn into a huge index.
  // Columns outside 0 to 20 are not right-aligned.
  ContentsTable->Model()->RightAligned = [this](int c) {
    return c >= 0 && c < 21 && doc_.RightAlignCols[static_cast<std::size_t>(c)];
  };
  DataTable = new TKxGrid(stack);
  DataTable->setObjectName("DataTable");
  DataTable->setSelectionMode(QAbstractItemView::NoSelection);
  DataTable->Model()->Attributes = [this](int r, int c, int role) {
    return DataCellAttributes(r, c, role);
  };
  // A stacked widget shows the first page it is given, so the blank screen is what appears until
  // another page is chosen.
  stack->addWidget(BlankScreen);
  stack->addWidget(ContentsTable);
  stack->addWidget(DataTable);
  ContentsTable->setEnabled(false);
  DataTable->setEnabled(false);

  connect(ContentsTable, &TKxGrid::editRequested, this, [this](int r, int) { ContentsChoose(r); });
  // Rows arrive here counted from 1, while model rows count from 0. A first click on a row's
  // heading makes that row current and a second one opens it: with model row 2 current, a click on
  // row 3 finds 2 + 1 == 3 and calls ContentsChoose(3).
  connect(ContentsTable, &TKxGrid::lockedCellClicked, this, [this](int r, int c) {
    if (c != 0 || r < 1 || !doc_.FData || r > doc_.FData->NHeaders) return;
    const QModelIndex cur = ContentsTable->currentIndex();
    if (cur.isValid() && cur.row() + 1 == r)
      ContentsChoose(r);
    else
      ContentsTable->setCurrentIndex(ContentsTable->Model()->index(r - 1, 0));
  });
  // This listens to the selection model the grid has now. A later setModel call on the grid would
  // bring in a new selection model, and the connection would have to be made again.
  connect(ContentsTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            if (!now.isValid()) return;
            if (now.column() != 0) {
              // Moving the current cell back to column 0 runs this same handler again, and that
              // inner run sets the header number; returning here avoids setting it twice.
              ContentsTable->setCurrentIndex(now.siblingAtColumn(0));
              return;
            }
            // Selection changes that come while another screen is up, or for a row beyond the
            // headers, leave the current header alone. Model row 4 stands for header 5.
            if (doc_.ScreenState == 1 && doc_.FData && now.row() + 1 <= doc_.FData->NHeaders)
              doc_.SetCurHeadNo(now.row() + 1);
          });
  // The change of screen is put off through Timer1, so the grid has finished with its own event
  // before it is left. Starting a running timer restarts it, so several quick requests give one
  // change.
  connect(DataTable, &TKxGrid::editRequested, this, [this](int, int) { Timer1->start(); });
  // The scroll position is kept with the header itself, in ViewState 8 for the row and 9 for the
  // column. Scrolling reported while the grid is disabled is not recorded, so it cannot overwrite
  // the kept position.
  connect(DataTable, &TKxGrid::topLeftChanged, this, [this](int r, int c) {
    if (DataTable->isEnabled() && doc_.CurHead) {
      doc_.CurHead->ViewState[8] = r;
      doc_.CurHead->ViewState[9] = c;
    }
  });
  connect(DataTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) {
            // With colour option 2 a move of the current cell repaints the whole grid. With the
            // others it is enough to redraw the two headings, which costs far less on a large
            // table.
            if (doc_.CellColourOpt == 2) DataTable->Model()->RepaintAll();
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
  // The place in SpinButtons and the kind passed on are different numbers: place 1 is row height
  // with kind 2, and place 2 is font size with kind 1. Changing the order on screen must not
  // change the kinds.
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
  // The stretch of 1 gives spare height to the screens; the panels above and below have none.
  v->addWidget(stack, 1);
  v->addWidget(BottomPanel);
  setCentralWidget(central);

  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    // The screen may have changed during the 50 milliseconds, so the state is tested again before
    // going back to the contents.
    if (doc_.ScreenState == 2) ShowContentsScreen();
  });
}

// Builds the menu bar, the two window-wide shortcuts and the popup of the bottom panel. Each item
// is entered in actions_ under its name, and a name used twice would replace the earlier entry.
// Handlers run on aboutToShow bring enabled states up to date just before a menu opens.
void TOrvaneForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [&](const std::string& name, const QString& caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(BytesText(name));
    menus_[name] = m;
    // The menu's own action goes in actions_ too, so a whole menu can be hidden or shown by name
    // just as an item can; the constructor does this with Programs1.
    actions_[name] = m->menuAction();
    return m;
  };
  auto item = [&](QMenu* m, const std::string& name, const QString& caption,
                  const QKeySequence& key = {}) {
    QAction* a = m->addAction(caption);
    a->setObjectName(BytesText(name));
    if (!key.isEmpty()) a->setShortcut(key);
    actions_[name] = a;
    return a;
  };
  // Returns a handler for one help topic. ctx is captured by value because the handler runs long
  // after this call has ended, and the viewer's help is chosen before the topic is asked for.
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
  // The separator is kept by name like an item, so that it can be reached later through actions_.
  actions_["ChangeModeBar"] = file->addSeparator();
  item(file, "ChangeMode", "");
  connect(item(file, "Options1", "Options..."), &QAction::triggered, this,
          [this] { Options1Click(); });
  connect(item(file, "File_Exit", "E&xit"), &QAction::triggered, this, [this] { close(); });

  // An action placed straight on the bar, without a drop-down menu: it is entered in actions_ but
  // not in menus_. History1 is made the same way.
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
            // There may be no owner, or an owner without a window; then nothing happens. A
            // minimised window has to be restored first, and raise alone would not give it the
            // keyboard, hence activateWindow.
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
    // The two names are captured as bare pointers, not copied, so callers must pass string
    // literals or other text that outlives the window.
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
  // One handler serves both the panel and the status label. The point is in the coordinates of the
  // widget that sent the signal, so that widget must do the mapping; called other than by a
  // signal, sender() would be null.
  auto popup = [this, botMenu](const QPoint& p) {
    botMenu->popup(qobject_cast<QWidget*>(sender())->mapToGlobal(p));
  };
  connect(BottomPanel, &QWidget::customContextMenuRequested, this, popup);
  connect(StatusLabel, &QWidget::customContextMenuRequested, this, popup);
}

// Runs a menu's opening handler first and then acts on the state it leaves behind, because
// saveEnabled_ and pasteEnabled_ may date from the last time the menu was opened. For Import1 the
// item name is not looked at: whatever the name, it pastes.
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

// Sets the states of the File menu from the document as it is now. It runs each time the menu
// opens and also before the Save shortcut acts, so it must stay cheap and free of questions to the
// user.
void TOrvaneForm::File1Click() {
  Action("Close1")->setEnabled(false);
  if (doc_.ScreenState == 0) ShowQuote();
  const bool has = doc_.FData && doc_.FData->NHeaders > 0;
  // Save needs headers, changes, a writable file and the original data on show, since other data
  // must not be written over it. Save As asks for less: an unchanged file of 12 headers has Save
  // off and Save As on, unless it is read-only.
  saveEnabled_ = has && doc_.FData == doc_.OrigData.get() && doc_.Modified && !doc_.ReadOnlyFile;
  Action("Save1")->setEnabled(saveEnabled_);
  Action("SaveAs1")->setEnabled(has && !doc_.ReadOnlyFile);
  Action("File_Print")->setEnabled(has);
}


}  // namespace kx
