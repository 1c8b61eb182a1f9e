// Dravik's main window: the model-text editor (Quillet) with one page per
// file, the translator's output beside a model text, and the hand-over of
// statements to the analysis window.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/dravcmd.h"
#include "editor/edfile.h"
#include "editor/edpages.h"
#include "editor/edsave.h"
#include "editor/edtranslator.h"
#include "editor/edsettings.h"
#include "editor/handover.h"
#include "editor/stmtindex.h"
#include "editor/vldinfo.h"
#include "foundations/msgsink.h"

class QsciScintilla;
class QsciLexer;
class QPrinter;
class QsciPrinter;

namespace kx {
class IniFile;
struct TOwnFiles;
}

namespace kx {

class TVldLexer;
class TEditorPropsDlg;
class TBtn5;

// A page: its file's state and the text control that shows it.
struct TEditorEntry : TEditorFile {
  QsciScintilla* Memo = nullptr;  // owned by the page stack
  bool ModifiedShown = false;
};

// A cross-reference view request: warnings, glosses.
struct TCrossRefRequest {
  std::string Caption;
  std::string Text;
  int HelpContext = 0;
  int FontSize = 0;  // points
  QRect Geometry;
};

struct TPrintChoice {
  int Orientation = 0;  // 0 portrait, 1 landscape
  int FontSize = 9;
  bool SelectionOnly = false;
  bool SelectionEnabled = false;
  bool Mono = true;
  bool Syntax = true;
  std::string PrinterLabel;
};

// The services of other windows and dialogs that the editor calls. Each may
// be left empty; the editor then offers a plain form of its own or nothing.
struct TEditorPeripherals {
  TAskHook Ask;
  // "" when cancelled; the check callback refuses a name (the dialog stays).
  TSaveAsDialog SaveAsDialog;
  // Returns the line clicked (0 none) and the final font size.
  std::function<int(const TCrossRefRequest&, int& finalFontSize)> CrossRef;
  // Go-to-line list: the list lines and the edit text; returns the line or 0.
  std::function<int(const std::vector<std::string>& items, const std::string& edit, QPoint at)>
      GoToLine;
  // The print dialog; its set-up changes the printer given.
  std::function<bool(TPrintChoice&, QPrinter&)> PrintDialog;
  std::function<void()> FindDialog, ReplaceDialog, About;
  std::function<std::string()> Quotation, HintOfTheDay, DidYouKnow;
  // Runs the properties dialog instead of showing it modally (true: OK).
  std::function<bool(TEditorPropsDlg&)> PropertiesDialog;
};

class TEditorForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TEditorForm(QWidget* parent = nullptr);
  ~TEditorForm() override;

  // ---- start and close
  TDravikCmdLine CmdLine;
  // Keep and temp folders found by the caller; the placement file lies in the keep folder.
  void SetFolders(const std::string& keepDir, const std::string& tempDir,
                  const std::string& programDir);
  void SetAnalyseLink(TAnalyseLink* link) {
    analyse_ = link;
    if (link) endsProgram_ = true;
    UpdateFrontItems();
  }
  // Creates the analysis window when the editor is first shown (none: the
  // editor runs alone).
  std::function<TAnalyseLink*(TEditorForm*)> AnalyseFactory;
  TAnalyseLink* AnalyseLink() const { return analyse_; }
  TEditorPeripherals Peripherals;
  // Without an analysis window the editor's own settings file.
  std::string FallbackIniName;
  std::string VldExe;  // translator path, at most 255 characters
  void FindTranslator();
  bool FirstActivationDone() const { return !firstActivation_; }
  void RunFirstActivation();  // the once-only work of the first activation
  void FormActivate();        // every activation: the editor's help, then the first time's work
  std::string EditorHelpFile() const;
  std::string AnalysisHelpFile() const;
  // Runs a help call with the analysis window's help file, then returns to the editor's.
  void AnalysisHelp(const std::function<void()>& call);
  std::string PickedQuotation() const;
  QLabel* QuotationLabel() const { return quoteLabel_; }

  // ---- pages and files
  void OpenEditorFile(std::string name);
  int TabCount() const { return pages_.Count(); }
  int ActiveIndex() const;
  TEditorEntry* ActiveEntry() const;
  TEditorEntry* Entry(int i) const { return &pages_.At(i); }
  void SelectTab(int i);
  bool CloseTab(int i, bool ask);  // false when the user cancelled
  bool SaveEntry(TEditorEntry& e);
  void SaveButtonClick();
  // The File menu opens: the states of its items.
  void File1Click();
  void Saveas1Click();
  void Close1Click();
  void CloseAll1Click();
  void Backups1Click();
  const std::string& BackupLog() const { return saves_.BackupLog(); }
  std::string DefPath;
  bool TabsVisible() const;

  // ---- translator output
  void NextErrButtonClick();
  void SeeWarningsButtonClick();
  void GlossButtonClick();
  void BriefGloss1Click();
  void ViewInfButtonClick();
  void GoToLine(int line);
  void ShowMarkerMessageAtCaret();
  void NextErrFrom(int caretLine);  // the first marker below this line (1-based; 0 from the top)
  // Marker ranges of the active memo, as the page now shows them.
  using TMarker = kx::TMarker;
  std::vector<TMarker> Markers() const;

  // ---- statement index and hand-over
  const THandOverState& HandOverState() const { return handOver_; }
  bool SetUpLineToStatementInfo();
  TPopupState PopupMenu1Popup();  // sets the popup's items; returns what it showed
  QAction* PopupAction(TPopupItem i) const { return popupItems_[static_cast<std::size_t>(i)]; }
  void LoadIntoAnalyse(bool evaluate, bool toggleGroup, const std::string& command);
  void UseCoeffValueMode(const std::string& mode);
  void ShowCoeffModeMessage(const std::string& mode);
  void Dravik1Click();
  // The items that bring Dravik's other windows forward work only when there
  // is an analysis window (never in the editor on its own) and no group of
  // toggles is open.
  void UpdateFrontItems();
  QAction* DravikMenuAction(int i) const { return dravikItems_[static_cast<std::size_t>(i)]; }

  // ---- settings
  TEditorSettings Settings;
  void DoIni(bool write);
  // Further settings that go with the editor's (the user buttons).
  std::function<void(IniFile& ini, bool write)> OnIni;
  std::string IniName() const;
  // The files the editor keeps for itself, which no name of the user's may be.
  TOwnFiles EditorOwnFiles() const;
  std::array<QsciLexer*, kNumParsers> Parsers() const { return parsers_; }
  TVldLexer* VldLexer() const { return vldLexer_; }
  void ApplyEditorFont();
  void RestoreDefaults1Click();
  void SpinFont(int delta);
  void Properties1Click();

  // ---- messages, navigation, printing, layout
  void StatusMsg(const std::string& text, int code);  // 0 red, 1 green, 2 red + beep
  void StatusMsgText(const QString& text, int code);  // the same, any character
  QString StatusText() const;
  int StatusTimerInterval() const;
  int StatusPanelHeight() const;
  void FlashPanelClick();
  void FlashCaption(const std::string& text);
  std::string NormalCaption() const;
  int CaptionTimerInterval() const;
  void CaptionTimerTimer();
  void FlashPanelTimerTimer();
  struct TFindState {
    std::string LastSearch;  // as typed, UTF-8 (the search dialogs' SearchText)
    bool CaseSensitive = false, WholeWords = false, Backwards = false;
  } Find;
  void FindNext1Click();
  void AddBookmark();
  void ListBookmarks();
  bool PrintActive(QPrinter& printer);
  void PrintButtonClick();
  // The printer of the print button, with the choices of its last set-up.
  QPrinter& Printer();
  void Btn5Click(int layout);
  QWidget* StartPage() const { return startPage_; }
  QAction* MenuAction(const std::string& objectName) const;
  QToolButton* ToolButton(const std::string& name) const;
  bool ToolVisible(const std::string& name) const;
  QLabel* ModifiedPanel() const { return modifiedPanel_; }
  QLabel* InsertPanel() const { return insertPanel_; }
  QLabel* CaretPanel() const { return caretPanel_; }
  QWidget* StatusPanel() const { return statusPanel_; }
  QTabBar* FileTabs() const { return tabs_; }
  void UpdateStatus();

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  TAnswer Ask(MsgKind kind, const std::string& text, TAskButtons buttons, int help = 0);
  void BuildMenus();
  void BuildStatusPanel();
  void BuildStartPage();
  void NewTab(const std::string& name);
  void TranslatorOutputCheck(TEditorEntry& e);
  void MarkErrors(TEditorEntry& e, const std::vector<TMarker>& markers);
  std::vector<std::string> PageLines(QsciScintilla* memo) const;
  void RefreshVisibility();
  void SetToolVisible(const std::string& name, bool visible);
  void TabChanged(int index);
  // The view, else the status said in its place.
  void ShowCrossRef(const TGlossView& view);
  int CaretLine(const TEditorEntry& e) const;  // 1-based
  // The Save As dialog the window shows without one of Peripherals.
  std::string AskSaveAsName(const std::string& start, const std::string& filter,
                            const std::function<bool(std::string&)>& accept);
  TMemoText MemoText(QsciScintilla* memo) const;
  void SetParserFont();
  // The editor font at a size, fixed-pitch whatever fonts the machine has.
  QFont EditorFont(int pointSize) const;
  void LayoutStartPage();
  QAction* AddAction(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& key = {});
  // Drags of files, on the window or on a page: taken and handed to the
  // viewer at the drop. True when the event was a drag of files.
  bool TakeFileDrag(QEvent* e);

  TAnalyseLink* analyse_ = nullptr;
  TPageList<TEditorEntry> pages_;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* startPage_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QWidget* redRule_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  QLabel* didYouKnowLabel_ = nullptr;
  QLabel* quoteLabel_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QWidget* statusPanel_ = nullptr;
  QLabel* modifiedPanel_ = nullptr;
  bool saveEnabled_ = false;  // the hidden Save item's state, set as the File menu opens
  QLabel* insertPanel_ = nullptr;
  QLabel* caretPanel_ = nullptr;
  QLabel* flashPanel_ = nullptr;
  TBtn5* btn5_ = nullptr;
  QMenu* popup_ = nullptr;
  std::array<QAction*, kNumPopupItems> popupItems_{};
  std::array<QAction*, 5> dravikItems_{};
  std::array<QsciLexer*, kNumParsers> parsers_{};
  std::array<std::string, kNumParsers> builtInSchemes_;
  TVldLexer* vldLexer_ = nullptr;
  QTimer flashTimer_, captionTimer_;
  QString lastMsg_;
  int lastCode_ = 1;
  int normalStatusHeight_ = 22;
  std::string keepDir_, tempDir_, programDir_, placementFile_;
  bool firstActivation_ = true;
  bool closing_ = false;
  // With an analysis window this is Dravik's main window: its close ends the
  // program, whichever window was closed first.
  bool endsProgram_ = false;
  TEditorSaves saves_;
  THandOverState handOver_;
  int printOrientation_ = 0;
  std::unique_ptr<QsciPrinter> printer_;
  int leftTab_ = -1;
  TPopupState popupState_;
  bool shownOnce_ = false;
  std::map<std::string, QAction*> toolActions_;
};

}  // namespace kx
