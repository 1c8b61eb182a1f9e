/*
 * Shows the new-version wizard as a stack of five pages and turns the user's answers into the
 * TVerWizState W that WizardFinish works from. InitWizard must run after W has its IniPath and
 * VersionsDir; it loads the saved settings and opens page 0. From there NextBtnClick checks the
 * current page, stores its answers in W and picks the next page, while PagePrev remembers the way
 * back. Each page change goes through GoToPage, which also refreshes the title, buttons, help
 * topic and instructions. Finish and Quit both end in done, which saves the settings.
 */
#include "frontend/verwiz_gui.h"
#include "foundations/txtfile.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <filesystem>

#include "foundations/msgsink.h"
#include "foundations/savename_gui.h"
#include "foundations/settingsfile.h"
#include "frontend/mainstate.h"
#include "platform/pathcase.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString VerwizL1(const std::string& s) { return BytesText(s); }
std::string VerwizS(const QString& q) { return TextBytes(q); }

// Indexed by page number, so the order must match the order in which the constructor adds pages to
// Notebook.
constexpr int kHelpTopics[5] = {836190, 836191, 836192, 836193, 836194};
constexpr int kNameHelp = 446632;
constexpr int kLocateHelp = 835216;

std::string VerwizFolderOf(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

// The error_code form gives false for a path that cannot be examined, where the plain form would
// throw.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

// Turns a "label|patterns|label|patterns" filter into Qt's form. For example, "ZIP files
// (*.ZIP)|*.ZIP" becomes "ZIP files (*.ZIP *.zip)", and several such entries are joined by ";;".
QString FileDialogFilter(const std::string& filter) {
  QStringList parts = VerwizL1(filter).split(QLatin1Char('|'));
  QStringList out;
  // Walks the parts in pairs; a last label without patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList pats;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'))) {
      // As a plain wildcard "*.*" would miss names without a dot, so it becomes "*".
      if (p == QLatin1String("*.*")) {
        pats << QStringLiteral("*");
        continue;
      }
      // Both cases are listed because matching may be case-sensitive. A pattern without letters
      // reads the same in both and is added once.
      pats << p.toUpper();
      if (p.toLower() != p.toUpper()) pats << p.toLower();
    }
    QString label = parts[i];
    // The label's own pattern list is cut off at the first parenthesis, since the rebuilt list is
    // appended in its place.
    const int paren = label.indexOf(QLatin1Char('('));
    if (paren >= 0) label = label.left(paren).trimmed();
    out << label + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// Only builds the widgets and connects them; the values of W are put into them later by InitWizard
// and NotebookPageChanged.
TVerWizDlg::TVerWizDlg(const TMainState& st, QWidget* parent, const QString& fontName)
    : QDialog(parent), st_(st) {
  setObjectName(QStringLiteral("VerWizDlg"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (!fontName.isEmpty()) {
    QFont f = font();
    f.setFamily(fontName);
    setFont(f);
  }
  // LocateParmBtnClick picks files through this function object and takes an empty result as a
  // cancelled dialog.
  GetOpenFile = [this](const std::string& title, const std::string& filter,
                       const std::string& startDir) {
    return QStringToPath(QFileDialog::getOpenFileName(this, VerwizL1(title), DialogFolder(startDir), FileDialogFilter(filter)));
  };

  TopMemo = new QPlainTextEdit(this);
  TopMemo->setObjectName(QStringLiteral("TopMemo"));
  TopMemo->setReadOnly(true);
  TopMemo->setFixedHeight(110);
  // A page's number is its position here. NextBtnClick, NotebookPageChanged, PagePrev and
  // kHelpTopics all use these numbers, so a page added in between would shift them all.
  Notebook = new QStackedWidget(this);

  // 0 WelcomePage
  auto* welcome = new QWidget;
  welcome->setObjectName(QStringLiteral("WelcomePage"));
  auto* picture = new QLabel(welcome);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(96, 96));
  auto* wl = new QVBoxLayout(welcome);
  wl->addWidget(picture, 1, Qt::AlignCenter);
  Notebook->addWidget(welcome);

  // 1 MethodPage
  auto* method = new QWidget;
  method->setObjectName(QStringLiteral("MethodPage"));
  BasedOnRadioGroup = new QGroupBox(QStringLiteral(" Based on "), method);
  basedOn_ = new QButtonGroup(this);
  auto* bl = new QVBoxLayout(BasedOnRadioGroup);
  const char* basedTexts[2] = {"Same aggregation as current version", "New aggregation "};
  // The button ids carry the meaning: id 0 is read back as SameAgg true and id 1 as false.
  for (int i = 0; i < 2; ++i) {
    BasedOnItems[i] = new QRadioButton(BytesText(basedTexts[i]), BasedOnRadioGroup);
    basedOn_->addButton(BasedOnItems[i], i);
    bl->addWidget(BasedOnItems[i]);
  }
  AdaptRadioGroup = new QGroupBox(QStringLiteral(" Adapt current version by ... "), method);
  adapt_ = new QButtonGroup(this);
  auto* al = new QVBoxLayout(AdaptRadioGroup);
  const char* adaptTexts[2] = {"Simply copying everything",
                               "Using updated database from last simulation"};
  // Here the id is itself the AdaptMethod value: 0 copies everything, 1 takes the updated
  // database.
  for (int i = 0; i < 2; ++i) {
    AdaptItems[i] = new QRadioButton(BytesText(adaptTexts[i]), AdaptRadioGroup);
    adapt_->addButton(AdaptItems[i], i);
    al->addWidget(AdaptItems[i]);
  }
  NewVerNameEdit = new QLineEdit(method);
  NewVerNameEdit->setObjectName(QStringLiteral("NewVerNameEdit"));
  // The same limit as the cut in NormaliseNewVersionName, so typed text does not lose its end
  // there.
  NewVerNameEdit->setMaxLength(8);
  NewDirLabel = new QLabel(QStringLiteral("New version name\n(8 letters max)"), method);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(NewDirLabel);
  nameRow->addWidget(NewVerNameEdit);
  nameRow->addStretch(1);
  auto* ml = new QVBoxLayout(method);
  ml->addWidget(BasedOnRadioGroup);
  ml->addWidget(AdaptRadioGroup);
  ml->addLayout(nameRow);
  ml->addStretch(1);
  Notebook->addWidget(method);

  // 2 NewAggPage
  auto* agg = new QWidget;
  agg->setObjectName(QStringLiteral("NewAggPage"));
  auto* gl = new QVBoxLayout(agg);
  const char* locateTexts[4] = {"Flows file...", "Sets file...", "Parameters file...",
                                "ZIP archive..."};
  // Buttons 0 to 3 get tags 1 to 4, which LocateParmBtnClick uses as indexes into its table. The
  // explanation label goes in just before the fourth row, so that it separates the three data
  // files from the archive.
  for (int i = 0; i < 4; ++i) {
    LocateBtns[i] = new QPushButton(BytesText(locateTexts[i]), agg);
    LocateBtns[i]->setProperty("tag", i + 1);
    DataLabels[i] = new QLabel(agg);
    auto* row = new QHBoxLayout;
    row->addWidget(LocateBtns[i]);
    row->addWidget(DataLabels[i], 1);
    if (i == 3) {
      LocateUsageLabel = new QLabel(
          QStringLiteral("Use the buttons above to locate the 3 data files. OR, use the button "
                         "below to locate a ZIP archive (created by UlvoAgg) which contains all "
                         "three files."),
          agg);
      LocateUsageLabel->setWordWrap(true);
      gl->addWidget(LocateUsageLabel);
    }
    gl->addLayout(row);
    // The lambda takes its own copy of the tag; a reference to the loop's variable would no longer
    // be valid when the button is clicked.
    const int tag = i + 1;
    connect(LocateBtns[i], &QPushButton::clicked, this, [this, tag] { LocateParmBtnClick(tag); });
  }
  gl->addStretch(1);
  Notebook->addWidget(agg);

  // 3 FinishPage
  auto* fin = new QWidget;
  fin->setObjectName(QStringLiteral("FinishPage"));
  FinishLabel1 = new QLabel(fin);
  FinishLabel2 = new QLabel(fin);
  FinishLabel3 = new QLabel(fin);
  FinishLabel1->setWordWrap(true);
  PromptOverwriteCheckBox = new QCheckBox(QStringLiteral("Prompt before overwriting existing files"), fin);
  FinishBtn = new QPushButton(QStringLiteral("FINISH"), fin);
  auto* fl = new QVBoxLayout(fin);
  fl->addWidget(FinishLabel1);
  fl->addWidget(FinishLabel2);
  fl->addWidget(FinishLabel3);
  fl->addWidget(PromptOverwriteCheckBox);
  fl->addWidget(FinishBtn, 0, Qt::AlignLeft);
  fl->addStretch(1);
  Notebook->addWidget(fin);
  connect(FinishBtn, &QPushButton::clicked, this, &TVerWizDlg::FinishBtnClick);
  // The clicked signal comes from the user only, so setChecked calls in the code do not write back
  // into W.
  connect(PromptOverwriteCheckBox, &QCheckBox::clicked, this,
          [this](bool on) { W.PromptBeforeOverWrite = on; });

  // 4 UpdatePage
  auto* upd = new QWidget;
  // The page has no controls of its own; its text appears in TopMemo when NotebookPageChanged
  // handles page 4.
  upd->setObjectName(QStringLiteral("UpdatePage"));
  Notebook->addWidget(upd);

  BackBtn = new QPushButton(QStringLiteral("<< Back"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  NextBtn = new QPushButton(QStringLiteral("Next >>"), this);
  QuitBtn = new QPushButton(QStringLiteral("Quit"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BackBtn);
  buttons->addWidget(HelpBtn);
  buttons->addStretch(1);
  buttons->addWidget(NextBtn);
  buttons->addWidget(QuitBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TopMemo);
  layout->addWidget(Notebook, 1);
  layout->addLayout(buttons);
  resize(560, 440);

  connect(BackBtn, &QPushButton::clicked, this, &TVerWizDlg::BackBtnClick);
  connect(NextBtn, &QPushButton::clicked, this, &TVerWizDlg::NextBtnClick);
  // reject ends in done, so the settings are saved on Quit too.
  connect(QuitBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpTopic_); });
  // idClicked is not sent by setChecked, which is why InitWizard enables or disables the adapt
  // group itself.
  connect(basedOn_, &QButtonGroup::idClicked, this, [this] { BasedOnClick(); });
}

// The settings must be read first, as everything after shows their values. The new name is not a
// saved setting: it is worked out afresh from the folders now in VersionsDir.
void TVerWizDlg::InitWizard() {
  ReadWizardSettings(W);
  W.NewName = DefaultNewVersionName(W.VersionsDir);
  PromptOverwriteCheckBox->setChecked(W.PromptBeforeOverWrite);
  NewVerNameEdit->setText(VerwizL1(W.NewName));
  BasedOnItems[W.SameAgg ? 0 : 1]->setChecked(true);
  // A saved value other than 0 or 1 checks neither button. checkedId then gives -1, and
  // NextBtnClick reports it if the same aggregation is chosen.
  if (W.AdaptMethod == 0 || W.AdaptMethod == 1) AdaptItems[W.AdaptMethod]->setChecked(true);
  AdaptRadioGroup->setEnabled(W.SameAgg);
  ShowDataFileLabels();
  W.PagePrev.fill(-1);
  GoToPage(0);
}

int TVerWizDlg::Page() const { return Notebook->currentIndex(); }

// Refreshes by a direct call rather than a signal of the stack, so the texts are also renewed when
// the page number stays the same.
void TVerWizDlg::GoToPage(int page) {
  Notebook->setCurrentIndex(page);
  NotebookPageChanged();
}

// SameAgg is tested before AdaptMethod because the method has no meaning for a new aggregation,
// though W still holds a value for it.
void TVerWizDlg::SetWizardCaption() {
  std::string caption;
  if (Page() == 0)
    caption = "New Version Wizard";
  else if (!W.SameAgg)
    caption = "Create new version from new aggregation";
  else if (W.AdaptMethod == 1)
    caption = "Create new version based on post-solution data from existing version " + W.OldName;
  else
    caption = "Create new version based on existing version " + W.OldName;
  setWindowTitle(VerwizL1(caption));
}

// Sets up all that depends on the page. The buttons are set before the switch, because page 4 may
// hide Next again.
void TVerWizDlg::NotebookPageChanged() {
  const int page = Page();
  SetWizardCaption();
  BackBtn->setVisible(page > 0);
  // The finish page has its own FINISH button in place of Next.
  NextBtn->setVisible(page != 3);
  helpTopic_ = kHelpTopics[page];
  QStringList lines;
  switch (page) {
    case 0:
      lines << "You will be asked a series of questions to lead you through the process of "
               "creating a new version."
            << "Use the HELP button below to get assistance at each stage."
            << "Press the NEXT button below to go on to the next stage.";
      break;
    case 1:
      lines << "Now choose the name for your new version and whether it has the same regions and "
               "commodities as the current version."
            << "If it does, you can choose how the new data relates to the data of the current "
               "version.";
      break;
    case 2:
      lines << "Use the buttons below to locate the 3 data files you need for a new aggregation"
            << "Then press Next." << "Press Help if you need more information.";
      break;
    case 3: {
      PromptOverwriteCheckBox->setChecked(W.PromptBeforeOverWrite);
      FinishLabel1->setText(PathToQString("New version " + W.NewName + " will be stored in directory " +
                               W.NewDir + "."));
      // Looks at the disk each time the page is shown, so the wording and the overwrite box fit
      // the folder as it is now. The box appears only when there may be files to overwrite.
      if (IsFolder(W.NewDir)) {
        FinishLabel2->setText(QStringLiteral("That directory already exists."));
        FinishLabel3->setText(QStringLiteral("Files already in it may be overwritten."));
        PromptOverwriteCheckBox->setVisible(true);
      } else {
        FinishLabel2->setText(QStringLiteral("That directory does not exist now and will be created."));
        FinishLabel3->setText(
            VerwizL1("If you dislike the name \"" + W.NewName + "\", go back NOW and change it."));
        PromptOverwriteCheckBox->setVisible(false);
      }
      const char* lineC = "(c) Regenerate standard shock and other files from the new data file.";
      if (!W.SameAgg)
        lines << "Click \"Finish\" to ..."
              << "(a) Copy the chosen flows, data, and parameters files to the new version "
                 "directory."
              << "(b) Create a default experiment file for the new version." << lineC;
      else if (W.AdaptMethod == 0)
        lines << "Click \"Finish\" to copy all files from your current version to the new version "
                 "directory.";
      else
        lines << "Click \"Finish\" to ..."
              << "(a) Copy the updated main data file from last simulation to the new version "
                 "directory."
              << "(b) Copy all other files from your current version to the new version "
                 "directory."
              << lineC;
      break;
    }
    case 4:
      // This is the file that WizardFinish copies to basedata.har for method 1. Without it Next is
      // hidden, so the user can only go back, ask for help or quit.
      if (!FindNameNoCase(st_.WorkDir, "gdata.upd").empty()) {
        lines << "If you want the UPDATED data from your last experiment to be the BASE data for "
                 "the new version...."
              << "   click \"Next\" to go on to the next stage.";
      } else {
        NextBtn->setVisible(false);
        lines << "Cannot locate the file containing updated data from your last experiment."
              << "Click \"Quit\" to leave the New Version Wizard, then run the experiment again."
              << "Then try the New Version Wizard again.";
      }
      break;
  }
  TopMemo->setPlainText(lines.join(QLatin1Char('\n')));
  // Puts the cursor at the top so that the first line shows even when the text is longer than the
  // box.
  TopMemo->moveCursor(QTextCursor::Start);
}

// Follows the click at once, so the title and the adapt group agree with the choice before Next is
// pressed. Disabling the group does not clear its checked button.
void TVerWizDlg::BasedOnClick() {
  W.SameAgg = basedOn_->checkedId() == 0;
  AdaptRadioGroup->setEnabled(W.SameAgg);
  SetWizardCaption();
}

// Page() must be noted before GoToPage changes it. Going 0, 1, 4, 3 leaves PagePrev[3] = 4,
// PagePrev[4] = 1 and PagePrev[1] = 0, so Back retraces that way; a new aggregation gives
// PagePrev[3] = 2 instead.
void TVerWizDlg::NextPage(int page) {
  W.PagePrev[static_cast<std::size_t>(page)] = Page();
  GoToPage(page);
}

void TVerWizDlg::FocusName() { NewVerNameEdit->setFocus(); }

// A failed check returns without changing the page, so the user stays where the answer can be
// corrected. Page 3 has no case because Next is hidden there.
void TVerWizDlg::NextBtnClick() {
  switch (Page()) {
    case 0:
      NextPage(1);
      return;
    case 1: {
      W.SameAgg = basedOn_->checkedId() == 0;
      W.AdaptMethod = adapt_->checkedId();
      const std::string name = NormaliseNewVersionName(VerwizS(NewVerNameEdit->text()));
      // The cleaned name goes back into the box before it is checked, so a refusal refers to the
      // text the user now sees.
      NewVerNameEdit->setText(VerwizL1(name));
      const std::string problem = NewVersionNameProblem(name, W.OldName);
      if (!problem.empty()) {
        ShowMsg(MsgKind::Error, problem, true, kNameHelp);
        FocusName();
        return;
      }
      W.NewName = name;
      W.NewDir = W.VersionsDir + "/" + name;
      // If the folder exists in another case, NewDir takes the spelling on disk: "newver1" typed
      // beside a folder "NewVer1" uses that folder. Only Yes goes on, and No is the default
      // button.
      const std::string existing = FindNameNoCase(W.VersionsDir, name);
      if (!existing.empty() && IsFolder(existing)) {
        W.NewDir = existing;
        if (AskMsg(MsgKind::Confirmation,
                   "There already exists a subdirectory\r\n" + W.NewDir +
                       "\r\ncorresponding to version name \"" + name + "\".\r\nContinue regardless?",
                   kMbYes | kMbNo | kMbHelp, kNameHelp, kMbNo) != kMbYes) {
          FocusName();
          return;
        }
      }
      // A new aggregation must choose its files on page 2. A plain copy has nothing more to ask
      // and goes to Finish, while method 1 passes page 4, which looks for the updated data.
      if (!W.SameAgg)
        NextPage(2);
      else if (W.AdaptMethod == 0)
        NextPage(3);
      else if (W.AdaptMethod == 1)
        NextPage(4);
      else
        ShowMsg(MsgKind::Error, "Program Error:\r\nUnRecognized AdaptMethod", true, 700);
      return;
    }
    case 2:
      if (W.FromZip) {
        if (!CheckZipArchive(W.ZipFile)) return;
      } else {
        // CheckDataFile has already shown the cause; the second message says which of the two
        // files it concerns.
        if (!CheckDataFile(W.FlowsFile)) {
          ShowMsg(MsgKind::Error, "File:" + W.FlowsFile + "\r\nis not a valid flows file", true,
                  kLocateHelp);
          return;
        }
        if (!CheckDataFile(W.SetsFile)) {
          ShowMsg(MsgKind::Error, "File:" + W.SetsFile + "\r\nis not a valid sets file", true,
                  kLocateHelp);
          return;
        }
      }
      NextPage(3);
      return;
    case 4:
      NextPage(3);
      return;
  }
}

// An entry of -1 means that no page led here, and the click does nothing.
void TVerWizDlg::BackBtnClick() {
  const int prev = W.PagePrev[static_cast<std::size_t>(Page())];
  if (prev >= 0) GoToPage(prev);
}

// Nothing in W changes until the chosen file has passed its checks, so a cancelled or refused
// choice leaves the earlier one standing.
void TVerWizDlg::LocateParmBtnClick(int tag) {
  struct Kind {
    const char* title;
    const char* filter;
    const char* bad;
  };
  // Entry 0 is a filler that lets tags 1 to 4 serve as indexes directly.
  static const Kind kKinds[5] = {
      {"", "", ""},
      {" Locate flows data file",
       "Header Array files (*.HAR;*.DAT;*.UPD)|*.HAR;*.DAT;*.UPD|All files (*.*)|*.*",
       "is not a valid flows file"},
      {" Locate sets data file", "Header Array files (*.HAR;*.DAT)|*.HAR;*.DAT|All files (*.*)|*.*",
       "is not a valid sets file"},
      {" Locate parameters file",
       "Parameter files (*.PRM)|*.PRM|Text Files (*.TXT)|*.TXT|All files (*.*)|*.*", ""},
      {" Locate ZIP archive of data files", "ZIP files (*.ZIP)|*.ZIP", ""},
  };
  if (tag < 1 || tag > 4) return;
  std::string start = W.LocateDir;
  const std::string* chosenFrom = tag == 1   ? &W.FlowsFile
                                  : tag == 2 ? &W.SetsFile
                                  : tag == 3 ? &W.SetsFile  // the sets file's folder
                                             : &W.ZipFile;
  if (*chosenFrom != "??") start = VerwizFolderOf(*chosenFrom);
  if (start == "??") start.clear();
  const std::string file = GetOpenFile(kKinds[tag].title, kKinds[tag].filter, start);
  if (file.empty()) return;
  switch (tag) {
    case 1:
    case 2:
      if (!CheckDataFile(file)) {
        ShowMsg(MsgKind::Error, "File:" + file + "\r\n" + kKinds[tag].bad, true, kLocateHelp);
        return;
      }
      (tag == 1 ? W.FlowsFile : W.SetsFile) = file;
      // Choosing any one of the three data files switches the wizard from the archive to single
      // files; choosing an archive switches it back.
      W.FromZip = false;
      break;
    case 3:
      W.ParmFile = file;
      W.FromZip = false;
      break;
    case 4: {
      std::string ext = std::filesystem::path(file).extension().string();
      // Raises the suffix to capitals so that ".zip" and ".Zip" pass as well. Another suffix
      // brings only a warning, since CheckZipArchive judges by the contents.
      for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (ext != ".ZIP")
        ShowMsg(MsgKind::Warning, file + "\r\ndoes not have ZIP suffix", true, kLocateHelp);
      if (!CheckZipArchive(file)) return;
      W.ZipFile = file;
      W.FromZip = true;
      break;
    }
  }
  ShowDataFileLabels();
  // Reached only after an accepted choice. done saves this folder, so the next run can start from
  // it.
  W.LocateDir = VerwizFolderOf(file);
}

void TVerWizDlg::ShowDataFileLabels() {
  if (W.FromZip) {
    DataLabels[0]->setText(QStringLiteral("Flows file: ??"));
    DataLabels[1]->setText(QStringLiteral("Sets file: ??"));
    DataLabels[2]->setText(QStringLiteral("Parameters file: ??"));
    DataLabels[3]->setText(PathToQString("ZIP archive: " + W.ZipFile));
  } else {
    DataLabels[0]->setText(PathToQString("Flows file: " + W.FlowsFile));
    DataLabels[1]->setText(PathToQString("Sets file: " + W.SetsFile));
    DataLabels[2]->setText(PathToQString("Parameters file: " + W.ParmFile));
    DataLabels[3]->setText(QStringLiteral("ZIP archive:  ??"));
  }
}

// WizardFinish shows its own errors. On false the dialog stays open, so the user can go back,
// change something and try again.
void TVerWizDlg::FinishBtnClick() {
  if (WizardFinish(W, st_.HomeDir, st_.WorkDir)) accept();
}

// accept and reject both pass through here, which makes it the one place for saving. A failed save
// is reported, but the dialog still closes with its result.
void TVerWizDlg::done(int r) {
  std::string err;
  if (!WriteWizardSettings(W, err)) TellSettingsNotWritten(W.IniPath, err);
  QDialog::done(r);
}

}  // namespace kx
