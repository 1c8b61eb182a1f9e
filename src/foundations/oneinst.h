// The single-instance guard's parts that need no window: an exclusive lock
// named after the program file, freed by the system when the process dies,
// and the channel on which a second start asks the first to come forward.
#pragma once

#include <string>

namespace kx {

// The message a second start posts: the window command "restore".
inline constexpr int kRestoreCommand = 0xF120;

// The program file's name without folder (of /proc/self/exe).
std::string OneInstanceName();
// The display a copy started now would show its windows on, as a word fit
// for a file name: the window platform ("xcb", "wayland", "offscreen") and
// its display ($WAYLAND_DISPLAY under Wayland, else $DISPLAY without its
// screen number, so ":1" and "unix:1.0" are one display).
std::string OneInstanceDisplay(const std::string& platform);
// The window platform a Qt program started now would take, without asking
// Qt: QT_QPA_PLATFORM's first name when set, else "wayland" in a Wayland
// session with a Wayland display, else "xcb". Programs that find each other
// by display word (Lintrop and its senders) both name it so.
std::string WindowPlatformInUse();
// What the lock and the channel are named after: the program file's name and
// the display, so that only a copy on the same display is handed over to.
std::string OneInstanceKey(const std::string& name, const std::string& platform);
// "OneInst-" + name: the channel of the running copy.
std::string OneInstanceChannel(const std::string& name);
// The display as its user names it: $DISPLAY under X ("unix:1.0" as ":1"),
// $WAYLAND_DISPLAY under Wayland, else the window platform's name.
std::string OneInstanceDisplayText(const std::string& platform);
// What the lock of one copy per program folder is named after: the program
// file's name and the folder's device and inode numbers, so that every path
// to the folder (a link, "..") gives the same name; "" when the folder
// cannot be read.
std::string OneInstanceFolderKey(const std::string& name, const std::string& folder);

// The lock file of one copy per program folder: ".<name>.lock" in the folder
// itself, so that every session of every user who can write there meets it;
// "" when the folder cannot be read.
std::string OneInstanceFolderLock(const std::string& name, const std::string& folder);

// What the copy holding a lock tells a later start about itself.
struct TInstanceOwner {
  std::string Display;      // OneInstanceDisplay's word
  std::string DisplayText;  // OneInstanceDisplayText
  long Pid = 0;
  std::string User;         // the login name it runs as ("user id N" without one)
};
// The login name of this process's user, as TInstanceOwner::User holds it.
std::string OneInstanceUser();
// The owner that the holder of the lock file at path wrote; false when it
// wrote nothing (yet) or the file cannot be read.
bool ReadInstanceOwnerFile(const std::string& path, TInstanceOwner& owner);
// The lock file's text: four lines, the display's word, the display's text,
// the process number and the user. Parse gives false for anything else, and
// accepts only what Format writes.
std::string FormatInstanceOwner(const TInstanceOwner& owner);
bool ParseInstanceOwner(const std::string& text, TInstanceOwner& owner);

// Who holds a lock, as its holder wrote it: "by anna on display :1 (process
// 4321)"; "on another display" when it wrote nothing of where it runs.
std::string InstanceOwnerText(const TInstanceOwner& owner);

// What a start finds at a program folder's lock.
enum class FolderLockState {
  Taken,    // this process holds it now
  Held,     // another process holds it
  Refused,  // it cannot be taken (why tells the reason)
};

// An exclusive, non-blocking lock on a file. Moves only; the lock goes with
// the object (or the process).
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // "<name>.lock" in this user's runtime folder. False when another process
  // holds the lock; err tells other failures (runtime folder unusable, file
  // not creatable), which count as "alone".
  bool TryLock(const std::string& name, std::string& err);
  // A program folder's lock file: only a plain file of the folder's own
  // that this user can write is taken (and made when missing, readable by
  // all and writable by whoever may write the folder). A link, a folder or
  // any other kind of file, a file this user may not write, one that cannot
  // be made or locked: Refused, with why naming the file and the reason.
  // So is a folder that shares a file with another folder by hard links (a
  // copy made with cp -al, or the folder such a copy was made of): the lock
  // or any plain file but a program in the folder, its folders or theirs,
  // with a name outside it; why then names the file (the lock first, and who
  // holds it now, as the holder wrote it) and what to do.
  FolderLockState TakeFolderLock(const std::string& path, std::string& why);
  bool Held() const { return fd_ >= 0; }
  // Tells later starts where this copy runs (ReadInstanceOwnerFile); false with
  // errno saying why.
  bool WriteOwner(const TInstanceOwner& owner);
  void Release();

 private:
  int fd_ = -1;
};

// What a start that may not run in the program folder says, in whole
// sentences, one a line ("\r\n" between them): Held names who holds the
// folder (owner), Refused gives why.
std::string FolderLockRefusal(FolderLockState state, const std::string& folder, const TInstanceOwner& owner,
                              const std::string& why);
// The same sentences on one line, for standard error; a command to type
// (an indented line) stands on a line of its own.
std::string RefusalLine(const std::string& text);

// Posts the restore command, with this program's title, to the running
// copy's channel. True when a copy took it.
bool AskRunningCopyForward(const std::string& name, const std::string& title);

}  // namespace kx
