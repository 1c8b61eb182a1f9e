// Per-user local message channels: the stand-in for a registered window
// message. A program that handles the message listens on the channel named
// after it; a sender posts the two message parameters, optionally with a
// text, and waits for no reply. Like a broadcast, a post reaches every
// listener of the channel: each running copy of a program has its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct ChannelMessage {
  std::int32_t WParam = 0;
  std::int32_t LParam = 0;
  std::string Text;  // may be empty
};

// Largest text a message carries; a longer one is refused by both sides.
inline constexpr std::uint32_t kMaxChannelText = 256u * 1024u * 1024u;

// The folder of this user's channels: $XDG_RUNTIME_DIR when it is an absolute
// path to a folder of this user that others cannot enter; otherwise
// /tmp/kaldrex-<uid>, created with mode 0700 and refused when it is a link,
// belongs to someone else or is open to others.
bool ChannelFolder(std::string& folder, std::string& err);
// The runtime folder that a program and its children are given when their
// session gives none (XDG_RUNTIME_DIR unset or empty): this user's channel
// folder. Without one, libraries (the window system's, the sound server's)
// make folders of their own (runtime-<user>, pulse-...) in $TMPDIR, which
// Morlane points at a model's work folder. "" when XDG_RUNTIME_DIR is set
// (the session's choice stands, whatever it names) or no folder can be had.
std::string RuntimeFolderToProvide();
// Sets XDG_RUNTIME_DIR to RuntimeFolderToProvide() when that gives one. For
// a program's start, before it makes any thread.
void ProvideRuntimeFolder();
// The base path of a channel; each listener's socket is this path followed
// by "@" and a word of its own. Names are plain file names without "@".
bool ChannelPath(const std::string& name, std::string& path, std::string& err);

// True when at least one listener of this user answers on the channel.
bool ChannelAnswers(const std::string& name);

// Delivers the message to every listener of the channel that belongs to this
// user; succeeds when at least one took it, fails when nobody listens.
// Sockets left by listeners that died are removed on the way.
bool PostChannelMessage(const std::string& name, const ChannelMessage& msg, std::string& err);

// The receiving end. Any number of listeners may share a channel; each gets
// its own copy of every post.
class ChannelListener {
 public:
  ChannelListener() = default;
  ~ChannelListener();
  ChannelListener(ChannelListener&& other) noexcept;
  ChannelListener& operator=(ChannelListener&& other) noexcept;
  ChannelListener(const ChannelListener&) = delete;
  ChannelListener& operator=(const ChannelListener&) = delete;

  bool Listen(const std::string& name, std::string& err);
  bool IsListening() const { return fd_ >= 0; }
  // Readable when a sender is waiting: for an event loop's notifier.
  int Fd() const { return fd_; }
  // Takes the next sender within timeoutMs (0: only one already waiting;
  // negative: wait without limit) and reads its message. False when nobody
  // came, or the sender left without a whole message (a probe of
  // ChannelAnswers), or belongs to another user.
  bool Receive(ChannelMessage& msg, int timeoutMs);
  // Stops listening and removes the socket.
  void Close();

 private:
  int fd_ = -1;
  int lockFd_ = -1;
  std::string path_;
};

// A record a process keeps in this user's channel folder for its life, for
// the user's other programs to read: a file "<kind>@<pid>.<n>.lock" that
// holds its text, locked while the object lives and removed with it. A
// killed process's record is passed over (nothing holds its lock) and taken
// away by the next reader or listener's start. Moves only.
class LiveRecord {
 public:
  LiveRecord() = default;
  ~LiveRecord();
  LiveRecord(LiveRecord&& other) noexcept;
  LiveRecord& operator=(LiveRecord&& other) noexcept;
  LiveRecord(const LiveRecord&) = delete;
  LiveRecord& operator=(const LiveRecord&) = delete;
  // kind: a channel's kind of name (no "/" or "@"). False with err saying why.
  bool Publish(const std::string& kind, const std::string& text, std::string& err);
  void Withdraw();
  bool Published() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

struct LiveRecordText {
  long Pid = 0;  // the keeper's process
  std::string Text;
};
// The records of kind whose keepers live, in no particular order.
std::vector<LiveRecordText> LiveRecordTexts(const std::string& kind);

}  // namespace kx
