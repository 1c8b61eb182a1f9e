// The check every save of the suite passes the name it was given through,
// windowed or not.
#pragma once

#include <string>

namespace kx {

struct TOwnFiles;

// False, after saying why, when the chosen name's file part holds a wildcard
// (* or ?), or the name is one of own's files or lies in a folder of the
// suite's programs (ChosenNameRefusal). Every save dialog of the suite checks
// its chosen name here, or through ExecSaveDialog, which does.
bool AcceptChosenName(const std::string& chosen, const TOwnFiles& own);

}  // namespace kx
