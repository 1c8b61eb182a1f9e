/*
 * Builds the dialog that edits one user button and shows what its placeholders expand to. The
 * constructor fills the fields from the button's record, and StoreEdits writes them back through
 * SetUsrBtn. OK stores and closes; Preview stores, prepares the button and shows the result while
 * the dialog stays open. Only the table in memory changes here, nothing is written to the ini
 * file.
 */
#include "editor/usrbtn1_gui.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundations/bytetext_gui.h"
#include "editor/usrbtn1.h"
#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"

namespace kx {
namespace {

QString Usrbtn1L1(const std::string& s) { return BytesText(s); }
// Reverses BytesText, used for the title, while the other fields pair PathToQString with
// QStringToPath. A field has to be filled and read back with the same pair, or its bytes may
// change on the way.
std::string Trim(const QLineEdit* e) { return TextBytes(e->text().trimmed()); }
// The command, its folder and its parameters hold names of files.
std::string TrimmedPath(const QLineEdit* e) { return QStringToPath(e->text().trimmed()); }

}  // namespace

TUserBtnDlg::TUserBtnDlg(QWidget* parent, const std::string& activeFile, const std::string& programFile, int n,
                         int helpContext)
    : QDialog(parent), active_(activeFile), program_(programFile), n_(n), help_(helpContext) {
  setObjectName("UserBtnDlg");
  setWindowTitle(" Configure User Button " + QString::number(n));
  QFont f(QApplication::font("QMenu").family());
  f.setPointSize(10);
  setFont(f);
  auto* file = new QLabel("Active file: " + PathToQString(activeFile), this);
  file->setObjectName("FileLabel");
  title_ = new QLineEdit(this);
  GuardByteText(title_);
  // The edits limit characters as typed, while SetUsrBtn cuts the converted bytes, so both limits
  // apply.
  title_->setMaxLength(8);
  cmd_ = new QLineEdit(this);
  parms_ = new QLineEdit(this);
  dir_ = new QLineEdit(this);
  for (auto* e : {cmd_, parms_, dir_}) e->setMaxLength(255);
  // For a number outside 1..3 the fields stay empty, and SetUsrBtn later ignores the store.
  if (const TUsrBtnRec* b = UsrBtn(n)) {
    title_->setText(Usrbtn1L1(b->Title));
    cmd_->setText(PathToQString(b->BtnCmd));
    dir_->setText(PathToQString(b->StrtDir));
    parms_->setText(PathToQString(b->Parms));
  }
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* help = new QPushButton("Help", this);
  auto* preview = new QPushButton("Preview", this);
  preview->setObjectName("PreviewBtn");
  // Enter in one of the edits triggers Preview, not OK, and so leaves the dialog open.
  preview->setDefault(true);
  auto* g = new QGridLayout(this);
  g->addWidget(file, 0, 0, 1, 2);
  g->addWidget(new QLabel("Button name (max 8 chars)", this), 1, 0);
  g->addWidget(title_, 1, 1);
  g->addWidget(new QLabel("Command to execute", this), 2, 0, 1, 2);
  g->addWidget(cmd_, 3, 0, 1, 2);
  g->addWidget(new QLabel("Parameters", this), 4, 0, 1, 2);
  g->addWidget(parms_, 5, 0, 1, 2);
  g->addWidget(new QLabel("Directory to start in (blank=dir of current file):", this), 6, 0, 1, 2);
  g->addWidget(dir_, 7, 0, 1, 2);
  auto* b = new QHBoxLayout;
  for (auto* w : {ok, cancel, help, preview}) b->addWidget(w);
  g->addLayout(b, 8, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelpContext(help_); });
  connect(preview, &QPushButton::clicked, this, [this] { PreviewClick(); });
  resize(385, 265);
  // Needs the size set just before: the centre of a 385 by 265 dialog is (192, 132), so over a
  // parent centred at (800, 500) its corner goes to (608, 368).
  if (parent) move(parent->geometry().center() - rect().center());
  cmd_->setFocus();
}

// SetUsrBtn takes the folder before the parameters, unlike the order of the fields on screen.
void TUserBtnDlg::StoreEdits() { SetUsrBtn(n_, Trim(title_), TrimmedPath(cmd_), TrimmedPath(dir_), TrimmedPath(parms_)); }

void TUserBtnDlg::OkClick() {
  StoreEdits();
  accept();
}

void TUserBtnDlg::PreviewClick() {
  // PrepareUsrBtn reads the table and not the fields, so the edits must be stored first.
  StoreEdits();
  PrepareUsrBtn(active_, program_, n_);
  const TUsrBtnTable& t = UsrBtnTable;
  ShowMsg(MsgKind::Information,
          "Active file:\n" + active_ + "\nCommand:\n" + t.ExpCmd + "\nParameters:\n" + t.ExpParms +
              "\nStart Dir:\n" + t.ExpStrtDir,
          true, kUsrBtnHelp);
}

void ConfigureUsrBtn(const std::string& activeFile, const std::string& programFile, int n, int helpContext,
                     QWidget* mainWindow) {
  TUserBtnDlg d(mainWindow, activeFile, programFile, n, helpContext);
  // Blocks until the dialog closes. The result is dropped, so a caller sees a change only in the
  // table.
  d.exec();
}

}  // namespace kx
