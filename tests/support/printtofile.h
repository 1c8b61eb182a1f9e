// Window tests of printing: the system print dialog (or the printer set-up
// made of it) answered as a user answers it, with a file to print to.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>

#include <string>

namespace kx::testutil {

// Picks "Print to File (PDF)", types the file's name and presses the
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
  QTest::keyClicks(name, QString::fromStdString(file));
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  const std::string caption = ok->text().toStdString();
  QTest::mouseClick(ok, Qt::LeftButton);
  return caption;
}

}  // namespace kx::testutil
