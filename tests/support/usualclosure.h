// The closure the sample's simulations use, typed on Morlane's Closure page
// as a user types it.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include "frontend/mainform_gui.h"
#include "frontend/shockpage.h"

namespace kx::testutil {

// True when Morlane took the typed closure as changed.
inline bool TypeUsualClosure(TMainForm& f) {
  f.TabbedNotebook1->setCurrentIndex(3);
  f.ClosureMemo->setFocus();
  QTest::keyClicks(f.ClosureMemo, "exogenous tms pop;");
  QTest::keyClick(f.ClosureMemo, Qt::Key_Return);
  QTest::keyClicks(f.ClosureMemo, "rest endogenous;");
  std::vector<std::string> lines;
  for (const QString& l : f.ClosureMemo->toPlainText().split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return ClosureChanged(f.State, lines);
}

}  // namespace kx::testutil
