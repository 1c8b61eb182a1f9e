// Lintrop's one window: the chart of the table handed over by the other
// programs, its tool panel, numbers view and menu.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPrinter>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charting/chartdata.h"
#include "charting/chartplot_gui.h"
#include "charting/cliptab.h"
#include "charting/lintropprefs.h"
#include "hardata/simtab.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QPushButton;

namespace kx {

class TChartPlot;
class TNumbersGrid;

inline constexpr const char* kLintropTitle = "The Lintrop";
inline constexpr int kProgramErrorHelp = 779830;
inline constexpr int kWhatsNewHelp = 779831;
inline constexpr int kSizeMismatchHelp = 779832;
// The page on what a table must hold to be charted.
inline constexpr int kChartValuesHelp = 779836;
inline constexpr int kLintropAboutHelp = 443272;

// What the window takes from the shared front end: the form font, the about
// box and the HTML help unless a test puts its own in their place.
struct TChartServices {
  std::function<void(QFont&)> SetDefaultFont;
  // owner, KEEP folder, settings-file path, TEMP folder
  std::function<void(QWidget*, const std::string&, const std::string&, const std::string&)>
      ShowAboutBox;
  // the help file's contents page
  std::function<void()> HelpContents;
  // a topic of the help file
  std::function<void(int)> HelpTopic;
};

class TChartDlg : public QMainWindow {
  Q_OBJECT
 public:
  explicit TChartDlg(TChartServices services = {}, QWidget* parent = nullptr);
  ~TChartDlg() override;

  // Locates the folders, reads the preferences and builds the empty chart.
  // False when the KEEP or TEMP folder cannot be had (the message is shown).
  bool FormCreate();
  // Writes the preferences and releases the table; runs once.
  void FormClose();

  // One intake of a hand-off: text is the carried table, empty when the
  // message carried none (the clipboard is read then).
  void HandleIntake(const std::string& text);
  void PasteAndAppend(const ClipTextSource& src);
  bool SimTabToChart();
  void BuildChart();
  bool TransposeChart();
  void ShowProgramError();
  void FillNumbersGrid();
  void ReadWritePrefs(bool writing);
  // The font chosen in the font dialog, held to the dialog's size limits.
  void ApplyChosenFont(const QFont& font);

  // Menu and panel commands.
  void Exit1Click();
  void Delete1Click();
  void DelSeries1Click();
  void DelCategories1Click();
  void DelAll1Click();
  void Landscape1Click();
  void Portrait1Click();
  void PrintSetupClick();
  void CopyBitmap1Click();
  void CopyMetafile1Click();
  void CopyNumbers1Click();
  void SaveBitmap1Click();
  void SaveMetafile1Click();
  void PasteNumbers1Click();
  void Font1Click();
  void ToolBar1Click();
  void Labels1Click();
  void Toggle1Click();
  void Contents1Click();
  void WhatsNew1Click();
  void About1Click();
  void TransposeBtnClick();
  void SeriesTypeRadioGroupClick(int item);
  void ClickSomeThing();
  void LineWidthSpinEditChange(int value);
  void BkColorPanelClick(QLabel* panel);
  void SwitchLabelClick();
  void AAPBtnMouseDown();
  void ChartClickSeries(const QString& tip, const QPoint& at);
  void TipTimerTimer();

  // The font dialog's size limits: half and twice the base size, within
  // the chart's sizes.
  int LeastFontSize() const;
  int MostFontSize() const;

  // Writes the picture of the chart through the user's-file door; the format
  // follows the extension's kind: "BMP" or "SVG". False with err naming the file.
  bool SaveChartPicture(const QString& fileName, const char* kind, std::string& err);
  // The chart as an SVG document.
  QByteArray ChartSvg();
  // Prints the chart on Printer in the given orientation.
  void PrintChart(QPageLayout::Orientation orientation);

  // State (the table and what is drawn from it).
  SimTab Tab;
  std::string ErrText;
  TChartData Data;
  int SeriesType = kVertBars;
  int XSeries = 1;
  int YSeries = 2;
  int LineWidth = 1;
  bool See3D = false;
  bool ShowLegend = false;
  bool ShowPoints = false;
  bool Mono = false;
  std::string CatLabel;
  // Texts of Lintrop.ini the chart could not hold, kept there as they were.
  std::vector<TRefusedPref> RefusedPrefs;
  std::string ValueLabel = "% change";
  bool RotBotLab = true;
  bool RotLeftLab = true;
  int FontSize = 9;
  std::string FontName;
  std::string BaseFontName;
  int GridPad = 0;
  double DataStep = 0.25;  // value-axis step of the values drawn
  bool NumbersShown = false;
  std::int32_t CopyFlags = 0;  // of the "as Numbers" copy
  std::string KeepDir;
  std::string TempDir;
  std::string IniPath;
  std::string HelpFile;
  int IntakeCount = 0;
  // replaced by a fresh one carrying its settings after a failed print: a
  // printer that failed to start keeps refusing every new setting
  std::unique_ptr<QPrinter> Printer;
  TChartServices Services;

  // Widgets.
  TChartPlot* Chart = nullptr;
  TNumbersGrid* StringGrid1 = nullptr;
  QStackedWidget* Stack = nullptr;
  QWidget* ToolPanel = nullptr;
  QGroupBox* SeriesTypeRadioGroup = nullptr;
  QButtonGroup* SeriesTypeButtons = nullptr;
  QCheckBox* GradBarCheckBox = nullptr;
  QCheckBox* GradBkCheckBox = nullptr;
  QCheckBox* HGridCheckBox = nullptr;
  QCheckBox* VGridCheckBox = nullptr;
  QCheckBox* CheckBox3D = nullptr;
  QCheckBox* LegendCheckBox = nullptr;
  QCheckBox* PointsCheckBox = nullptr;
  QCheckBox* ColoredCheckBox = nullptr;
  QSpinBox* LineWidthSpinEdit = nullptr;
  QLabel* LineWidthLabel = nullptr;
  QLabel* BkColorPanel = nullptr;
  QLabel* LineColorPanel = nullptr;
  QLabel* SwitchLabel = nullptr;
  QPushButton* TransposeBtn = nullptr;
  QRadioButton* AAPBtn = nullptr;
  QLabel* CatCountLabel = nullptr;
  QLabel* SeriesCountLabel = nullptr;
  QLabel* TipPanel = nullptr;
  QTimer* TipTimer = nullptr;

  QMenu* Delete1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* DelSeries1 = nullptr;
  QAction* DelCategories1 = nullptr;
  QAction* DelAll1 = nullptr;
  QAction* Landscape1 = nullptr;
  QAction* Portrait1 = nullptr;
  QAction* PrintSetup = nullptr;
  QAction* CopyBitmap1 = nullptr;
  QAction* CopyMetafile1 = nullptr;
  QAction* CopyNumbers1 = nullptr;
  QAction* SaveBitmap1 = nullptr;
  QAction* SaveMetafile1 = nullptr;
  QAction* PasteNumbers1 = nullptr;
  QAction* Font1 = nullptr;
  QAction* ToolBar1 = nullptr;
  QAction* Labels1 = nullptr;
  QAction* Toggle1 = nullptr;
  QAction* Contents1 = nullptr;
  QAction* WhatsNew1 = nullptr;
  QAction* About1 = nullptr;

  QColor BkColor() const;
  QColor LineColor() const;
  void SetBkColor(const QColor& c);
  void SetLineColor(const QColor& c);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeMenu();
  void MakeToolPanel();
  void SaveChartAs(const char* kind);
  void ChartFont(QFont& f, float factor) const;
  void RestoreAndFocus();
  void ResetPrinter();

  bool closed_ = false;
  QColor bk_;
  QColor line_;
};

// The clipboard's plain text as bytes (Latin-1), a ClipTextSource.
bool GetClipboardText(std::string& buf, std::string& err);

}  // namespace kx
