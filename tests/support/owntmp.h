// A /tmp of a test program's own: a folder of its home mounted over /tmp in
// a mount namespace of the program's own, which every process it starts
// (another user's included) inherits. Nothing a test or a program under test
// makes in /tmp (a runtime folder given where the session gives none, a
// fallback temporary folder, another user's) reaches the machine's /tmp,
// and nothing another program of the user makes there (a running Dravik's
// channels) is seen by a test. Needs the right to make a mount namespace
// (root with its capabilities); elsewhere the program keeps the machine's.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx::testutil {

// Mounts folder (made here with /tmp's mode, 1777) over /tmp for this
// process and what it starts from now on. For a program's start, before it
// makes a thread. False with why when it cannot, /tmp then the machine's;
// a namespace whose mounts could still reach the machine's ends the program.
inline bool MakeOwnTmp(const std::string& folder, std::string& why) {
  if (::mkdir(folder.c_str(), 0700) != 0 || ::chmod(folder.c_str(), 01777) != 0) {
    why = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    why = std::string("no mount namespace of its own: ") + std::strerror(errno);
    ::rmdir(folder.c_str());
    return false;
  }
  // the mount below must never spread to the namespace the program came from
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    const std::string e = std::strerror(errno);
    (void)!::write(2, "kx test program: cannot keep its mounts to itself: ", 51);
    (void)!::write(2, e.data(), e.size());
    (void)!::write(2, "\n", 1);
    ::_exit(2);
  }
  if (::mount(folder.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) {
    why = std::string("cannot mount a folder over /tmp: ") + std::strerror(errno);
    ::rmdir(folder.c_str());
    return false;
  }
  return true;
}

// Whether /tmp is the program's own (KX_TEST_OWN_TMP names the folder
// mounted there), by identity; why not in why.
inline bool HasOwnTmp(std::string& why) {
  const char* own = std::getenv("KX_TEST_OWN_TMP");
  struct stat a {}, b {};
  if (own != nullptr && *own != '\0' && ::stat(own, &a) == 0 && ::stat("/tmp", &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return true;
  why = "the test needs a /tmp of its own, which needs the right to make a mount namespace (root): "
        "it would reach this user's real folders in /tmp";
  return false;
}

}  // namespace kx::testutil
