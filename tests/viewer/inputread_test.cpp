// The readers of results and solution files, over the kinds of name they
// cannot read: the words name the file and the true reason.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "foundations/lheyfile.h"
#include "support/inputkinds.h"
#include "support/otheruser.h"
#include "viewer/orvane1.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

struct Reader {
  const char* what;
  std::function<std::string(const std::string& path)> read;  // its error text
  const char* missingWords;  // before the name, for a missing file
};

// Each entry brings one reader to the same shape: it expects the call to fail and hands back only
// the error text. The missing-file words differ by a blank after the colon, which counts because
// the path is joined directly to them.
const Reader kReaders[] = {
    {"the viewer's reader",
     [](const std::string& path) {
       PHarData data;
       bool text = false;
       std::string err;
       EXPECT_FALSE(ReadViewerFile(path, false, false, data, text, err));
       return err;
     },
     "No such file: "},
    {"the binary file's layout",
     [](const std::string& path) {
       bool newFujitsu = false;
       std::string err;
       EXPECT_FALSE(IsWhichLaheyFile(path, newFujitsu, err));
       return err;
     },
     "No such file:"},
    {"the binary file's kind",
     [](const std::string& path) {
       double when = 0;
       std::string err;
       EXPECT_EQ(GetLaheyFileKind(path, when, err), 0);
       return err;
     },
     "No such file:"},
};

// The reader's words as another user (nobody) finds them.
std::string AsNobody(const Reader& r, const std::string& path) {
  // Only text comes back from the child, so a failed set-up is returned as words too; they hold no
  // path, and the caller's search for one then fails.
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The user id goes last: once it is given up, the process may no longer change its groups.
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const std::string err = ok ? r.read(path) : "could not become nobody";
    (void)!::write(fds[1], err.data(), err.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The pipe is read to its end before the wait; a child with more text than the pipe holds would
  // otherwise block in write while the parent waited for it.
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again so that the child is reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

}  // namespace

TEST(InputRead, EachReaderSaysWhyItCannotReadTheFile) {
  std::string why;
  const bool otherUser = testutil::CanBeAnotherUser(why);
  testutil::InputKindsFolder k({".har"});
  for (const Reader& r : kReaders) {
    for (const testutil::InputKind& kind : testutil::InputKinds()) {
      SCOPED_TRACE(std::string(r.what) + ", " + kind.what);
      const std::string path = k.File(std::string(kind.stem) + ".har");
      const bool missing = std::string(kind.reason) == "does not exist";
      // A missing file x.har wants the reader's own words and then the path; any other kind wants
      // the path and its reason, as in "x.har (reason)".
      const std::string want = missing ? r.missingWords + path : path + " (" + kind.reason + ")";
      if (kind.asOtherUser && !otherUser) continue;
      const std::string said = kind.asOtherUser ? AsNobody(r, path) : r.read(path);
      EXPECT_NE(said.find(want), std::string::npos) << said;
    }
  }
  // Skipping comes last, so the kinds that need no other user have been checked by then.
  if (!otherUser) GTEST_SKIP() << why;
}

}  // namespace KX_TEST_FILE
