/*
 * Lets the user view and change the document's settings. The constructor takes one snapshot of the
 * options and fills the controls from it before connecting any signal, so that filling them does
 * not count as a change. Most choices wait in the controls until done() gathers them into a fresh
 * options record and hands it to the document on OK. The font, the flashing-taskbar switch and the
 * decimal point are different: their handlers act as soon as the control is used, and Cancel does
 * not take them back.
 */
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
#include "viewer/saveopt_gui.h"

namespace kx {

namespace {

// A caption longer than a short line goes on two, broken at the space
// nearest its middle: the dialog stays narrow enough for its help to stand
// beside it, readable, on a 1024-wide screen.
QString OnShortLines(const char* caption) {
  // The length test leaves out outer spaces, but the break is looked for in the whole caption.
  // "Check labels whenever file is opened" has 36 characters, so the middle is 18; the nearest
  // spaces are at 12 and 21, and 21 is closer, giving "Check labels whenever" over "file is
  // opened".
  constexpr int kShortLine = 32;
  QString t = BytesText(caption);
  if (t.trimmed().size() <= kShortLine) return t;
  const int mid = t.size() / 2, before = t.lastIndexOf(QLatin1Char(' '), mid), after = t.indexOf(QLatin1Char(' '), mid);
  // A tie goes to the earlier space. With no space on one side the other is taken, and with none
  // at all the result is -1, which leaves the caption whole.
  const int at = before < 0 ? after : after < 0 || mid - before <= after - mid ? before : after;
  // A space at either end is not turned into a break, as that would only add an empty line.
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

// A button's id is its place in items, and that id is what the options record stores, so
// reordering or inserting items changes the meaning of saved settings. A checked value outside the
// list leaves no button chosen, and checkedId() then gives -1.
QButtonGroup* Radios(QGroupBox* box, std::initializer_list<const char*> items, int checked) {
  auto* g = new QButtonGroup(box);
  // A box from Group() already has a layout holding its caption, and the buttons go below it. A
  // widget can have only one layout, so a new one is made just for a box that has none.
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

// The document is held by reference and must outlive the dialog. Its settings are read once here,
// so later changes to the document do not reach the controls.
TOptionsDlgOrvane::TOptionsDlgOrvane(TOrvaneDoc& doc, QWidget* parent, int colourBits)
    : QDialog(parent), doc_(doc) {
  setObjectName("OptionsDlgOrvane");
  setWindowTitle("Options");
  auto* top = new QGridLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  top->addLayout(left, 0, 0);
  top->addLayout(right, 0, 1);
  // With no screen to ask, 24 bits are assumed, which leaves data colouring available.
  if (colourBits < 0) colourBits = screen() ? screen()->depth() : 24;
  // At 8 bits or fewer the colouring is switched off in the document itself, at once and not on
  // OK. It comes before the snapshot so that the options are read after the change; the group is
  // disabled further down by the same limit.
  if (colourBits <= 8) doc_.CellColourOpt = 0;
  const TOrvaneOptions o = doc_.Options();

  SortHeadsCheckBox = Box(this, left, "SortHeadsCheckBox", "Sort headers alphabetically",
                          o.HeadersSorted);
  NumberSetElementsCheckBox = Box(this, left, "NumberSetElementsCheckBox",
                                  "Show numbers with set elements", o.NumberSetElements);
  DimsAsNumsCheckBox = Box(this, left, "DimsAsNumsCheckBox",
                           "Use numbers, not set names or elements", o.ShowDimsAsNums);
  DataColourGroup = Group(this, " Data colouring (requires at least 16-bit colour) ");
  DataColourRadioGroup = Radios(DataColourGroup,
                                {"None", "Row shading", "Active row/col", "Cell colouring"},
                                o.CellColourOpt);
  DataColourGroup->setEnabled(colourBits > 8);
  left->addWidget(DataColourGroup);
  auto* contents = new QGroupBox(" For real matrices, Contents shows: ", this);
  auto* cg = new QGridLayout(contents);
  auto* c1 = new QVBoxLayout;
  auto* c2 = new QVBoxLayout;
  cg->addLayout(c1, 0, 0);
  cg->addLayout(c2, 0, 1);
  ShowTotalsCheckBox = Box(contents, c1, "ShowTotalsCheckBox", "totals", o.ShowTotals);
  ShowNegsCheckBox = Box(contents, c1, "ShowNegsCheckBox", "negatives", o.ShowNegs);
  SizeCheckBox = Box(contents, c1, "SizeCheckBox", "size", o.ShowNElms);
  ShowCoeffNamesCheckBox =
      Box(contents, c1, "ShowCoeffNamesCheckBox", "coefficient names", o.ShowCoeffNames);
  ShowMinCheckBox = Box(contents, c2, "ShowMinCheckBox", "minimum", o.ShowMin);
  ShowMaxCheckBox = Box(contents, c2, "ShowMaxCheckBox", "maximum", o.ShowMax);
  ShowZerosCheckBox = Box(contents, c2, "ShowZerosCheckBox", "zeros", o.ShowZeros);
  LargestABSCheckBox = Box(contents, c2, "LargestABSCheckBox", "max abs value", o.ShowLargestABS);
  left->addWidget(contents);
  RelabellingGroup = Group(this, " Relabelling of real [RE] matrices [editing mode only] ");
  RelabellingRadioGroup =
      Radios(RelabellingGroup, {"Never relabel", "Ask before relabelling", "Relabel without asking"},
             o.ReLabelOpt);
  right->addWidget(RelabellingGroup);
  ReportRelabellingCheckBox = Box(this, right, "ReportRelabellingCheckBox",
                                  "Report after relabelling", o.ReportRelabelling);
  CheckLabelsOnFileOpenCheckBox = Box(this, right, "CheckLabelsOnFileOpenCheckBox",
                                      "Check labels whenever file is opened",
                                      o.CheckLabelsOnFileOpen);
  HelpRelabellingBtn = new QPushButton("&Help on relabelling", this);
  right->addWidget(HelpRelabellingBtn);
  DefaultSharesCheckBox = Box(this, right, "DefaultSharesCheckBox",
                              "Default shares for zero denominator", o.UseDefaultShares);
  PromptOverWriteCheckBox = Box(this, right, "PromptOverWriteCheckBox",
                                "Prompt before file overwrite", o.PromptOverWrite);
  BackupMessagesCheckBox = Box(this, right, "BackupMessagesCheckBox",
                               "Message about backup files", o.BackupMessages);
  IgnoreBadHeadersCheckBox =
      Box(this, right, "IgnoreBadHeadersCheckBox", "Ignore bad headers", o.IgnoreBadHeaders);
  FujitsuPreferredCheckBox =
      Box(this, right, "FujitsuPreferredCheckBox",
          "Fujitsu format is preferred (if not, Lahey is preferred)", o.FujitsuPreferred);
  WritePreferredCheckBox = Box(this, right, "WritePreferredCheckBox",
                               "Always use preferred format to save files",
                               o.ForcePreferredFormatWrites);
  WarnFujLhyClashCheckBox = Box(this, right, "WarnFujLhyClashCheckBox",
                                "Warn if open HAR file not of preferred format",
                                o.WarnFujLhyClash);
  NoQuotesCheckBox =
      Box(this, left, "NoQuotesCheckBox", "Enough with the quotes already !", o.NoQuotes);
  FlashTaskBarCheckBox = Box(this, left, "FlashTaskBarCheckBox",
                             "Enable annoying WinXP flashing taskbar", GetFlashTaskBar());
  // Shown as ticked only when the locale writes a comma and a point is in force at present. Where
  // the locale's separator is not a comma there is nothing to override, so the box is disabled.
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
  const QString setting = BytesText(doc_.FontName);
  // Looked up before the change signal is connected, so choosing the starting entry does not call
  // ChooseFont. With an empty setting the first family is merely displayed, and the document's
  // font stays as it is until another entry is picked.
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
  UserNameEdit = new QLineEdit(MessageText(o.UserName), this);
  UserNameEdit->setObjectName("UserNameEdit");
  // The limit also cuts a longer name that is already in the field.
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
  // Needs the relabelling group and both boxes it governs, so it can run only once they exist; it
  // gives them their starting state.
  EnableRelabelling();

  // Changed records that a control was clicked, not that a value differs: ticking a box and
  // clearing it again still leaves it true. clicked comes from the user's action and not from
  // setChecked, so filling or correcting a box in code does not set it.
  auto mark = [this] { Changed = true; };
  for (QCheckBox* b : {SortHeadsCheckBox, DimsAsNumsCheckBox, NumberSetElementsCheckBox,
                       ShowCoeffNamesCheckBox, ShowTotalsCheckBox, ShowNegsCheckBox, SizeCheckBox,
                       ShowMinCheckBox, ShowMaxCheckBox, ShowZerosCheckBox, LargestABSCheckBox,
                       DefaultSharesCheckBox, IgnoreBadHeadersCheckBox, PromptOverWriteCheckBox,
                       BackupMessagesCheckBox, ReportRelabellingCheckBox,
                       CheckLabelsOnFileOpenCheckBox, FlashTaskBarCheckBox,
                       ForceDecimalPointCheckBox})
    connect(b, &QCheckBox::clicked, this, mark);
  // Numbers in place of names and numbers beside names exclude each other, so turning one on
  // clears the other. Both may be off. setChecked does not emit clicked, so the two handlers
  // cannot set each other off.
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

// In browse mode the group and both boxes are disabled. In editing mode the group is enabled, and
// the boxes follow the choice: id 0, "Never relabel", disables them, while 1 and 2 enable them.
// Disabling keeps the ticks, so done() still passes on what the boxes held.
void TOptionsDlgOrvane::EnableRelabelling() {
  const bool editing = !doc_.BrowseMode;
  RelabellingGroup->setEnabled(editing);
  const bool boxes = editing && RelabellingRadioGroup->checkedId() != 0;
  ReportRelabellingCheckBox->setEnabled(boxes);
  CheckLabelsOnFileOpenCheckBox->setEnabled(boxes);
}

// Runs on every change of the current entry and passes the family to the document straight away.
// done() does not hand over the font, so this is the only way a pick reaches the document from
// here.
void TOptionsDlgOrvane::FontComboBoxChange() {
  doc_.ChooseFont(TextBytes(FontComboBox->currentText()));
}

void TOptionsDlgOrvane::FlashTaskBarCheckBoxClick() {
  // Linux has no foreground-lock time-out: the box only sets the switch.
  if (FlashTaskBarCheckBox->isChecked() != GetFlashTaskBar())
    SetFlashTaskBar(FlashTaskBarCheckBox->isChecked());
  // Read back from the switch, so the box shows the state actually in force.
  FlashTaskBarCheckBox->setChecked(GetFlashTaskBar());
}

// Acts only when the box and the stored switch disagree. In a comma locale, ticking the box makes
// the separator '.' and turns the switch on; clearing it brings back the locale's ',' and turns
// the switch off. Separator and switch are always changed as a pair here, and the box is then set
// from the switch.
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

// QDialog sends both accept() and reject() through done(), so this one place sees every result,
// and only Accepted passes anything to the document. The options are applied before the base call,
// which hides the dialog and reports that it has finished.
void TOptionsDlgOrvane::done(int r) {
  if (r == QDialog::Accepted) {
    // Starts from a default record, not from the document's current options. A new option must
    // therefore be filled in here as well as shown in the constructor, or OK would hand over its
    // default in place of the user's setting.
    TOrvaneOptions o;
    o.NumberSetElements = NumberSetElementsCheckBox->isChecked();
    o.ShowDimsAsNums = DimsAsNumsCheckBox->isChecked();
    // The ids come straight from the order of the radio items: "None" gives 0 and "Cell colouring"
    // gives 3.
    o.CellColourOpt = DataColourRadioGroup->checkedId();
    o.ShowTotals = ShowTotalsCheckBox->isChecked();
    o.ShowNegs = ShowNegsCheckBox->isChecked();
    o.ShowNElms = SizeCheckBox->isChecked();
    o.ShowCoeffNames = ShowCoeffNamesCheckBox->isChecked();
    o.ShowMin = ShowMinCheckBox->isChecked();
    o.ShowMax = ShowMaxCheckBox->isChecked();
    o.ShowZeros = ShowZerosCheckBox->isChecked();
    o.ShowLargestABS = LargestABSCheckBox->isChecked();
    o.ReLabelOpt = RelabellingRadioGroup->checkedId();
    o.ReportRelabelling = ReportRelabellingCheckBox->isChecked();
    o.CheckLabelsOnFileOpen = CheckLabelsOnFileOpenCheckBox->isChecked();
    o.UseDefaultShares = DefaultSharesCheckBox->isChecked();
    o.PromptOverWrite = PromptOverWriteCheckBox->isChecked();
    o.BackupMessages = BackupMessagesCheckBox->isChecked();
    o.IgnoreBadHeaders = IgnoreBadHeadersCheckBox->isChecked();
    o.FujitsuPreferred = FujitsuPreferredCheckBox->isChecked();
    o.ForcePreferredFormatWrites = WritePreferredCheckBox->isChecked();
    o.WarnFujLhyClash = WarnFujLhyClashCheckBox->isChecked();
    o.NoQuotes = NoQuotesCheckBox->isChecked();
    // Editing by the user sets isModified(), and setting the text from code clears it. The flag
    // thus tells a typed name from the one the dialog put there, which matters because the two
    // come in different encodings.
    o.UserNameTyped = UserNameEdit->isModified();
    o.UserName = TextBytes(UserNameEdit->text());
    o.HeadersSorted = SortHeadsCheckBox->isChecked();
    doc_.ApplyOptions(o);
  }
  QDialog::done(r);
}

}  // namespace kx
