#pragma once
// The window tests' one QApplication for a test file that makes its own when a
// test first needs it: the program's application where one is there already
// (qtenv.h's, or another file's of the same program), else a new one that
// lives to the program's end.

#include <QApplication>

#include <cstring>

namespace kx::testutil {

inline QApplication& Application(const char* name) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char arg0[64] = {};
  std::strncpy(arg0, name, sizeof arg0 - 1);
  static char* argv[] = {arg0, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace kx::testutil
