/*
 * Hands the command line to ZkSetArgs, then calls VARNIX directly.
 */
#include "console/varnix.h"
#include "subs/zkcml.h"

int main(int argc, char** argv) {
  kx::ZkSetArgs(argc, argv);
  kx::VARNIX();
}
