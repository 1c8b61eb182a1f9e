// The editor window's settings and fonts, and printing a page with them.
#include "editor/editform_gui.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "editor/edprops_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/printsetup_gui.h"
#include "foundations/vyutil.h"
#include "hardata/usehtmlhelp.h"
#include "editor/vldlexer_gui.h"

namespace kx {
// ---------------------------------------------------------------------------
// Settings and fonts

std::string TEditorForm::IniName() const {
  // An attached analysis window names the settings file; otherwise the fallback name counts. DoIni
  // does nothing when the result is empty.
  return analyse_ ? analyse_->QuilletIniName() : FallbackIniName;
}

TOwnFiles TEditorForm::EditorOwnFiles() const {
  TOwnFiles own = analyse_ ? analyse_->OwnFiles() : TOwnFiles{};
  // Both names are listed, as the fallback file belongs to the editor even while the other is in
  // use. Without an analysis window the same name goes in twice.
  own.Files.insert(own.Files.end(), {IniName(), FallbackIniName});
  return own;
}

QFont TEditorForm::EditorFont(int pointSize) const {
  return FixedPitchFont(QFont(BytesText(Settings.FontName), pointSize));
}

void TEditorForm::SetParserFont() {
  const QFont base = EditorFont(Settings.FontSize);
  for (QsciLexer* p : parsers_) {
    p->setDefaultFont(base);
    for (int s = 0; s < 128; ++s) {
      // A lexer gives an empty description for a style number it doesn't use.
      if (p->description(s).isEmpty()) continue;
      QFont f = p->font(s);
      // Only family and size are replaced, so bold and italic from the colour scheme stay.
      f.setFamily(base.family());
      f.setPointSize(Settings.FontSize);
      p->setFont(f, s);
    }
  }
}

void TEditorForm::ApplyEditorFont() { SetParserFont(); }

void TEditorForm::DoIni(bool write) {
  const std::string name = IniName();
  if (name.empty()) return;
  std::array<std::string, kNumParsers> schemes;
  // Taken from the parsers before the branch because both ways need them: writing stores them,
  // reading keeps them as defaults and passes them on as the starting values.
  for (int i = 0; i < kNumParsers; ++i)
    schemes[static_cast<std::size_t>(i)] = SaveLexerScheme(*parsers_[static_cast<std::size_t>(i)]);
  Settings.VldExe = VldExe;
  if (write) {
    Settings.DefPath = DefPath;
    WriteEditorIni(name, Settings, schemes, OnIni);
    return;
  }
  // What the parsers show before the file is read is what Restore Defaults brings back.
  builtInSchemes_ = schemes;
  ReadEditorIni(name, Settings, schemes, OnIni);
  DefPath = Settings.DefPath;
  VldExe = Settings.VldExe;
  for (int i = 0; i < kNumParsers; ++i)
    LoadLexerScheme(*parsers_[static_cast<std::size_t>(i)], schemes[static_cast<std::size_t>(i)]);
  // Comes after the schemes, so that the font settings just read win over fonts the schemes may
  // have set.
  SetParserFont();
}

void TEditorForm::RestoreDefaults1Click() {
  Settings.FontName = kFixedFontName;
  for (int i = 0; i < kNumParsers; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A scheme is empty until DoIni has read once; the parser then keeps what it has. The font
    // size is not reset here, only the font name and the schemes.
    if (!builtInSchemes_[k].empty()) LoadLexerScheme(*parsers_[k], builtInSchemes_[k]);
  }
  SetParserFont();
}

void TEditorForm::SpinFont(int delta) {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  // Counts from the size the front page's lexer has now, or from the settings for a page without
  // one. At 10, a delta of 1 asks for 11, which ClampFontSize may still limit; a result equal to
  // the current setting ends the method.
  const int size = ClampFontSize(std::abs(e->Memo->lexer() ? e->Memo->lexer()->defaultFont().pointSize()
                                                           : Settings.FontSize) + delta);
  if (size == Settings.FontSize) return;
  Settings.FontSize = size;
  SetParserFont();
  FlashPanelTimerTimer();  // plain text, not a coloured message
  flashPanel_->setText(BytesText(" Font size is " + std::to_string(size)));
}

void TEditorForm::Properties1Click() {
  TEditorEntry* e = ActiveEntry();
  if (!e || !e->Memo->lexer()) return;
  TEditorPropsDlg dlg(*e->Memo->lexer(), QFont(BytesText(Settings.FontName), Settings.FontSize), this);
  AddHelpKey(&dlg, [] { ShowHelpContext(445672); });
  // An installed dialog hook stands in for exec, and false from it counts as a cancel.
  if (Peripherals.PropertiesDialog ? !Peripherals.PropertiesDialog(dlg) : dlg.exec() != QDialog::Accepted)
    return;
  dlg.Apply();
  e->Memo->setTabWidth(8);
  const QFont f = dlg.ChosenFont();
  // The font goes into the settings, not just into this page's lexer, so that SetParserFont gives
  // it to the parsers of the other page kinds too.
  Settings.FontSize = ClampFontSize(f.pointSize());
  Settings.FontName = TextBytes(f.family());
  SetParserFont();
}

// ---------------------------------------------------------------------------
// Printing

bool TEditorForm::PrintActive(QPrinter& printer) {
  TEditorEntry* e = ActiveEntry();
  if (!e) return false;
  QsciScintilla* m = e->Memo;
  TPrintChoice c;
  c.Orientation = printOrientation_;
  c.FontSize = Settings.PrintFontSize;
  c.SelectionEnabled = m->hasSelectedText();
  c.Mono = Settings.PrintMono;
  c.Syntax = Settings.PrintSyntax;
  c.PrinterLabel = "Printer: " + PrinterDescription(printer);
  // Remembered because the dialog gets the printer itself and may turn it; a cancel and a finished
  // job both put this back.
  const QPageLayout::Orientation previous = printer.pageLayout().orientation();
  // Without a dialog hook the choices of the last print are used as they stand.
  if (Peripherals.PrintDialog && !Peripherals.PrintDialog(c, printer)) {
    // a set-up accepted before the cancel keeps its orientation
    printOrientation_ = c.Orientation;
    printer.setPageOrientation(previous);
    return false;
  }
  printOrientation_ = c.Orientation;
  Settings.PrintFontSize = c.FontSize;
  Settings.PrintMono = c.Mono;
  Settings.PrintSyntax = c.Syntax;
  printer.setPageOrientation(c.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Our printer prints what the memo shows: the print font size and, without
  // highlighting, the plain-text styles.
  QsciLexer* lexer = m->lexer();
  // From here to the restoring block the shared settings and parsers carry the print size. A
  // return in between would leave the screen with it.
  const int screenSize = Settings.FontSize;
  Settings.FontSize = c.FontSize;
  SetParserFont();
  if (!c.Syntax) m->setLexer(parsers_[1]);
  StatusMsg("Wait...Printing", 1);
  // Only a QsciPrinter can print the control. With another printer ok stays false and the message
  // prepared below is shown.
  QsciPrinter* qp = dynamic_cast<QsciPrinter*>(&printer);
  bool ok = false;
  std::string err = "Cannot print on " + PrinterDescription(printer);
  if (qp) {
    qp->setColorMode(c.Mono ? QPrinter::GrayScale : QPrinter::Color);
    qp->setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    // For printRange, -1 stands for the first and the last line of the page. A selection from line
    // index 9 to 14 prints these lines whole, even if it starts or ends within one.
    int from = -1, to = -1;
    if (c.SelectionOnly && m->hasSelectedText()) {
      int l1, i1, l2, i2;
      m->getSelection(&l1, &i1, &l2, &i2);
      from = l1;
      to = l2;
    }
    // The control's own print starts its painter unchecked: a file or
    // printer that cannot be opened would pass as printed.
    ok = PrintWhole(
        *qp, [&](QPainter& painter) { return qp->printRange(m, painter, from, to) > 0; }, err);
  }
  // The screen is restored before the result is looked at, so a failed job leaves the page as it
  // was too.
  if (!c.Syntax) m->setLexer(lexer);
  Settings.FontSize = screenSize;
  SetParserFont();
  printer.setPageOrientation(previous);
  if (!ok) {
    // err is empty when the user chose not to replace the file
    StatusMsg(err.empty() ? "Not printed" : "Printing failed", 2);
    if (!err.empty()) ShowMsg(MsgKind::Error, err);
    return false;
  }
  StatusMsg("Printing finished", 1);
  return true;
}

QPrinter& TEditorForm::Printer() {
  // Made on first use. The reference is good only until PrintButtonClick puts a new printer in its
  // place.
  if (!printer_) printer_ = std::make_unique<QsciPrinter>();
  return *printer_;
}

void TEditorForm::PrintButtonClick() {
  if (!ActiveEntry()) return;
  if (PrintActive(Printer())) return;
  // A printer that failed refuses every later job: a fresh one keeps the
  // choices.
  auto fresh = std::make_unique<QsciPrinter>();
  // Reached after a cancel as well, since PrintActive returns false for both. The choices are
  // copied while the old printer still exists; the move then frees it.
  CopyPrinterChoice(*printer_, *fresh);
  printer_ = std::move(fresh);
}

}  // namespace kx
