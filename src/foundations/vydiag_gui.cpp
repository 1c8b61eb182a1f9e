/*
 * Shows the diagnostics report in a fixed-size modal dialog, from which it can be copied to the
 * clipboard or saved as text. ShowDiagnostics builds the report first, adding the screen and font
 * values that need a running application to the machine's probes, and puts it in the memo before
 * the dialog runs. The first show event queues one translator run, and a 100 ms timer polls run_
 * until that run ends and its lines are appended. Copy and save read the memo, not the original
 * string, so they take in whatever has been appended by then.
 */
#include "foundations/vydiag_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/savename_gui.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/savename.h"
#include "foundations/txtfile.h"
#include "platform/outputcheck.h"
#include "platform/process.h"
#include "platform/pathname_gui.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

constexpr int kDiagClientWidth = 592;
constexpr int kClientHeight = 471;
constexpr int kMargin = 8;

QString DiagLatin1(const std::string& s) {
  return BytesText(s);
}

}  // namespace

// Without a primary screen the three screen fields keep the values SystemDiagProbes gave them.
TDiagProbes WindowedDiagProbes() {
  TDiagProbes p = SystemDiagProbes();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // Adding 0.5 before the cast rounds to the nearest whole number: 95.9 gives 96, where a plain
    // cast would give 95.
    p.ScreenDpi = static_cast<int>(s->logicalDotsPerInch() + 0.5);
    p.ScreenWidth = s->geometry().width();
    p.ScreenHeight = s->geometry().height();
  }
  const QFont menu = QApplication::font("QMenu");
  p.MenuFontName = TextBytes(menu.family());
  // Qt gives -1 here when the font's size was set in pixels instead of points.
  p.MenuFontSize = menu.pointSize();
  const QFontMetrics fm(menu);
  // The pitch is measured, not asked of the font: a narrow and a wide letter advance equally only
  // when the font is fixed.
  p.MenuFontFixed = fm.horizontalAdvance(QLatin1Char('i')) == fm.horizontalAdvance(QLatin1Char('m'));
  DefaultFontName(p.DefaultFontName);
  return p;
}

void BuildDiagnosticsReport(const std::string& programName, const std::string& tempDir,
                            const std::string& keepDir, const std::string& iniName, double version,
                            std::string& report) {
  BuildDiagnosticsReportFrom(WindowedDiagProbes(), programName, tempDir, keepDir, iniName, version, report);
}

// Lays the window out by hand: the panel is sized from the top, the buttons from the bottom, and
// the memo takes the height left between them.
TvyDiagForm::TvyDiagForm(const std::string& tempDir, QWidget* parent)
    : QDialog(parent), tempDir_(tempDir) {
  setObjectName(QStringLiteral("vyDiagForm"));
  setWindowTitle(QStringLiteral(" Diagnostics"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  QFont f;
  SetDefaultFont(f);
  setFont(f);
  setFixedSize(kDiagClientWidth, kClientHeight);
  const int inner = kDiagClientWidth - 2 * kMargin;
  Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("Panel"));
  Panel->setFrameShape(QFrame::StyledPanel);
  ExplainLabel = new QLabel(Panel);
  ExplainLabel->setObjectName(QStringLiteral("ExplainLabel"));
  ExplainLabel->setWordWrap(true);
  ExplainLabel->setText(QStringLiteral(
      "If you would like to report a problem, please copy the contents of the memo below into "
      "your email describing the problem, or save the contents as a file and attach it."));
  // The wrapped height depends on font, text and width, so it is asked for after all three are
  // known. The width is 592 - 16 = 576 inside the window margins, less 16 inside the panel, so
  // 560.
  const int labelHeight = ExplainLabel->heightForWidth(inner - 2 * kMargin);
  Panel->setGeometry(kMargin, kMargin, inner, labelHeight + 2 * kMargin);
  ExplainLabel->setGeometry(kMargin, kMargin, inner - 2 * kMargin, labelHeight);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  SaveBtn = new QPushButton(QStringLiteral("&Save"), this);
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  const int bh = OKBtn->sizeHint().height();
  const int bw = 90;
  const int btop = kClientHeight - kMargin - bh;
  CopyBtn->setGeometry(kMargin, btop, bw, bh);
  SaveBtn->setGeometry(2 * kMargin + bw, btop, bw, bh);
  // OK stands at the right edge, x = 592 - 8 - 90 = 494; the other two stand at 8 and 106 from the
  // left.
  OKBtn->setGeometry(kDiagClientWidth - kMargin - bw, btop, bw, bh);
  const int memoTop = Panel->geometry().bottom() + kMargin;
  Memo->setGeometry(kMargin, memoTop, inner, btop - kMargin - memoTop);
  Timer = new QTimer(this);
  // Only the interval is set here. StartVeldoRun starts the timer, and only once there is a run to
  // poll.
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] { PollVeldo(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->geometry().center() - QPoint(kDiagClientWidth / 2, kClientHeight / 2));
}

// A translator still running is left to finish; its files stay in place.
TvyDiagForm::~TvyDiagForm() { ReleaseProcess(run_.Process); }

// Replaces the memo's whole text, so it must come before any AddLine, whose lines would otherwise
// be lost.
void TvyDiagForm::SetReport(const std::string& report) {
  QString text = DiagLatin1(report);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo->setPlainText(text);
  Memo->moveCursor(QTextCursor::Start);
  Memo->ensureCursorVisible();
}

void TvyDiagForm::AddLine(const std::string& line) { Memo->appendPlainText(DiagLatin1(line)); }

void TvyDiagForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The zero timer puts the start off until control is back in the event loop, so showing the
  // window does not wait for the program search and launch. Later show events find runTried_ set
  // and queue nothing.
  if (!runTried_) QTimer::singleShot(0, this, [this] { StartVeldoRun(); });
}

void TvyDiagForm::StartVeldoRun() {
  if (runTried_) return;
  // Set before the first attempt, so a failed start is not repeated when the window is shown
  // again.
  runTried_ = true;
  std::string zk;
  GetZKDir(zk);
  // With no package folder the memo stays as it is, without an error line.
  if (zk.empty()) return;
  const std::string veldo = FindProgramInFolder(zk, "VELDO.EXE");
  if (veldo.empty()) {
    AddLine("Could not locate file: " + JoinPath(zk, "veldo"));
    return;
  }
  std::string err;
  if (SeekVeldoReport(veldo, tempDir_, run_, err))
    Timer->start();
  else
    AddLine("Error: " + err);
}

void TvyDiagForm::PollVeldo() {
  std::vector<std::string> lines;
  // Until the run has ended nothing changes and the timer simply ticks on.
  if (!PollVeldoRun(run_, lines)) return;
  // An ended run must not be polled again, so the timer stops before its lines are added.
  Timer->stop();
  for (const std::string& l : lines) AddLine(l);
  // The view goes back to the top, so the appended section does not leave the reader at the end of
  // the report.
  Memo->verticalScrollBar()->setValue(0);
  Memo->moveCursor(QTextCursor::Start);
}

void TvyDiagForm::CopyBtnClick() { QApplication::clipboard()->setText(EditorText(Memo)); }

bool TvyDiagForm::SaveMemo(const std::string& file, std::string& err) const {
  TextFile out;
  if (!TxtCreate(out, file, err)) return false;
  // Each text block of the memo is one line of the file.
  for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next())
    out.WriteLine(TextBytes(b.text()));
  // err comes from TxtCreate or from here; the save counts as done only when the close succeeds.
  return TxtClose(out, err);
}

// ChooseSaveAsName drives the exchange through two callbacks: ask shows the dialog for a proposed
// name, and writeIt tries the chosen one and reports whether it was written.
void TvyDiagForm::SaveBtnClick() {
  QFileDialog dlg(this, QStringLiteral(" Save Diagnostic File"));
  dlg.setObjectName(QStringLiteral("SaveDialog"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  // A name that cannot be written is told, and the dialog comes back at it.
  const auto writeIt = [&](std::string& chosen) {
    std::string err;
    if (SaveMemo(chosen, err)) return true;
    ShowMsg(MsgKind::Error, err);
    return false;
  };
  const auto ask = [&](const std::string& start) {
    // A bare name such as "Diag.txt" holds no folder, so the dialog then stays in the folder it
    // already shows.
    if (start.find('/') != std::string::npos) dlg.setDirectory(DialogFolder(start));
    ProposeFileName(dlg, QStringToPath(QFileInfo(PathToQString(start)).fileName()));
    return ExecSaveDialog(dlg);
  };
  ChooseSaveAsName("Diag.txt", writeIt, TOwnFiles{}, ask);
}

void ShowDiagnostics(const std::string& programName, const std::string& tempDir,
                     const std::string& keepDir, const std::string& iniName, double version,
                     int helpContext) {
  TvyDiagForm form(tempDir, BoxOwner());
  // The number is captured by value, as the key handler runs later, while the dialog is open. Zero
  // or less installs no help key.
  if (helpContext > 0) AddHelpKey(&form, [helpContext] { ShowHelpContext(helpContext); });
  std::string report;
  BuildDiagnosticsReport(programName, tempDir, keepDir, iniName, version, report);
  form.SetReport(report);
  // Blocks until the dialog is closed. The form is a local, so its destructor then releases a
  // translator run that is still going.
  form.exec();
}

}  // namespace kx
