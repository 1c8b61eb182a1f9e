// The about box every windowed program shows: icon, name, version and build
// date, credit and link, the program file, and a button to the diagnostics.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include <QDialog>
#include <QIcon>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace kx {

inline constexpr const char* kDevelopersPage = "https://www.kaldrex.example/";
inline constexpr const char* kAuthorPage = "https://www.kaldrex.example/people/vennor/";

class TvyAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TvyAboutBox(QWidget* parent = nullptr);

  // Fills the box; an empty icon handler keeps the box's own reaction.
  void Fill(const QIcon& icon, const std::string& programName, const std::string& tempDir,
            bool developers, int helpContext, std::function<void()> iconClick,
            const std::string& iniName, const std::string& keepDir, double version);
  // Shows the program's file in the file line, the box sized to the path.
  void ShowProgramPath(const std::string& path);

  // The clock the icon's reaction reads its weekday from.
  std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
  // Runs the diagnostics for the kept values (ShowDiagnostics unless replaced).
  std::function<void(const std::string& name, const std::string& tempDir, const std::string& keepDir,
                     const std::string& iniName, double version)>
      RunDiagnostics;

  void IconClick();
  void NameClick();
  void LinkClick();
  void DiagnosticsClick();
  // True while the icon shakes or the name changes colour.
  bool Animating() const;
  int BeepCount() const { return beeps_; }
  QColor NameColour() const;

  QFrame* Panel1;
  QFrame* Panel2;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Credit;
  QLabel* LinkLabel;
  QLabel* PlaceLabel;
  QLabel* FileLabel;
  QPushButton* OKButton;
  QPushButton* HelpBtn;
  QPushButton* DiagBtn;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShakeStep();
  void ColourStep();

  std::string name_, tempDir_, keepDir_, iniName_;
  double version_ = 0;
  bool developers_ = false;
  int helpContext_ = 0;
  std::function<void()> iconClick_;
  QTimer* shakeTimer_;
  QTimer* beepTimer_;
  QTimer* colourTimer_;
  int shakeStep_ = 0;
  int colourStep_ = 0;
  int beeps_ = 0;
  bool popAfterShake_ = false;
  QPoint iconHome_;
};

// The build date as the version line shows it ("29/Jul/2009").
std::string AboutBuildDate();

// Shows the about box modally, owned by the active window.
void ShowAboutBox(const QIcon& icon, const std::string& programName, const std::string& tempDir,
                  bool developers, int helpContext, std::function<void()> iconClick,
                  const std::string& iniName, const std::string& keepDir, double version);

}  // namespace kx
