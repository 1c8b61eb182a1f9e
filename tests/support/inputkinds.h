// The kinds of input a program cannot read, made in a folder of their own:
// a folder, a file this user may not read (a second user's view of root's
// file), a missing name and a link whose target is missing; with the words
// every program's message gives for each.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

struct InputKind {
  const char* what;
  const char* stem;    // the name in the kinds' folder, before its ending
  bool asOtherUser;    // only another user meets the fault
  const char* reason;  // the reason the programs give
};

inline const std::vector<InputKind>& InputKinds() {
  static const std::vector<InputKind> kinds = {
      {"a folder", "folder", false, "it is a folder"},
      {"a file this user may not read", "private", true, "you have no permission to read it"},
      {"a missing file", "missing", false, "does not exist"},
      {"a link to a missing file", "dangling", false, "does not exist"},
  };
  return kinds;
}

// The kinds' folder, open to every user (a second user writes its results
// there too), with each kind under each ending asked for; the private file
// is this user's (root's), readable by it alone.
class InputKindsFolder {
 public:
  explicit InputKindsFolder(const std::vector<std::string>& endings = {".txt"}) : dir_("inputs") {
    ::chmod(dir_.Path().c_str(), 0777);
    for (const std::string& e : endings) {
      ::mkdir(dir_.File("folder" + e).c_str(), 0755);
      std::ofstream(dir_.File("private" + e)) << "y\n";
      ::chmod(dir_.File("private" + e).c_str(), 0600);
      (void)!::symlink(("nowhere" + e).c_str(), dir_.File("dangling" + e).c_str());
    }
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempFolder dir_;
};

// The command's prefix that runs it as another user (nobody), "" for this one.
// The other user's programs get a runtime folder of their own under the
// run's TMPDIR, as a login gives one: they never fall back to /tmp.
inline std::string AsUser(bool other) {
  if (!other) return "";
  const char* tmp = std::getenv("TMPDIR");
  const std::string rt = std::string(tmp != nullptr && *tmp != '\0' ? tmp : ".") + "/rt-65534";
  ::mkdir(rt.c_str(), 0700);
  if (::chown(rt.c_str(), 65534, 65534) != 0) return "false ";
  return "setpriv --reuid=65534 --regid=65534 --clear-groups -- env XDG_RUNTIME_DIR=" + rt + " ";
}

}  // namespace kx::testutil
