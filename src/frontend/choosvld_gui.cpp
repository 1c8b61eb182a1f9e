/*
 * Lets the user settle which VLD file a module uses: one in the home folder, one in the version
 * folder, or none, so that the global module applies. The constructor builds and wires the
 * widgets, and the first show fills them. Radio clicks and row changes lead to ListBox1Click,
 * which works out Valid afresh and, when the files pass, writes the stem into the table copy in
 * use. The OK button succeeds only while Valid is true. The main state is held by const reference,
 * so the result has to be taken from GlobalCopy or VersionCopy.
 */
#include "frontend/choosvld_gui.h"
#include "foundations/bytetext_gui.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "platform/pathcase.h"
#include "platform/zipfile.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// Only the date text goes this way; texts that hold folder or file names go through PathToQString.
QString L1(const std::string& s) { return BytesText(s); }

// Changes ASCII letters only, whatever the locale, so the bytes of accented or multi-byte
// characters stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// The tables are copied here but st itself is kept by reference, so it must outlive the dialog.
// The module number indexes both tables and must be valid for them.
TChoosVldForm::TChoosVldForm(const TMainState& st, int module, bool globalMode, QWidget* parent,
                             int helpContext)
    : QDialog(parent),
      K(module),
      GlobalCopy(st.GlobalModules),
      VersionCopy(st.VersionModules),
      GlobalMode(globalMode),
      st_(st),
      helpContext_(helpContext) {
  setObjectName(QStringLiteral("ChoosVldForm"));
  QFont f;
  SetDefaultFont(f);
  f.setPointSize(9);
  setFont(f);

  DirRadioGroup = new QGroupBox(QStringLiteral(" Version-specific module "), this);
  DirRadioGroup->setObjectName(QStringLiteral("DirRadioGroup"));
  dirButtons_ = new QButtonGroup(this);
  auto* radios = new QVBoxLayout(DirRadioGroup);
  // The button ids 0, 1 and 2 (main folder, version folder, none) are the item numbers that
  // Activate, DirRadioClick and SelectedDirItem work with.
  for (int i = 0; i < 3; ++i) {
    DirItems[i] = new QRadioButton(DirRadioGroup);
    dirButtons_->addButton(DirItems[i], i);
    radios->addWidget(DirItems[i]);
  }
  DirLabel = new QLabel(this);
  DirLabel->setObjectName(QStringLiteral("DirLabel"));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ComponentsLabel = new QLabel(this);
  ComponentsLabel->setObjectName(QStringLiteral("ComponentsLabel"));
  DatesLabel = new QLabel(this);
  DatesLabel->setObjectName(QStringLiteral("DatesLabel"));
  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  MessageLabel->setMinimumHeight(80);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);

  auto* files = new QHBoxLayout;
  files->addWidget(ListBox1, 1);
  files->addWidget(ComponentsLabel);
  files->addWidget(DatesLabel);
  ComponentsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  DatesLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DirRadioGroup);
  layout->addWidget(DirLabel);
  layout->addLayout(files, 1);
  layout->addWidget(MessageLabel);
  layout->addLayout(buttons);
  resize(620, 420);

  // idClicked comes from a click, not from setChecked, so the preselection in Activate does not
  // run DirRadioClick.
  connect(dirButtons_, &QButtonGroup::idClicked, this, &TChoosVldForm::DirRadioClick);
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // Catches moves by keyboard, which give no itemClicked. The test of Activated keeps it quiet
  // while FillVldList changes the rows. A mouse click on a new row may run ListBox1Click twice,
  // which does no harm because it starts from nothing each time.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
    if (Activated) ListBox1Click();
  });
  connect(OKBtn, &QPushButton::clicked, this, &TChoosVldForm::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
}

// A dialog can be shown more than once; the flag keeps a later show from filling the controls
// again and resetting the choice.
void TChoosVldForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!Activated) Activate();
}

// Activated is set last, so the row changes made while filling are not taken for the user's.
// FillVldList calls ListBox1Click itself, so the message and Valid are already right when the
// dialog first appears.
void TChoosVldForm::Activate() {
  if (GlobalMode) {
    DirRadioGroup->hide();
    DirLabel->show();
    DirLabel->setText(PathToQString("Directory: " + st_.HomeDir));
  } else {
    DirLabel->hide();
    DirRadioGroup->show();
    DirItems[0]->setText(PathToQString("stored in main folder: " + st_.HomeDir));
    DirItems[1]->setText(PathToQString("stored in version folder: " + st_.VersionDir));
    DirItems[2]->setText(
        PathToQString("NONE - use global module: " + st_.HomeDir + "/" + GlobalCopy[K].ModelName + ".*"));
    const TModuleRec& v = VersionCopy[K];
    // An empty model name outranks InVerDir: with no name item 2 is checked even if InVerDir is
    // true, while a name with InVerDir false gives item 0.
    const int item = v.ModelName.empty() ? 2 : (v.InVerDir ? 1 : 0);
    DirItems[item]->setChecked(true);
  }
  FillVldList();
  Activated = true;
}

// Global mode gives -1, which is never equal to 2, so the tests for "none" fail there and the
// files are listed.
int TChoosVldForm::SelectedDirItem() const {
  return GlobalMode ? -1 : dirButtons_->checkedId();
}

// Changes VersionCopy at once, before any file has been approved. Item 2 also clears the model
// name, so a later return to item 0 or 1 no longer knows the earlier file and the user has to pick
// again.
void TChoosVldForm::DirRadioClick(int item) {
  if (!Activated) return;
  TModuleRec& v = VersionCopy[K];
  if (item == 0) v.InVerDir = false;
  if (item == 1) v.InVerDir = true;
  if (item == 2) {
    v.ModelName.clear();
    v.InVerDir = true;
  }
  FillVldList();
}

void TChoosVldForm::FillVldList() {
  Valid = false;
  if (GlobalMode)
    Folder = st_.HomeDir;
  else
    Folder = VersionCopy[K].InVerDir ? st_.VersionDir : st_.HomeDir;
  // The old value is put back at the end rather than plain true, because Activate calls this while
  // the flag is still false.
  const bool wasActivated = Activated;
  Activated = false;  // filling the list is no choice of the user
  ListBox1->clear();
  FileNames.clear();
  if (SelectedDirItem() != 2) {
    // FileNames and the list rows run in step: row i shows FileNames[i], and ListBox1Click uses
    // the row number as an index. Sorting or filtering one without the other would pick the wrong
    // file.
    for (const std::string& name : ListFilesByMask(Folder, ModuleName(K) + "*.VLD"))
      FileNames.push_back(Upper(name));
    // Both sides are in upper case, so a model name "abc1" becomes "ABC1.VLD" and finds a file
    // stored as "abc1.vld". With no match no row is chosen here.
    const std::string current =
        Upper((GlobalMode ? GlobalCopy[K] : VersionCopy[K]).ModelName + ".VLD");
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
      ListBox1->addItem(PathToQString(FileNames[i]));
      if (FileNames[i] == current) ListBox1->setCurrentRow(static_cast<int>(i));
    }
  }
  Activated = wasActivated;
  ListBox1Click();
}

void TChoosVldForm::ShowNormalMessage(const std::string& text) {
  MessageLabel->setStyleSheet(QStringLiteral("color: black; font-weight: normal;"));
  MessageLabel->setText(PathToQString(text));
}

void TChoosVldForm::ShowErrorMessage(const std::string& text) {
  MessageLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  MessageLabel->setText(PathToQString(text));
}

// Valid starts false, so an early return leaves OK refused unless the branch sets it, as the one
// for global options does.
void TChoosVldForm::ListBox1Click() {
  Valid = false;
  MessageLabel->clear();
  ComponentsLabel->clear();
  DatesLabel->clear();
  if (SelectedDirItem() == 2) {
    ShowNormalMessage("Global options will be used for this module");
    // No file is needed here. The return skips the write to the table at the end, so the cleared
    // model name stays empty.
    Valid = true;
    return;
  }
  if (ListBox1->count() == 0) {
    ShowErrorMessage("Directory " + Folder + " contains no suitable VLD files.");
    return;
  }
  const int row = ListBox1->currentRow();
  // In Qt a row can be current without being selected, so both are tested.
  if (row < 0 || ListBox1->selectedItems().isEmpty()) {
    ShowErrorMessage("You must select a VLD file for this module.");
    return;
  }
  const std::string name = FileNames[static_cast<std::size_t>(row)];
  // The last dot counts: "TAB.X.VLD" gives the stem "TAB.X".
  const std::size_t dot = name.rfind('.');
  Stem = Upper(dot == std::string::npos ? name : name.substr(0, dot));
  bool pair = false, triple = false;
  std::string msg;
  const bool ok = CheckModuleFiles(Folder, Stem, pair, triple, msg);

  std::string components = "Components:", dates = "Created:", missing;
  // Adds one line to each text per call, so that names and dates stand side by side in the two
  // labels. Only files added with extra true can get into the missing list; the fixed extensions
  // below are just shown.
  auto add = [&](const std::string& ext, bool extra) {
    const std::string path = ModelFilePath(Folder, Stem, ext);
    components += "\n" + Stem + ext;
    dates += "\n" + FileDateText(path);
    if (extra && FindNameNoCase(Folder, Stem + ext).empty()) missing += "  " + Stem + ext;
  };
  for (const std::string& ext : ModuleExtraFiles(K)) add(ext, true);
  for (const char* ext : {".vld", ".axs", ".axt", ".gss", ".gst", ".sti", ".exe"}) add(ext, false);
  ComponentsLabel->setText(PathToQString(components));
  DatesLabel->setText(L1(dates));

  // Missing extra files are told first and bar the choice even when CheckModuleFiles returned
  // true.
  if (!missing.empty()) {
    ShowErrorMessage("Following files are missing from directory " + Folder + "\n" + missing);
  } else if (ok) {
    std::string text = "All necessary parts of selected module seem complete and up-to-date.";
    if (triple) text += "\nAXS/AXT/EXE files are present and up-to-date.";
    if (pair) text += "\nGSS/GST files are present and up-to-date.";
    if (pair && triple)
      text +=
          "\nSince both GSS/GST and AXS/AXT/EXE files are valid, GSS/GST files will be used."
          "\n Delete the GSS/GST if you want to use the AXS/AXT/EXE files.";
    ShowNormalMessage(text);
    Valid = true;
  } else {
    ShowErrorMessage("Selected module is not complete and up-to-date:\n" + msg);
  }
  // A stem that fails leaves the earlier name in the table. At most the first 8 characters are
  // stored.
  if (Valid) (GlobalMode ? GlobalCopy[K] : VersionCopy[K]).ModelName = Stem.substr(0, 8);
}

// When Valid is false QDialog::accept is not reached, so the dialog stays open for another choice.
void TChoosVldForm::accept() {
  if (!Valid) {
    ShowMsg(MsgKind::Error, "Sorry - you must set correct options or click Cancel");
    return;
  }
  QDialog::accept();
}

}  // namespace kx
