// The viewer window's outputs: copy, CSV export, print and the batch text.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QSpinBox>
#include <QPrinter>

#include "foundations/msgsink.h"
#include "hardata/simtab_gui.h"
#include "platform/inifile.h"
#include "viewer/exportdlg_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/taboutput.h"

namespace kx {

namespace {

std::string TrimName(const std::string& n) {
  auto e = n.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : n.substr(0, e + 1);
}

}  // namespace

void TOrvaneForm::Export_CopyClick() {
  if (ShownTab == nullptr) return;
  std::string text, err;
  bool ok = false;
  Waiting(true);
  RunWhileWaiting([&] { ok = TableAsTabText(*ShownTab, ExportFlags(ExportOpts), text, err); });
  if (ok) ok = PutTextOnClipboard(text, err);
  Waiting(false);
  if (!ok) ShowProgramError("Could not Complete Copy Operation", err, 10023);
}

void TOrvaneForm::Export_SaveClick() {
  if (ShownTab == nullptr) return;
  CheckDefPath();
  std::string name = ScreenState == 2 && CurHead ? TrimName(CurHead->Name) + ".csv"
                                                 : std::string("contents.csv");
  std::string backup;
  if (!GetSaveFileName(name, backup, 65572, 1, "Current Screen", DefPath)) return;
  std::string err;
  bool ok = false;
  Waiting(true);
  RunWhileWaiting([&] { ok = SaveTableAsCSV(*ShownTab, ExportFlags(ExportOpts), name, err); });
  Waiting(false);
  if (!ok) ShowProgramError("Can't Save File", err, 10023);
}

void TOrvaneForm::CopyOptions1Click() { ChooseCopyOptions(ExportOpts, 8388971, this); }

void TOrvaneForm::Export1Click() {
  Action("CopyOptions1")->setText(QString::fromLatin1(CopyOptionsCaption(ExportOpts).c_str()));
}

bool TOrvaneForm::PrintShownTable(QPrinter& printer, std::string& err) {
  if (ShownTab == nullptr) {
    err = "Nothing to print";
    return false;
  }
  printer.setDocName("Orvane Printout");
  printer.setPageOrientation(PrintOrientation == 1 ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
  const QFont font = PrintFont(ContentsTable->font(), PrintFontSize);
  const std::string title = ScreenState == 2 ? StatusText : std::string("Contents List");
  const std::string heading =
      "Orvane Printout from " + FileName + ", " +
      QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toStdString();
  Waiting(true);
  const bool ok = PrintTable(printer, font, *ShownTab, heading, title, err);
  Waiting(false);
  return ok;
}

void TOrvaneForm::File_PrintClick() {
  if (ShownTab == nullptr) return;
  if (!Printer) Printer = std::make_shared<QPrinter>();
  TPrntDlg d(Printer.get(), 10040, this);
  d.OrientGroup->button(PrintOrientation == 1 ? 1 : 0)->setChecked(true);
  d.PointSize->setValue(PrintFontSize);
  if (d.exec() != QDialog::Accepted) return;
  PrintOrientation = d.OrientGroup->checkedId() == 1 ? 1 : 0;
  PrintFontSize = d.PointSize->value();
  std::string err;
  if (!PrintShownTable(*Printer, err)) ShowProgramError("Printing Error", err, 10023);
}

bool TOrvaneForm::SaveDisplayAsText(const std::string& format, const std::string& fileName) {
  const int nd = NDecOfFormatText(format);
  if (nd >= 0) {
    NDec = nd;
    if (ScreenState == 2 && CurHead) {
      CurHead->ViewState[0] = NDec;
      if (NDecCombo->currentIndex() != NDec) {
        const QSignalBlocker block(NDecCombo);
        NDecCombo->setCurrentIndex(NDec);
      }
      ReDrawDataTable();
    }
  }
  if (ShownTab == nullptr) return false;
  std::string text, err;
  if (!TableAsTabText(*ShownTab, ExportFlags(ExportOpts), text, err)) return false;
  return ReplaceFileContents(fileName, text, err);
}

}  // namespace kx
