#pragma once
// One QApplication for a widget test program. Including this header is enough:
// the application lives between the first and the last test, not into the
// program's static destruction, where Qt's own globals are already gone.

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace kx::testutil {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char arg0_[20] = "kx_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// The one global environment a shared window test program has: its
// application, which every file's tests need alike.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
[[maybe_unused]] inline ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
#pragma GCC diagnostic pop

}  // namespace kx::testutil
