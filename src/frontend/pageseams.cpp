/*
 * Holds the pages' single service table and runs the caption hook if set.
 */
#include "frontend/pageseams.h"

namespace kx {

TPageSeams& PageSeams() {
  static TPageSeams seams;
  return seams;
}

void PgUpdateCaption(TMainState& st) {
  if (st.Hooks.UpdateCaption) st.Hooks.UpdateCaption();
}

}  // namespace kx
