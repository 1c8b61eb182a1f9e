// The compile of one object of the tree as the build runs it
// (compile_commands.json), from the compiler on, without its source, object
// and dependency file: the tree's own flags, with the header given first to
// every compile.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

// object: the end of the object's path, as "kx_hardata.dir/anutil.cpp.o".
inline std::string TreeCompile(const std::string& object) {
  const std::string db = ReadAll(std::string(KX_BINARY_DIR) + "/compile_commands.json");
  const auto at = db.find(object + " -c ");
  if (at == std::string::npos) return {};
  const auto key = db.rfind("\"command\": \"", at);
  if (key == std::string::npos) return {};
  std::string command;
  for (std::size_t i = key + 12; i < db.size() && db[i] != '"'; ++i) {
    if (db[i] == '\\' && i + 1 < db.size()) ++i;
    command += db[i];
  }
  std::istringstream words(command);
  std::vector<std::string> w;
  for (std::string x; words >> x;) w.push_back(x);
  std::string out;
  bool compiler = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!compiler) {
      compiler = w[i] == KX_CXX;
      if (compiler) out = w[i];
      continue;
    }
    if (w[i] == "-o" || w[i] == "-c" || w[i] == "-MT" || w[i] == "-MF") {
      ++i;
      continue;
    }
    if (w[i] == "-MD") continue;
    out += " " + w[i];
  }
  return compiler ? out : std::string();
}

}  // namespace kx::testutil
