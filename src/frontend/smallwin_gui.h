// Morlane's small windows: the message box with a picture, the self-closing
// notice, the picture window of the about box and the text box.
#pragma once

#include <array>
#include <string>

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include "frontend/smallwin.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kx {

// A picture that reacts to a click.
class TLuskPicture : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class TLuskMessageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TLuskMessageDlg(QWidget* parent = nullptr);
  // Shows the request's picture, caption and text; sets the help context.
  void Setup(const TLuskRequest& r);
  int HelpContext() const { return helpContext_; }
  // The picture shown (1..11), 0 before Setup.
  int ShownPicture() const { return shown_; }

  QLabel* Label1;
  QPushButton* OKBtn;
  QPushButton* HelpBtn;
  std::array<TLuskPicture*, 11> Pictures{};

 private:
  void ShowHelp();
  int helpContext_ = 0;
  int shown_ = 0;
};

// The picture n (1..11) of the message box.
QPixmap LuskPicture(int n);

class TTempMessage : public QWidget {
  Q_OBJECT
 public:
  TTempMessage(QWidget* owner, const std::string& text, const std::string& title, int ms);
  QFrame* Panel;
  QLabel* Label;
  QTimer* Timer;
};

// Shows the notice owned by owner (the main window) and returns at once.
void ShowTempMessage(QWidget* owner, const std::string& text, const std::string& title, int ms);
// Closes and frees the remembered notice (CloseTempMessage once installed).
void CloseTempWindow();
// The notice the slot remembers, nil when none.
TTempMessage* CurrentTempMessage();

class TStaffPicFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TStaffPicFrm(const QPixmap& picture, QWidget* parent = nullptr);
  QLabel* Image1;
};

// Shows the group photograph (the file when it can be read, else one drawn
// here) modally.
void ShowStaffPicture(QWidget* owner, const std::string& pictureFile);

// Puts the windows behind ShowLuskMessage, ShowTempMessage and CloseTempMessage
// of smallwin.h, owned by the main window.
void InstallSmallWindows(QWidget* mainWindow);

}  // namespace kx
