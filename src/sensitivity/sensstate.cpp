#include "sensitivity/sensstate.h"

#include "frontend/mainstate.h"

#include <utility>

namespace kx {

namespace {
// The results page refers to this state: it goes first, so that it never
// outlives the state it reads.
void DeleteSensState(TSensState* p) {
  delete std::exchange(p->PV.Page, nullptr);
  delete p;
}
}  // namespace

TSensState& SensState(TMainState& ms) {
  if (!ms.Sens) ms.Sens = TSensStatePtr(new TSensState, &DeleteSensState);
  return *ms.Sens;
}

const TSensState& SensState(const TMainState& ms) {
  return SensState(const_cast<TMainState&>(ms));
}

}  // namespace kx
