#include "frontend/pageseams.h"

namespace kx {

TPageSeams& PageSeams() {
  static TPageSeams seams;
  return seams;
}

void PgClosureChanged(TMainState& st) {
  if (auto& f = PageSeams().ClosureChanged) f(st);
}

void PgUpdateCaption(TMainState& st) {
  if (st.Hooks.UpdateCaption) st.Hooks.UpdateCaption();
}

}  // namespace kx
