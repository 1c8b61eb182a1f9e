// Quillet: Dravik's model-text editor window on its own.
#include "editor/quilletmain_gui.h"
#include "foundations/winstart_gui.h"

int main(int argc, char** argv) {
  const kx::TWindowedStart start =
      kx::StartWindowedProgram({"quillet", "usage: quillet [FILE | \"#FILE\"]", {}, false}, argc, argv);
  if (start.ExitCode >= 0) return start.ExitCode;
  return kx::QuilletMain(argc, argv);
}
