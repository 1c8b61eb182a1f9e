// A message box's commands to type, on a screen of the run's size: each is
// shown whole on a line of its own, wider than a box's usual width as it is,
// so that it is typed or copied as printed.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <string>
#include <vector>

#include "foundations/linkedfolder.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "foundations/oneinst.h"
#include "support/buildtree.h"
#include "support/testutil.h"

namespace kx {
namespace {

struct SeenBox {
  QString text;
  std::vector<QString> wrapped;  // command lines laid out on more than one line
  int commands = 0;
  bool selectable = false, onScreen = false;
  bool inBox = false;  // what holds the text lies within the box, none of it cut off
};

// What the next box showed, and the timer that looks for it: both outlive
// the box's own event loop.
struct BoxWatch {
  SeenBox seen;
  QTimer poll;
};

// Lays the label's text out as the label does, at its width, and notes the
// command lines that take more than one line; the box is pictured.
void WatchNextBox(BoxWatch& watch, const std::string& picture) {
  SeenBox& seen = watch.seen;
  QTimer& poll = watch.poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&seen, &poll, picture] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr) {
      seen.text = label->text();
      seen.selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
      QTextDocument doc;
      doc.setDefaultFont(label->font());
      doc.setPlainText(label->text());
      doc.setTextWidth(label->contentsRect().width());
      doc.documentLayout()->documentSize();
      QWidget* holder = label;
      while (holder->parentWidget() != nullptr && holder->parentWidget() != box) holder = holder->parentWidget();
      seen.inBox = box->rect().contains(holder->geometry());
      for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!b.text().startsWith(QLatin1String("  "))) continue;
        ++seen.commands;
        if (b.layout()->lineCount() != 1) seen.wrapped.push_back(b.text());
      }
    }
    seen.onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
    const QString pictures = QString::fromStdString(std::string(testutil::built::kBinaryDir) + "/pictures");
    QDir().mkpath(pictures);
    box->grab().save(pictures + "/" + QString::fromStdString(testutil::ShotName(picture)));
    box->done(0);
  });
  poll.start();
}

TEST(WindowPlacement, ABoxShowsEachCommandWholeOnALineOfItsOwn) {
  InstallQtMessageSink();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
  // The start refusal of a folder copied with cp -al, at the README's path.
  const std::string folder = "/tmp/morlane";
  const std::string commands = OwnFilesCommands(folder);
  const std::string refusal = FolderLockRefusal(
      FolderLockState::Refused, folder, {},
      folder + "/.morlane.lock has 2 names (hard links), not all of them in this folder: this folder shares its "
               "files with another folder, as a copy made with cp -al or a snapshot tool does.\r\nTo keep both, "
               "give this folder files of its own with these commands:\r\n  " + commands +
          "\r\nOr make a separate copy with cp -a (cp -a " + folder + " NEWFOLDER), and start Morlane there.");
  // The save door's refusal of a file of several names: two commands.
  const std::string saveRefusal =
      "Cannot replace file " + folder + "/BASIC/default.exp: the file has 2 names (hard links), and a save would "
      "change it under every name; it is not written in place, and nothing has been changed\nTo give it a file of "
      "its own under this name, its other names keeping the older one, type these commands, then try again:\n"
      "  cd -- " + folder + "/BASIC\n  cp -p -- default.exp .default.exp.kxown~ && mv -f -- .default.exp.kxown~ "
      "default.exp";
  // A command wider than any screen: a folder deep in a team's tree.
  std::string deep = "/srv/teams/general-equilibrium-modelling-group";
  while (deep.size() < 400) deep += "/shared-analysis-of-regional-sensitivity";
  const std::string deepRefusal =
      "Cannot replace file " + deep + "/default.exp: the file has 2 names (hard links)\nType these commands, then "
      "try again:\n  cd -- " + deep + "\n  cp -p -- default.exp .default.exp.kxown~ && mv -f -- .default.exp.kxown~ "
      "default.exp";
  struct Case {
    const char* name;
    std::string text;
    bool ask;
    int commands;
  } cases[] = {
      {"start", refusal, false, 1},
      {"save", saveRefusal, false, 2},
      {"question", saveRefusal + "\nTry again?", true, 2},
      {"long path", deepRefusal, false, 2},
      {"long path question", deepRefusal + "\nTry again?", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWatch watch;
    WatchNextBox(watch, "box-commands-" + std::string(c.name) + "-" + size + ".png");
    const SeenBox& seen = watch.seen;
    if (c.ask)
      AskMsg(MsgKind::Error, c.text, kMbYes | kMbNo);
    else
      ShowMsg(MsgKind::Error, c.text);
    // each command is wider than a box's usual width here
    ASSERT_FALSE(seen.text.isEmpty());
    EXPECT_EQ(seen.commands, c.commands) << seen.text.toStdString();
    EXPECT_TRUE(seen.wrapped.empty()) << seen.wrapped.front().toStdString();
    EXPECT_TRUE(seen.selectable);
    EXPECT_TRUE(seen.onScreen);
    EXPECT_TRUE(seen.inBox);
  }
  // The same on standard error: each command ends its line.
  const std::string line = RefusalLine(refusal);
  EXPECT_NE(line.find("\n  " + commands + "\nOr make a separate copy"), std::string::npos) << line;
}

}  // namespace
}  // namespace kx
