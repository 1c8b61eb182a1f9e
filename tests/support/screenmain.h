// The main of a window test program that runs on an offscreen screen of the
// size its "--screen WxH" argument names (default 1280x1024).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace kx::testutil {

// screen receives the size asked for; tag keeps programs' screen files apart.
inline int RunOnScreen(int argc, char** argv, std::string& screen, const std::string& tag) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--screen" && i + 1 < argc)
      screen = argv[++i];
    else
      args.push_back(argv[i]);
  }
  int w = 1280, h = 1024;
  std::sscanf(screen.c_str(), "%dx%d", &w, &h);
  const char* tmp = std::getenv("TMPDIR");
  // One file per run: runs of one program under several fonts go at once.
  const std::string config = std::string(tmp ? tmp : "/tmp") + "/" + tag + screen + "-" +
                             std::to_string(::getpid()) + ".json";
  std::ofstream(config) << "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << w
                        << ", \"height\": " << h << ", \"logicalDpi\": 96, \"dpr\": 1 } ] }\n";
  std::string platform = "offscreen:configfile=" + config, dashPlatform = "-platform";
  std::vector<char*> qtArgs = {argv[0], dashPlatform.data(), platform.data(), nullptr};
  int qtArgc = 3;
  QApplication app(qtArgc, qtArgs.data());
  std::remove(config.c_str());
  int gtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);
  ::testing::InitGoogleTest(&gtArgc, args.data());
  return RUN_ALL_TESTS();
}

}  // namespace kx::testutil
