/*
 * Checks names chosen for saving, and repeats the dialog that the caller supplies as ask until a
 * name passes both checks or comes back empty.
 */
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

std::string ChooseSaveAsName(const std::string& startName, const std::function<bool(std::string&)>& accept,
                             const TOwnFiles& own, const std::function<std::string(const std::string& start)>& ask) {
  std::string start = startName;
  for (;;) {
    std::string chosen = ask(start);
    if (chosen.empty()) return {};
    // accept goes first because it may change chosen; AcceptChosenName then judges the changed
    // name.
    if (!accept(chosen))
      start = chosen;
    else if (AcceptChosenName(chosen, own))
      return chosen;
    else
      start = startName;
  }
}

}  // namespace kx
