// The check every save of the suite passes the name it was given through,
// windowed or not.
#pragma once

#include <functional>
#include <string>

namespace kx {

struct TOwnFiles;

// False, after saying why, when the chosen name's file part holds a wildcard
// (* or ?), or the name is one of own's files or lies in a folder of the
// suite's programs (ChosenNameRefusal). Every save dialog of the suite checks
// its chosen name here, or through ExecSaveDialog, which does.
bool AcceptChosenName(const std::string& chosen, const TOwnFiles& own);

// The save dialog's round: ask shows the dialog at a start name and gives the
// name chosen, "" when cancelled. A name accept refuses (having said why)
// brings it back at that name, one AcceptChosenName refuses at startName;
// "" when cancelled. accept may change the name, and may be the write itself
// for a dialog that took the name through AcceptChosenName already: a name
// the write refuses then brings the dialog back at it.
std::string ChooseSaveAsName(const std::string& startName, const std::function<bool(std::string&)>& accept,
                             const TOwnFiles& own, const std::function<std::string(const std::string& start)>& ask);

}  // namespace kx
