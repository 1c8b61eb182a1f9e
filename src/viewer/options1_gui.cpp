#include "viewer/options1_gui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "hardata/commapnt.h"
#include "hardata/zkregkey.h"
#include "platform/pathname_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/saveopt_gui.h"

namespace kx {

namespace {

// A caption longer than a short line goes on two, broken at the space
// nearest its middle: the dialog stays narrow enough for its help to stand
// beside it, readable, on a 1024-wide screen.
QString OnShortLines(const char* caption) {
  constexpr int kShortLine = 32;
  QString t = BytesText(caption);
  if (t.trimmed().size() <= kShortLine) return t;
  const int mid = t.size() / 2, before = t.lastIndexOf(QLatin1Char(' '), mid), after = t.indexOf(QLatin1Char(' '), mid);
  const int at = before < 0 ? after : after < 0 || mid - before <= after - mid ? before : after;
  if (at > 0 && at < t.size() - 1) t[at] = QLatin1Char('\n');
  return t;
}

QCheckBox* Box(QWidget* parent, QLayout* l, const char* name, const char* caption, bool on) {
  auto* b = new QCheckBox(OnShortLines(caption), parent);
  b->setObjectName(name);
  b->setChecked(on);
  l->addWidget(b);
  return b;
}

// A group whose caption (a title on one line, too wide) stands on two lines
// at its top.
QGroupBox* Group(QWidget* parent, const char* caption) {
  auto* box = new QGroupBox(parent);
  auto* l = new QVBoxLayout(box);
  // lines of its own, not wrapped: a wrapped label's height is lost in the
  // dialog's nested layouts and its words cut off
  l->addWidget(new QLabel(OnShortLines(caption).trimmed(), box));
  return box;
}

QButtonGroup* Radios(QGroupBox* box, std::initializer_list<const char*> items, int checked) {
  auto* g = new QButtonGroup(box);
  auto* l = qobject_cast<QVBoxLayout*>(box->layout());
  if (l == nullptr) l = new QVBoxLayout(box);
  int i = 0;
  for (const char* s : items) {
    auto* r = new QRadioButton(s, box);
    g->addButton(r, i);
    r->setChecked(i == checked);
    l->addWidget(r);
    ++i;
  }
  return g;
}

}  // namespace

TOptionsDlgOrvane::TOptionsDlgOrvane(TOrvaneForm* v, int colourBits) : QDialog(v), v_(v) {
  setObjectName("OptionsDlgOrvane");
  setWindowTitle("Options");
  auto* top = new QGridLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  top->addLayout(left, 0, 0);
  top->addLayout(right, 0, 1);

  SortHeadsCheckBox = Box(this, left, "SortHeadsCheckBox", "Sort headers alphabetically",
                          v->Doc().HeadersSorted);
  NumberSetElementsCheckBox = Box(this, left, "NumberSetElementsCheckBox",
                                  "Show numbers with set elements", v->Doc().NumberSetElements);
  DimsAsNumsCheckBox = Box(this, left, "DimsAsNumsCheckBox",
                           "Use numbers, not set names or elements", v->Doc().ShowDimsAsNums);
  if (colourBits < 0) colourBits = screen() ? screen()->depth() : 24;
  if (colourBits <= 8) v->Doc().CellColourOpt = 0;
  DataColourGroup = Group(this, " Data colouring (requires at least 16-bit colour) ");
  DataColourRadioGroup = Radios(DataColourGroup,
                                {"None", "Row shading", "Active row/col", "Cell colouring"},
                                v->Doc().CellColourOpt);
  DataColourGroup->setEnabled(colourBits > 8);
  left->addWidget(DataColourGroup);
  auto* contents = new QGroupBox(" For real matrices, Contents shows: ", this);
  auto* cg = new QGridLayout(contents);
  auto* c1 = new QVBoxLayout;
  auto* c2 = new QVBoxLayout;
  cg->addLayout(c1, 0, 0);
  cg->addLayout(c2, 0, 1);
  ShowTotalsCheckBox = Box(contents, c1, "ShowTotalsCheckBox", "totals", v->Doc().ShowTotals);
  ShowNegsCheckBox = Box(contents, c1, "ShowNegsCheckBox", "negatives", v->Doc().ShowNegs);
  SizeCheckBox = Box(contents, c1, "SizeCheckBox", "size", v->Doc().ShowNElms);
  ShowCoeffNamesCheckBox =
      Box(contents, c1, "ShowCoeffNamesCheckBox", "coefficient names", v->Doc().ShowCoeffNames);
  ShowMinCheckBox = Box(contents, c2, "ShowMinCheckBox", "minimum", v->Doc().ShowMin);
  ShowMaxCheckBox = Box(contents, c2, "ShowMaxCheckBox", "maximum", v->Doc().ShowMax);
  ShowZerosCheckBox = Box(contents, c2, "ShowZerosCheckBox", "zeros", v->Doc().ShowZeros);
  LargestABSCheckBox = Box(contents, c2, "LargestABSCheckBox", "max abs value", v->Doc().ShowLargestABS);
  left->addWidget(contents);
  RelabellingGroup = Group(this, " Relabelling of real [RE] matrices [editing mode only] ");
  RelabellingRadioGroup =
      Radios(RelabellingGroup, {"Never relabel", "Ask before relabelling", "Relabel without asking"},
             v->Doc().ReLabelOpt);
  right->addWidget(RelabellingGroup);
  ReportRelabellingCheckBox = Box(this, right, "ReportRelabellingCheckBox",
                                  "Report after relabelling", v->Doc().ReportRelabelling);
  CheckLabelsOnFileOpenCheckBox = Box(this, right, "CheckLabelsOnFileOpenCheckBox",
                                      "Check labels whenever file is opened",
                                      v->Doc().CheckLabelsOnFileOpen);
  HelpRelabellingBtn = new QPushButton("&Help on relabelling", this);
  right->addWidget(HelpRelabellingBtn);
  DefaultSharesCheckBox = Box(this, right, "DefaultSharesCheckBox",
                              "Default shares for zero denominator", v->Doc().UseDefaultShares);
  PromptOverWriteCheckBox = Box(this, right, "PromptOverWriteCheckBox",
                                "Prompt before file overwrite", v->Doc().PromptOverWrite);
  BackupMessagesCheckBox = Box(this, right, "BackupMessagesCheckBox",
                               "Message about backup files", v->Doc().BackupMessages);
  IgnoreBadHeadersCheckBox =
      Box(this, right, "IgnoreBadHeadersCheckBox", "Ignore bad headers", v->Doc().IgnoreBadHeaders);
  FujitsuPreferredCheckBox =
      Box(this, right, "FujitsuPreferredCheckBox",
          "Fujitsu format is preferred (if not, Lahey is preferred)", v->Doc().FujitsuPreferred);
  WritePreferredCheckBox = Box(this, right, "WritePreferredCheckBox",
                               "Always use preferred format to save files",
                               v->Doc().ForcePreferredFormatWrites);
  WarnFujLhyClashCheckBox = Box(this, right, "WarnFujLhyClashCheckBox",
                                "Warn if open HAR file not of preferred format",
                                v->Doc().WarnFujLhyClash);
  NoQuotesCheckBox =
      Box(this, left, "NoQuotesCheckBox", "Enough with the quotes already !", v->Doc().NoQuotes);
  FlashTaskBarCheckBox = Box(this, left, "FlashTaskBarCheckBox",
                             "Enable annoying WinXP flashing taskbar", GetFlashTaskBar());
  ForceDecimalPointCheckBox =
      Box(this, left, "ForceDecimalPointCheckBox", "Use decimal point not comma ",
          LocaleDecimalSeparator() == ',' && DecimalSeparator() == '.');
  ForceDecimalPointCheckBox->setEnabled(LocaleDecimalSeparator() == ',');

  auto* fl = new QHBoxLayout;
  fl->addWidget(new QLabel("Font:", this));
  FontComboBox = new QComboBox(this);
  FontComboBox->setObjectName("FontComboBox");
  // The setting is bytes: a family it cannot name is not offered.
  for (const QString& f : QFontDatabase::families(QFontDatabase::Latin))
    if (CanHoldText(f)) FontComboBox->addItem(f.left(100));
  // A setting that names no installed font is shown as it is, not as the
  // first family, so that OK keeps it unless the user picks another.
  const QString setting = BytesText(v->Doc().FontName);
  int fi = FontComboBox->findText(setting);
  if (fi < 0 && !setting.isEmpty()) {
    FontComboBox->insertItem(0, setting);
    fi = 0;
  }
  FontComboBox->setCurrentIndex(fi >= 0 ? fi : 0);
  fl->addWidget(FontComboBox);
  fl->addWidget(new QLabel("User Name:", this));
  // The system's name for the user comes as it writes names; a name typed
  // here is file text.
  UserNameEdit = new QLineEdit(MessageText(v->Doc().UserName), this);
  UserNameEdit->setObjectName("UserNameEdit");
  UserNameEdit->setMaxLength(20);
  GuardByteText(UserNameEdit);
  fl->addWidget(UserNameEdit);
  top->addLayout(fl, 1, 0, 1, 2);
  auto* bl = new QHBoxLayout;
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  OKBtn->setDefault(true);
  bl->addStretch();
  bl->addWidget(OKBtn);
  bl->addWidget(CancelBtn);
  bl->addWidget(HelpBtn);
  top->addLayout(bl, 2, 0, 1, 2);
  EnableRelabelling();

  auto mark = [this] { Changed = true; };
  for (QCheckBox* b : {SortHeadsCheckBox, DimsAsNumsCheckBox, NumberSetElementsCheckBox,
                       ShowCoeffNamesCheckBox, ShowTotalsCheckBox, ShowNegsCheckBox, SizeCheckBox,
                       ShowMinCheckBox, ShowMaxCheckBox, ShowZerosCheckBox, LargestABSCheckBox,
                       DefaultSharesCheckBox, IgnoreBadHeadersCheckBox, PromptOverWriteCheckBox,
                       BackupMessagesCheckBox, ReportRelabellingCheckBox,
                       CheckLabelsOnFileOpenCheckBox, FlashTaskBarCheckBox,
                       ForceDecimalPointCheckBox})
    connect(b, &QCheckBox::clicked, this, mark);
  connect(DimsAsNumsCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    if (on) NumberSetElementsCheckBox->setChecked(false);
  });
  connect(NumberSetElementsCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    if (on) DimsAsNumsCheckBox->setChecked(false);
  });
  connect(RelabellingRadioGroup, &QButtonGroup::idClicked, this, [this](int) {
    Changed = true;
    EnableRelabelling();
  });
  connect(FontComboBox, &QComboBox::currentIndexChanged, this, [this](int) { FontComboBoxChange(); });
  connect(FlashTaskBarCheckBox, &QCheckBox::clicked, this, [this] { FlashTaskBarCheckBoxClick(); });
  connect(ForceDecimalPointCheckBox, &QCheckBox::clicked, this,
          [this] { ForceDecimalPointCheckBoxClick(); });
  connect(HelpRelabellingBtn, &QPushButton::clicked, this, [] { ShowHelpContext(7999832); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(65621); });
  SetDialogLook(this);
}

void TOptionsDlgOrvane::EnableRelabelling() {
  const bool editing = !v_->Doc().BrowseMode;
  RelabellingGroup->setEnabled(editing);
  const bool boxes = editing && RelabellingRadioGroup->checkedId() != 0;
  ReportRelabellingCheckBox->setEnabled(boxes);
  CheckLabelsOnFileOpenCheckBox->setEnabled(boxes);
}

void TOptionsDlgOrvane::FontComboBoxChange() {
  const std::string name = TextBytes(FontComboBox->currentText()).substr(0, 50);
  if (name == v_->Doc().FontName) return;
  v_->Doc().FontName = name;
  ShowMsg(MsgKind::Information, "You must start Orvane again to use the new font");
}

void TOptionsDlgOrvane::FlashTaskBarCheckBoxClick() {
  // Linux has no foreground-lock time-out: the box only sets the switch.
  if (FlashTaskBarCheckBox->isChecked() != GetFlashTaskBar())
    SetFlashTaskBar(FlashTaskBarCheckBox->isChecked());
  FlashTaskBarCheckBox->setChecked(GetFlashTaskBar());
}

void TOptionsDlgOrvane::ForceDecimalPointCheckBoxClick() {
  if (ForceDecimalPointCheckBox->isChecked() == GetForceDecimalPoint()) return;
  if (GetForceDecimalPoint()) {
    SetDecimalSeparator(LocaleDecimalSeparator());
    SetForceDecimalPoint(false);
  } else {
    SetDecimalSeparator('.');
    SetForceDecimalPoint(true);
  }
  ForceDecimalPointCheckBox->setChecked(GetForceDecimalPoint());
}

void TOptionsDlgOrvane::done(int r) {
  if (r == QDialog::Accepted) {
    TOrvaneForm* v = v_;
    v->Doc().NumberSetElements = NumberSetElementsCheckBox->isChecked();
    v->Doc().ShowDimsAsNums = DimsAsNumsCheckBox->isChecked();
    v->Doc().CellColourOpt = std::max(0, DataColourRadioGroup->checkedId());
    v->Doc().ShowTotals = ShowTotalsCheckBox->isChecked();
    v->Doc().ShowNegs = ShowNegsCheckBox->isChecked();
    v->Doc().ShowNElms = SizeCheckBox->isChecked();
    v->Doc().ShowCoeffNames = ShowCoeffNamesCheckBox->isChecked();
    v->Doc().ShowMin = ShowMinCheckBox->isChecked();
    v->Doc().ShowMax = ShowMaxCheckBox->isChecked();
    v->Doc().ShowZeros = ShowZerosCheckBox->isChecked();
    v->Doc().ShowLargestABS = LargestABSCheckBox->isChecked();
    v->Doc().ReLabelOpt = std::max(0, RelabellingRadioGroup->checkedId());
    v->Doc().ReportRelabelling = ReportRelabellingCheckBox->isChecked();
    v->Doc().CheckLabelsOnFileOpen = CheckLabelsOnFileOpenCheckBox->isChecked();
    v->Doc().UseDefaultShares = DefaultSharesCheckBox->isChecked();
    v->Doc().PromptOverWrite = PromptOverWriteCheckBox->isChecked();
    v->Doc().BackupMessages = BackupMessagesCheckBox->isChecked();
    v->Doc().IgnoreBadHeaders = IgnoreBadHeadersCheckBox->isChecked();
    v->Doc().FujitsuPreferred = FujitsuPreferredCheckBox->isChecked();
    v->Doc().ForcePreferredFormatWrites = WritePreferredCheckBox->isChecked();
    v->Doc().WarnFujLhyClash = WarnFujLhyClashCheckBox->isChecked();
    v->Doc().NoQuotes = NoQuotesCheckBox->isChecked();
    if (UserNameEdit->isModified()) v->Doc().UserName = TextBytes(UserNameEdit->text()).substr(0, 20);
    if (v->Doc().HeadersSorted && !SortHeadsCheckBox->isChecked())
      ShowMsg(MsgKind::Information,
              "New \"sort headers\" setting will apply next time you open a file");
    v->Doc().HeadersSorted = SortHeadsCheckBox->isChecked();
  }
  QDialog::done(r);
}

}  // namespace kx
