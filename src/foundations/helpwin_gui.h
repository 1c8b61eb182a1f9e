// The suite's own help window: one per program, showing the pages of a help
// folder in a text browser with the contents a click away, raised on each
// request. Installing it makes it the window every help request goes to.
// It stands beside the program's windows and never for them: it owns no box,
// keeps no program alive and goes with the program's end.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QTextBrowser;

namespace kx {

class THelpWindow : public QWidget {
  Q_OBJECT

 public:
  THelpWindow();
  // Shows `page` (a name inside the folder, with an optional "#" anchor) of
  // the help folder `folder` and brings the window to the front.
  void ShowPage(const std::string& folder, const std::string& page);
  void ShowContents();
  std::string Folder() const { return folder_; }
  // The program's window the help was last asked from while it was in
  // front (null when gone).
  QWidget* Asker() const { return asker_.data(); }
  // Moves beside a box or dialog that came up where it stands, so that the
  // box can be answered in sight.
  void StepAsideFor(QWidget* box);

  QTextBrowser* Browser = nullptr;
  QPushButton* ContentsBtn = nullptr;
  QPushButton* BackBtn = nullptr;
  QPushButton* ForwardBtn = nullptr;
  // Closes the window, as Escape and Ctrl+W do.
  QPushButton* CloseBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Notes the window asking; false for a request from the help window itself.
  bool NoteAsker();
  void FollowOwner();
  void LetGoOfOwner();
  void PlaceBesideAsker();
  bool CoversAskersButtons();
  bool AskedFromABox() const;
  std::string folder_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> asker_;
  void ArrangeButtons(bool twoRows);
  bool placed_ = false;
  QHBoxLayout* row1_ = nullptr;
  QHBoxLayout* row2_ = nullptr;
  bool twoRows_ = false;
  int oneRowWidth_ = 0;
  // The size the user wants it at: it is shrunk only to stand beside an asker.
  QSize wanted_{720, 540};
  QSize given_;
};

// The least a help window is, whatever asks for it: a page still read as one.
inline constexpr int kReadableHelpSide = 300;

// Where the help window's frame goes beside the frame of the window it was
// asked from (`asker`), on the available area `avail`, and where the asker's
// frame goes to make room for it. In order: to its right, else to its left,
// else below or above it, shrunk to the room there down to `least`; else,
// for an asker that may be moved (a box or dialog), the asker moved along
// the area just enough to leave that room beside or under it; else, beside a
// box or dialog, the same again down to `usable`, the least the help window
// can be. Only where the area cannot hold both even so, or the asker is a
// main window (which the help may cover, as any window may) without that
// room, is the asker overlapped, at the side with the most room, kept off
// `keepClear` (its buttons, in screen co-ordinates) where the area allows.
// Neither size is taken below kReadableHelpSide, nor `least` below `usable`:
// the help is never given less room than it can be.
struct THelpSpot {
  QRect Help;
  QRect Asker;
};
THelpSpot HelpFrameBeside(const QSize& frame, const QSize& least, const QSize& usable, const QRect& asker,
                          const QRect& keepClear, const QRect& avail, bool mayMoveAsker);

// Help asked for from `asker`, a box or dialog that is not in front yet
// (a message box whose Help button ended its run waits again only once the
// window system has it back): the help stands beside it as if asked while
// it was in front.
void ShowHelpFrom(QWidget* asker, int helpContext);

// The program's help window, or null when none has been shown yet.
THelpWindow* TheHelpWindow();
// True for the help window and any window inside it.
bool IsHelpWindow(const QWidget* w);

// The program's name in the help window's caption ("<name> Help: <page>");
// the application's name unless set.
void SetHelpProgramName(const QString& name);

// F1 anywhere in `window` runs `help` (the window's own topic), also where no
// menu item carries the key. Every window gives F1 through here or its menu.
void AddHelpKey(QWidget* window, std::function<void()> help);

// The Help button of a window or dialog: a button of its own (not of a
// window inside it), shown and enabled, captioned Help or in a button box's
// help role; null when it has none.
QAbstractButton* HelpButtonOf(QWidget* window);

// Routes the process's help requests to the help window (a test's own opener
// still wins), and closes the help window when the program ends. F1 in any
// window or box that has a Help button and no F1 of its own presses that
// button, so every dialog's F1 does what its Help does. Calling it again does
// nothing.
void InstallHelpWindow();

}  // namespace kx
