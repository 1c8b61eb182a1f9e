// Preloaded into a program under test: a rename onto the name that
// KX_KILL_AT_RENAME gives ends the process there, as a kill at that moment
// would, leaving whatever the save had written beside its target.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  const char* name = std::getenv("KX_KILL_AT_RENAME");
  if (name && *name && to) {
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash ? slash + 1 : to, name) == 0) ::kill(::getpid(), SIGKILL);
  }
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
