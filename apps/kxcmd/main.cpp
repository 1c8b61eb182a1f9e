// kxcmd: runs the suite's batch files ("kxcmd /c FILE.bat").
#include <iostream>
#include <string>
#include <vector>

#include "platform/batchrun.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kx::KxcmdMain(args, std::cout, std::cerr);
}
