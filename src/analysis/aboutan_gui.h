// The analysis window's about box; a click on its picture turns the
// developer flag on for the rest of the run.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace kx {

class TAboutBoxAnF : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBoxAnF(QWidget* owner, const std::string& programPath);
  QLabel *Label1, *Image1, *Label2, *Label3, *Label4, *Label5, *Label6, *MemAvailLabel, *ProgramLabel;
  QPushButton* BitBtn1;
  void Image1Click();

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;
};

// Set by a click on the picture; never reset during a run.
bool AboutDeveloperFlag();
// "Version 2.94,  April 2009  (built 3/Jun/2009)"
std::string AboutVersionText();

}  // namespace kx
