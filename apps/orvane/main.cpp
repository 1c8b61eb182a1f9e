// Orvane: the header-array viewer window on its own.
#include "foundations/winstart_gui.h"
#include "viewer/orvanemain_gui.h"

int main(int argc, char** argv) {
  const kx::TWindowedStart start =
      kx::StartWindowedProgram({"orvane", "usage: orvane [FILE | \"#FILE\" | \"%FOLDER\"]", {}, false}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  return kx::OrvaneMain(argc, argv);
}
