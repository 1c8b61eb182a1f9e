/*
 * Shows an error message in a modal window with buttons to close it, ask for help or copy the
 * text. ShowErrorDialog builds the window, calls Setup to fill and size it, and only then runs it;
 * ErrorDialogWithCode takes the same path with the code appended. The constructor creates the
 * widgets without placing them, so Setup has to come before the window is shown.
 */
#include "hardata/errdilog_gui.h"

#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

QRect ScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a primary screen a fixed size stands in, so Setup can still compute a layout.
  return s != nullptr ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

std::string NoSpecificHelpText() {
  return "There is no specific help for this problem.\r\n"
         "If you think there is a bug in the program, use the Copy Message button to save the "
         "error message to the clipboard, and email the error message, together with the "
         "diagnostic report (see Help..About/Diagnostics) to the KALDREX developers "
         "[support@kaldrex.example].";
}

TErrDlg::TErrDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ErrDlg"));
  setWindowTitle(QStringLiteral("Error"));
  // With CustomizeWindowHint only the hints named here apply, so the title bar asks for a title
  // and no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(QFont(QStringLiteral("Arial")));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  // Plain text keeps characters such as "<" in a message from being read as markup.
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  CopyBtn = new QPushButton(QStringLiteral("Copy message"), this);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  CopyBtn->setToolTip(QStringLiteral("Copy message to clipboard for use in bug report"));
  CloseBtn->setDefault(true);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyBtnClick(); });
}

void TErrDlg::Setup(const std::string& message, int helpContext) {
  const QRect screen = ScreenRect();
  const int width = screen.width() / 2;
  helpContext_ = helpContext;
  resize(width, height());
  const int clientWidth = width;
  Label1->setGeometry(10, 10, clientWidth - 20, 10);
  Label1->setText(MessageText(message));
  // The height depends on the wrapped text, so it is asked for after setText and with the width
  // the label really has.
  Label1->setFixedHeight(Label1->heightForWidth(clientWidth - 20));
  const int bh = HelpBtn->sizeHint().height();
  const int bw = std::max({CloseBtn->sizeHint().width(), HelpBtn->sizeHint().width(),
                           CopyBtn->sizeHint().width()});
  // The layout hangs on the label's bottom: a label 40 high ends at 49, so buttons 24 high start
  // at 73 and the window is 109 high.
  const int top = Label1->geometry().bottom() + bh;
  CloseBtn->setGeometry(10, top, bw, bh);
  HelpBtn->setGeometry(20 + bw, top, bw, bh);
  CopyBtn->setGeometry(30 + 2 * bw, top, bw, bh);
  HelpBtn->show();
  setFixedSize(width, top + (3 * bh) / 2);
  // The window is half the screen wide, so half its width is the left margin that centres it: on
  // 1920 pixels it is 960 wide and starts at 480.
  move(screen.left() + width / 2, screen.top() + (screen.height() - this->height()) / 2);
}

void TErrDlg::HelpBtnClick() {
  if (helpContext_ > 0)
    ShowHelpContext(helpContext_);
  else
    ShowMsg(MsgKind::Error, NoSpecificHelpText());
}

// Copies what the label shows, that is the text after MessageText, not the string given to Setup.
void TErrDlg::CopyBtnClick() { QApplication::clipboard()->setText(Label1->text()); }

void ShowErrorDialog(const std::string& message, int helpContext) {
  TErrDlg dlg(BoxOwner());
  dlg.Setup(message, helpContext);
  dlg.exec();
}

std::string ErrorCodeMessage(const std::string& message, const std::string& code) {
  return message + "\r\nProgram Error Code was:\r\n" + code;
}

void ErrorDialogWithCode(const std::string& message, const std::string& code, int helpContext) {
  ShowErrorDialog(ErrorCodeMessage(message, code), helpContext);
}

}  // namespace kx
