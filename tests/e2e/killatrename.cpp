// Preloaded into a program under test: a rename onto the name that
// KX_KILL_AT_RENAME gives ("*": its first rename of all) ends the process
// there, as a kill at that moment would, leaving whatever the save had
// written beside its target.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
void KillIfOnto(const char* to) {
  const char* name = std::getenv("KX_KILL_AT_RENAME");
  if (name && *name && to) {
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(name, "*") == 0 || std::strcmp(slash ? slash + 1 : to, name) == 0) ::kill(::getpid(), SIGKILL);
  }
}
}  // namespace

extern "C" int rename(const char* from, const char* to) {
  KillIfOnto(to);
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

// Writers that rename within a folder they hold open (the console programs'
// commit) do it through these.
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  KillIfOnto(to);
  using Rename = int (*)(int, const char*, int, const char*);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat"));
  return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  KillIfOnto(to);
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(fromDir, from, toDir, to, flags);
}
