#include "platform/savemode.h"

#include <sys/stat.h>

namespace kx {

mode_t ReplacementMode(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask can only be read by setting it.
  const mode_t um = ::umask(0);
  ::umask(um);
  return 0666 & ~um;
}

}  // namespace kx
