/*
 * Runs the dialog in which a user collects variables into a subtotal and then describes it.
 * SetUpSubtForm must fill the form after construction, since the variable list and the model
 * pointer come from there. Choosing a variable fills one list per argument, a choice in those
 * lists rebuilds SubtLine, and Add copies SubtLine into the memo, which gathers the statement. OK
 * proposes a description from the memo, asks for the final one, appends the closing line and
 * accepts the dialog.
 */
#include "frontend/subtuser_gui.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "frontend/subtuser.h"

namespace kx {

namespace {

QString SubtuserL1(const std::string& s) { return BytesText(s); }
std::string SubtuserFromL1(const QString& s) { return TextBytes(s); }

void Colour(QLabel* l, const char* colour) {
  l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(BytesText(colour)));
}

}  // namespace

TSbtDescF::TSbtDescF(int helpContext, QWidget* parent) : QDialog(parent), HelpContext(helpContext) {
  setWindowTitle(QStringLiteral("Subtotal Description"));
  DescEdit = new QLineEdit(this);
  GuardByteText(DescEdit);
  DescEdit->setObjectName(QStringLiteral("DescEdit"));
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  CancelBtn->hide();
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Description of the subtotal:"), this));
  v->addWidget(DescEdit);
  auto* h = new QHBoxLayout;
  h->addWidget(OkBtn);
  h->addWidget(CancelBtn);
  h->addWidget(HelpBtn);
  v->addLayout(h);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  DescEdit->setFocus();
}

void TSbtDescF::HelpBtnClick() { ShowHelpContext(HelpContext); }

TSubtForm::TSubtForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Specify Subtotal"));
  QFont f = font();
  SetDefaultFont(f);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect geo = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Pixel size 16 above a height of 700, 14 from 501 to 700 and 12 at 500 or less; the fallback
  // height of 768 gives 16.
  f.setPixelSize(geo.height() > 700 ? 16 : geo.height() <= 500 ? 12 : 14);
  setFont(f);
  ExoVarLabel = new QLabel(QStringLiteral("Variable"), this);
  ExoVarComboBox = new QComboBox(this);
  ExoVarComboBox->setObjectName(QStringLiteral("ExoVarComboBox"));
  VarDescLabel = new QLabel(this);
  VarSizeLabel = new QLabel(this);
  ElementsLabel = new QLabel(QStringLiteral("Elements"), this);
  // Slot 0 stays null so that the index equals the argument number. The lists start hidden because
  // a hidden list means that the variable has no such argument.
  for (int i = 1; i <= 3; ++i) {
    ExoDimCombo[static_cast<std::size_t>(i)] = new QComboBox(this);
    ExoDimCombo[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("ExoDimCombo%1").arg(i));
    ExoDimCombo[static_cast<std::size_t>(i)]->hide();
  }
  SubtLineLabel = new QLabel(this);
  SubtLineLabel->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  SubtLineLabel->setWordWrap(true);
  SubtLineLabel->setMinimumHeight(2 * fontMetrics().height());
  AddSubtButton = new QPushButton(QStringLiteral("Add variable to subtotal"), this);
  QFont bold = AddSubtButton->font();
  bold.setBold(true);
  AddSubtButton->setFont(bold);
  LoadListButton = new QPushButton(QStringLiteral("Load list from file"), this);
  SaveListButton = new QPushButton(QStringLiteral("Save list"), this);
  LoadListButton->hide();
  SaveListButton->hide();
  ClearSubtButton = new QPushButton(QStringLiteral("Clear subtotal"), this);
  SubtMemo = new QPlainTextEdit(this);
  SubtMemo->setReadOnly(true);
  SubtMemo->setPlainText(QStringLiteral("Subtotal"));
  OkBitBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBitBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBitBtn = new QPushButton(QStringLiteral("Help"), this);
  Colour(ExoVarLabel, "green");
  Colour(ElementsLabel, "green");
  Colour(VarDescLabel, "blue");
  Colour(VarSizeLabel, "blue");

  auto* v = new QVBoxLayout(this);
  // One percent of the dialog's width: 1024 * 4 / 5 is 819, which gives 8 pixels.
  const int margin = geo.width() * 4 / 5 / 100;
  v->setContentsMargins(margin, margin, margin, margin);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(ExoVarLabel);
  row1->addWidget(ExoVarComboBox, 1);
  row1->addWidget(VarDescLabel, 1);
  row1->addWidget(VarSizeLabel, 1);
  v->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(ElementsLabel);
  for (int i = 1; i <= 3; ++i) row2->addWidget(ExoDimCombo[static_cast<std::size_t>(i)], 1);
  v->addLayout(row2);
  v->addWidget(SubtLineLabel);
  auto* row3 = new QHBoxLayout;
  for (QPushButton* b : {AddSubtButton, LoadListButton, SaveListButton, ClearSubtButton}) row3->addWidget(b);
  v->addLayout(row3);
  v->addWidget(SubtMemo, 1);
  auto* row4 = new QHBoxLayout;
  for (QPushButton* b : {OkBitBtn, CancelBitBtn, HelpBitBtn}) row4->addWidget(b);
  v->addLayout(row4);
  resize(geo.width() * 4 / 5, geo.height() * 4 / 5);

  // Connected after the widgets are built, so no handler can run on a pointer that is still unset.
  connect(ExoVarComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { ExoVarComboBoxChange(); });
  for (int i = 1; i <= 3; ++i)
    connect(ExoDimCombo[static_cast<std::size_t>(i)], qOverload<int>(&QComboBox::currentIndexChanged),
            this, [this](int) { ExoDimCombo1Change(); });
  connect(AddSubtButton, &QPushButton::clicked, this, [this] { AddSubtButtonClick(); });
  connect(ClearSubtButton, &QPushButton::clicked, this, [this] { ClearSubtButtonClick(); });
  connect(OkBitBtn, &QPushButton::clicked, this, [this] { OkBitBtnClick(); });
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBitBtn, &QPushButton::clicked, this, [this] { HelpBitBtnClick(); });
}

// One entry per memo line with the heading "Subtotal" first; ProposeSubtDescription relies on that
// and starts at the second.
std::vector<std::string> TSubtForm::MemoLines() const {
  std::vector<std::string> v;
  for (const QString& l : EditorText(SubtMemo).split(QLatin1Char('\n'))) v.push_back(SubtuserFromL1(l));
  return v;
}

void TSubtForm::ExoVarComboBoxChange() {
  // Hiding comes first: ExoDimCombo1Change takes each list that isn't hidden as an argument, and a
  // variable with fewer arguments must not inherit the lists of the previous one.
  for (int i = 1; i <= 3; ++i) ExoDimCombo[static_cast<std::size_t>(i)]->hide();
  // Row 0 is the "None Selected" entry and -1 means an empty box; both clear the line, and Add
  // refuses to append in that state.
  if (ExoVarComboBox->currentIndex() <= 0 || !SolInfo) {
    SubtLine.clear();
    SubtLineLabel->clear();
    VarDescLabel->clear();
    VarSizeLabel->clear();
    ElementsLabel->hide();
    return;
  }
  // The item data holds the variable's number in SVarData; the row can't serve for that, as the
  // list is sorted by name.
  const int v = ExoVarComboBox->currentData().toInt();
  if (SolInfo->NKalVar < 1 || v < 1 || v >= static_cast<int>(SolInfo->SVarData.size())) return;
  const TVarRec& r = SolInfo->SVarData[static_cast<std::size_t>(v)];
  VarDescLabel->setText(SubtuserL1(r.Label));
  std::string dims;
  for (int i = 1; i <= std::min(r.NArgs, 3); ++i) {
    const int set = r.ArgSets[static_cast<std::size_t>(i)];
    // A set number outside SetData gives a null record, which is reported like a set with unknown
    // elements, only with an empty name in the message.
    const TSetRec* sr = set >= 1 && set < static_cast<int>(SolInfo->SetData.size())
                            ? SolInfo->SetData[static_cast<std::size_t>(set)].get()
                            : nullptr;
    const std::string setName = sr ? sr->Name : std::string();
    if (!sr || !sr->ElmsKnown) {
      ShowMsg(MsgKind::Information,
              "Argument number " + std::to_string(i) + " ranges over set " + setName +
                  ".\r\nThe elements of this set are not know so\r\nSystematic Sensitivity "
                  "Analysis with respect to variations here is not allowed.");
      return;
    }
    QComboBox* c = ExoDimCombo[static_cast<std::size_t>(i)];
    // Without the blocker, clearing and filling would call the handler while later lists are still
    // unfilled; the single call after the loop builds the line once.
    QSignalBlocker block(c);
    c->clear();
    for (const TElemItem& item : ElementItems(*SolInfo, set)) c->addItem(SubtuserL1(item.Text), item.ElementNo);
    c->show();
    c->setCurrentIndex(0);
    dims += (i > 1 ? "*" : "") + setName;
  }
  VarSizeLabel->setText(SubtuserL1("Dimensions: " + dims));
  ElementsLabel->setVisible(r.NArgs > 0);
  ExoDimCombo1Change();
}

void TSubtForm::ExoDimCombo1Change() {
  if (ExoVarComboBox->currentIndex() <= 0) {
    SubtLine.clear();
    SubtLineLabel->clear();
    return;
  }
  std::vector<TElemItem> chosen;
  std::vector<bool> first;
  for (int i = 1; i <= 3; ++i) {
    QComboBox* c = ExoDimCombo[static_cast<std::size_t>(i)];
    // isHidden tells whether the list itself was hidden; isVisible would also be false while the
    // dialog isn't on the screen, and the arguments would be dropped.
    if (c->isHidden()) continue;
    chosen.push_back({SubtuserFromL1(c->currentText()), c->currentData().toInt()});
    // MakeSubtLine leaves out the parentheses when each list stands at its first entry.
    first.push_back(c->currentIndex() == 0);
  }
  SubtLine = MakeSubtLine(SubtuserFromL1(ExoVarComboBox->currentText()), chosen, first);
  SubtLineLabel->setText(SubtuserL1(SubtLine));
}

void TSubtForm::AddSubtButtonClick() {
  if (ExoVarComboBox->currentIndex() <= 0) {
    ShowMsg(MsgKind::Error, "You have not selected an item to vary !");
    return;
  }
  SubtMemo->appendPlainText(SubtuserL1(SubtLine));
}

void TSubtForm::ClearSubtButtonClick() { SubtMemo->setPlainText(QStringLiteral("Subtotal")); }

void TSubtForm::OkBitBtnClick() {
  // Taken before the closing line is appended, or that line would be counted as an item and end up
  // in the description.
  const std::string proposal = ProposeSubtDescription(MemoLines());
  std::string typed;
  // A callback set here replaces the dialog entirely; its result goes through the same cut as the
  // typed text.
  if (AskDescription) {
    typed = AskDescription(*this, proposal);
  } else {
    TSbtDescF d(HelpContext, this);
    d.DescEdit->setText(SubtuserL1(proposal));
    d.exec();
    typed = SubtuserFromL1(d.DescEdit->text());
  }
  // The same limit as in SubtClosingLine, so Description equals the text written to the memo.
  Description = typed.substr(0, 77);
  SubtMemo->appendPlainText(SubtuserL1(SubtClosingLine(Description)));
  accept();
}

void TSubtForm::HelpBitBtnClick() { ShowHelpContext(HelpContext); }

void SetUpSubtForm(TSubtForm& form, SolInfoRec& solInfo, const std::vector<std::string>& shockMemo,
                   int helpContext) {
  // Only the address is kept, so solInfo must outlive the form's use of it.
  form.SolInfo = &solInfo;
  form.HelpContext = helpContext;
  form.ExoList = SetUpSubtExoList(solInfo, shockMemo);
  // Adding the first entry moves the index from -1 to 0, which would start the handler halfway
  // through; the explicit call at the end resets the labels and lists instead.
  QSignalBlocker block(form.ExoVarComboBox);
  form.ExoVarComboBox->clear();
  form.ExoVarComboBox->addItem(QStringLiteral("None Selected"), 0);
  for (const auto& [name, number] : form.ExoList) form.ExoVarComboBox->addItem(SubtuserL1(name), number);
  form.ExoVarComboBox->setCurrentIndex(0);
  form.ExoVarComboBoxChange();
}

}  // namespace kx
