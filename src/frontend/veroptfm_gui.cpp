/*
 * Shows and edits the module settings in a table of labels, one row per module, with the global
 * values in the left box and those of the version in the right one. The constructor builds and
 * places the widgets; PrepareModuleOptions then copies both module tables as a backup and fills
 * the rows. A mouse release on a box comes through eventFilter to BoxClick, which changes the
 * tables in TMainState directly or opens the VLD choice, and RefreshRow shows the result. done
 * writes the backup back unless the dialog was accepted, so PrepareModuleOptions has to run before
 * exec.
 */
#include "frontend/veroptfm_gui.h"
#include "foundations/bytetext_gui.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "frontend/choosvld_gui.h"
#include "frontend/mainstate.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString VeroptfmL1(const std::string& s) { return BytesText(s); }

// Indexed by position, like kHints and the columns of Boxes: 0 to 2 stand in the left box, 3 to 5
// in the right one.
const char* const kCaptions[6] = {"Module", "Run?", "VLD file", "Run?", "VLD file", "Location"};
const char* const kHints[6] = {
    "Description of module function",
    "Default global setting:\n shows whether this module is to be run.",
    "Default global setting:\n shows name of VLD file in main Morlane directory.",
    "Version-specific setting:\n shows whether this module is to be run.\nOptions are: \"yes\", "
    "\"no\" or \"--\" (\"--\" means: follow global setting).",
    "Version-specific setting: shows name of VLD file.\n \"--\" means: default global VLD file is "
    "used.",
    "Version-specific setting:\n shows in which directory the VLD file for this module and "
    "version is located.\n \"--\" means: default global VLD file is used.\nTo alter VLD location, "
    "click on box to left."};

// The text for a RunIt value. nullptr for a value outside 0 to 2 makes RefreshRow leave the label
// as it is.
const char* RunText(int runIt) {
  switch (runIt) {
    case 0: return "no";
    case 1: return "yes";
    case 2: return "--";
    default: return nullptr;
  }
}

const char* const kMainModuleRuns =
    "This box does not change,\n because you cannot prevent the main module from running";

}  // namespace

// Builds the widgets and fills in the module names; the settings themselves stay blank until
// PrepareModuleOptions.
TVerOptForm::TVerOptForm(TMainState& st, QWidget* parent, const QString& fontName,
                         int helpContext)
    : QDialog(parent), st_(st), helpContext_(helpContext) {
  setObjectName(QStringLiteral("VerOptForm"));
  QFont f;
  SetDefaultFont(f);
  if (!fontName.isEmpty()) f.setFamily(fontName);
  setFont(f);

  // Sizes grow with the font actually found: at 15 pixels u is 15 / 18 * 1.2 = 1.0 and m(100)
  // gives 100, at 18 pixels u is 1.2 and m(100) gives 120.
  const double u = std::abs(QFontInfo(f).pixelSize()) / 18.0 * 1.2;
  auto m = [u](double factor) { return static_cast<int>(std::lround(u * factor)); };
  // The columns are as wide as their underlined captions need in the font
  // in use, at least.
  const QFontMetrics fm(font());
  // boxH is at least the text height plus 4, and pitch at least boxH plus 4, so neighbouring rows
  // keep a space between them in large fonts too.
  const int gap = m(7), wModule = m(140),
            wRun = std::max(m(35), fm.horizontalAdvance(QStringLiteral("Run?")) + 8), wVld = m(100),
            wLoc = m(95), boxH = std::max(m(22), fm.height() + 4), pitch = std::max(m(26), boxH + 4),
            captionY = m(17);

  GlobalBox = new QGroupBox(QStringLiteral(" Global Settings "), this);
  GlobalBox->setObjectName(QStringLiteral("GlobalBox"));
  GlobalBox->setToolTip(QStringLiteral(
      "This panel at left contains settings which apply by default\n to all versions if there "
      "is no version-specific setting"));
  LocalBox = new QGroupBox(QStringLiteral(" Version-specific settings "), this);
  LocalBox->setObjectName(QStringLiteral("LocalBox"));
  LocalBox->setToolTip(
      QStringLiteral("This panel at right contains settings specific to the current version"));
  setToolTip(QStringLiteral(
      "If you find the popup hints annoying,\ndouble-click here and they will cease."));

  const int widths[6] = {wModule, wRun, wVld, wRun, wVld, wLoc};
  // Three columns need four gaps: one at either edge and two between. The height counts
  // kModuleCount + 1 rows, the extra one for the captions.
  const int boxW = wModule + wRun + wVld + 4 * gap;
  const int boxHeight = captionY + pitch * (kModuleCount + 1) + m(4);
  GlobalBox->setGeometry(gap, gap, boxW, boxHeight);
  const int localW = wRun + wVld + wLoc + 4 * gap;
  LocalBox->setGeometry(gap + boxW + gap, gap, localW, boxHeight);

  for (int pos = 0; pos < 6; ++pos) {
    QGroupBox* box = pos < 3 ? GlobalBox : LocalBox;
    int x = gap;
    // Adds up the columns to the left within the same box. Position 4 starts its sum at 3, so it
    // lies at gap + wRun + gap.
    for (int p = pos < 3 ? 0 : 3; p < pos; ++p) x += widths[p] + gap;
    auto* cap = new QLabel(BytesText(kCaptions[pos]), box);
    QFont cf = cap->font();
    cf.setUnderline(true);
    cap->setFont(cf);
    cap->setAlignment(Qt::AlignCenter);
    cap->setToolTip(BytesText(kHints[pos]));
    cap->setGeometry(x, captionY, widths[pos], boxH);
    captions_[static_cast<std::size_t>(pos)] = cap;
    // Modules count from 1, which leaves row 0 at captionY to the captions; the array index is k -
    // 1.
    for (int k = 1; k <= kModuleCount; ++k) {
      auto* b = new QLabel(box);
      b->setObjectName(QStringLiteral("Box%1_%2").arg(k).arg(pos));
      b->setProperty("tag", k);
      b->setGeometry(x, captionY + pitch * k, widths[pos], boxH);
      b->setToolTip(cap->toolTip());
      // Positions 0 and 5 are plain text that does not answer clicks. The four between them look
      // like sunken fields.
      if (pos == 0 || pos == 5) {
        b->setAlignment(pos == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
        b->setFrameStyle(QFrame::NoFrame);
      } else {
        b->setAlignment(Qt::AlignCenter);
        b->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A label does not paint its Window colour by itself; without this the white set below
        // would not show.
        b->setAutoFillBackground(true);
        QPalette pal = b->palette();
        pal.setColor(QPalette::Window, Qt::white);
        b->setPalette(pal);
        // QLabel has no clicked signal, so eventFilter watches the box for mouse releases.
        b->installEventFilter(this);
      }
      Boxes[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(pos)] = b;
    }
  }

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  OKBtn->setToolTip(QStringLiteral("Exit, saving any changes you made. "));
  CancelBtn->setToolTip(QStringLiteral("Quit, discarding any changes you made."));
  HelpBtn->setToolTip(QStringLiteral("Please click me!"));
  const int btnY = gap + boxHeight + gap, btnW = m(75), btnH = m(25);
  OKBtn->setGeometry(gap, btnY, btnW, btnH);
  CancelBtn->setGeometry(gap * 2 + btnW, btnY, btnW, btnH);
  HelpBtn->setGeometry(gap * 3 + btnW * 2, btnY, btnW, btnH);
  // QRect::right() is the left edge plus the width minus 1, hence the + 1: a box at 10 with width
  // 20 has right() 29 and ends at 30.
  const int formW = LocalBox->geometry().right() + 1 + gap;
  const int wx = gap * 4 + btnW * 3;
  WarningLabel = new QLabel(
      QStringLiteral(
          "Please print out and read the online help, before experimenting with these settings."),
      this);
  WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
  WarningLabel->setWordWrap(true);
  // The label starts gap / 2 above the buttons, so the minimum height brings its end one gap below
  // them. A wrapped text that needs more makes the whole form taller.
  const int warningH = std::max(btnH + gap + gap / 2, WarningLabel->heightForWidth(formW - wx - gap));
  const int formH = btnY - gap / 2 + warningH;
  WarningLabel->setGeometry(wx, btnY - gap / 2, formW - wx - gap, warningH);
  WarningLabel->installEventFilter(this);
  // Everything is placed by computed coordinates without a layout, so resizing would not move
  // anything.
  setFixedSize(formW, formH);

  for (int k = 1; k <= kModuleCount; ++k)
    Boxes[static_cast<std::size_t>(k - 1)][0]->setText(VeroptfmL1(ModuleLongName(k)));

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
}

// Call it before each showing: the backup must hold the tables as they were before the first
// click, since clicks change them at once.
void TVerOptForm::PrepareModuleOptions(const std::string& versionFolder) {
  globalBackup_ = st_.GlobalModules;
  versionBackup_ = st_.VersionModules;
  // The title shows the last folder of the path. Trailing slashes go first, or the name would come
  // out empty: "/data/ABC/" becomes "/data/ABC" and then "ABC".
  std::string name = versionFolder;
  while (!name.empty() && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  setWindowTitle(VeroptfmL1(" Global settings and settings for version: " + name));
  for (int k = 1; k <= kModuleCount; ++k) RefreshRow(k);
}

// Writes columns 1 to 5 of row k, counted from 1, from the tables as they are now. Call it after
// any change to module k.
void TVerOptForm::RefreshRow(int k) {
  auto& row = Boxes[static_cast<std::size_t>(k - 1)];
  const TModuleRec& g = st_.GlobalModules[k];
  const TModuleRec& v = st_.VersionModules[k];
  if (const char* t = RunText(g.RunIt)) row[1]->setText(BytesText(t));
  row[2]->setText(PathToQString(g.ModelName));
  if (const char* t = RunText(v.RunIt)) row[3]->setText(BytesText(t));
  // An empty ModelName in the version's table means that the global file applies; InVerDir then
  // has no meaning and column 5 shows "--" as well.
  row[4]->setText(v.ModelName.empty() ? QStringLiteral("--") : PathToQString(v.ModelName));
  row[5]->setText(v.ModelName.empty()
                      ? QStringLiteral("--")
                      : (v.InVerDir ? QStringLiteral("version folder") : QStringLiteral("main folder")));
}

bool TVerOptForm::eventFilter(QObject* obj, QEvent* e) {
  // Returning true ends the event here. Passed on, it could reach the dialog's
  // mouseDoubleClickEvent, which would turn the hints on again.
  if (obj == WarningLabel && e->type() == QEvent::MouseButtonDblClick) {
    SetHints(false);
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton) {
      // Finds the row and column by comparing pointers. A release on anything else goes on to
      // QDialog.
      for (int k = 1; k <= kModuleCount; ++k)
        for (int pos : {1, 2, 3, 4})
          if (obj == Boxes[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(pos)]) {
            BoxClick(k, pos);
            return true;
          }
    }
  }
  return QDialog::eventFilter(obj, e);
}

// Switches the hints both ways, while a double click on the warning text only turns them off.
void TVerOptForm::mouseDoubleClickEvent(QMouseEvent* e) {
  SetHints(!hintsOn_);
  QDialog::mouseDoubleClickEvent(e);
}

// Turning off moves each tool tip into a property of its widget; turning on copies it back.
void TVerOptForm::SetHints(bool on) {
  hintsOn_ = on;
  setProperty("showHints", on);
  // Qt shows a tool tip whenever one is set: hints off means none are set.
  static const char* kKey = "kxHint";
  const auto widgets = findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!on) {
      // An empty tip is not stored, so turning the hints off twice does not overwrite the text
      // saved the first time.
      if (!w->toolTip().isEmpty()) w->setProperty(kKey, w->toolTip());
      w->setToolTip(QString());
    } else if (w->property(kKey).isValid()) {
      w->setToolTip(w->property(kKey).toString());
    }
  }
  // findChildren does not return the dialog itself, so its own tip is treated separately.
  if (!on) {
    if (!toolTip().isEmpty()) setProperty(kKey, toolTip());
    setToolTip(QString());
  } else if (property(kKey).isValid()) {
    setToolTip(property(kKey).toString());
  }
}

void TVerOptForm::BoxClick(int k, int position) {
  // Module 1 refuses a change of its run setting in both tables; its VLD file can still be chosen
  // through positions 2 and 4.
  if ((position == 1 || position == 3) && k == 1) {
    ShowMsg(MsgKind::Information, kMainModuleRuns, true, helpContext_);
    return;
  }
  if (position == 1) {
    std::int32_t& r = st_.GlobalModules[k].RunIt;
    // The global setting has two states: 1 becomes 0, and any other value becomes 1.
    r = (r == 1) ? 0 : 1;
  } else if (position == 3) {
    std::int32_t& r = st_.VersionModules[k].RunIt;
    // The version's setting goes round three states: 1 (yes) to 0 (no), 0 to 2 (follow the global
    // one), 2 to 1.
    r = (r == 1) ? 0 : (r == 0 ? 2 : 1);
  } else {
    ChooseVld(k, position == 2);
  }
  RefreshRow(k);
}

// The chooser's results are taken from its GlobalCopy and VersionCopy, and both tables are
// replaced together whichever side was asked for. Without acceptance and Valid the tables here
// stay unchanged.
void TVerOptForm::ChooseVld(int k, bool global) {
  TChoosVldForm dlg(st_, k, global, parentWidget() ? parentWidget() : this, helpContext_);
  dlg.setWindowTitle(VeroptfmL1((global ? " Choose global VLD file for module: "
                                : " Choose version-specific VLD file for module: ") +
                        ModuleLongName(k)));
  if (dlg.exec() == QDialog::Accepted && dlg.Valid) {
    st_.GlobalModules = dlg.GlobalCopy;
    st_.VersionModules = dlg.VersionCopy;
  }
  RefreshRow(k);
}

// OK, Cancel, Esc and the window's close button all end here, so this one place covers each way
// out. The tables are restored before QDialog::done, so code that runs on the dialog's finished
// signal already sees the old settings.
void TVerOptForm::done(int r) {
  if (r != QDialog::Accepted) {
    st_.GlobalModules = globalBackup_;
    st_.VersionModules = versionBackup_;
  }
  QDialog::done(r);
}

}  // namespace kx
