/*
 * Hands the command line to ZkSetArgs, then runs MURSEN through ZkRunProgram.
 */
#include "console/mursen.h"
#include "subs/zkcml.h"
#include "subs/zkstop.h"

int main(int argc, char** argv) {
  kx::ZkSetArgs(argc, argv);
  kx::ZkRunProgram(kx::MURSEN);
}
