#include "charting/chart2_gui.h"

#include <QAbstractTableModel>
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
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QSvgGenerator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

#include "charting/chartedit_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyabout_gui.h"
#include "hardata/locdirs.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/simtab_gui.h"

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromLatin1(const QString& s) { return s.toLatin1().toStdString(); }

// Marker picture of one pointer shape.
QImage PointerImage(int style, const QColor& colour, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 1));
  p.setBrush(colour);
  const double s = size - 1, h = s / 2;
  switch (style) {
    case 0: p.drawRect(QRectF(1, 1, s - 2, s - 2)); break;
    case 1: p.drawEllipse(QRectF(1, 1, s - 2, s - 2)); break;
    case 2: p.drawPolygon(QPolygonF({QPointF(h, 1), QPointF(s - 1, s - 1), QPointF(1, s - 1)})); break;
    case 3: p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(s - 1, 1), QPointF(h, s - 1)})); break;
    case 4:
      p.setPen(QPen(colour, 2));
      p.drawLine(QPointF(h, 1), QPointF(h, s - 1));
      p.drawLine(QPointF(1, h), QPointF(s - 1, h));
      break;
    case 5:
      p.setPen(QPen(colour, 2));
      p.drawLine(QPointF(1, 1), QPointF(s - 1, s - 1));
      p.drawLine(QPointF(1, s - 1), QPointF(s - 1, 1));
      break;
    case 6:
      p.setPen(QPen(colour, 1.5));
      p.drawLine(QPointF(h, 1), QPointF(h, s - 1));
      p.drawLine(QPointF(1, h), QPointF(s - 1, h));
      p.drawLine(QPointF(2, 2), QPointF(s - 2, s - 2));
      p.drawLine(QPointF(2, s - 2), QPointF(s - 2, 2));
      break;
    case 7:
      p.drawPolygon(QPolygonF({QPointF(h, 1), QPointF(s - 1, h), QPointF(h, s - 1), QPointF(1, h)}));
      break;
    default: p.drawEllipse(QPointF(h, h), s / 6, s / 6); break;
  }
  return img;
}

// The hatch of a mono bar: pattern lines in the brush colour over the series colour.
QBrush PatternBrush(int style, const QColor& hatch, const QColor& back) {
  static constexpr Qt::BrushStyle styles[7] = {Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
                                               Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern,
                                               Qt::DiagCrossPattern};
  if (style == 0) return Qt::NoBrush;
  QPixmap tile(8, 8);
  tile.fill(back);
  QPainter p(&tile);
  p.fillRect(tile.rect(), QBrush(hatch, styles[style]));
  p.end();
  return QBrush(tile);
}

// The smallest step at least `step` that keeps the axis to a readable number
// of ticks: the chart component's increment is a least step as well.
double ReadableStep(double step, double range) {
  if (!(step > 0)) return 1;
  while (range / step > 40) step *= 10;
  return step;
}

void SetValueAxis(QValueAxis* axis, double min, double max, double step) {
  if (!(max > min)) {
    min -= step;
    max += step;
  }
  step = ReadableStep(step, max - min);
  const double lo = std::floor(min / step) * step;
  const double hi = std::ceil(max / step) * step;
  axis->setRange(lo, hi > lo ? hi : lo + step);
  // the label space is measured over the fixed ticks, so they match the dynamic ones
  axis->setTickCount(static_cast<int>(std::lround((axis->max() - axis->min()) / step)) + 1);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  axis->setLabelFormat("%g");
}

}  // namespace

QColor WinColour(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

std::uint32_t WinColourNumber(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

// The numbers view: the table's texts, every cell right-aligned, row 0 and
// column 0 drawn as fixed cells.
class TNumbersModel : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& = {}) const override { return rows_; }
  int columnCount(const QModelIndex& = {}) const override { return cols_; }
  QVariant data(const QModelIndex& ix, int role) const override {
    if (role == Qt::DisplayRole) {
      const auto r = static_cast<std::size_t>(ix.row());
      const auto c = static_cast<std::size_t>(ix.column());
      if (r < cells_.size() && c < cells_[r].size()) return cells_[r][c];
      return {};
    }
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignTop);
    if (role == Qt::BackgroundRole && fixed_ && (ix.row() == 0 || ix.column() == 0))
      return QBrush(QColor(0xF0, 0xF0, 0xF0));
    return {};
  }
  void Reset(int rows, int cols, bool fixed, std::vector<std::vector<QString>>* cells) {
    beginResetModel();
    rows_ = rows;
    cols_ = cols;
    fixed_ = fixed;
    if (cells) cells_ = std::move(*cells);
    endResetModel();
  }
  const std::vector<std::vector<QString>>& Cells() const { return cells_; }

 private:
  int rows_ = 0, cols_ = 0;
  bool fixed_ = false;
  std::vector<std::vector<QString>> cells_;
};

// Every cell, fixed ones included, right-aligned half a pad in from the
// cell's right edge, at its top.
class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(const int* gridPad, QObject* parent)
      : QStyledItemDelegate(parent), gridPad_(gridPad) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& ix) const override {
    const QVariant bg = ix.data(Qt::BackgroundRole);
    p->fillRect(option.rect, bg.isValid() ? bg.value<QBrush>() : option.palette.base());
    QRect r = option.rect;
    r.setRight(r.right() - *gridPad_ / 2);
    p->save();
    p->setFont(option.font);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(r, Qt::AlignRight | Qt::AlignTop, ix.data(Qt::DisplayRole).toString());
    p->restore();
  }

 private:
  const int* gridPad_;
};

TChartDlg::TChartDlg(TChartServices services, QWidget* parent)
    : QMainWindow(parent), Services(std::move(services)), model_(std::make_unique<TNumbersModel>()) {
  setObjectName("ChartDlg");
  setWindowTitle(QString::fromLatin1(kLintropTitle));
  setAttribute(Qt::WA_DeleteOnClose, false);
  Chart = new QChart;
  Chart->setObjectName("Chart");
  ChartView = new QChartView(Chart);
  ChartView->setObjectName("ChartView");
  ChartView->setRenderHint(QPainter::Antialiasing);
  ChartView->setFrameStyle(QFrame::Box | QFrame::Plain);
  ChartView->setLineWidth(1);
  StringGrid1 = new QTableView;
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setModel(model_.get());
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setItemDelegate(new TGridDelegate(&GridPad, StringGrid1));
  Stack = new QStackedWidget;
  Stack->addWidget(ChartView);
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
  TipTimer->setSingleShot(true);
  connect(TipTimer, &QTimer::timeout, this, &TChartDlg::TipTimerTimer);
  SetBkColor(WinColour(0xFFFF00));
  SetLineColor(WinColour(0));
  CopyFlags = kSimTabWithLabels | kSimTabWithTotals;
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

TChartDlg::~TChartDlg() {
  // the view owns the chart; the grid must let go of the model first
  StringGrid1->setModel(nullptr);
}

void TChartDlg::MakeMenu() {
  QMenuBar* mb = menuBar();
  mb->setObjectName("MainMenu1");
  auto act = [this](QMenu* menu, const char* name, const char* caption, void (TChartDlg::*slot)()) {
    QAction* a = menu ? menu->addAction(QString::fromLatin1(caption))
                      : menuBar()->addAction(QString::fromLatin1(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  Exit1 = act(nullptr, "Exit1", "E&xit", &TChartDlg::Exit1Click);
  Delete1 = mb->addMenu(QStringLiteral("&Delete"));
  Delete1->setObjectName("Delete1");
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
  QMenu* save = copy->addMenu(QStringLiteral("&Save to file"));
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
  // the menu bar ends with an item without caption or action
  mb->addAction(QString())->setObjectName("Spare1");
}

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
  const char* types[4] = {"Lines", "Horizontal Bars", "Vertical Bars", "X-Y Scatter"};
  for (int i = 0; i < 4; ++i) {
    auto* rb = new QRadioButton(QString::fromLatin1(types[i]));
    rb->setObjectName(QStringLiteral("SeriesType%1").arg(i));
    SeriesTypeButtons->addButton(rb, i);
    g->addWidget(rb, i / 2, i % 2);
  }
  connect(SeriesTypeButtons, &QButtonGroup::idClicked, this, &TChartDlg::SeriesTypeRadioGroupClick);
  h->addWidget(SeriesTypeRadioGroup);

  auto* boxes = new QGridLayout;
  auto box = [&](QCheckBox*& cb, const char* name, const char* caption, int r, int c) {
    cb = new QCheckBox(QString::fromLatin1(caption));
    cb->setObjectName(name);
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
  auto panel = [&](QLabel*& p, const char* name, const char* tip) {
    p = new QLabel;
    p->setObjectName(name);
    p->setToolTip(QString::fromLatin1(tip));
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

QColor TChartDlg::BkColor() const { return bk_; }
QColor TChartDlg::LineColor() const { return line_; }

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
  QFont f = font();
  Services.SetDefaultFont(f);
  setFont(f);
  BaseFontName = FromLatin1(f.family());
  QFont tf = f;
  tf.setPointSize(8);
  ToolPanel->setFont(tf);
  std::string log;
  if (!CheckKeepAndTempDirs("Lintrop", "TempTest.$$$", TempDir, 0, 0, log, KeepDir)) return false;
  IniPath = KeepDir + "/" + kLintropIniName;
  HelpFile = FromLatin1(QCoreApplication::applicationFilePath()) + ".chm";
  SetApplicationHelpFile(HelpFile);
  ReadWritePrefs(false);
  ErrText.clear();
  FreeSimTab(Tab, ErrText);
  Stack->setCurrentWidget(ChartView);
  CheckBox3D->setChecked(See3D);
  LegendCheckBox->setChecked(ShowLegend);
  PointsCheckBox->setChecked(ShowPoints);
  ColoredCheckBox->setChecked(!Mono);
  if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
  LineWidth = 1;
  LineWidthSpinEdit->setValue(1);
  XSeries = 1;
  YSeries = 2;
  CopyFlags = kSimTabWithLabels | kSimTabWithTotals;
  Data.FreeValues();
  Data.NSeries = 0;
  Data.NCategories = 0;
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    resize(g.width() * 4 / 5, g.height() * 4 / 5);
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
  }
  BuildChart();
  return true;
}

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

void TChartDlg::ReadWritePrefs(bool writing) {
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
  }
  std::string err;
  if (!kx::ReadWritePrefs(IniPath, writing, p, BaseFontName, err)) {
    // the window is closing: the user can only be told
    ShowMsg(MsgKind::Error, "Cannot save preferences: " + err);
    return;
  }
  if (writing) return;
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
}

// ---- intake ----------------------------------------------------------------

void TChartDlg::RestoreAndFocus() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TChartDlg::HandleIntake(const std::string& text) {
  if (isMinimized()) showNormal();
  ClipTextSource src;
  if (!text.empty()) {
    src = BytesSource(text);
  } else {
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (md == nullptr || !md->hasText()) return;
    src = GetClipboardText;
  }
  QApplication::beep();
  if (isMinimized()) showNormal();
  PasteAndAppend(src);
  ++IntakeCount;
}

void TChartDlg::PasteAndAppend(const ClipTextSource& src) {
  if (!src) return;
  SimTab added;
  if (!PasteSimTab(src, added, ErrText)) {
    ShowProgramError();
    return;
  }
  if (SimTabIsEmpty(Tab)) RestoreAndFocus();
  if (!SimTabIsEmpty(Tab) && Tab.NCol != 0 && Tab.NCol != added.NCol) {
    RestoreAndFocus();
    ShowMsg(MsgKind::Error,
            "Lintrop Size Mismatch:\r\nExisting series: " + std::to_string(Tab.NCol) +
                " categories\r\nIncoming series: " + std::to_string(added.NCol) + " categories",
            true, kSizeMismatchHelp);
    return;
  }
  if (!AppendSimTabUnder(Tab, added, ErrText) || !SimTabToChart()) ShowProgramError();
}

void TChartDlg::ShowProgramError() {
  RestoreAndFocus();
  ShowMsg(MsgKind::Error, "Program Error:\r\n" + ErrText, true, kProgramErrorHelp);
  ErrText.clear();
}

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
  f = QFont(Latin1(FontName));
  const int size = ChartFontSize(FontSize, factor);
  f.setPointSize(size > 0 ? size : 1);
}

bool TChartDlg::SimTabToChart() {
  LoadChartData(Tab, Data);
  FillNumbersGrid();
  const int type = ChartTypeAfterLoad(SeriesType, Data.NSeries);
  if (type != SeriesType) {
    SeriesType = type;
    if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
    // no event processing here: an intake arriving now waits for the rebuilt chart
  }
  BuildChart();
  return true;
}

void TChartDlg::FillNumbersGrid() {
  QFont f(Latin1(FontName));
  f.setBold(false);
  f.setItalic(false);
  f.setPointSize(std::max(1, static_cast<int>(std::lround(FontSize * 0.9))));
  StringGrid1->setFont(f);
  const QFontMetrics fm(f);
  const int fh = fm.height();
  StringGrid1->verticalHeader()->setDefaultSectionSize(static_cast<int>(std::lround(fh * 1.25)));
  GridPad = static_cast<int>(std::lround(fh * 0.35));
  const bool empty = SimTabIsEmpty(Tab);
  const int rows = empty ? 1 : Tab.NRow + 1;
  const int cols = empty ? 1 : Tab.NCol + 1;
  if (Data.NSeries > 0 && Data.NCategories > 0) {
    std::vector<std::vector<QString>> cells(static_cast<std::size_t>(rows));
    std::vector<int> widths(static_cast<std::size_t>(cols), 0);
    for (int i = 0; i < rows; ++i) {
      auto& row = cells[static_cast<std::size_t>(i)];
      row.resize(static_cast<std::size_t>(cols));
      for (int j = 0; j < cols; ++j) {
        std::string s = SimTabCell(Tab, i, j);
        if (s.size() > 255) s.resize(255);
        row[static_cast<std::size_t>(j)] = Latin1(s);
        widths[static_cast<std::size_t>(j)] =
            std::max(widths[static_cast<std::size_t>(j)], fm.horizontalAdvance(row[static_cast<std::size_t>(j)]));
      }
    }
    model_->Reset(rows, cols, true, &cells);
    for (int j = 0; j < cols; ++j) StringGrid1->setColumnWidth(j, GridPad + widths[static_cast<std::size_t>(j)]);
  } else {
    // the grid keeps its old texts under the new counts
    model_->Reset(rows, cols, false, nullptr);
  }
}

void TChartDlg::BuildChart() {
  // A fresh chart each time: axes taken off a chart leave their drawing behind.
  PointLabels.clear();
  LeftTitleItem = nullptr;
  QChart* old = Chart;
  Chart = new QChart;
  Chart->setObjectName("Chart");
  connect(Chart, &QChart::plotAreaChanged, this, [this](const QRectF&) { PlaceOverlays(); });
  ChartView->setChart(Chart);
  delete old;

  const int type = SeriesType;
  GradBarCheckBox->setEnabled(type == kHorizBars || type == kVertBars);
  LineWidthSpinEdit->setEnabled(type == kLines);
  LineWidthLabel->setEnabled(type == kLines);
  PointsCheckBox->setEnabled(type == kLines);
  CatCountLabel->setText(QStringLiteral("%1 categories").arg(Data.NCategories));
  SeriesCountLabel->setText(QStringLiteral("%1 series").arg(Data.NSeries));
  See3D = CheckBox3D->isChecked();
  ShowLegend = LegendCheckBox->isChecked();
  ShowPoints = PointsCheckBox->isChecked();
  Mono = !ColoredCheckBox->isChecked();

  if (GradBkCheckBox->isChecked()) {
    QLinearGradient grad(0, 0, 0, 1);
    grad.setCoordinateMode(QGradient::ObjectMode);
    grad.setColorAt(0, Qt::white);
    grad.setColorAt(1, BkColor());
    Chart->setBackgroundBrush(grad);
  } else {
    Chart->setBackgroundBrush(BkColor());
  }
  Chart->setBackgroundRoundness(0);
  Chart->setBackgroundPen(Qt::NoPen);
  Chart->setDropShadowEnabled(false);
  Chart->setTitle(QString());
  Chart->legend()->setVisible(ShowLegend && type != kXYScatter);

  QStringList categories;
  for (int k = 1; k <= Data.NCategories; ++k) categories << Latin1(Data.CategoryLabels[static_cast<std::size_t>(k)]);
  const QString catTitle = Latin1(BarToLineBreak(CatLabel)).replace(QChar('\r'), QChar('\n'));
  const QString valTitle = Latin1(BarToLineBreak(ValueLabel)).replace(QChar('\r'), QChar('\n'));
  const double step = ChartStep(Data, type);
  float vmin = 0, vmax = 0;
  const bool hasValues = ChartValueRange(Data, vmin, vmax);
  QAbstractAxis* left = nullptr;
  QAbstractAxis* bottom = nullptr;
  QString leftTitle, bottomTitle;

  if (type == kLines) {
    auto* cat = new QBarCategoryAxis;
    cat->append(categories);
    auto* val = new QValueAxis;
    Chart->addAxis(cat, Qt::AlignBottom);
    Chart->addAxis(val, Qt::AlignLeft);
    for (int r = 1; r <= Data.NSeries; ++r) {
      auto* s = new QLineSeries;
      s->setObjectName(QStringLiteral("Ser%1").arg(r));
      s->setName(Latin1(Data.SeriesNames[static_cast<std::size_t>(r)]));
      for (int k = 1; k <= Data.NCategories; ++k) s->append(k - 1, Data.Value(r, k));
      Chart->addSeries(s);
      s->attachAxis(cat);
      s->attachAxis(val);
      QPen pen = s->pen();
      if (Mono) pen.setColor(LineColor());
      pen.setWidth(LineWidth);
      s->setPen(pen);
      if (ShowPoints) {
        const int size = 9;
        s->setMarkerSize(size);
        s->setLightMarker(PointerImage(Mono ? PointerStyleOf(r) : 0, pen.color(), size));
        s->setPointsVisible(true);
      }
      connect(s, &QLineSeries::clicked, this, [this, s](const QPointF& p) {
        ChartClickSeries(s->name(), ChartView->mapFromScene(Chart->mapToPosition(p, s)));
      });
    }
    left = val;
    bottom = cat;
    leftTitle = valTitle;
    bottomTitle = catTitle;
    SetValueAxis(val, hasValues ? vmin : 0, hasValues ? vmax : 1, step);
  } else if (type == kHorizBars || type == kVertBars) {
    QAbstractBarSeries* bars = type == kVertBars ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                                 : static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries);
    bars->setBarWidth(See3D ? 0.65 : 0.85);
    for (int r = 1; r <= Data.NSeries; ++r) {
      auto* set = new QBarSet(Latin1(Data.SeriesNames[static_cast<std::size_t>(r)]));
      set->setObjectName(QStringLiteral("Ser%1").arg(r));
      for (int k = 1; k <= Data.NCategories; ++k) set->append(Data.Value(r, k));
      bars->append(set);
    }
    // an empty chart has no series at all
    if (Data.NSeries > 0) Chart->addSeries(bars);
    else bars->deleteLater();
    // the component's automatic colours are given when the series joins the chart
    const QList<QBarSet*> sets = bars->barSets();
    for (int i = 0; i < sets.size(); ++i) {
      QBarSet* set = sets[i];
      const int r = i + 1;
      QColor colour = Mono ? LineColor() : set->color();
      if (Mono) {
        set->setBrush(PatternBrush(BarBrushStyleOf(r), WinColour(BarBrushColourOf(r)), colour));
        set->setPen(QPen(colour));
      } else {
        set->setColor(colour);
      }
      if (GradBarCheckBox->isChecked() && !(Mono && BarBrushStyleOf(r) == 0)) {
        QLinearGradient grad(0, 0, type == kVertBars ? 1 : 0, type == kVertBars ? 0 : 1);
        grad.setCoordinateMode(QGradient::ObjectMode);
        grad.setColorAt(0, colour);
        grad.setColorAt(1, colour.lighter(180));
        set->setBrush(grad);
      }
      connect(set, &QBarSet::clicked, this, [this, set](int) {
        ChartClickSeries(set->label(), ChartView->mapFromGlobal(QCursor::pos()));
      });
    }
    auto* cat = new QBarCategoryAxis;
    cat->append(categories);
    auto* val = new QValueAxis;
    if (type == kVertBars) {
      Chart->addAxis(cat, Qt::AlignBottom);
      Chart->addAxis(val, Qt::AlignLeft);
      left = val;
      bottom = cat;
      leftTitle = valTitle;
      bottomTitle = catTitle;
    } else {
      Chart->addAxis(cat, Qt::AlignLeft);
      Chart->addAxis(val, Qt::AlignBottom);
      left = cat;
      bottom = val;
      leftTitle = catTitle;
      bottomTitle = valTitle;
    }
    if (Data.NSeries > 0) {
      bars->attachAxis(cat);
      bars->attachAxis(val);
    }
    const double lo = hasValues ? std::min(0.0, static_cast<double>(vmin)) : 0;
    const double hi = hasValues ? std::max(0.0, static_cast<double>(vmax)) : 1;
    SetValueAxis(val, lo, hi, step);
    if (type == kHorizBars) {
      // the left axis's step is set for every type; here the value axis is the bottom one
      val->setTickInterval(ReadableStep(step, val->max() - val->min()));
    }
  } else {
    auto* s = new QScatterSeries;
    s->setObjectName(QStringLiteral("Ser1"));
    s->setName(Latin1(Data.SeriesNames[static_cast<std::size_t>(YSeries)]));
    for (int k = 1; k <= Data.NCategories; ++k)
      s->append(Data.Value(XSeries, k), Data.Value(YSeries, k));
    Chart->addSeries(s);
    if (Mono) s->setColor(LineColor());
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    s->attachAxis(x);
    s->attachAxis(y);
    auto range = [&](int series, float& lo, float& hi) {
      lo = hi = Data.Value(series, 1);
      for (int k = 1; k <= Data.NCategories; ++k) {
        lo = std::min(lo, Data.Value(series, k));
        hi = std::max(hi, Data.Value(series, k));
      }
    };
    float xlo = 0, xhi = 1, ylo = 0, yhi = 1;
    if (Data.NCategories > 0) {
      range(XSeries, xlo, xhi);
      range(YSeries, ylo, yhi);
    }
    SetValueAxis(x, xlo, xhi, 0.25);
    SetValueAxis(y, ylo, yhi, 0.25);
    if (ShowLegend) {
      QFont lf;
      ChartFont(lf, 0.7f);
      for (int k = 1; k <= Data.NCategories; ++k) {
        auto* item = new QGraphicsSimpleTextItem(Latin1(Data.CategoryLabels[static_cast<std::size_t>(k)]), Chart);
        item->setFont(lf);
        item->setBrush(LineColor());
        item->setData(0, QPointF(Data.Value(XSeries, k), Data.Value(YSeries, k)));
        PointLabels.push_back(item);
      }
    }
    connect(s, &QScatterSeries::clicked, this, [this, s](const QPointF& p) {
      QString tip;
      const auto pts = s->points();
      for (int i = 0; i < pts.size(); ++i)
        if (pts[i] == p) tip = Latin1(Data.CategoryLabels[static_cast<std::size_t>(i + 1)]);
      ChartClickSeries(tip, ChartView->mapFromScene(Chart->mapToPosition(p, s)));
    });
    left = y;
    bottom = x;
    leftTitle = Latin1(Data.SeriesNames[static_cast<std::size_t>(YSeries)]);
    bottomTitle = Latin1(Data.SeriesNames[static_cast<std::size_t>(XSeries)]);
  }

  QFont titleFont, labelFont;
  ChartFont(titleFont, 1.1f);
  ChartFont(labelFont, 1.0f);
  for (QAbstractAxis* a : {bottom, left}) {
    a->setTitleFont(titleFont);
    a->setTitleBrush(LineColor());
    a->setLabelsFont(labelFont);
    a->setLabelsColor(LineColor());
    a->setLinePenColor(LineColor());
    a->setTruncateLabels(false);
  }
  bottom->setTitleText(bottomTitle);
  bottom->setLabelsAngle(RotBotLab ? -90 : 0);
  bottom->setGridLineVisible(VGridCheckBox->isChecked());
  left->setGridLineVisible(HGridCheckBox->isChecked());
  if (RotLeftLab) {
    left->setTitleText(leftTitle);
  } else {
    // the axis title is always drawn turned; an upright one is a text item
    left->setTitleText(QString());
    if (!leftTitle.isEmpty()) {
      LeftTitleItem = new QGraphicsSimpleTextItem(leftTitle, Chart);
      LeftTitleItem->setFont(titleFont);
      LeftTitleItem->setBrush(LineColor());
    }
  }
  if (type == kHorizBars || type == kVertBars) {
    // grid lines of a category axis sit between the bars
    if (auto* cat = qobject_cast<QBarCategoryAxis*>(type == kVertBars ? bottom : left))
      cat->setGridLineVisible(type == kVertBars ? VGridCheckBox->isChecked() : HGridCheckBox->isChecked());
  }

  QLegend* lg = Chart->legend();
  QFont legendFont;
  ChartFont(legendFont, 0.8f);
  lg->setFont(legendFont);
  lg->setLabelColor(LineColor());
  lg->setBackgroundVisible(true);
  lg->setBrush(BkColor());
  lg->setPen(Qt::NoPen);
  lg->setAlignment(Qt::AlignRight);
  PlaceOverlays();
}

void TChartDlg::PlaceOverlays() {
  const QRectF plot = Chart->plotArea();
  if (LeftTitleItem) {
    const QRectF b = LeftTitleItem->boundingRect();
    LeftTitleItem->setPos(std::max(2.0, plot.left() - b.width() / 2), std::max(2.0, plot.top() - b.height() - 4));
  }
  if (PointLabels.empty()) return;
  QAbstractSeries* s = Chart->series().isEmpty() ? nullptr : Chart->series().first();
  const int arrow = See3D ? 15 : 10;
  for (QGraphicsSimpleTextItem* item : PointLabels) {
    const QPointF at = Chart->mapToPosition(item->data(0).toPointF(), s);
    const QRectF b = item->boundingRect();
    item->setPos(at.x() - b.width() / 2, at.y() - arrow - b.height());
  }
}

void TChartDlg::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  PlaceOverlays();
}

// ---- tool panel ------------------------------------------------------------------

void TChartDlg::SeriesTypeRadioGroupClick(int item) {
  if (item == SeriesType) return;
  if (item == kXYScatter) {
    if (Data.NSeries < 2) {
      ShowMsg(MsgKind::Error, "You need 2 series for X-Y scatterplot", true, kProgramErrorHelp);
      if (QAbstractButton* b = SeriesTypeButtons->button(SeriesType)) b->setChecked(true);
      return;
    }
    if (Data.NSeries > 2)
      ShowMsg(MsgKind::Warning, "Only the first 2 series will be used for X-Y scatterplot", true,
              kProgramErrorHelp);
  }
  SeriesType = item;
  BuildChart();
}

void TChartDlg::ClickSomeThing() { BuildChart(); }

void TChartDlg::LineWidthSpinEditChange(int value) {
  LineWidth = value;
  BuildChart();
}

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
  const QColor b = BkColor();
  SetBkColor(LineColor());
  SetLineColor(b);
  BuildChart();
}

void TChartDlg::AAPBtnMouseDown() {
  TChartEditForm dlg(Chart, this);
  dlg.exec();
  AAPBtn->setChecked(false);
}

void TChartDlg::TransposeBtnClick() {
  if (SimTabIsEmpty(Tab)) return;
  if (!TransposeChart()) ShowProgramError();
}

void TChartDlg::Labels1Click() {
  TLabelDlg dlg(this);
  QFont f(Latin1(BaseFontName));
  f.setPointSize(11);
  dlg.setFont(f);
  dlg.setWhatsThis(QStringLiteral("779834"));
  dlg.CatAxLabEdit->setText(Latin1(CatLabel));
  dlg.ValAxLabEdit->setText(Latin1(ValueLabel));
  dlg.RotBotAxCheckBox->setChecked(RotBotLab);
  dlg.RotLeftAxCheckBox->setChecked(RotLeftLab);
  if (dlg.exec() != QDialog::Accepted) return;
  CatLabel = FromLatin1(dlg.CatAxLabEdit->text()).substr(0, 255);
  ValueLabel = FromLatin1(dlg.ValAxLabEdit->text()).substr(0, 255);
  RotBotLab = dlg.RotBotAxCheckBox->isChecked();
  RotLeftLab = dlg.RotLeftAxCheckBox->isChecked();
  if (!SimTabToChart()) ShowProgramError();
}

// ---- menu --------------------------------------------------------------------

void TChartDlg::Exit1Click() { close(); }

void TChartDlg::Delete1Click() {
  const bool rows = !SimTabIsEmpty(Tab) && Tab.NRow > 0;
  const bool cols = !SimTabIsEmpty(Tab) && Tab.NCol > 0;
  DelSeries1->setEnabled(rows);
  DelCategories1->setEnabled(cols);
  DelAll1->setEnabled(rows || cols);
}

void TChartDlg::DelSeries1Click() {
  bool changed = false;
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
  if (!FreeSimTab(Tab, ErrText) || !SimTabToChart()) ShowProgramError();
}

void TChartDlg::PrintChart(QPageLayout::Orientation orientation) {
  Printer.setPageOrientation(orientation);
  QPainter p;
  if (!p.begin(&Printer)) {
    ShowMsg(MsgKind::Error, "Cannot print on " + FromLatin1(Printer.printerName()));
    return;
  }
  const QRect page = Printer.pageLayout().paintRectPixels(Printer.resolution());
  const QRect target(0, 0, page.width(), page.height());
  ChartView->render(&p, target, QRect(), Qt::KeepAspectRatio);
  p.end();
}

void TChartDlg::Landscape1Click() { PrintChart(QPageLayout::Landscape); }
void TChartDlg::Portrait1Click() { PrintChart(QPageLayout::Portrait); }

void TChartDlg::PrintSetupClick() {
  QPrintDialog dlg(&Printer, this);
  dlg.setObjectName("PrinterSetupDialog1");
  dlg.setWindowTitle(QStringLiteral("Print Setup"));
  dlg.exec();
}

void TChartDlg::CopyBitmap1Click() {
  QGuiApplication::clipboard()->setImage(ChartView->grab().toImage());
}

QByteArray TChartDlg::ChartSvg() {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&buf);
  gen.setSize(ChartView->size());
  gen.setViewBox(QRect(QPoint(0, 0), ChartView->size()));
  gen.setTitle(QString::fromLatin1(kLintropTitle));
  QPainter p(&gen);
  ChartView->render(&p);
  p.end();
  return buf.data();
}

void TChartDlg::CopyMetafile1Click() {
  auto* md = new QMimeData;
  md->setData(QStringLiteral("image/svg+xml"), ChartSvg());
  QGuiApplication::clipboard()->setMimeData(md);
}

void TChartDlg::CopyNumbers1Click() {
  CopyFlags &= ~kSimTabTransposed;
  std::string err;
  if (!CopySimTabToClipboard(Tab, CopyFlags, err))
    ShowMsg(MsgKind::Error, "Could not Complete Copy Operation\r\n" + err, true, kProgramErrorHelp);
}

bool TChartDlg::SaveChartPicture(const QString& fileName, const char* kind) {
  if (std::string(kind) == "SVG") {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(ChartSvg()) >= 0;
  }
  return ChartView->grab().save(fileName, "BMP");
}

void TChartDlg::SaveChartAs(const char* kind) {
  const QString k = QString::fromLatin1(kind);
  QFileDialog dlg(this);
  dlg.setObjectName("SaveDialog1");
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
  dlg.setOption(QFileDialog::HideNameFilterDetails, false);
  dlg.setSizeGripEnabled(true);
  dlg.setWindowTitle(QStringLiteral("Save Chart as %1 picture file").arg(k));
  dlg.setNameFilter(QStringLiteral("%1 files (*.%1)").arg(k));
  dlg.setDirectory(QDir::currentPath());
  dlg.selectFile(QStringLiteral("AChart.%1").arg(k));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  QFileInfo fi(dlg.selectedFiles().first());
  const QString name = fi.path() + "/" + fi.completeBaseName() + "." + k;
  if (!SaveChartPicture(name, kind))
    ShowMsg(MsgKind::Error, "Cannot write " + FromLatin1(name), true, kProgramErrorHelp);
}

void TChartDlg::SaveBitmap1Click() { SaveChartAs("BMP"); }
void TChartDlg::SaveMetafile1Click() { SaveChartAs("SVG"); }

void TChartDlg::PasteNumbers1Click() {
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  if (md == nullptr || !md->hasText()) return;
  PasteAndAppend(GetClipboardText);
}

void TChartDlg::Font1Click() {
  const int size = std::abs(FontSize);
  QFont f(Latin1(FontName));
  f.setPointSize(size > 0 ? size : 9);
  QFontDialog dlg(f, this);
  dlg.setObjectName("FontDialog1");
  dlg.setOption(QFontDialog::DontUseNativeDialog);
  dlg.setOption(QFontDialog::ScalableFonts);
  if (dlg.exec() != QDialog::Accepted) return;
  ApplyChosenFont(dlg.selectedFont());
}

void TChartDlg::ApplyChosenFont(const QFont& chosen) {
  const int least = std::abs(FontSize / 2);
  const int most = 2 * std::abs(FontSize);
  int size = std::abs(chosen.pointSize());
  size = std::clamp(size, least, most);
  FontSize = size;
  FontName = FromLatin1(chosen.family());
  BuildChart();
  FillNumbersGrid();
  StringGrid1->viewport()->update();
}

void TChartDlg::ToolBar1Click() { ToolPanel->setVisible(!ToolPanel->isVisible()); }

void TChartDlg::Toggle1Click() {
  NumbersShown = !NumbersShown;
  if (NumbersShown) {
    Stack->setCurrentWidget(StringGrid1);
    Toggle1->setText(QStringLiteral("&Chart"));
  } else {
    Stack->setCurrentWidget(ChartView);
    Toggle1->setText(QStringLiteral("&Numbers"));
  }
}

void TChartDlg::Contents1Click() { Services.HelpContents(); }
void TChartDlg::WhatsNew1Click() { Services.HelpTopic(kWhatsNewHelp); }

void TChartDlg::About1Click() {
  if (Services.ShowAboutBox) Services.ShowAboutBox(this, KeepDir, IniPath, TempDir);
}

void TChartDlg::ChartClickSeries(const QString& tip, const QPoint& at) {
  delete TipPanel;
  TipPanel = new QLabel(tip, ChartView);
  TipPanel->setObjectName("TipPanel");
  TipPanel->setAutoFillBackground(true);
  QPalette p = TipPanel->palette();
  p.setColor(QPalette::Window, Qt::yellow);
  p.setColor(QPalette::WindowText, Qt::black);
  TipPanel->setPalette(p);
  TipPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  TipPanel->setLineWidth(1);
  TipPanel->setAlignment(Qt::AlignCenter);
  QFont f = Chart->legend()->font();
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  TipPanel->setFont(f);
  const int fontSize = f.pointSize() > 0 ? f.pointSize() : 8;
  const int w = QFontMetrics(f).horizontalAdvance(tip) * 7 / 6;
  TipPanel->setGeometry(at.x(), at.y(), std::max(w, 4), 2 * fontSize);
  TipPanel->show();
  TipTimer->start();
}

void TChartDlg::TipTimerTimer() {
  delete TipPanel;
  TipPanel = nullptr;
  TipTimer->stop();
}

// ---- clipboard ---------------------------------------------------------------------

bool GetClipboardText(std::string& buf, std::string& err) {
  buf.clear();
  if (QGuiApplication::instance() == nullptr) {
    err = "Cannot read from Clipboard";
    return false;
  }
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  if (md == nullptr || !md->hasText()) {
    err = "Clipboard contains no suitable data";
    return false;
  }
  const QByteArray bytes = md->text().toLatin1();
  return ClipBlockText(bytes.constData(), static_cast<std::size_t>(bytes.size()), buf, err);
}

}  // namespace kx
