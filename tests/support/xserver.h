// A virtual X display of a test's own (Xvfb), for what only a real display
// shows: programs started on it run as on a user's desktop, not offscreen.
// The server is this test's child; it is ended with the object.
//
// Given a folder, the server keeps its screen there as a file in the window
// dump layout (Xvfb_screen0): the pixels the user would see, read straight
// from the frame buffer. A screenshot tool is no witness here: "xwd -root"
// shows some of the suite's windows and boxes black while the frame buffer
// (and a plain GetImage of the root window) shows them drawn.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/testutil.h"

extern char** environ;

namespace kx::testutil {

class XServer {
 public:
  // Starts Xvfb with one screen of the given size; Ok() tells whether it
  // came up within the tests' long bound.
  XServer(int width, int height, const std::string& framebufferFolder = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Clients reach it by its abstract socket alone: listening on a file
    // would make /tmp/.X11-unix on a machine that had none, and the run
    // leaves /tmp as it found it.
    std::string prog = "Xvfb", dfd = "-displayfd", scr = "-screen", zero = "0", nl = "-nolisten",
                tcp = "tcp", nl2 = "-nolisten", unix = "unix", nr = "-noreset";
    std::string fdArg = fd, screenArg = screen, fbdir = "-fbdir", fbArg = framebufferFolder;
    std::vector<char*> argv = {prog.data(), dfd.data(),  fdArg.data(), scr.data(), zero.data(), screenArg.data(),
                               nl.data(),   tcp.data(),  nl2.data(),   unix.data(), nr.data()};
    if (!fbArg.empty()) {
      argv.push_back(fbdir.data());
      argv.push_back(fbArg.data());
      screenFile_ = framebufferFolder + "/Xvfb_screen0";
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(fds[0]);
      return;
    }
    // The server writes its display number and a new line once it listens:
    // the start of a program.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunWaitMs);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(fds[0], &c, 1) != 1) break;
      if (c == '\n') {
        display_ = ":" + number;
        break;
      }
      number += c;
    }
    ::close(fds[0]);
  }
  ~XServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto ended = [this] {
      const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
      return r == pid_ || r < 0;  // ended, or already waited for
    };
    if (PollUntil(ended, kRunWaitMs)) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Ok() const { return !display_.empty(); }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  // The screen's file, when the server was given a folder for it.
  const std::string& ScreenFile() const { return screenFile_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::string screenFile_;
};

}  // namespace kx::testutil
