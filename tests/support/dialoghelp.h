// Whether a dialog's Help shows the page of that dialog: the page the help
// window shows names the dialog (its title, or a subject given), and a page
// written for one dialog names each of its controls.
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/helpwin_gui.h"
#include "hardata/usehtmlhelp.h"
#include "support/testutil.h"

namespace kx::testutil {

struct DialogHelpRow {
  std::string title;  // the dialog's title (its start)
  std::string book;   // the help file in force while it is up
  std::function<std::unique_ptr<QWidget>()> make;
  std::string subject = {};  // what the page names; empty: the title
  bool controls = false;     // the page names every control of the dialog
};

// A caption as a page would name it: no mnemonic, no hint in brackets, no
// colon, single blanks.
inline QString CaptionKey(QString t) {
  t.remove(QLatin1Char('&'));
  const int cut = t.indexOf(QRegularExpression(QStringLiteral("[\\[(]")));
  if (cut >= 0) t.truncate(cut);
  t = t.simplified();
  while (t.endsWith(QLatin1Char(':'))) t.chop(1);
  return t.trimmed();
}

// The captions of the dialog's labels, check and radio buttons and groups;
// a label of prose (a sentence) and the OK, Cancel and Help buttons aside.
inline std::vector<QString> Captions(QWidget* d) {
  std::vector<QString> out;
  auto add = [&](const QString& t) {
    const QString k = CaptionKey(t);
    if (k.isEmpty() || k.size() > 60 || k == "OK" || k == "Cancel" || k == "Help") return;
    out.push_back(k);
  };
  for (QLabel* l : d->findChildren<QLabel*>()) add(l->text());
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
    if (b->isCheckable()) add(b->text());
  for (QGroupBox* g : d->findChildren<QGroupBox*>()) add(g->title());
  return out;
}

inline QAbstractButton* HelpButtonOf(QWidget* d) {
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
    if (CaptionKey(b->text()) == "Help") return b;
  return nullptr;
}

// What the help window shows: its page's title and text, blanks made single.
inline QString ShownPageText() {
  THelpWindow* w = TheHelpWindow();
  if (w == nullptr || !w->isVisible()) return {};
  return (w->Browser->documentTitle() + "\n" + w->Browser->toPlainText()).simplified();
}

// Checks the page that the Help of each dialog shows. run runs a click with
// the help window put away first.
inline void CheckDialogHelp(const std::vector<DialogHelpRow>& rows,
                            const std::function<void(const std::function<void()>&)>& run) {
  const std::string saved = ApplicationHelpFile();
  std::error_code ec;
  std::filesystem::create_directories(std::string(KX_BINARY_DIR) + "/pictures", ec);
  for (const DialogHelpRow& r : rows) {
    SCOPED_TRACE(r.title);
    SetApplicationHelpFile(r.book);
    std::unique_ptr<QWidget> d = r.make();
    d->show();
    EXPECT_TRUE(d->windowTitle().trimmed().startsWith(QString::fromStdString(r.title))) << d->windowTitle().toStdString();
    QAbstractButton* help = HelpButtonOf(d.get());
    ASSERT_NE(help, nullptr);
    run([help] { help->click(); });
    const QString page = ShownPageText();
    // F1 typed into the dialog does what its Help does
    {
      THelpWindow* w = TheHelpWindow();
      ASSERT_NE(w, nullptr);
      const QUrl byButton = w->Browser->source();
      QWidget* focus = d->focusWidget() != nullptr ? d->focusWidget() : d.get();
      run([focus] { QTest::keyClick(focus, Qt::Key_F1); });
      EXPECT_TRUE(w->isVisible()) << "F1 showed no help";
      EXPECT_EQ(w->Browser->source(), byButton);
    }
    const QString subject = QString::fromStdString(r.subject.empty() ? r.title : r.subject);
    EXPECT_TRUE(page.contains(subject, Qt::CaseInsensitive)) << "the page does not name " << subject.toStdString()
                                                             << ":\n" << page.toStdString();
    if (r.controls) {
      // the page as the user reads it beside its dialog
      std::string shot = "help-" + r.title + ".png";
      for (char& ch : shot) ch = ch == ' ' ? '_' : ch;
      if (THelpWindow* w = TheHelpWindow()) w->grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/pictures/" + ShotName(shot)));
      for (const QString& c : Captions(d.get())) {
        EXPECT_TRUE(page.contains(c, Qt::CaseInsensitive)) << "the page does not name the control " << c.toStdString();
      }
    }
    d->hide();
  }
  SetApplicationHelpFile(saved);
}

}  // namespace kx::testutil
