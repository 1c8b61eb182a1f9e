// Morlane's main window: seven pages, the menu bar, fonts by screen height and
// layout, and the start-up that runs once the window exists. Other units bind
// their handlers to the public controls and actions below.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "foundations/busyfocus_gui.h"
#include "frontend/mainstate.h"

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSoundEffect;
class QTabWidget;
class QTableView;
class QTimer;
class QWidget;

namespace kx {

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The start-up. exePath is the program file; homeDir, when not empty,
  // replaces its folder as the program folder. A halt ends the process
  // through the halt hook of mainform.h.
  void FormCreate(const std::string& exePath, const std::string& homeDir = {});

  void SetSizes();
  // Fills the title page and the introduction page; true on success.
  bool LoadModel();
  void HideErrorLog();
  // The minimum size for the current BaseFontHeight.
  QSize MinimumFormSize() const;
  // Applies the fonts for a screen of the given height.
  void SetFonts(int screenHeight);
  void ApplyDeveloperMode();
  // On: hourglass, pending events processed, window disabled; off: undone.
  void SetBusy(bool on);
  // Before the window is disabled: where the keyboard focus is; after it is
  // enabled again: the focus put back there (a disabled window keeps none).
  void HoldFocus();
  void ReturnFocus();
  // Sets State.Hooks' window callbacks to this window's controls.
  void InstallWindowHooks();

  // The program-wide state every routine of the front end works on.
  TMainState State;

  // Pages, by index 0..6.
  QTabWidget* TabbedNotebook1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QWidget* TabSheet5 = nullptr;
  QWidget* TabSheet6 = nullptr;
  QWidget* TabSheet7 = nullptr;

  // 0 Title.
  QLabel* IntroImage = nullptr;
  QLabel* IntroLabel1 = nullptr;
  QLabel* IntroLabel2 = nullptr;
  QLabel* IntroLabel3 = nullptr;
  QLabel* IntroLabel4 = nullptr;
  // 1 Morlane.
  QPlainTextEdit* TextMemo = nullptr;
  // 2 Version.
  QPlainTextEdit* VersionMemo = nullptr;
  // 3 Closure.
  QPlainTextEdit* ClosureMemo = nullptr;
  QPushButton* LoadClosureBtn = nullptr;
  QPushButton* SaveClosureBtn = nullptr;
  // 4 Shocks.
  QComboBox* ExoVarComboBox = nullptr;
  QComboBox* ExoDimCombo1 = nullptr;
  QComboBox* ExoDimCombo2 = nullptr;
  QComboBox* ExoDimCombo3 = nullptr;
  // The element boxes indexed 1 to 3 (0 unused).
  std::array<QComboBox*, 4> ExoDimCombo{};
  QLineEdit* ShockValueEdit = nullptr;
  QComboBox* ShockTypeComboBox = nullptr;
  QLabel* ShockVarLabel = nullptr;
  QLabel* ShockElementsLabel = nullptr;
  QLabel* ShockValueLabel = nullptr;
  QLabel* ShockTypeLabel = nullptr;
  QLabel* ShockVarDescLabel = nullptr;
  QLabel* ShockVarSizeLabel = nullptr;
  QLabel* ShockLineLabel = nullptr;
  QLabel* LibShockLabel = nullptr;
  QLabel* InitRateLabel = nullptr;
  QLabel* FinalRateLabel = nullptr;
  QLabel* PerCentPowerLabel = nullptr;
  QLabel* DecimalSeparatorLabel = nullptr;
  QPushButton* AddShockButton = nullptr;
  QPushButton* ClearShocksButton = nullptr;
  QPushButton* DefineSubtotalBtn1 = nullptr;
  QPushButton* LoadShockFileButton = nullptr;
  QPushButton* SaveShockFileButton = nullptr;
  QPlainTextEdit* ShockMemo = nullptr;
  // 5 Solve.
  QLabel* SolMethodLabel = nullptr;
  QPushButton* ChangeSolBtn = nullptr;
  QLabel* ParamFileLabel = nullptr;
  QPushButton* ChangeParamFileBtn = nullptr;
  QLabel* VerbalDescriptionLabel = nullptr;
  QLineEdit* VerbalDescriptionEdit = nullptr;
  QPushButton* SolveButton = nullptr;
  QPushButton* LoadExpBtn = nullptr;
  QPushButton* SaveExpBtn = nullptr;
  QLabel* ErrorLogMemoLabel = nullptr;
  QPlainTextEdit* ErrorLogMemo = nullptr;
  // 6 Results: the built-in results viewer builds itself into Panel1.
  QWidget* Panel1 = nullptr;
  QTableView* ContentsTable = nullptr;
  QTableView* DataTable = nullptr;

  // Non-visual parts.
  QTimer* DosJobTimer = nullptr;  // 300 ms, off until a batch job runs
  QFileDialog* SaveDialog1 = nullptr;
  QFileDialog* OpenDialog1 = nullptr;

  // Menus (a QMenu's aboutToShow stands for its click).
  QMenu* File1 = nullptr;
  QMenu* SaveOutputs = nullptr;
  QAction* SaveSolutionFile1 = nullptr;
  QAction* SaveXAC1 = nullptr;
  QAction* SaveUpdatedData1 = nullptr;
  QAction* SaveUpdatedUlvoView1 = nullptr;
  QAction* SaveDecompOutput1 = nullptr;
  QAction* SaveUlvoVoloutput1 = nullptr;
  QAction* ZipOutputs1 = nullptr;
  QAction* ExportToKALDREX1 = nullptr;
  QMenu* VersionArchive = nullptr;
  QAction* VersionZip = nullptr;
  QAction* UnZipVersion = nullptr;
  QAction* HelponVersionArchives1 = nullptr;
  QAction* Print1 = nullptr;
  QAction* PrintSetup1 = nullptr;
  QAction* Exit1 = nullptr;

  QAction* Copy1 = nullptr;

  QMenu* View1 = nullptr;
  QAction* HelponViewing1 = nullptr;
  QMenu* ViewBase1 = nullptr;
  QAction* BaseCore1 = nullptr;
  QAction* BaseUlvoView1 = nullptr;
  QAction* BaseTaxRates1 = nullptr;
  QAction* GEElasticities1 = nullptr;
  QAction* PEElasticities1 = nullptr;
  QMenu* ViewFinal1 = nullptr;
  QAction* FinalCore1 = nullptr;
  QAction* UpdatedUlvoViewOutput1 = nullptr;
  QAction* UpdatedTaxRates1 = nullptr;
  QAction* DecompOutput1 = nullptr;
  QAction* UlvoVolOutput1 = nullptr;
  QAction* XACfile1 = nullptr;
  QAction* Sets1 = nullptr;
  QAction* SetsandVariables1 = nullptr;
  QAction* ParametersText1 = nullptr;
  QMenu* ViewVLDfile1 = nullptr;
  QAction* ViewVldMain = nullptr;
  QAction* ViewCondensation = nullptr;
  QAction* ViewVldDecomp = nullptr;
  QAction* ViewVldShocks = nullptr;
  QAction* ViewVldUlvoView = nullptr;
  QAction* ViewVldUlvoVol = nullptr;
  QAction* ViewVldPricelas = nullptr;
  QAction* ViewVldPEElast = nullptr;
  QAction* ViewLogFile1 = nullptr;
  QAction* AccuracySummary1 = nullptr;
  QAction* ViewOtherTextFile1 = nullptr;
  QAction* ResultsusingPellane1 = nullptr;
  QAction* ResultsusingDravik1 = nullptr;

  QMenu* Version1 = nullptr;
  QAction* Change1 = nullptr;
  QAction* NewVersion1 = nullptr;
  QAction* DeleteVersion = nullptr;
  QAction* SetVerOpt1 = nullptr;

  QMenu* Developer1 = nullptr;
  QAction* ViewTempDirTextfiles = nullptr;
  QAction* ViewTempDirHAR = nullptr;
  QAction* DOSboxtemp = nullptr;
  QAction* DOSboxVer = nullptr;
  QAction* SaveVersiontxt1 = nullptr;
  QAction* CheckCurrentVersions1 = nullptr;
  QAction* CheckAllVersions1 = nullptr;
  QAction* TouchAllVersions1 = nullptr;

  QMenu* Tools1 = nullptr;
  QAction* TestSimulation1 = nullptr;
  QAction* LoadShocksFile1 = nullptr;
  QAction* SaveShocksFile1 = nullptr;
  QAction* LoadClosureFile1 = nullptr;
  QAction* SaveClosureFile1 = nullptr;
  QAction* Options1 = nullptr;
  QAction* DevurOzu1 = nullptr;
  QAction* Soraye1 = nullptr;
  QMenu* Sensitivity1 = nullptr;
  QAction* wrtParameters1 = nullptr;
  QAction* wrtShocks1 = nullptr;
  QAction* SSAHelp1 = nullptr;

  QMenu* Help1 = nullptr;
  QAction* Contents1 = nullptr;
  QAction* CurrentPage1 = nullptr;
  QAction* WhatsNew1 = nullptr;
  QAction* About1 = nullptr;
  QMenu* WWW1 = nullptr;
  QAction* ULVO1 = nullptr;
  QAction* KALDREX1 = nullptr;

  // Windows of other units, set by them (an unset one does nothing).
  std::function<void(TMainForm&)> CreatePPellPage;  // builds the Results page in Panel1
  // The subtotal dialog: true with its memo lines when closed with OK.
  std::function<bool(TMainForm&, std::vector<std::string>& lines)> RunSubtotalDialog;
  // The module options dialog for VersionDir: true when closed with OK.
  std::function<bool(TMainForm&)> RunVerOptDialog;
  // Plays a wave file when PlayMusic is on; an empty name stops the sound.
  void PlayWave(const std::string& file, bool async);

  // Handlers of this window's own commands.
  void TestSimulation1Click();
  void TouchAllVersions1Click();
  void DefineSubtotalBtn1Click();
  void SetVerOpt1Click();
  void DOSboxVerClick();
  void DOSboxtempClick();
  void HelponViewing1Click();
  void ULVO1Click();
  void KALDREX1Click();
  void AboutBoxIconClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPages();
  void BuildMenus();
  void FormResize();
  bool laidOut_ = false;
  QSoundEffect* sound_ = nullptr;
  TBusyFocus busyFocus_;
};

}  // namespace kx
