// The translator's output on a model page (its markers, warnings and
// glosses) and the hand-over of a statement to the analysis window.
#include "editor/editform_gui.h"
#include "editor/editparts_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/infread.h"
#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "hardata/usehtmlhelp.h"
#include "platform/textutil.h"

namespace kx {
namespace {

// The plain cross-reference view used until a richer one is installed: the
// "~line:" marks are links that close it with their line.
int PlainCrossRef(QWidget* owner, const TCrossRefRequest& r, int& finalFont) {
  // The dialog lives on the stack and exec runs it modally, so the click handler below may hold
  // line and d by reference: both outlive each click.
  QDialog d(owner);
  d.setWindowTitle(BytesText(r.Caption));
  d.setGeometry(r.Geometry);
  auto* view = new QTextBrowser(&d);
  // With opening off, a click doesn't make the browser navigate. It only emits anchorClicked,
  // which the handler below turns into a line number.
  view->setOpenLinks(false);
  view->setHtml(BytesText(CrossRefHtml(r.Text)));
  QFont f = view->font();
  // QFont wants a point size above 0, so a request without one keeps the browser's own size.
  if (r.FontSize > 0) f.setPointSize(r.FontSize);
  view->setFont(f);
  QPalette pal = view->palette();
  pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
  view->setPalette(pal);
  // 0 means that no line was chosen. It stays so when the dialog is closed without a click, and
  // toInt also gives 0 for a link that is not a number; ShowCrossRef jumps only for a line above
  // 0.
  int line = 0;
  QObject::connect(view, &QTextBrowser::anchorClicked, &d, [&](const QUrl& u) {
    line = u.toString().toInt();
    d.accept();
  });
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(view);
  d.exec();
  // Read after exec, so that a size the user reached by zooming in the view goes back to the
  // caller, which may keep it.
  finalFont = view->font().pointSize();
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------
// Translator output

void TEditorForm::TranslatorOutputCheck(TEditorEntry& e) {
  // Closing a page moves the pages behind it down by one, so this loop relies on ListingPages
  // giving an order in which the indices still to come stay right.
  const std::vector<int> listings = pages_.ListingPages(e);
  for (const int i : listings) CloseTab(i, false);
  if (!listings.empty()) {
    // The page is looked up again by its address, since its index may have moved. When it isn't
    // found, e no longer refers to a live entry and must not be touched.
    const int found = pages_.IndexOf(&e);
    if (found < 0) {  // the model's own page went with them
      ShowMsg(MsgKind::Error, "Program Error closing INF files", false, 88888890);
      return;
    }
    // CloseTab brought some other page to the front, while NextErrFrom below works on the active
    // one.
    SelectTab(found);
  }
  const TTranslatorReport report =
      CheckTranslatorOutput(e, PageLines(e.Memo), [this](const std::string& t, int code) { StatusMsg(t, code); });
  // Marking comes before the jump because NextErrFrom finds errors by reading the indicators back
  // from the page, not from the report.
  MarkErrors(e, report.Markers);
  if (!report.JumpToFirstError) return;
  e.Memo->setCursorPosition(0, 0);
  // From "before line 1", so that an error on line 1 is found too.
  NextErrFrom(0);
}

void TEditorForm::MarkErrors(TEditorEntry& e, const std::vector<TMarker>& markers) {
  QsciScintilla* m = e.Memo;
  // Keeps the handlers that NewTab connected from running while the ranges are filled.
  QSignalBlocker block(m);
  for (const TMarker& mk : markers) {
    const long pos = m->positionFromLineIndex(mk.Line - 1, mk.Col);
    // The indicator and its value are state of the control that the fill uses, so both are set
    // before it. The message number is stored as the value, and must not be 0: Markers takes 0 for
    // unmarked text.
    m->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kMarkerIndicator));
    m->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE, static_cast<unsigned long>(mk.MsgNo));
    m->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(pos),
                     static_cast<long>(mk.Length));
  }
}

std::vector<TEditorForm::TMarker> TEditorForm::Markers() const {
  std::vector<TMarker> out;
  TEditorEntry* e = ActiveEntry();
  if (!e) return out;
  QsciScintilla* m = e->Memo;
  const long len = m->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  long pos = 0;
  // Goes from one run of equal indicator value to the next. In a page of 100 bytes with the value
  // 7 on positions 20 to 22, the steps are 0 to 20 (value 0, skipped), 20 to 23 (a marker of
  // length 3) and 23 to 100 (skipped). Touching markers with the same number come back as one.
  while (pos < len) {
    long end = m->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, static_cast<unsigned long>(kMarkerIndicator), pos);
    long v = m->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, static_cast<unsigned long>(kMarkerIndicator), pos);
    // An end that does not lie beyond pos is taken as the rest of the page; without this the loop
    // would stand still.
    if (end <= pos) end = len;
    if (v != 0) {
      int line = 0, index = 0;
      m->lineIndexFromPosition(static_cast<int>(pos), &line, &index);
      // The line goes back to counting from 1, which makes this the reverse of MarkErrors.
      out.push_back({line + 1, index, static_cast<int>(end - pos), static_cast<int>(v)});
    }
    pos = end;
  }
  return out;
}

void TEditorForm::NextErrButtonClick() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  int line = 0, index = 0;
  e->Memo->getCursorPosition(&line, &index);
  // The caret's line counted from 1 goes in. As NextErrFrom leaves the caret on the error it
  // found, repeated clicks move down the page.
  NextErrFrom(line + 1);
}

void TEditorForm::NextErrFrom(int caretLine) {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return;
  if (!e->InfoAvailable) {
    StatusMsg(kNoInfoStatus, 2);
    return;
  }
  StatusMsg("Searching for errors......", 1);
  // Read from the page at each call, as indicators move with the text. best below points into this
  // vector, which must therefore live to the end of the method.
  const auto markers = Markers();
  const TMarker* best = NextMarkerBelow(markers, caretLine);
  if (!best) {
    StatusMsg("No more errors", 1);
    return;
  }
  QsciScintilla* m = e->Memo;
  m->setCursorPosition(best->Line - 1, best->Col);
  // Read after the caret was set, because that may already have scrolled the page.
  const int first = m->firstVisibleLine();
  const int onScreen = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  if (best->Line - 1 >= first + onScreen - 3) m->setFirstVisibleLine(first + 3);
  // Sent last, so that the error's text takes the place of the search message.
  StatusMsg(e->Info.Error(best->MsgNo).Msg, 0);
}

void TEditorForm::ShowMarkerMessageAtCaret() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  const long pos = m->positionFromLineIndex(line, index);
  const long v = m->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, static_cast<unsigned long>(kMarkerIndicator), pos);
  // The value is 0 where the caret stands on no marker. An empty message leaves the status panel
  // as it is.
  if (const std::string msg = MarkerMessage(e->Info, v); !msg.empty()) StatusMsg(msg, 0);
}

void TEditorForm::GoToLine(int n) {
  TEditorEntry* e = ActiveEntry();
  if (!e || n < 1) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  // The line left and the line reached are both bookmarked, so that ListBookmarks can lead back.
  AddBookmark();
  // The caret first goes up to three lines further, so that the target is shown with some text
  // below it, and then back. For n = 50 it visits index 52, then 49; for n = 98 in a page of 100
  // lines the first stop is held at index 99.
  m->setCursorPosition(std::min(n + 3, m->lines()) - 1, 0);
  m->setCursorPosition(n - 1, 0);
  AddBookmark();
}

void TEditorForm::ShowCrossRef(const TGlossView& v) {
  // A view with nothing to show may still carry a message, and only that is passed on.
  if (!v.Shown()) {
    if (!v.Status.empty()) StatusMsg(v.Status, v.StatusCode);
    return;
  }
  TCrossRefRequest r;
  r.Caption = v.Caption;
  r.Text = v.Text;
  r.HelpContext = v.Help;
  r.FontSize = GlossFontSize(Settings);
  const QRect g = geometry();
  // The box follows from the window's place, the line height in the gloss font and the number of
  // lines, so the font size has to be known first.
  const TLayoutRect box = CrossRefRect({g.left(), g.top(), g.width(), g.height()},
                                       QFontMetrics(EditorFont(r.FontSize)).lineSpacing(), v.Lines);
  r.Geometry = QRect(box.Left, box.Top, box.Width, box.Height);
  // Starts at the size asked for, so a view that doesn't set it leaves the size unchanged.
  int finalFont = r.FontSize;
  const int line = Peripherals.CrossRef ? Peripherals.CrossRef(r, finalFont)
                                        : PlainCrossRef(this, r, finalFont);
  if (v.KeepFont) KeepGlossFontSize(Settings, finalFont);
  if (line > 0) GoToLine(line);
}

int TEditorForm::CaretLine(const TEditorEntry& e) const {
  int line = 0, index = 0;
  e.Memo->getCursorPosition(&line, &index);
  return line + 1;
}

void TEditorForm::SeeWarningsButtonClick() {
  if (const TEditorEntry* e = ActiveEntry()) ShowCrossRef(WarningsView(*e));
}

void TEditorForm::GlossButtonClick() {
  const TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const int line = CaretLine(*e);
  int index = 0, ignored = 0;
  e->Memo->getCursorPosition(&ignored, &index);
  // CaretLine counts from 1 and the control from 0, hence the step back. UpperAscii is applied
  // before the word is looked up.
  const std::string word = UpperAscii(TextBytes(e->Memo->wordAtLineIndex(line - 1, index)));
  // Measured in the font size that ShowCrossRef will use, so that the width worked out for the
  // text fits the window it appears in.
  const int charWidth = QFontMetrics(EditorFont(GlossFontSize(Settings))).averageCharWidth();
  ShowCrossRef(GlossView(*e, word, line, GlossWidth(geometry().width(), charWidth)));
}

void TEditorForm::BriefGloss1Click() {
  if (const TEditorEntry* e = ActiveEntry()) ShowCrossRef(BriefGlossView(*e, CaretLine(*e)));
}

void TEditorForm::ViewInfButtonClick() {
  const TEditorEntry* e = ActiveEntry();
  if (!e) return;
  std::string inf, status;
  // inf is used when the call succeeds, status when it fails.
  if (InfPageOf(*e, inf, status))
    OpenEditorFile(inf);
  else
    StatusMsg(status, 2);
}

// ---------------------------------------------------------------------------
// Statement index and hand-over

TMemoText TEditorForm::MemoText(QsciScintilla* m) const {
  TMemoText t;
  const int n = m->lines();
  t.Lines.reserve(static_cast<std::size_t>(n));
  t.LineStarts.reserve(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) {
    t.Lines.push_back(MemoLineBytes(m, l));
    // Starts are the control's positions and count the line ends that Lines leaves out. Lines "ab"
    // and "c" parted by a single line feed start at 0 and 3. This lets a selection given as
    // positions be matched to lines.
    t.LineStarts.push_back(static_cast<int32_t>(
        m->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(l))));
  }
  return t;
}

bool TEditorForm::SetUpLineToStatementInfo() {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return false;
  // Other pages give false silently; a model page without its info also tells the user what to do.
  if (!e->InfoAvailable) {
    ShowMsg(MsgKind::Information, "First run Check");
    return false;
  }
  return handOver_.SetUpLineTable(e->Memo->lines());
}

TPopupState TEditorForm::PopupMenu1Popup() {
  // The window's state is gathered into plain input, ComputePopup decides from it, and the loop at
  // the end only carries the result over to the menu items.
  TPopupInput in;
  in.ToggleGroupActive = analyse_ && analyse_->ToggleGroupActive();
  in.TabsVisible = TabsVisible();
  TEditorEntry* e = ActiveEntry();
  in.ActiveKind = e ? e->Kind : -1;
  in.Index = &handOver_.Index();
  in.CoeffValueMode = handOver_.CoeffValueMode();
  // Done before the page is tested, so that on a page that is no model an earlier selection can't
  // be handed over.
  handOver_.ForgetSelection();
  if (in.TabsVisible && e && e->Kind == fkModel) {
    const long s = e->Memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long t = e->Memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    // The text is passed as a function because MemoText walks the whole page; it runs only if
    // Select calls it. Start 120 and end 150 give a length of 30, no selection a length of 0.
    in.SelectionOk = handOver_.Select(*e, [&] { return MemoText(e->Memo); }, static_cast<int32_t>(s),
                                      static_cast<int32_t>(t - s));
    in.Sel = handOver_.Selection();
  }
  in.HasAnalysis = analyse_ != nullptr;
  popupState_ = ComputePopup(in);
  for (int i = 0; i < kNumPopupItems; ++i) {
    const auto k = static_cast<std::size_t>(i);
    popupItems_[k]->setVisible(popupState_.Visible[k]);
    popupItems_[k]->setEnabled(popupState_.Enabled[k]);
    popupItems_[k]->setText(BytesText(popupState_.Caption[k]));
  }
  return popupState_;
}

void TEditorForm::LoadIntoAnalyse(bool evaluate, bool toggleGroup, const std::string& command) {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return;
  TStatementHandOver h;
  // No selection is passed here: HandOver works from what handOver_ holds, which PopupMenu1Popup
  // renews each time the menu opens.
  if (!handOver_.HandOver(e->InfoAvailable, command, h)) return;
  if (analyse_)
    analyse_->LoadStatementFromQuillet(PageLines(e->Memo), h.StartLine, h.EndLine, h.StartCol, h.EndCol,
                                       h.SelStartLine, h.SelEndLine, h.SelStartCol, h.SelEndCol, h.Info,
                                       h.PostSim, evaluate, toggleGroup, h.Command);
}

void TEditorForm::UseCoeffValueMode(const std::string& mode) {
  // Set first, since Dravik1Click reads the mode back to place the check marks.
  handOver_.SetCoeffValueMode(mode);
  Dravik1Click();
  AnalysisHelp([&] { ShowCoeffModeMessage(mode); });
}

void TEditorForm::ShowCoeffModeMessage(const std::string& mode) {
  constexpr int kCoeffModeHelp = 8145;  // the analysis help's, asked through AnalysisHelp
  ShowMsg(MsgKind::Information, CoeffModeMessage(mode), true, kCoeffModeHelp);
}

void TEditorForm::UpdateFrontItems() {
  const bool front = analyse_ && !analyse_->ToggleGroupActive();
  if (dravikItems_[3]) dravikItems_[3]->setEnabled(front);
  if (dravikItems_[4]) dravikItems_[4]->setEnabled(front);
}

void TEditorForm::Dravik1Click() {
  const bool post = analyse_ && analyse_->HasPostSimValues();
  UpdateFrontItems();
  for (int i = 0; i < 3; ++i) dravikItems_[static_cast<std::size_t>(i)]->setEnabled(post);
  // The marks follow the stored mode even while the items are disabled, so they are right once the
  // values arrive.
  const std::array<bool, 3> checks = CoeffModeChecks(handOver_.CoeffValueMode());
  for (std::size_t i = 0; i < checks.size(); ++i) dravikItems_[i]->setChecked(checks[i]);
}

}  // namespace kx
