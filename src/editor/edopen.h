// Which names the editor opens in a page: what it refuses and why, and the
// question before a missing file becomes a new page.
#pragma once

#include <string>

#include "editor/edfile.h"

namespace kx {

struct TOwnFiles;

// False when name is refused (its reason told: a pattern, a program, a
// solution or header-array file, a folder, a file this user may not read, one
// of own's files or a folder of the suite's programs for a new file) or the
// user does not want a missing file created. name becomes the file's own: a
// leading '#' dropped, a bare name made absolute, a name in other letters
// than a file there that file's.
bool CheckOpenName(std::string& name, const TOwnFiles& own, const TAskHook& ask);

// Why the editor never shows a file of name's kind (a program, a solution
// file), told by its extension alone; "" for any other name.
std::string UnviewableWhy(const std::string& name);

}  // namespace kx
