// Quillet: Dravik's model-text editor window on its own.
#include "editor/quilletmain_gui.h"

int main(int argc, char** argv) { return kx::QuilletMain(argc, argv); }
