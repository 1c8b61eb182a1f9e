/*
 * Builds and runs the options dialog with fixed coordinates, filling its controls from TMainState.
 * Program paths are edited in Locations, a copy indexed by slot tag, and done() writes them to the
 * state when the dialog is accepted. A Change button goes through PoldexBtnClick, which offers the
 * default file, falls back to AskProgramFile, checks the choice and refreshes the label.
 * LayOutInfo has to come after the texts are set, because it sizes the lower part from their
 * wrapped height.
 */
#include "frontend/options_gui.h"
#include "foundations/bytetext_gui.h"

#include <filesystem>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString OptionsLatin1(const std::string& s) {
  return BytesText(s);
}

constexpr int kMargin = 8;
constexpr int kClientWidth = 560;
constexpr int kRowTop = 104;
constexpr int kRowStep = 30;

// Failures are swallowed through the error_code: with an empty or missing home the current folder
// simply stays as it was.
void GoHome(const std::string& home) {
  std::error_code ec;
  if (!home.empty() && std::filesystem::is_directory(home, ec))
    std::filesystem::current_path(home, ec);
}

}  // namespace

TOptionsDlg::TOptionsDlg(TMainState& state, const std::string& workDir, QWidget* parent)
    : QDialog(parent), state_(state) {
  GoHome(state.HomeDir);
  // Works on the state itself before anything is shown, so a vanished editor is dropped even if
  // the user then cancels.
  ValidateEditorChoice(state);
  QFont f;
  SetDefaultFont(f);
  f.setPointSize(9);
  setFont(f);
  setWindowTitle(QStringLiteral("Options"));

  ShowLevelsRadioGroup = new QGroupBox(QStringLiteral("Show levels results"), this);
  ShowLevelsItem = new QRadioButton(QStringLiteral("Show levels results (if present)"));
  IgnoreLevelsItem = new QRadioButton(QStringLiteral("Ignore levels results"));
  auto* sl = new QVBoxLayout(ShowLevelsRadioGroup);
  // The layout makes the parentless radio buttons children of its group box. Radio buttons exclude
  // each other among siblings, so this pair stays independent of the editor buttons.
  sl->addWidget(ShowLevelsItem);
  sl->addWidget(IgnoreLevelsItem);
  ShowLevelsRadioGroup->setGeometry(kMargin, kMargin, 270, 86);

  DeveloperModeCheckBox = new QCheckBox(QStringLiteral("Developer mode"), this);
  DeveloperModeCheckBox->setToolTip(QStringLiteral("Click Help to learn about this"));
  UseMapCheckBox = new QCheckBox(QStringLiteral("Use map file"), this);
  UseMapCheckBox->setToolTip(QStringLiteral(
      "Only variables listed in map file get shown on results page -- otherwise, all are shown"));
  UrgeEXPSaveCheckBox = new QCheckBox(QStringLiteral("Urge EXP save"), this);
  UrgeEXPSaveCheckBox->setToolTip(
      QStringLiteral("If checked, you will be prompted to save EXP files if experiment has changed"));
  PlayMusicCheckBox = new QCheckBox(QStringLiteral("Startup music"), this);
  PlayMusicCheckBox->setToolTip(QStringLiteral("Play tune on startup"));
  int y = kMargin + 4;
  for (QCheckBox* c : {DeveloperModeCheckBox, UseMapCheckBox, UrgeEXPSaveCheckBox, PlayMusicCheckBox}) {
    c->setGeometry(300, y, 250, 20);
    y += 21;
  }

  for (const TProgramSlot& s : kProgramSlots) {
    // Tag 1 sits at 104 and each further tag 30 lower, so tag 3 is at 164.
    const int top = kRowTop + (s.Tag - 1) * kRowStep;
    auto* b = new QPushButton(QStringLiteral("Change"), this);
    b->setGeometry(kMargin, top, 70, 24);
    b->setProperty("tag", s.Tag);
    auto* l = new QLabel(this);
    l->setGeometry(kMargin + 78, top + 2, kClientWidth - 2 * kMargin - 78, 20);
    SlotButtons[static_cast<std::size_t>(s.Tag)] = b;
    SlotLabels[static_cast<std::size_t>(s.Tag)] = l;
    // The tag is captured by value, so one handler serves all seven buttons.
    connect(b, &QPushButton::clicked, this, [this, tag = s.Tag] { PoldexBtnClick(tag); });
  }

  const int edTop = kRowTop + 7 * kRowStep + 4;
  EdRadioGroup = new QGroupBox(QStringLiteral(" Choose text editor "), this);
  auto* el = new QHBoxLayout(EdRadioGroup);
  const char* items[3] = {"default", "favourite", "Quillet"};
  auto* group = new QButtonGroup(this);
  // The index serves as button id and as ChosenEd value alike, so the order of items must match: 0
  // built-in, 1 favourite, 2 Quillet.
  for (int i = 0; i < 3; ++i) {
    EdItems[static_cast<std::size_t>(i)] = new QRadioButton(BytesText(items[i]));
    el->addWidget(EdItems[static_cast<std::size_t>(i)]);
    group->addButton(EdItems[static_cast<std::size_t>(i)], i);
  }
  // At least the height its title and buttons need in the font in use.
  EdRadioGroup->setGeometry(kMargin, edTop, kClientWidth - 2 * kMargin,
                            std::max(54, EdRadioGroup->sizeHint().height()));
  // idClicked reports clicks only, so the setChecked calls in this class do not set off the
  // handler.
  connect(group, &QButtonGroup::idClicked, this, &TOptionsDlg::EdRadioGroupClick);

  IniLabel = new QLabel(this);
  IniLabel->setWordWrap(true);
  IniLabel->setText(QStringLiteral("Settings will be stored in the INI file:\n") +
                    PathToQString(state.IniFileName));
  CalcDirLabel = new QLabel(this);
  CalcDirLabel->setWordWrap(true);
  CalcDirLabel->setText(QStringLiteral("Work folder is:\n") + PathToQString(workDir));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  // Both accept and reject end in done(), which tells them apart by the result code.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kOptionsHelpTopic); });

  AskProgramFile = [this](const std::string& mask, std::string& chosen) {
    // Programs may lie on disk without a suffix, so the filter also offers the bare stem, as spelt
    // and in lower case. "Poldex.exe" gives "Poldex.exe (Poldex poldex Poldex.exe)".
    const std::string stem = mask == "*.exe" ? std::string("*") : mask.substr(0, mask.size() - 4);
    const QString filter = mask == "*.exe"
                               ? QStringLiteral("Programs (*)")
                               : OptionsLatin1(mask) + QStringLiteral(" (") + OptionsLatin1(stem) +
                                     QLatin1Char(' ') + OptionsLatin1(LowerAscii(stem)) + QLatin1Char(' ') +
                                     OptionsLatin1(mask) + QStringLiteral(")");
    const QString f = QFileDialog::getOpenFileName(this, OptionsLatin1("Locate " + mask),
                                                   QStringLiteral("/"), filter);
    if (f.isEmpty()) return false;
    chosen = QStringToPath(f);
    return true;
  };

  // The current settings.
  EdItems[static_cast<std::size_t>(std::clamp(state.ChosenEd, 0, 2))]->setChecked(true);
  // Needs the labels' geometry from above, since the refresh shortens each path to the label's
  // width.
  for (const TProgramSlot& s : kProgramSlots) {
    Locations[static_cast<std::size_t>(s.Tag)] = SlotLocation(state, s.Tag);
    RefreshProgramLabel(s.Tag);
  }
  (state.IgnoreLevelsResults ? IgnoreLevelsItem : ShowLevelsItem)->setChecked(true);
  DeveloperModeCheckBox->setChecked(state.DeveloperMode);
  UseMapCheckBox->setChecked(state.UseMainMap);
  UrgeEXPSaveCheckBox->setChecked(state.SuggestSaveExp);
  PlayMusicCheckBox->setChecked(state.PlayMusic);
  // Without a sound device the box is greyed but still shows the stored setting, which done() then
  // writes back unchanged.
  PlayMusicCheckBox->setEnabled(state.SoundDevice);
  LayOutInfo();
}

void TOptionsDlg::LayOutInfo() {
  const int w = kClientWidth - 2 * kMargin;
  // QRect's bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
  // the gap of 8.
  const int top = EdRadioGroup->geometry().bottom() + 1 + 8;
  IniLabel->setGeometry(kMargin, top, w, IniLabel->heightForWidth(w));
  CalcDirLabel->setGeometry(kMargin, IniLabel->geometry().bottom() + 1 + 10, w,
                            CalcDirLabel->heightForWidth(w));
  const int by = CalcDirLabel->geometry().bottom() + 1 + 10;
  // The buttons are placed from the right, 80 wide with gaps of 8: Help at 472, Cancel at 384, OK
  // at 296.
  HelpBtn->setGeometry(kClientWidth - kMargin - 80, by, 80, 26);
  CancelBtn->setGeometry(HelpBtn->x() - 88, by, 80, 26);
  OKBtn->setGeometry(CancelBtn->x() - 88, by, 80, 26);
  // The height follows the last row of buttons, so long folder names that wrap make the dialog
  // taller instead of being cut off.
  setFixedSize(kClientWidth, OKBtn->geometry().bottom() + 1 + 10);
}

void TOptionsDlg::SetPathLabel(QLabel* label, const std::string& prefix,
                               const std::string& location) {
  const QFontMetrics fm(label->font());
  const QString full = PathToQString(location);
  // The prefix is shown whole and only the path is shortened. In a label 466 wide a prefix of 100
  // leaves 366 for the path; a negative rest is raised to 0 below.
  const int room = label->width() - fm.horizontalAdvance(OptionsLatin1(prefix));
  const QString shown = fm.elidedText(full, Qt::ElideMiddle, std::max(room, 0));
  label->setText(OptionsLatin1(prefix) + shown);
  // The tooltip carries the full path only when the label could not; otherwise it is cleared, so
  // none is left from an earlier path.
  label->setToolTip(shown != full ? full : QString());
}

void TOptionsDlg::RefreshProgramLabel(int tag) {
  // Relies on kProgramSlots being ordered by tag from 1, while Locations and SlotLabels use the
  // tag itself as index.
  const TProgramSlot& s = kProgramSlots[static_cast<std::size_t>(tag - 1)];
  std::string& loc = Locations[static_cast<std::size_t>(tag)];
  QLabel* label = SlotLabels[static_cast<std::size_t>(tag)];
  // Empties the dialog's copy as well, so accepting the dialog stores an empty path for a program
  // that has gone.
  DropMissingFile(loc);
  if (loc.empty()) {
    label->setText(OptionsLatin1(SlotNotFoundText(s)));
    label->setToolTip(QString());
    return;
  }
  SetPathLabel(label, SlotLabelPrefix(s, loc), loc);
}

void TOptionsDlg::PoldexBtnClick(int tag) {
  const TProgramSlot& s = kProgramSlots[static_cast<std::size_t>(tag - 1)];
  const std::string mask = SlotMask(s);
  std::string chosen;
  // The favourite editor has no file name of its own to search for, so it goes straight to the
  // file dialog. For the others, answering No clears the found path and leads there too.
  if (tag != kFavouriteEditorSlot) {
    FindPackageFile(mask, chosen);
    if (!chosen.empty() &&
        AskMsg(MsgKind::Confirmation,
               "Do you wish to use the EXE file at the default location\r\n" + chosen,
               kMbYes | kMbNo) != kMbYes)
      chosen.clear();
  }
  if (chosen.empty()) {
    const bool picked = AskProgramFile && AskProgramFile(mask, chosen);
    // Returns to the program folder after the file dialog, whether or not a file was picked.
    GoHome(state_.HomeDir);
    if (!picked || chosen.empty()) return;
  }
  std::string msg;
  // The default file passes the same check as a picked one, and a refused choice leaves the old
  // location in place.
  if (!CheckProgramChoice(s, chosen, msg)) {
    ShowMsg(MsgKind::Error, msg);
    return;
  }
  Locations[static_cast<std::size_t>(tag)] = chosen;
  RefreshProgramLabel(tag);
}

void TOptionsDlg::EdRadioGroupClick(int item) {
  state_.ChosenEd = item;
  ValidateEditorChoice(state_);
  EdItems[static_cast<std::size_t>(std::clamp(state_.ChosenEd, 0, 2))]->setChecked(true);
  if (state_.ChosenEd != item)
    ShowMsg(MsgKind::Error,
            "You must use the buttons above to locate that editor\r\nbefore you can choose to use it");
}

// A cancelled dialog skips the copying and just closes.
void TOptionsDlg::done(int r) {
  if (r == QDialog::Accepted) {
    state_.DeveloperMode = DeveloperModeCheckBox->isChecked();
    state_.PlayMusic = PlayMusicCheckBox->isChecked();
    state_.SuggestSaveExp = UrgeEXPSaveCheckBox->isChecked();
    state_.UseMainMap = UseMapCheckBox->isChecked();
    for (const TProgramSlot& s : kProgramSlots)
      SlotLocation(state_, s.Tag) = Locations[static_cast<std::size_t>(s.Tag)];
    state_.IgnoreLevelsResults = IgnoreLevelsItem->isChecked();
    for (int i = 0; i < 3; ++i)
      if (EdItems[static_cast<std::size_t>(i)]->isChecked()) state_.ChosenEd = i;
    // Has to follow both the paths and ChosenEd: an editor chosen without a usable path falls back
    // to the built-in one.
    ValidateEditorChoice(state_);
  }
  QDialog::done(r);
}

void ShowOptionsDialog(TMainState& state, QWidget* mainWindow, const std::string& workDir) {
  TOptionsDlg d(state, workDir, mainWindow);
  d.exec();
}

}  // namespace kx
