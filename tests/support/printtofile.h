// Window tests of printing: the system print dialog (or the printer set-up
// made of it) answered as a user answers it, with a file to print to.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>

namespace kx::testutil {

// Picks "Print to File (PDF)", types (or pastes) the file's name and presses the
// dialog's OK (or Print) button. The caption of that button is given back.
inline std::string AnswerPrintToFile(QWidget* w, const std::string& file) {
  auto* d = qobject_cast<QPrintDialog*>(w);
  EXPECT_NE(d, nullptr);
  if (d == nullptr) return {};
  auto* printers = d->findChild<QComboBox*>("printers");
  auto* name = d->findChild<QLineEdit*>("filename");
  auto* buttons = d->findChild<QDialogButtonBox*>();
  EXPECT_TRUE(printers && name && buttons);
  if (!printers || !name || !buttons) return {};
  const int toFile = printers->findText("Print to File (PDF)");
  EXPECT_GE(toFile, 0);
  printers->setCurrentIndex(toFile);
  name->setFocus();
  name->selectAll();
  const QString typed = QString::fromStdString(file);
  if (std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    QTest::keyClicks(name, typed);
  } else {
    // letters that no key of the test's keyboard gives: pasted, as a user would
    QApplication::clipboard()->setText(typed);
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
  }
  EXPECT_EQ(name->text(), typed);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  const std::string caption = ok->text().toStdString();
  QTest::mouseClick(ok, Qt::LeftButton);
  return caption;
}

}  // namespace kx::testutil
