/*
 * Shows the package's PDF manuals that are present as rows of a View button and a title, and opens
 * the clicked one. ShowZKDocs gets the folder, stops with a warning when it has none or no program
 * is registered for PDF files, then builds the form and runs it modally if it has a row. The
 * constructor fills paths_ and tags both widgets of a row with the manual's number; a click on
 * either ends in DocClick.
 */
#include "hardata/zkdocs_gui.h"
#include "foundations/shellopen_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "hardata/extassoc.h"

namespace kx {

std::string ZKDocTitle(int n) {
  static const char* kTitles[] = {
      "",
      "An introduction to KALDREX",
      "The Veldo model-language reference",
      "Running simulations, with the command-file reference",
      "The KALDREX utility programs",
      "Release notes of the current version",
      "Release notes of earlier versions",
      "Installing the source-code version of KALDREX",
      "Installing the executable-image version of KALDREX",
      "Getting started: hands-on examples"};
  // The empty entry at index 0 lets n index the table directly, so raising kZKDocCount needs a
  // title added here too.
  return n >= 1 && n <= kZKDocCount ? kTitles[n] : "";
}

TZKDocForm::TZKDocForm(const std::string& zkDir, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZKDocForm"));
  setWindowTitle(QStringLiteral(" Click to view KALDREX PDF documentation"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  const QRect screen = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->geometry()
                           : QRect(0, 0, 1024, 768);
  QFont f = QApplication::font("QMenu");
  f.setPointSize(10);
  setFont(f);
  // Half a text line is the layout unit, so the rows follow the font: a 16-pixel line gives u = 8
  // and a button of 56 by 32.
  const int u = QFontMetrics(f).height() / 2;
  const int labelWidth = 2 * screen.width() / 6;
  int y = u;
  for (int n = 1; n <= kZKDocCount; ++n) {
    paths_[n] = JoinPath(zkDir, "ZKD" + std::to_string(n) + ".pdf");
    // A missing manual takes no row, so a place in ViewButtons is not a manual number: with 2
    // missing, ViewButtons[1] carries tag 3.
    if (!SafeFileExists(paths_[n])) continue;
    auto* button = new QPushButton(QStringLiteral("View"), this);
    button->setObjectName(QStringLiteral("View%1").arg(n));
    button->setGeometry(u, y, 7 * u, 4 * u);
    button->setProperty("tag", n);
    auto* label = new QLabel(BytesText(("ZKD-" + std::to_string(n) + ":  " + ZKDocTitle(n))), this);
    label->setObjectName(QStringLiteral("Title%1").arg(n));
    label->setWordWrap(true);
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("tag", n);
    const int lh = label->heightForWidth(labelWidth);
    label->setGeometry(9 * u, y, labelWidth, lh);
    // QLabel has no clicked signal, so the form watches the title's mouse events itself.
    label->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, n] { DocClick(n); });
    ViewButtons.push_back(button);
    TitleLabels.push_back(label);
    // The title's wrapped height sets the step: with u = 8, a 16-pixel title moves y by 32, just
    // the button's height.
    y += lh + 2 * u;
  }
  setFixedSize(labelWidth + 10 * u, y + u);
  move(screen.left() + screen.width() / 6, screen.top() + screen.width() / 6);
}

bool TZKDocForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QVariant tag = watched->property("tag");
    if (tag.isValid()) DocClick(tag.toInt());
  }
  return QDialog::eventFilter(watched, event);
}

std::vector<int> TZKDocForm::Shown() const {
  std::vector<int> n;
  for (const QPushButton* b : ViewButtons) n.push_back(b->property("tag").toInt());
  return n;
}

void TZKDocForm::DocClick(int n) {
  if (n < 1 || n > kZKDocCount) return;
  const std::string& path = paths_[n];
  // The file may have gone since the window was built. The path was stored even for a manual
  // without a row, so the message can name it.
  if (!SafeFileExists(path)) {
    ShowMsg(MsgKind::Error, "Could not locate " + path);
    return;
  }
  ShellOpenFile(this, path, "Could not launch " + path);
}

void ShowZKDocs(QWidget* owner) {
  std::string zk;
  GetZKDir(zk);
  if (zk.empty()) {
    ShowMsg(MsgKind::Warning, "Could not locate any KALDREX folder:\r\nprobably KALDREX is not installed.");
    return;
  }
  if (!HasFileAssociation(".pdf")) {
    // the manual that could not be opened is named, so the user can open it
    // another way
    std::string first;
    // The loop ends at the first manual found; with none, first stays empty and the message names
    // no file.
    for (int n = 1; n <= kZKDocCount && first.empty(); ++n) {
      const std::string path = JoinPath(zk, "ZKD" + std::to_string(n) + ".pdf");
      if (SafeFileExists(path)) first = "\r\n" + path;
    }
    ShowMsg(MsgKind::Warning,
            "No application is registered to read PDF files:\r\nprobably Acrobat is not installed." + first);
    return;
  }
  TZKDocForm form(zk, owner);
  if (form.ViewButtons.empty()) {
    ShowMsg(MsgKind::Warning, "Could not locate KALDREX PDF documents\r\nin KALDREX folder:\r\n" + zk);
    return;
  }
  form.exec();
}

}  // namespace kx
