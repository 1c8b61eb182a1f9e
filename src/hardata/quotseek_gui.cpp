/*
 * Connects the quotation lists to a menu item and a modal search dialog. SetUpQuoteMenu loads the
 * sampled list and decides whether the item stays visible; ShowQuoteSeek loads the full list,
 * shows the dialog with one picked quotation on top, and frees the full list when the dialog is
 * closed. Texts cross between the byte strings of the lists and Qt strings in both directions,
 * with CR LF reduced to a single line feed for display.
 */
#include "hardata/quotseek_gui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "hardata/quots.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  QString t = BytesText(s);
  // The lists break lines with CR LF, while the Qt widgets need one line feed per break.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

}  // namespace

TQuotSeekForm::TQuotSeekForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QuotSeekForm"));
  setWindowTitle(QStringLiteral("Wisdom"));
  resize(560, 460);
  // The widgets are children of the dialog, which deletes them; the raw pointers are valid as long
  // as the form is.
  QuoteLabel = new QLabel(QStringLiteral("A quote"), this);
  QuoteLabel->setObjectName(QStringLiteral("QuoteLabel"));
  QuoteLabel->setWordWrap(true);
  Label1 = new QLabel(QStringLiteral("Enter text to search for:"), this);
  SearchEdit = new QLineEdit(this);
  SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
  SearchBtn = new QPushButton(QStringLiteral("Search"), this);
  SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
  CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  ExitBtn = new QPushButton(QStringLiteral("&Exit"), this);
  ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(QuoteLabel);
  auto* row = new QHBoxLayout;
  row->addWidget(Label1);
  row->addWidget(SearchEdit, 1);
  row->addWidget(SearchBtn);
  layout->addLayout(row);
  layout->addWidget(Memo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyBtn);
  buttons->addStretch(1);
  buttons->addWidget(ExitBtn);
  layout->addLayout(buttons);
  Memo->clear();
  SearchEdit->clear();
  connect(SearchBtn, &QPushButton::clicked, this, [this] { Search(); });
  connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
  connect(CopyBtn, &QPushButton::clicked, this, [this] { CopyClick(); });
  connect(ExitBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TQuotSeekForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SearchEdit->setFocus();
}

void TQuotSeekForm::Search() {
  // Clearing comes first, so each early return below leaves no results of the previous search.
  Memo->clear();
  const QString typed = SearchEdit->text();
  if (!CanHoldText(typed)) {
    // The quotes are bytes: a character they cannot hold is in none of them.
    // The text stays as typed, lowered as a text they can hold would be.
    QString shown = typed.trimmed();
    // The same ranges as in the byte search, so the typed text comes back in the same form on
    // either path.
    for (QChar& c : shown)
      if ((c >= u'A' && c <= u'Z') || (c.unicode() >= 0xC0 && c.unicode() <= 0xDE && c.unicode() != 0xD7))
        c = QChar(static_cast<char16_t>(c.unicode() + 0x20));
    SearchEdit->setText(shown);
    Memo->appendPlainText(QStringLiteral("No match found"));
    return;
  }
  const QuoteSearchResult r = SearchQuoteList(SearchQuotes(), TextBytes(SearchEdit->text()));
  // The box shows the text actually searched for, trimmed and in lower case. An empty one ends the
  // search with an empty memo and no summary.
  SearchEdit->setText(Latin1(r.Text));
  if (r.Text.empty()) return;
  for (const std::string& m : r.Matches) {
    Memo->appendPlainText(Latin1(m));
    // An empty paragraph sets each match off from the next one and the last from the summary.
    Memo->appendPlainText(QString());
  }
  Memo->appendPlainText(Latin1(r.Summary));
}

void TQuotSeekForm::CopyClick() {
  // A selection made by the user is copied alone; without one the whole result is selected and
  // copied.
  if (!Memo->textCursor().hasSelection()) Memo->selectAll();
  Memo->copy();
}

void SetUpQuoteMenu(const std::string& folder, QAction* item) {
  const std::string file = JoinPath(folder, kQuoteFileName);
  if (!SafeFileExists(file)) {
    // A null item is allowed: the list is still loaded, there is just nothing to hide.
    if (item != nullptr) item->setVisible(false);
    return;
  }
  std::string err;
  if (!LoadQuotes(file, err)) {
    ShowMsg(MsgKind::Error, "Program error:" + err);
    if (item != nullptr) item->setVisible(false);
  }
}

void ShowQuoteSeek(const std::string& folder) {
  const std::string file = JoinPath(folder, kQuoteFileName);
  if (!SafeFileExists(file)) return;
  std::string err;
  if (!LoadAllQuotes(file, err)) {
    ShowMsg(MsgKind::Error, "Program error:" + err);
    return;
  }
  {
    // The inner block destroys the form before the list it searches is freed below.
    TQuotSeekForm form(BoxOwner());
    std::string quote;
    // The quotation comes from the sample that SetUpQuoteMenu loaded, or from the built-in list if
    // there is none, not from the full list loaded here.
    PickQuote(quote);
    form.QuoteLabel->setText(Latin1(quote));
    // exec returns when the dialog is closed, so the list stays loaded for as long as searches can
    // run.
    form.exec();
  }
  if (!FreeAllQuotes(err)) ShowMsg(MsgKind::Error, "Program error:" + err);
}

}  // namespace kx
