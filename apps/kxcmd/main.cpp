// kxcmd: runs the suite's batch files ("kxcmd /c FILE.bat").
#include <iostream>
#include <string>
#include <vector>

#include "platform/batchrun.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // A run whose starter is gone must not go on writing the work folder that
  // a new session has taken over.
  kx::EndGroupWithStarter();
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::KxcmdMain(args, std::cout, std::cerr);
}
