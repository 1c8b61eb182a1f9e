// Orvane: the header-array viewer window on its own.
#include "viewer/orvanemain_gui.h"

int main(int argc, char** argv) { return kx::OrvaneMain(argc, argv); }
