// The outputs of a run put in place together. Each staged output is complete
// and on the disk under a temporary name, held locked by the run; the commit
// first writes an intent (one copy in every folder it touches, each naming
// only its own folder's files) that lists each step with the identity of the
// files it moves, keeps the file each output replaces or deletes under a
// backup name, makes the changes, marks every copy committed and removes the
// copies last. The committer holds every copy locked: an intent that can be
// locked belongs to a run that no longer runs. The next run that opens a file
// in one of those folders puts every old file back (when no copy was marked)
// or lets the old files go (when one was), before it reads anything, so that
// the killed run counts as never made, or as made whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A descriptor that closes itself.
class CommitFd {
 public:
  CommitFd() = default;
  explicit CommitFd(int fd) : fd_(fd) {}
  CommitFd(CommitFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  CommitFd& operator=(CommitFd&& o) noexcept;
  CommitFd(const CommitFd&) = delete;
  CommitFd& operator=(const CommitFd&) = delete;
  ~CommitFd() { Reset(); }
  int get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// One change of a commit, by full names: temp takes final's place, or (temp
// empty) final is deleted. backup: where final's old file waits until the
// commit is done (empty when final did not exist); lock: the temp, held
// locked until the commit is over.
struct CommitStep {
  std::string temp;
  std::string final;
  std::string backup;
  CommitFd lock;
};

// What identifies a file of the folder: inode, size and time of change.
struct CommitFileId {
  std::uint64_t ino = 0, size = 0, mtime = 0;
  bool operator==(const CommitFileId&) const = default;
};

// A step as the intent keeps it: bare names in the copy's own folder.
struct IntentStep {
  std::string temp;    // empty: final is deleted
  std::string final;
  std::string backup;  // empty: final did not exist
  CommitFileId made;   // the file that takes final's name (steps with a temp)
  CommitFileId old;    // final's file before (steps with a backup)
};

// A copy of the intent: its folder relative to the folder of the copy that
// lists it ("." for that copy itself), the folder's device and inode, and the
// copy's bare name.
struct IntentCopy {
  std::string folder;
  std::uint64_t dev = 0, ino = 0;
  std::string name;
};

struct CommitIntent {
  char state = 'P';  // P prepared, C committed
  std::string id;    // the commit's own random id, 32 hex digits
  std::vector<IntentCopy> copies;
  std::vector<IntentStep> steps;
};

// Names in a folder: ".kx<token>-<n>" and a tail, for the temporaries, the
// backups and the intents of runs. The token is drawn at random once a
// process, so that no run's names are ever those of another.
inline constexpr std::string_view kCommitTempTail = ".kxnew~";
inline constexpr std::string_view kCommitBackupTail = ".kxold~";
inline constexpr std::string_view kCommitIntentTail = ".kxcommit~";
// The stem of such a name for this process in folder ("" for the current one).
std::string CommitStem(const std::string& folder);
// True when entry (a bare name) is such a name with tail; token receives its token.
bool CommitNameOf(std::string_view entry, std::string_view tail, std::string& token);


// The offset of the state letter in an intent's text.
inline constexpr std::size_t kIntentStateAt = 13;

// The text of an intent, and the intent read back. A text that is not one
// whole intent (cut short, damaged, a name with a folder in it or outside the
// pattern above) is refused.
std::string FormatCommitIntent(const CommitIntent& intent);
bool ParseCommitIntent(std::string_view text, CommitIntent& intent);

// Puts every step in place together: 0, or the errno of a failure, after
// which every file is as it was (the temporaries are removed).
int CommitTogether(std::vector<CommitStep> steps);

// Settles what dead runs left half committed in folder and removes the
// backups and temporaries they left. False when an intent could not be
// settled safely (made in another folder, a step whose files are no longer
// the dead run's, an intent of an older kind): problem then says what was
// found and what to restore by hand, and that intent, its backups and its
// temporaries stay. Intents owned by another user, or that others may write,
// are not trusted and change nothing.
bool RecoverCommits(const std::string& folder, std::string& problem);

}  // namespace kx
