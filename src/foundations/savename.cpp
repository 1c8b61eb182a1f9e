#include "foundations/savename.h"

#include "foundations/msgsink.h"
#include "platform/outputcheck.h"

namespace kx {

bool AcceptChosenName(const std::string& chosen, const TOwnFiles& own) {
  const std::string why = ChosenNameRefusal(chosen, own);
  if (why.empty()) return true;
  ShowMsg(MsgKind::Error, why);
  return false;
}

}  // namespace kx
