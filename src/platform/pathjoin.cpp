/*
 * Trims the slashes where folder and name meet and puts one there: "/" and "a" give "/a".
 */
#include "platform/pathjoin.h"

namespace kx {

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::size_t b = 0;
  while (b < name.size() && name[b] == '/') ++b;
  if (folder.empty()) return name.substr(b);
  std::size_t e = folder.size();
  while (e > 0 && folder[e - 1] == '/') --e;
  return folder.substr(0, e) + "/" + name.substr(b);
}

}  // namespace kx
