// A stand-in charting program for the hand-off tests. A test binary that
// holds `const int x = RunLintropStandInWhenAsked();` becomes the stand-in
// when started with KX_STANDIN_RECORD set: it listens on the LintropMsg
// channel and appends what it gets to the record file, until a message with
// both parameters 0 or 15 s without messages. KX_STANDIN_TAG names it in the
// record; KX_STANDIN_MODE "exit" ends at once, "mute" waits 2 s without
// listening.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "hardata/chartshr.h"
#include "platform/msgchannel.h"
#include "support/testutil.h"

namespace kx::standin {

inline void Record(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

inline int RunLintropStandInWhenAsked() {
  const char* rec = std::getenv("KX_STANDIN_RECORD");
  if (rec == nullptr) return 0;
  const char* tag = std::getenv("KX_STANDIN_TAG");
  const char* mode = std::getenv("KX_STANDIN_MODE");
  const std::string m = mode ? mode : "";
  Record(rec, std::string("start ") + (tag ? tag : "?") + "\n");
  if (m == "exit") ::_exit(0);
  if (m == "mute") {
    kx::testutil::PauseNotAWait(std::chrono::seconds(2), "a stand-in that is up but deaf");
    ::_exit(0);
  }
  ChannelListener l;
  std::string err;
  if (!l.Listen(LintropChannel(), err)) {
    Record(rec, "busy\n");
    ::_exit(3);
  }
  ChannelMessage msg;
  while (l.Receive(msg, kx::testutil::kWaitMs)) {
    if (msg.WParam == 0 && msg.LParam == 0) break;
    Record(rec, "msg " + std::to_string(msg.WParam) + " " + std::to_string(msg.LParam) + " " +
                    msg.Text + "\n");
  }
  l.Close();
  Record(rec, "end\n");
  ::_exit(0);
}

// Writes folder/lintrop: a script that runs this test binary as the stand-in.
inline bool PutLintropScript(const std::string& folder, const std::string& tag) {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return false;
  const std::string self(buf, static_cast<std::size_t>(n));
  const std::string text =
      "#!/bin/sh\nexport KX_STANDIN_TAG=" + tag + "\nexec '" + self + "'\n";
  const std::string p = folder + "/lintrop";
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace kx::standin
