// The colour class of each variable of a loaded model, by its role in the
// closure, as the lines the editor adds to its syntax scheme.
#pragma once

#include "analysis/annames.h"

#include <string>
#include <vector>

namespace kx {

// Empty when distinguish is off. False with the error text for a variable
// whose status has no class or whose values cannot be examined.
bool ColourClassLines(const TAnNameTables& names, bool distinguish,
                      std::vector<std::string>& list, std::string& err);

}  // namespace kx
