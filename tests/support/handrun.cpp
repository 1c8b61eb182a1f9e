// Linked into every test program, whether or not its tests include the
// shared helpers, so that each started by hand gets a home of its own
// (HandRunHome in testutil.h).
#include "support/testutil.h"
