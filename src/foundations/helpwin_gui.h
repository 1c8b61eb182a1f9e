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

  QTextBrowser* Browser = nullptr;
  QPushButton* ContentsBtn = nullptr;
  QPushButton* BackBtn = nullptr;
  QPushButton* ForwardBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void NoteAsker();
  void FollowOwner();
  void LetGoOfOwner();
  void PlaceBesideAsker();
  std::string folder_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> asker_;
  bool placed_ = false;
};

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

// Routes the process's help requests to the help window (a test's own opener
// still wins), and closes the help window when the program ends. Calling it
// again does nothing.
void InstallHelpWindow();

}  // namespace kx
