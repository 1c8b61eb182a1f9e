/*
 * Lets the user pick a shock or parameter, choose which elements vary, by how much and with what
 * distribution, and collect the variations in a list. The widgets only gather choices: the rules,
 * messages and files behind them belong to setup_, a TSensSetup. SetUpShocks or SetUpParameters
 * must run before the dialog is of use, since they fill the item list. After that, a change to a
 * combo, box, radio button or the amount ends in UpdateVaryLine, which rebuilds the red line from
 * the widgets' current state. The updating_ flag stops that chain while code itself changes
 * widgets.
 */
#include "sensitivity/sensform_gui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "sensitivity/sensstate.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// One callback shared by all forms, built on first use. It starts empty, so callers test it before
// calling.
TSensForm::TextBoxShower& Shower() {
  static TSensForm::TextBoxShower s;
  return s;
}

QString SensformL1(const std::string& s) { return BytesText(s); }
std::string B(const QString& s) { return TextBytes(s); }

}  // namespace

void TSensForm::SetTextBoxShower(TextBoxShower shower) { Shower() = std::move(shower); }

TSensForm::TSensForm(TMainState& st, QWidget* parent) : QDialog(parent), st_(st), setup_(st) {
  setObjectName("SensForm");
  QFont f = font();
  SetDefaultFont(f);
  const QScreen* scr = QApplication::primaryScreen();
  const QRect avail = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  // Pixel size that drives both the font and every row in LayOut. A screen 768 pixels high gives
  // 16, one of 600 gives 14 and one of 480 gives 12.
  lineHeight_ = avail.height() < 501 ? 12 : avail.height() < 701 ? 14 : 16;
  f.setPixelSize(lineHeight_);
  setFont(f);
  auto label = [this](const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
  };
  ShockVarLabel = label("ShockVarLabel");
  ShockVarDescLabel = label("ShockVarDescLabel");
  ShockVarSizeLabel = label("ShockVarSizeLabel");
  ShockElementsLabel = label("ShockElementsLabel", "Elements to vary");
  LocksLabel = label("LocksLabel", "Vary together ?");
  ShockValueLabel = label("ShockValueLabel");
  ShockLineLabel = label("ShockLineLabel");
  ShockLineLabel->setStyleSheet("color: red");
  ShockLineLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ExoVarComboBox = new QComboBox(this);
  ExoVarComboBox->setObjectName("ExoVarComboBox");
  for (int i = 0; i < 3; ++i) {
    ExoDimCombo[i] = new QComboBox(this);
    ExoDimCombo[i]->setObjectName(QString("ExoDimCombo%1").arg(i + 1));
    CheckBox[i] = new QCheckBox(this);
    CheckBox[i]->setObjectName(QString("CheckBox%1").arg(i + 1));
    connect(ExoDimCombo[i], &QComboBox::currentIndexChanged, this, [this] { UpdateVaryLine(); });
    connect(CheckBox[i], &QCheckBox::toggled, this, [this] { UpdateVaryLine(); });
  }
  ShockValueEdit = new QLineEdit(this);
  GuardByteText(ShockValueEdit);
  ShockValueEdit->setObjectName("ShockValueEdit");
  ShockValueEdit->setMaxLength(14);
  // Routes key presses in the amount box through eventFilter, which turns a comma into a point and
  // refuses letters other than E and e.
  ShockValueEdit->installEventFilter(this);
  connect(ShockValueEdit, &QLineEdit::textChanged, this, [this] { UpdateVaryLine(); });

  VaryTypeRadioGroup = new QGroupBox(" Type of variation ", this);
  VaryTypeRadioGroup->setObjectName("VaryTypeRadioGroup");
  auto* vl = new QVBoxLayout(VaryTypeRadioGroup);
  VaryTypeP = new QRadioButton("P: &Percent variation", VaryTypeRadioGroup);
  VaryTypeC = new QRadioButton("C: ordinary &Change", VaryTypeRadioGroup);
  VaryTypeF = new QRadioButton("F: scaling &Factor", VaryTypeRadioGroup);
  for (QRadioButton* r : {VaryTypeP, VaryTypeC, VaryTypeF}) {
    vl->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // Switching radio buttons toggles two of them, one off and one on. Acting only on the one
      // going on rebuilds the line once, after the new choice is in place.
      if (on) UpdateVaryLine();
    });
  }
  DistTypeRadioGroup = new QGroupBox(" Type of distribution ", this);
  DistTypeRadioGroup->setObjectName("DistTypeRadioGroup");
  auto* dl = new QVBoxLayout(DistTypeRadioGroup);
  DistTriangular = new QRadioButton("Triangular", DistTypeRadioGroup);
  DistUniform = new QRadioButton("Uniform", DistTypeRadioGroup);
  for (QRadioButton* r : {DistTriangular, DistUniform}) {
    dl->addWidget(r);
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) UpdateVaryLine();
    });
  }
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in the amount box
    // would click one of them.
    b->setAutoDefault(false);
    return b;
  };
  AddShockButton = button("AddShockButton", "Add to list");
  QFont bf = AddShockButton->font();
  bf.setBold(true);
  AddShockButton->setFont(bf);
  ClearShocksButton = button("ClearShocksButton", "Clear list");
  ViewSensInfoBtn = button("ViewSensInfoBtn", "View Sens Info File");
  OkBitBtn = button("OkBitBtn", "OK");
  CancelBitBtn = button("CancelBitBtn", "Cancel");
  HelpBitBtn = button("HelpBitBtn", "&Help");
  VaryTypeHelpBitBtn = button("VaryTypeHelpBitBtn", "Help");
  DistTypeHelpBitBtn = button("DistTypeHelpBitBtn", "Help");
  LoadShockFileButton = button("LoadShockFileButton", "Load list from file");
  SaveShockFileButton = button("SaveShockFileButton", "Save list");
  LoadShockFileButton->hide();
  SaveShockFileButton->hide();
  ShockMemo = new QPlainTextEdit(this);
  ShockMemo->setObjectName("ShockMemo");
  ShockMemo->setReadOnly(true);

  connect(ExoVarComboBox, &QComboBox::currentIndexChanged, this, [this] { ExoVarComboBoxChange(); });
  connect(AddShockButton, &QPushButton::clicked, this, [this] { AddShockButtonClick(); });
  connect(ClearShocksButton, &QPushButton::clicked, this, [this] { ClearShocksButtonClick(); });
  connect(ViewSensInfoBtn, &QPushButton::clicked, this, [this] { ViewSensInfoBtnClick(); });
  connect(OkBitBtn, &QPushButton::clicked, this, [this] { OkBitBtnClick(); });
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBitBtn, &QPushButton::clicked, this, [] { ShowHelpContext(9007); });
  connect(VaryTypeHelpBitBtn, &QPushButton::clicked, this, [] { ShowHelpContext(9008); });
  connect(DistTypeHelpBitBtn, &QPushButton::clicked, this, [] { ShowHelpContext(9029); });
  // The count lives in the shared main state, so creating the form already resets it, before
  // either set-up call.
  SensState(st_).SSA.VaryCount = 0;
  SensState(st_).SSA.QuadLetter = 'n';
  resize(avail.width() * 4 / 5, avail.height() * 4 / 5);
}

TSensForm::~TSensForm() = default;

// Runs after setup_ has loaded its items, because the combo is filled from them. The item combo is
// back at its first entry before ResetChoice hides the controls that need a chosen item.
void TSensForm::Prepare(const QString& caption) {
  setWindowTitle(caption);
  if (const QScreen* scr = QApplication::primaryScreen())
    move(scr->geometry().center() - rect().center());
  FillItemCombo();
  ResetChoice();
  LayOut();
}

// The window is prepared even when set-up fails; the result tells the caller which case it was.
bool TSensForm::SetUpShocks(const QString& caption, const std::string& sinFile) {
  sinFile_ = sinFile;
  ShockVarLabel->setText("Shocks to vary");
  const bool ok = setup_.SetUpShocks(sinFile);
  Prepare(caption);
  // An explicit hide on the button itself, so it stays hidden when ExoVarComboBoxChange later
  // shows the group around it. Shocks are thus offered only P and C.
  VaryTypeF->hide();
  return ok;
}

bool TSensForm::SetUpParameters(const QString& caption, const std::string& sinFile) {
  sinFile_ = sinFile;
  ShockVarLabel->setText("Parameters to vary");
  const bool ok = setup_.SetUpParameters(sinFile);
  Prepare(caption);
  return ok;
}

// Entry 0 is the "None Selected" line, so item n of setup_ sits at combo index n + 1; Chosen
// relies on this shift. The flag is needed because clearing the combo and adding its first entry
// both change the current index and would run ExoVarComboBoxChange on a half-filled list.
void TSensForm::FillItemCombo() {
  updating_ = true;
  ExoVarComboBox->clear();
  ExoVarComboBox->addItem("None Selected", 0);
  for (const TSensItem& it : setup_.Items()) ExoVarComboBox->addItem(SensformL1(it.Name), it.Number);
  ExoVarComboBox->setCurrentIndex(0);
  updating_ = false;
}

// Returns the form to its "nothing chosen" look. The typed amount is kept and shows again with the
// next item. Call it only while updating_ is false, as it leaves the flag false on return.
void TSensForm::ResetChoice() {
  for (int i = 0; i < 3; ++i) {
    ExoDimCombo[i]->hide();
    CheckBox[i]->hide();
    CheckBox[i]->setText({});
  }
  ShockLineLabel->clear();
  ShockVarDescLabel->clear();
  ShockVarSizeLabel->clear();
  ShockElementsLabel->hide();
  LocksLabel->hide();
  ShockValueEdit->hide();
  ShockValueLabel->hide();
  // With no item chosen, a radio button toggled here would otherwise reach UpdateVaryLine, which
  // calls ResetChoice again.
  updating_ = true;
  VaryTypeP->setChecked(true);
  DistTriangular->setChecked(true);
  updating_ = false;
  // Their help buttons go with them: alone they explain nothing.
  VaryTypeRadioGroup->hide();
  DistTypeRadioGroup->hide();
  VaryTypeHelpBitBtn->hide();
  DistTypeHelpBitBtn->hide();
}

// Null for index 0 ("None Selected") and for -1 (empty combo). Index 3 gives Items()[2]. The
// pointer refers into setup_'s own list, so don't keep it across a new set-up.
const TSensItem* TSensForm::Chosen() const {
  const int i = ExoVarComboBox->currentIndex();
  if (i < 1 || static_cast<std::size_t>(i) > setup_.Items().size()) return nullptr;
  return &setup_.Items()[static_cast<std::size_t>(i - 1)];
}

// P is also the answer when no button is checked.
char TSensForm::TypeLetter() const {
  return VaryTypeC->isChecked() ? 'C' : VaryTypeF->isChecked() ? 'F' : 'P';
}
char TSensForm::DistLetter() const { return DistUniform->isChecked() ? 'u' : 't'; }

// Gives one code and one lock per argument of the chosen item, taking the number of arguments from
// how many dimension combos are showing. They are shown from the first on without gaps, so the
// first hidden one ends the list. isHidden is used rather than isVisible, which is also false
// while the dialog itself is not on screen.
void TSensForm::Choices(std::vector<int>& codes, std::vector<bool>& locks) const {
  codes.clear();
  locks.clear();
  for (int i = 0; i < 3; ++i) {
    if (ExoDimCombo[i]->isHidden()) break;
    // Undoes the coding applied when the combo was filled: "All" of set 5 has code -5, is stored
    // as 9 and comes back as -5; element 3 is stored as 6.
    codes.push_back(ZKObjToInt(ExoDimCombo[i]->currentData().toLongLong()));
    locks.push_back(CheckBox[i]->isChecked());
  }
}

void TSensForm::ExoVarComboBoxChange() {
  if (updating_) return;
  // Unchecking a box fires toggled, which would rebuild the line for the new item with the old
  // item's combos partly hidden.
  updating_ = true;
  for (int i = 0; i < 3; ++i) {
    ExoDimCombo[i]->hide();
    CheckBox[i]->hide();
    CheckBox[i]->setChecked(false);
  }
  updating_ = false;
  const TSensItem* item = Chosen();
  if (item == nullptr) {
    UpdateVaryLine();
    ResetChoice();
    return;
  }
  ShockVarDescLabel->setText(SensformL1(item->Description));
  std::vector<std::vector<TElemChoice>> choices;
  if (!setup_.ElementChoices(*item, choices)) return;
  // Each clear, first addItem and index change would otherwise rebuild the line from combos that
  // are only partly filled. One call at the end does it once. Indexing the three combos by i
  // relies on ElementChoices having refused items with more than three arguments.
  updating_ = true;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    ExoDimCombo[i]->clear();
    for (const TElemChoice& c : choices[i])
      ExoDimCombo[i]->addItem(SensformL1(c.Text), QVariant::fromValue<qlonglong>(ZKIntToObj(c.Code)));
    ExoDimCombo[i]->setCurrentIndex(0);
    ExoDimCombo[i]->show();
    CheckBox[i]->show();
  }
  updating_ = false;
  ShockVarSizeLabel->setText("Dimensions: " + SensformL1(setup_.ArgSetsText(*item)));
  ShockElementsLabel->setVisible(item->NArgs > 0);
  LocksLabel->setVisible(item->NArgs > 0);
  VaryTypeRadioGroup->show();
  DistTypeRadioGroup->show();
  VaryTypeHelpBitBtn->show();
  DistTypeHelpBitBtn->show();
  UpdateVaryLine();
}

// Rebuilds the red line from scratch, so the order in which the user sets the controls does not
// matter. When VaryLine refuses the amount, the earlier line and labels stay as they were.
void TSensForm::UpdateVaryLine() {
  if (updating_) return;
  const TSensItem* item = Chosen();
  if (item == nullptr) {
    ResetChoice();
    return;
  }
  std::vector<int> codes;
  std::vector<bool> locks;
  Choices(codes, locks);
  std::string line;
  if (!setup_.VaryLine(*item, codes, locks, TypeLetter(), DistLetter(), B(ShockValueEdit->text()),
                       line))
    return;
  const char t = TypeLetter();
  ShockValueLabel->setText(t == 'C' ? "Amount of variation"
                                    : t == 'P' ? "Percent variation" : "Factor to multiply/divide by");
  ShockValueEdit->show();
  ShockValueLabel->show();
  // The line comes with CR LF breaks; the label needs plain line feeds.
  ShockLineLabel->setText(SensformL1(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Returning true swallows the key, false lets the edit box handle it. Keys without text, such as
// arrows, and control characters, such as Backspace or Ctrl+V, pass through. Pasted text does not
// arrive as key presses, so AddShockButtonClick checks the whole number again.
bool TSensForm::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == ShockValueEdit && ev->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(ev);
    const QString t = k->text();
    if (t.isEmpty() || t[0].unicode() < 32 || t[0].unicode() == 127) return false;
    const QChar c = t[0];
    if (c == ',') {
      // Puts in a point where the comma was typed, so "2,5" becomes "2.5"; insert also replaces
      // selected text, as typing would.
      ShockValueEdit->insert(".");
      return true;
    }
    if (c.isDigit() || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e') return false;
    QApplication::beep();
    return true;
  }
  return QDialog::eventFilter(obj, ev);
}

void TSensForm::AddShockButtonClick() {
  const TSensItem* item = Chosen();
  if (item == nullptr) {
    ShowMsg(MsgKind::Error, "You have not selected an item to vary !");
    return;
  }
  std::vector<int> codes;
  std::vector<bool> locks;
  Choices(codes, locks);
  std::string amount = B(ShockValueEdit->text()), memo;
  const std::string typed = Trim(amount);
  float a = 0;
  // The parsed value itself is not used; this only stops text that is no number before setup_.Add
  // writes anything. Empty text skips the check because Add takes it as "0".
  if (!typed.empty() && !StrToRealMsg(typed, a)) {
    ShockValueEdit->setFocus();
    return;
  }
  if (setup_.Add(*item, codes, locks, TypeLetter(), DistLetter(), amount, memo))
    ShockMemo->appendPlainText(SensformL1(memo));
  // Add hands the amount back tidied: " 10 " as "10", empty as "0". The text is set only when it
  // differs, since setText moves the cursor and, through textChanged, rebuilds the line.
  if (B(ShockValueEdit->text()) != amount) ShockValueEdit->setText(SensformL1(amount));
}

// The memo and setup_ are emptied together, because on OK the memo's lines are what Finish works
// from.
void TSensForm::ClearShocksButtonClick() {
  ShockMemo->clear();
  setup_.Clear();
}

void TSensForm::ViewSensInfoBtnClick() {
  if (!SafeFileExists(sinFile_)) {
    ShowMsg(MsgKind::Information,
            "Sensitivity Information File\r\n" + sinFile_ + "\r\ndoes not exist.", true, 9017);
    return;
  }
  TextFile f;
  std::string e, line, text;
  if (TxtOpen(f, sinFile_, e)) {
    while (f.ReadLine(line)) text += line + "\n";
    TxtClose(f, e);
  }
  // Uses the text window if one was registered through SetTextBoxShower, otherwise puts the whole
  // text in a message box.
  if (Shower())
    Shower()("Showing the Sensitivity Information File",
             "Sensitivity Information File is:\r\n" + sinFile_, text, 9017);
  else
    ShowMsg(MsgKind::Information, "Sensitivity Information File is:\r\n" + sinFile_ + "\r\n\r\n" + text,
            true, 9017);
}

void TSensForm::OkBitBtnClick() {
  std::vector<std::string> lines;
  const QString memo = EditorText(ShockMemo);
  // Splitting an empty string gives one empty line, so without this test an empty list would reach
  // Finish as a single blank entry.
  if (!memo.isEmpty())
    for (const QString& l : memo.split('\n')) lines.push_back(B(l));
  setup_.Finish(lines);
  accept();
}

void TSensForm::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  LayOut();
}

// Rows of the line height; columns in hundredths of the client width.
void TSensForm::LayOut() {
  // Integer division: a width of 819 gives u = 8, so the 96-column memo is 768 pixels wide and the
  // remainder is left at the right edge. A line height of 16 gives rows of 32 and gaps of 8.
  const int u = width() / 100, h = lineHeight_ * 2, gap = lineHeight_ / 2;
  int y = gap;
  auto row = [&](QWidget* w, int x, int wd, int hh) { w->setGeometry(x * u, y, wd * u, hh); };
  row(ShockVarLabel, 2, 20, h);
  row(ExoVarComboBox, 22, 25, h);
  row(ShockVarDescLabel, 49, 49, h);
  y += h + gap;
  row(ShockVarSizeLabel, 2, 45, h);
  row(ShockElementsLabel, 49, 25, h);
  row(LocksLabel, 76, 22, h);
  // Space for three arguments is kept even when fewer combos show, so the controls below don't
  // jump as the item changes.
  for (int i = 0; i < 3; ++i) {
    y += h + gap;
    row(ExoDimCombo[i], 49, 25, h);
    row(CheckBox[i], 76, 22, h);
  }
  y += h + gap;
  const int groupH = h * 4;
  row(VaryTypeRadioGroup, 2, 36, groupH);
  row(DistTypeRadioGroup, 40, 24, groupH * 3 / 4);
  row(ShockValueLabel, 66, 31, h);
  VaryTypeHelpBitBtn->setGeometry(2 * u, y + groupH + gap, 10 * u, h);
  DistTypeHelpBitBtn->setGeometry(40 * u, y + groupH * 3 / 4 + gap, 10 * u, h);
  ShockValueEdit->setGeometry(66 * u, y + h + gap, 31 * u, h);
  AddShockButton->setGeometry(66 * u, y + 2 * (h + gap), 15 * u, h);
  ClearShocksButton->setGeometry(82 * u, y + 2 * (h + gap), 15 * u, h);
  ViewSensInfoBtn->setGeometry(66 * u, y + 3 * (h + gap), 31 * u, h);
  // Moves past the taller group and the help button under it. With rows of 32 that is 128 + 32 +
  // 16 = 176.
  y += groupH + h + 2 * gap;
  row(ShockLineLabel, 2, 96, h * 3);
  y += h * 3 + gap;
  // The memo takes what is left after one button row and its gaps, but at least two rows. At a
  // height of 614 and y = 488 it gets 614 - 488 - 32 - 16 = 78 pixels, and the buttons end 8 above
  // the bottom. In a much lower window the minimum applies and the buttons move past the bottom
  // edge.
  const int memoH = std::max(h * 2, height() - y - h - 2 * gap);
  row(ShockMemo, 2, 96, memoH);
  y += memoH + gap;
  row(OkBitBtn, 40, 12, h);
  row(CancelBitBtn, 54, 12, h);
  row(HelpBitBtn, 68, 12, h);
}

}  // namespace kx
