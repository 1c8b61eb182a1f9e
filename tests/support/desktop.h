// A desktop of a test's own: a virtual X display (XServer) with a window
// manager (openbox), on which the programs run as on a user's desktop, and
// the user's hands: wmctrl for what a taskbar or pager does to a window
// (activate, close), xdotool for keys. Everything started here is this
// test's child and ends with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/screenshot.h"
#include "support/testutil.h"
#include "support/xserver.h"

extern char** environ;

namespace kx::testutil {

class Desktop {
 public:
  struct Window {
    std::string id;  // as wmctrl gives it, 0x...
    std::string title;
  };

  // The display's DISPLAY is set in this process too, so that what the test
  // itself opens on "the display" (a program's channel) is this one. Given a
  // folder, the screen's pixels are kept there (XServer, Screen()).
  Desktop(int width, int height, const std::string& framebufferFolder = {}) : x_(width, height, framebufferFolder) {
    if (!x_.Ok()) return;
    ::setenv("DISPLAY", x_.Display().c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    wm_ = Start({"openbox"});
    ok_ = wm_ > 0 && Poll([this] { return Run({"wmctrl", "-m"}).find("Name:") != std::string::npos; });
  }
  ~Desktop() {
    for (pid_t p : started_) End(p);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Display() const { return x_.Display(); }
  // The screen as the user sees it now; only with a frame buffer folder.
  ScreenShot Screen() const { return ScreenShot(x_.ScreenFile()); }
  // Where the window's own area (its frame left out) is on the screen.
  ScreenRect Rect(const std::string& id) const {
    const std::string info = Run({"xwininfo", "-id", id});
    ScreenRect r;
    r.x = Field(info, "Absolute upper-left X:");
    r.y = Field(info, "Absolute upper-left Y:");
    Dims(info, r.width, r.height);
    return r;
  }
  // The same with the frame the window manager draws around it.
  ScreenRect FrameRect(const std::string& id) const {
    ScreenRect r = Rect(id);
    int l = 0, rt = 0, t = 0, b = 0;
    const std::string ext = Run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    std::sscanf(ext.c_str() + std::min(ext.size(), ext.find('=') + 1), "%d, %d, %d, %d", &l, &rt, &t, &b);
    return {r.x - l, r.y - t, r.width + l + rt, r.height + t + b};
  }
  // The managed windows from the bottom of the pile to its top, named as
  // wmctrl names them.
  std::vector<std::string> Stacking() const {
    std::vector<std::string> out;
    const std::string list = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    static const std::regex hex("0x[0-9a-f]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), hex); it != std::sregex_iterator(); ++it) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%08lx", std::strtoul(it->str().c_str(), nullptr, 16));
      out.emplace_back(buf);
    }
    return out;
  }
  // The process that shows the window, or -1.
  pid_t Pid(const std::string& id) const {
    const std::string out = Run({"xprop", "-id", id, "_NET_WM_PID"});
    const std::size_t eq = out.find('=');
    return eq == std::string::npos ? -1 : static_cast<pid_t>(std::atol(out.c_str() + eq + 1));
  }
  // The menus the process has open (drop-down and pop-up menus are not
  // managed: they are found among the root window's children).
  std::vector<std::string> Menus(pid_t pid) const {
    std::vector<std::string> out;
    const std::string list = Run({"xwininfo", "-root", "-children"});
    static const std::regex child(R"(\n\s+(0x[0-9a-f]+) )");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), child); it != std::sregex_iterator(); ++it) {
      const std::string id = (*it)[1].str();
      if (Run({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("_MENU") == std::string::npos) continue;
      if (Pid(id) == pid && Viewable(id)) out.push_back(id);
    }
    return out;
  }
  bool Viewable(const std::string& id) const {
    return Run({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos;
  }

  // Starts a program on the display, with this process's environment and
  // the given variables ("NAME=value", in place of this process's); its
  // pid, or -1.
  pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      bool replaced = false;
      for (const std::string& x : extraEnv)
        replaced = replaced || v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
      if (!replaced) env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const pid_t p = Spawn(argv, env, nullptr);
    if (p > 0) started_.push_back(p);
    return p;
  }
  // Whether the program has ended within the wait, with its exit status.
  bool Ended(pid_t p, int& status, int ms = kWaitMs) {
    const bool ended = PollUntil([&] { return ::waitpid(p, &status, WNOHANG) == p; }, ms);
    if (ended) std::erase(started_, p);
    return ended;
  }

  // A tool's standard output (its standard error discarded).
  std::string Run(const std::vector<std::string>& argv) const {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    const pid_t p = Spawn(argv, env, fds);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (p > 0) ::waitpid(p, nullptr, 0);
    return out;
  }

  // The managed windows, as a taskbar lists them.
  std::vector<Window> Windows() const {
    std::vector<Window> out;
    const std::string list = Run({"wmctrl", "-l"});
    const std::regex line(R"((0x[0-9a-f]+)\s+-?\d+\s+\S+\s?(.*))");
    std::size_t at = 0;
    while (at < list.size()) {
      std::size_t nl = list.find('\n', at);
      if (nl == std::string::npos) nl = list.size();
      const std::string one = list.substr(at, nl - at);
      std::smatch m;
      if (std::regex_match(one, m, line)) out.push_back({m[1].str(), m[2].str()});
      at = nl + 1;
    }
    return out;
  }
  // The window whose title matches, once there; "" after the wait.
  std::string WaitWindow(const std::string& title, int ms = kWaitMs) const {
    const std::regex re(title);
    std::string id;
    Poll(
        [&] {
          for (const Window& w : Windows())
            if (std::regex_search(w.title, re)) {
              id = w.id;
              return true;
            }
          return false;
        },
        ms);
    return id;
  }
  bool WaitGone(const std::string& title, int ms = kWaitMs) const {
    const std::regex re(title);
    return Poll(
        [&] {
          for (const Window& w : Windows())
            if (std::regex_search(w.title, re)) return false;
          return true;
        },
        ms);
  }
  std::string Title(const std::string& id) const {
    for (const Window& w : Windows())
      if (w.id == id) return w.title;
    return {};
  }
  // The active window, as wmctrl names windows.
  std::string Active() const {
    const std::string out = Run({"xdotool", "getactivewindow"});
    if (out.empty()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08lx", std::strtoul(out.c_str(), nullptr, 10));
    return buf;
  }
  // Brings the window to the front with the focus, as a click on its
  // taskbar button does; asked again while another takes the focus (a
  // window that a slow machine maps only after the first ask).
  bool Activate(const std::string& id) const {
    return Poll([&] {
      if (Active() == id) return true;
      Run({"wmctrl", "-i", "-a", id});
      return Active() == id;
    });
  }
  // The keys typed into the active window (xdotool's names: "F1", "alt+f").
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
  }
  // The windows whose frame (title bar included) runs past the screen, each
  // with where: empty when every window is whole on it.
  std::vector<std::string> OutOfSight() const {
    std::vector<std::string> out;
    int sw = 0, sh = 0;
    Dims(Run({"xwininfo", "-root"}), sw, sh);
    for (const Window& w : Windows()) {
      const std::string info = Run({"xwininfo", "-id", w.id});
      if (info.find("IsViewable") == std::string::npos) continue;
      int x = Field(info, "Absolute upper-left X:"), y = Field(info, "Absolute upper-left Y:"), cw = 0, ch = 0;
      Dims(info, cw, ch);
      int l = 0, r = 0, t = 0, b = 0;
      const std::string ext = Run({"xprop", "-id", w.id, "_NET_FRAME_EXTENTS"});
      std::sscanf(ext.c_str() + std::min(ext.size(), ext.find('=') + 1), "%d, %d, %d, %d", &l, &r, &t, &b);
      if (x - l < 0 || y - t < 0 || x + cw + r > sw || y + ch + b > sh)
        out.push_back(w.title + ": frame " + std::to_string(x - l) + "," + std::to_string(y - t) + " to " +
                      std::to_string(x + cw + r) + "," + std::to_string(y + ch + b) + " on " + std::to_string(sw) +
                      "x" + std::to_string(sh));
    }
    return out;
  }
  // Text typed into the focused control.
  void Type(const std::string& text) const { Run({"xdotool", "type", "--delay", "20", text}); }
  // A taskbar's or pager's Close: the window is asked to close, never clicked.
  void Close(const std::string& id) const { Run({"wmctrl", "-i", "-c", id}); }
  void Minimise(const std::string& id) const { Run({"xdotool", "windowminimize", id}); }

 private:
  static int Field(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size());
  }
  static void Dims(const std::string& info, int& w, int& h) {
    w = Field(info, "Width:");
    h = Field(info, "Height:");
  }
  // Polls what the tools tell at a pace that leaves the machine to the
  // programs.
  template <class Pred>
  static bool Poll(Pred pred, int ms = kWaitMs) {
    return PollUntil(pred, ms, std::chrono::milliseconds(100));
  }
  static pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* out) {
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out != nullptr) {
      posix_spawn_file_actions_addclose(&fa, out[0]);
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_addclose(&fa, out[1]);
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t p = -1;
    const int rc = posix_spawnp(&p, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? p : -1;
  }
  static void End(pid_t p) {
    ::kill(p, SIGTERM);
    if (PollUntil([p] { return ::waitpid(p, nullptr, WNOHANG) == p; }, kRunWaitMs)) return;
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
  }

  XServer x_;
  pid_t wm_ = -1;
  bool ok_ = false;
  std::vector<pid_t> started_;
};

}  // namespace kx::testutil
