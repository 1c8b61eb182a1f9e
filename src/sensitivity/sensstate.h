// The share of Morlane's program-wide state that belongs to the results viewer
// and the sensitivity analysis. The main window holds it only through a
// forward-declared pointer; this side makes it on first use.
#pragma once

#include "sensitivity/pvstate.h"
#include "sensitivity/solstore.h"
#include "sensitivity/ssastart.h"

namespace kx {

struct TMainState;

struct TSensState {
  TSolStore PVStore;  // solutions loaded into the built-in results viewer
  TPVState PV;        // the results viewer's screens and settings
  TSSARunState SSA;   // the sensitivity analysis in hand
};

// The window's state of this side, made empty the first time it is asked for.
TSensState& SensState(TMainState& ms);
const TSensState& SensState(const TMainState& ms);

}  // namespace kx
