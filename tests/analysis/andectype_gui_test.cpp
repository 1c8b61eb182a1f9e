/*
 * Drives the decomposition dialog through real mouse clicks and reads the outcome back through
 * Choice(), the help sink and the dialog's result.
 */
#include "analysis/andectype_gui.h"

#include "foundations/msgsink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include "support/qtenv.h"

namespace KX_TEST_FILE {

namespace {

// The caption must match exactly, otherwise the result is null.
QRadioButton* Radio(QGroupBox* g, const QString& text) {
  for (auto* r : g->findChildren<QRadioButton*>())
    if (r->text() == text) return r;
  return nullptr;
}

// On the indicator: a radio button only takes clicks on its indicator and text.
void Click(QRadioButton* r) {
  QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
}

TEST(DecTypeF, ChoicesAndButtons) {
  kx::TDecTypeF d;
  EXPECT_EQ(d.windowTitle(), "Type of Decomposition ");
  EXPECT_EQ(d.PartRG->title(), " &Part to Decompose ");
  EXPECT_EQ(d.Choice().Part, 'r');
  EXPECT_TRUE(d.Choice().Intelligent);
  EXPECT_TRUE(d.Choice().ToggleFirst);
  EXPECT_TRUE(Radio(d.PartRG, "RHS (right-hand side)")->isChecked());
  // The dialog is shown before any click so that its layout has given the buttons their real
  // height, from which Click works out where to press.
  d.show();
  Click(Radio(d.PartRG, "Whole equation"));
  Click(Radio(d.TypeRG, "Complete (by variable)"));
  Click(Radio(d.PosRG, "Last"));
  EXPECT_EQ(d.Choice().Part, 'w');
  EXPECT_FALSE(d.Choice().Intelligent);
  EXPECT_FALSE(d.Choice().ToggleFirst);
  std::vector<int> help;
  kx::SetHelpSink([&](int c) { help.push_back(c); });
  auto* bb = d.findChild<QDialogButtonBox*>();
  QTest::mouseClick(bb->button(QDialogButtonBox::Help), Qt::LeftButton);
  // The sink holds a reference to the local vector, so it is removed before that vector goes away.
  kx::SetHelpSink(nullptr);
  EXPECT_EQ(help, std::vector<int>{8061});
  // OK comes last because accepting closes the dialog.
  QTest::mouseClick(bb->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace

}  // namespace KX_TEST_FILE
