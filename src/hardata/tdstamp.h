// The time-date stamp of one file of a solution: a header of a header-array,
// solution or coefficient-values file, or the line after a key of a text.
#pragma once

#include <string>

namespace kx {

// kind: "header", "binary" (a damaged header description is passed over in the
// search) or "text". A file without a stamp gives "?", found false and true.
bool GetTimeDateStamp(const std::string& kind, const std::string& fileName,
                      const std::string& key, std::string& err, std::string& stamp,
                      bool& found);

}  // namespace kx
