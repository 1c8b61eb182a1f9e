// What a user does on Morlane's pages, as the window tests do it.
#pragma once

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "frontend/mainform_gui.h"
#include "support/onmodal.h"
#include "support/testutil.h"

namespace kx::testutil {

// Presses Solve on its page; true once the run's jobs have ended.
inline bool PressSolve(TMainForm& f) {
  f.TabbedNotebook1->setCurrentIndex(5);
  QTest::mouseClick(f.SolveButton, Qt::LeftButton);
  return WaitUntil([&f] { return !f.DosJobTimer->isActive(); }, kRunWaitMs);
}

// Types text into the Shocks page in place of what it holds.
inline void TypeShocks(TMainForm& f, const char* text) {
  f.TabbedNotebook1->setCurrentIndex(4);
  f.ShockMemo->setFocus();
  QTest::keyClick(f.ShockMemo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(f.ShockMemo, Qt::Key_Delete);
  QTest::keyClicks(f.ShockMemo, text);
}

}  // namespace kx::testutil
