#include "platform/msgchannel.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class MsgChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.Ok());
    dir_ = runtime_.Use().Path();
  }
  // Names in the channel folder.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  testutil::RuntimeFolder runtime_{"msgchan"};
  std::string dir_;
};

TEST_F(MsgChannelTest, PathsAndNames) {
  std::string path, err;
  ASSERT_TRUE(ChannelPath("LintropMsg", path, err)) << err;
  EXPECT_EQ(path, dir_ + "/LintropMsg");
  for (const char* bad : {"", "a/b", "..", ".", "a@b"}) {
    err.clear();
    EXPECT_FALSE(ChannelPath(bad, path, err)) << bad;
    EXPECT_EQ(err, std::string("Bad channel name \"") + bad + "\"");
  }
  // a runtime folder that others may enter is not used
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const kx::testutil::OwnTmpFolderUse ownUse;  // what the test makes in /tmp goes again
  if (!ownUse.Ok()) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
    GTEST_SKIP() << ownUse.Why();
  }
  std::string folder;
  ASSERT_TRUE(ChannelFolder(folder, err)) << err;
  EXPECT_EQ(folder, "/tmp/kaldrex-" + std::to_string(::geteuid()));
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  ASSERT_TRUE(ChannelFolder(folder, err));
  EXPECT_EQ(folder, "/tmp/kaldrex-" + std::to_string(::geteuid()));
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
}

// A socket's name holds at most 107 bytes: a listener whose name would be
// longer is refused with the reason and leaves nothing behind; senders find
// nobody. Either side of the bound, by a folder of just the length.
TEST_F(MsgChannelTest, ASocketNameTooLongIsRefusedWithTheReason) {
  std::string err;
  unsigned long n = 0;  // the number of this process's last listener
  {
    ChannelListener probe;
    ASSERT_TRUE(probe.Listen("W", err)) << err;
    const std::string word = Entries()[0].substr(Entries()[0].find('.') + 1);
    n = std::stoul(word);
  }
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::size_t length;  // of the socket's name
    bool listens;
  };
  for (const Case c : {Case{107, true}, Case{108, false}}) {
    SCOPED_TRACE(c.length);
    const std::string tail = "/LintropMsg@" + pid + "." + std::to_string(++n);
    ASSERT_GT(c.length, dir_.size() + 1 + tail.size());
    const std::string folder = dir_ + "/" + std::string(c.length - dir_.size() - 1 - tail.size(), 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    testutil::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", folder);
    ChannelListener l;
    err.clear();
    EXPECT_EQ(l.Listen("LintropMsg", err), c.listens) << err;
    EXPECT_EQ(ChannelAnswers("LintropMsg"), c.listens);
    if (c.listens) {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(std::filesystem::exists(folder + tail));
      continue;
    }
    EXPECT_EQ(err, "Channel path too long for a socket (at most 107 bytes): " + folder + tail);
    EXPECT_FALSE(l.IsListening());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    err.clear();
    EXPECT_FALSE(PostChannelMessage("LintropMsg", {1, 2, ""}, err));
    EXPECT_EQ(err, "Nobody listens on " + folder + "/LintropMsg");
  }
}

TEST_F(MsgChannelTest, PostAndReceive) {
  std::string err;
  EXPECT_FALSE(ChannelAnswers("LintropMsg"));
  EXPECT_FALSE(PostChannelMessage("LintropMsg", {666, 666, "x"}, err));
  EXPECT_EQ(err, "Nobody listens on " + dir_ + "/LintropMsg");

  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err)) << err;
  EXPECT_TRUE(ChannelAnswers("LintropMsg"));
  EXPECT_FALSE(ChannelAnswers("Other"));
  ChannelMessage m;
  // the probe above is no message
  EXPECT_FALSE(l.Receive(m, 0));

  ASSERT_TRUE(PostChannelMessage("LintropMsg", {666, -7, "a\tb\r\n"}, err)) << err;
  ASSERT_TRUE(l.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.WParam, 666);
  EXPECT_EQ(m.LParam, -7);
  EXPECT_EQ(m.Text, "a\tb\r\n");

  // a large text needs the listener reading while the sender writes; a probe
  // in front of it is skipped
  std::string big(3 * 1024 * 1024, 'q');
  big[12345] = '\0';
  bool posted = false;
  std::thread sender([&] {
    std::string e;
    ChannelAnswers("LintropMsg");
    posted = PostChannelMessage("LintropMsg", {1, 2, big}, e);
  });
  ChannelMessage m2;
  const bool got = l.Receive(m2, kx::testutil::kWaitMs);
  sender.join();
  EXPECT_TRUE(posted);
  ASSERT_TRUE(got);
  EXPECT_EQ(m2.Text, big);
  EXPECT_EQ(m2.WParam, 1);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(l.Receive(m2, 100));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));

  l.Close();
  EXPECT_FALSE(ChannelAnswers("LintropMsg"));
  EXPECT_TRUE(Entries().empty());  // socket and lock are gone
}

TEST_F(MsgChannelTest, GarbageIsIgnored) {
  std::string err;
  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err));
  // a sender that speaks another protocol
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_EQ(Entries().size(), 2u);
  const std::string p = dir_ + "/" + Entries()[0];  // the socket sorts before its lock
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::write(fd, "GET / HTTP/1.0\r\n\r\n", 18), 18);
  ::close(fd);
  ChannelMessage m;
  EXPECT_FALSE(l.Receive(m, 0));
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {3, 4, ""}, err));
  ASSERT_TRUE(l.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.LParam, 4);
  EXPECT_EQ(m.Text, "");
}

// Every running copy answers: each listener gets its own copy of a post.
TEST_F(MsgChannelTest, ListenersShareAChannel) {
  std::string err;
  ChannelListener a, b;
  ASSERT_TRUE(a.Listen("LintropMsg", err)) << err;
  ASSERT_TRUE(b.Listen("LintropMsg", err)) << err;
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {666, 666, "t1"}, err)) << err;
  ChannelMessage ma, mb;
  ASSERT_TRUE(a.Receive(ma, kx::testutil::kWaitMs));
  ASSERT_TRUE(b.Receive(mb, kx::testutil::kWaitMs));
  EXPECT_EQ(ma.Text, "t1");
  EXPECT_EQ(mb.Text, "t1");
  EXPECT_FALSE(a.Receive(ma, 0));  // one copy each, no more

  ChannelListener moved(std::move(a));
  EXPECT_FALSE(a.IsListening());
  EXPECT_TRUE(moved.IsListening());
  moved.Close();
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {1, 2, "t2"}, err)) << err;
  ASSERT_TRUE(b.Receive(mb, kx::testutil::kWaitMs));
  EXPECT_EQ(mb.Text, "t2");
  EXPECT_EQ(Entries().size(), 2u);  // b's socket and lock

  // another channel's listener, and a file that looks like a listener but is
  // no socket, are neither posted to nor removed
  ChannelListener other;
  ASSERT_TRUE(other.Listen("Other", err));
  std::ofstream(dir_ + "/LintropMsg@fake") << "data";
  b.Close();
  EXPECT_FALSE(PostChannelMessage("LintropMsg", {1, 2, "t3"}, err));
  ChannelMessage mo;
  EXPECT_FALSE(other.Receive(mo, 0));
  std::ifstream in(dir_ + "/LintropMsg@fake");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "data");
}

// A start of a listener clears what killed listeners of any channel left in
// the folder, so that nothing piles up run after run: a socket nobody
// listens on (its lock free, or no lock at all), a lock without its socket.
// It keeps a live listener's, one whose lock is held (a listener on its
// way), another user's, one that answers, and whatever is not named as a
// listener (the session's own sockets, a file).
TEST_F(MsgChannelTest, AStartClearsWhatKilledListenersLeftAndNothingElse) {
  // A socket bound and closed, as a listener killed leaves it: nobody listens.
  const auto deadSocket = [&](const std::string& name, bool listening = false) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ + "/" + name;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << name;
    if (listening) {
      EXPECT_EQ(::listen(fd, 4), 0);
      return fd;
    }
    ::close(fd);
    return -1;
  };
  const auto file = [&](const std::string& name) { std::ofstream(dir_ + "/" + name) << ""; };
  std::string err;
  ChannelListener live;
  ASSERT_TRUE(live.Listen("Live", err)) << err;
  deadSocket("Dead@123.1");
  file("Dead@123.1.lock");
  deadSocket("Orphan@124.1");
  file("Gone@125.1.lock");
  deadSocket("Busy@126.1");
  file("Busy@126.1.lock");
  const int busy = ::open((dir_ + "/Busy@126.1.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
  const bool root = ::geteuid() == 0;
  kx::testutil::LeftOutCases leftOut;
  if (root) {
    deadSocket("Nobody@127.1");
    file("Nobody@127.1.lock");
    ASSERT_EQ(::chown((dir_ + "/Nobody@127.1").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir_ + "/Nobody@127.1.lock").c_str(), 65534, 65534), 0);
  } else {
    leftOut.Add("another user's socket", "only root can make one");
  }
  deadSocket("wayland-0");
  deadSocket("bus@1");
  file("Fake@128.1");
  const int raw = deadSocket("Raw@129.1", true);

  ChannelListener next;
  ASSERT_TRUE(next.Listen("Next", err)) << err;
  std::vector<std::string> kept;
  for (const std::string& n : Entries())
    if (n.rfind("Live@", 0) != 0 && n.rfind("Next@", 0) != 0) kept.push_back(n);
  std::vector<std::string> want = {"Busy@126.1", "Busy@126.1.lock", "Fake@128.1", "Raw@129.1", "bus@1", "wayland-0"};
  if (root) want.insert(want.begin() + 3, {"Nobody@127.1", "Nobody@127.1.lock"});
  EXPECT_EQ(kept, want);
  // the live listener still takes its posts
  ASSERT_TRUE(PostChannelMessage("Live", {1, 2, "still"}, err)) << err;
  ChannelMessage m;
  ASSERT_TRUE(live.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.Text, "still");
  ::close(busy);
  ::close(raw);
}

// A listener in another process: it receives a post, and when it dies
// without closing, its socket is passed over and swept by the next sender.
TEST_F(MsgChannelTest, ListenerInAnotherProcess) {
  int ready[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ChannelListener l;
    std::string e;
    const char ok = l.Listen("LintropMsg", e) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    if (ok != 'y') ::_exit(1);  // never left waiting with the test's output open
    ChannelMessage m;
    if (l.Receive(m, kx::testutil::kWaitMs)) {
      const std::string line = std::to_string(m.WParam) + " " + std::to_string(m.LParam) + " " + m.Text;
      (void)!::write(result[1], line.data(), line.size());
    }
    ::close(result[1]);
    for (;;)
      kx::testutil::PauseNotAWait(std::chrono::milliseconds(kx::testutil::kRunWaitMs),
                                  "stays until killed, socket left behind");
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(result[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  std::string err;
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {666, 666, "hello"}, err)) << err;
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(result[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "666 666 hello");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(result[0]);

  EXPECT_EQ(Entries().size(), 2u);  // stale socket and lock
  // a sender passes the dead one over and sweeps it
  EXPECT_FALSE(PostChannelMessage("LintropMsg", {5, 6, "nobody"}, err));
  EXPECT_TRUE(Entries().empty());
  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err)) << err;
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {5, 6, "live"}, err)) << err;
  ChannelMessage m;
  ASSERT_TRUE(l.Receive(m, kx::testutil::kWaitMs));
  EXPECT_EQ(m.Text, "live");
  EXPECT_EQ(Entries().size(), 2u);
  l.Close();
  EXPECT_FALSE(ChannelAnswers("LintropMsg"));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
