// The suite's own help window: one per program, showing the pages of a help
// folder in a text browser with the contents a click away, raised on each
// request. Installing it makes it the window every help request goes to.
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

  QTextBrowser* Browser = nullptr;
  QPushButton* ContentsBtn = nullptr;
  QPushButton* BackBtn = nullptr;
  QPushButton* ForwardBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FollowOwner();
  void LetGoOfOwner();
  std::string folder_;
  QPointer<QWidget> owner_;
};

// The program's help window, or null when none has been shown yet.
THelpWindow* TheHelpWindow();

// F1 anywhere in `window` runs `help` (the window's own topic), also where no
// menu item carries the key. Every window gives F1 through here or its menu.
void AddHelpKey(QWidget* window, std::function<void()> help);

// Routes the process's help requests to the help window (a test's own opener
// still wins). Calling it again does nothing.
void InstallHelpWindow();

}  // namespace kx
