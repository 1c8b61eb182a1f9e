#include "platform/msgchannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kx {
namespace {

class MsgChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "msgchanXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    for (const char* f : {"/LintropMsg", "/LintropMsg.lock", "/Other", "/Other.lock"})
      ::unlink((dir_ + f).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(MsgChannelTest, PathsAndNames) {
  std::string path, err;
  ASSERT_TRUE(ChannelPath("LintropMsg", path, err)) << err;
  EXPECT_EQ(path, dir_ + "/LintropMsg");
  for (const char* bad : {"", "a/b", "..", "."}) {
    err.clear();
    EXPECT_FALSE(ChannelPath(bad, path, err)) << bad;
    EXPECT_EQ(err, std::string("Bad channel name \"") + bad + "\"");
  }
  // a runtime folder that others may enter is not used
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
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

TEST_F(MsgChannelTest, PostAndReceive) {
  std::string err;
  EXPECT_FALSE(ChannelAnswers("LintropMsg"));
  EXPECT_FALSE(PostChannelMessage("LintropMsg", {666, 666, "x"}, err));
  EXPECT_EQ(err.rfind("Nobody listens on " + dir_ + "/LintropMsg", 0), 0u) << err;

  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err)) << err;
  EXPECT_TRUE(ChannelAnswers("LintropMsg"));
  EXPECT_FALSE(ChannelAnswers("Other"));
  ChannelMessage m;
  // the probe above is no message
  EXPECT_FALSE(l.Receive(m, 0));

  ASSERT_TRUE(PostChannelMessage("LintropMsg", {666, -7, "a\tb\r\n"}, err)) << err;
  ASSERT_TRUE(l.Receive(m, 2000));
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
  const bool got = l.Receive(m2, 5000);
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
  EXPECT_NE(::access((dir_ + "/LintropMsg").c_str(), F_OK), 0);
}

TEST_F(MsgChannelTest, GarbageIsIgnored) {
  std::string err;
  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err));
  // a sender that speaks another protocol
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = dir_ + "/LintropMsg";
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::write(fd, "GET / HTTP/1.0\r\n\r\n", 18), 18);
  ::close(fd);
  ChannelMessage m;
  EXPECT_FALSE(l.Receive(m, 0));
  ASSERT_TRUE(PostChannelMessage("LintropMsg", {3, 4, ""}, err));
  ASSERT_TRUE(l.Receive(m, 1000));
  EXPECT_EQ(m.LParam, 4);
  EXPECT_EQ(m.Text, "");
}

TEST_F(MsgChannelTest, OneListenerPerChannel) {
  std::string err;
  ChannelListener a;
  ASSERT_TRUE(a.Listen("LintropMsg", err));
  ChannelListener b;
  EXPECT_FALSE(b.Listen("LintropMsg", err));
  EXPECT_EQ(err, "Another program listens on " + dir_ + "/LintropMsg");
  EXPECT_TRUE(ChannelAnswers("LintropMsg"));  // the first one is untouched
  ChannelListener moved(std::move(a));
  EXPECT_FALSE(a.IsListening());
  EXPECT_TRUE(moved.IsListening());
  moved.Close();
  ASSERT_TRUE(b.Listen("LintropMsg", err)) << err;

  // a file that is not a socket is never removed
  std::ofstream(dir_ + "/Other") << "data";
  ChannelListener c;
  EXPECT_FALSE(c.Listen("Other", err));
  EXPECT_EQ(err, "Not a socket: " + dir_ + "/Other");
  std::ifstream in(dir_ + "/Other");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "data");
}

// A listener in another process: it receives a post, and when it dies
// without closing, its socket is replaced by the next listener.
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
    ChannelMessage m;
    if (l.Receive(m, 5000)) {
      const std::string line = std::to_string(m.WParam) + " " + std::to_string(m.LParam) + " " + m.Text;
      (void)!::write(result[1], line.data(), line.size());
    }
    ::close(result[1]);
    ::pause();  // stays until killed, socket left behind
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

  EXPECT_EQ(::access((dir_ + "/LintropMsg").c_str(), F_OK), 0);  // stale socket
  EXPECT_FALSE(ChannelAnswers("LintropMsg"));
  ChannelListener l;
  ASSERT_TRUE(l.Listen("LintropMsg", err)) << err;
  EXPECT_TRUE(ChannelAnswers("LintropMsg"));
}

}  // namespace
}  // namespace kx
