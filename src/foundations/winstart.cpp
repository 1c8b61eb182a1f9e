/*
 * Decides from the arguments, the environment and the file system whether a program can go on to
 * open windows. The display functions read the environment afresh on each call, so a caller that
 * sets QT_QPA_PLATFORM in between gets the new answer.
 */
#include "foundations/winstart.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kx {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "offscreen:fontengine=freetype" names the platform before its options.
std::string PlatformName() {
  const std::string p = Env("QT_QPA_PLATFORM");
  // Without a colon find gives npos, and the whole value is kept.
  return p.substr(0, p.find(':'));
}

}  // namespace

std::string UnknownSwitch(const std::vector<std::string>& args,
                          const std::vector<std::string>& switchesWithValue) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = false;
    for (const auto& s : switchesWithValue) known = known || a == s;
    if (known) {
      // Passes over the value unseen: with "-o" known, "-o -x" is accepted, and so is "-o" as the
      // last argument.
      ++i;
      continue;
    }
    // A file may begin with a minus sign too.
    if (a.size() > 0 && a[0] == '-' && !Exists(a)) return a;
  }
  return {};
}

std::string DisplayInUse() {
  const std::string platform = PlatformName();
  if (platform == "offscreen" || platform == "minimal") return platform;
  // DISPLAY wins when both variables are set.
  if (!Env("DISPLAY").empty()) return Env("DISPLAY");
  return Env("WAYLAND_DISPLAY");
}

bool DisplayIsHeadless() {
  const std::string platform = PlatformName();
  return platform == "offscreen" || platform == "minimal";
}

}  // namespace kx
