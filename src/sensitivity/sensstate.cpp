#include "sensitivity/sensstate.h"

#include "frontend/mainstate.h"

namespace kx {

namespace {
void DeleteSensState(TSensState* p) { delete p; }
}  // namespace

TSensState& SensState(TMainState& ms) {
  if (!ms.Sens) ms.Sens = TSensStatePtr(new TSensState, &DeleteSensState);
  return *ms.Sens;
}

const TSensState& SensState(const TMainState& ms) {
  return SensState(const_cast<TMainState&>(ms));
}

}  // namespace kx
