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
// the killed run counts as never made, or as made whole; what it cannot
// settle with certainty stops it, with nothing changed.
#pragma once

#include "platform/contentdigest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct stat;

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
  // The temp's digest, when its writer took it as the bytes went out.
  bool digested = false;
  std::uint64_t digest = 0;
  // temp's bytes are copied into final's file itself, which stays (a
  // teammate's file, whose owner a new file could not keep); its older bytes
  // wait in a backup copy until the commit is done.
  bool inPlace = false;
};

// The digest and size of what fd holds, read from its start; false on a read error.
bool DigestOfFile(int fd, std::uint64_t& size, std::uint64_t& digest);

// What a file's bytes cannot change without: device, inode, size, and the
// times of the last change to its data and to the file.
struct FileStamp {
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime = 0, mtimeNs = 0, ctime = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const struct stat& sb);
// The digests of whole files taken in this run (DigestOfFile, a unit that
// read a file it may replace), each with the file's stamp at the time. A
// commit takes the digest of a file it replaces from here while the stamp
// is still the same, rather than read the file once more.
void NoteDigest(const FileStamp& stamp, std::uint64_t digest);
bool KnownDigest(const FileStamp& stamp, std::uint64_t& digest);

// What identifies a file of the folder: inode, size and a digest of its
// bytes. The bytes decide: a touch, a save of the same bytes or a restore
// from an archive leaves a file that is still the one recorded.
struct CommitFileId {
  std::uint64_t ino = 0, size = 0, digest = 0;
  bool operator==(const CommitFileId&) const = default;
};
// The identity of the file at path (not following a last symbolic link);
// all zero when it cannot be read.
CommitFileId FileIdOf(const std::string& path);

// A step as the intent keeps it: bare names in the copy's own folder.
// How the refusal of a folder copied (with hard links or not) while a run
// put its results in place in the folder it was copied from begins: that
// run was never killed.
inline constexpr std::string_view kCopiedMidRunLead =
    "A run that was putting its results in place in the folder this one was copied from";
// The trace of a refusal of unsettled results, by its text.
inline const char* UnsettledTag(std::string_view text) {
  return text.starts_with(kCopiedMidRunLead) ? "E-A copy holds a run's results unfinished"
                                             : "E-Killed run's results unfinished";
}

struct IntentStep {
  std::string temp;    // empty: final is deleted
  std::string final;
  std::string backup;  // empty: final did not exist
  CommitFileId made;   // the file that takes final's name (steps with a temp)
  CommitFileId old;    // final's file before (steps with a backup)
  bool inPlace = false;  // temp's bytes written into final's file; backup a copy of its older bytes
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
inline constexpr std::string_view kCommitClaimTail = ".kxclaim~";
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
// which every file is as it was (the temporaries are removed). Another
// user's file in a folder with the sticky bit is not replaced (EPERM). When the
// failure also keeps a change from being undone (the folder became
// read-only), notBack receives a line for each file that is not as it was,
// and the intent stays for the next run to settle. why receives the reason
// by the file it failed on, where that is known.
int CommitTogether(std::vector<CommitStep> steps, std::string* notBack = nullptr, std::string* why = nullptr);

// Settles what dead runs left half committed in folder, together with the
// copies of the same commits in other folders, and removes the temporaries
// they left in folder. Files are known by inode, size and bytes, whoever owns
// them. An intent that cannot be settled with certainty (not trusted:
// another user's, one that others may write or with a second name; made in
// another folder; a step whose files are no longer the dead run's, or whose
// old file was changed while the run was putting its results in place; a
// copy in another folder that is not there, cannot be reached or cannot be
// settled; a change this user may not make, in a folder that takes no
// changes from it or to another user's file in a folder with the sticky bit;
// an intent of an older kind) is left as it is, nothing of it changed, and
// is given in blocked with the names of folder's files it names: its
// problem names the folder, says what each file holds and gives the commands
// that put things right when this user may carry them out (else who may, or
// what to put back first). A file named like an intent that this user cannot
// read as one names nothing and blocks nothing. A backup is only ever
// removed with its intent. The claims (below) that no living run holds go.
struct CommitBlock {
  std::vector<std::string> names;  // bare names of the folder's files it names
  bool all = false;                // its files are not known: it names every file
  // The device and inode of each named file that was there, so that a file
  // reached by another name is known too.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> files;
  // The folders of its other parts that cannot be reached (full paths, as
  // the recorded path leads to them): what it names there is not known, so
  // it names every file there.
  std::vector<std::string> folders;
  std::string problem;
  bool Names(std::string_view bare, std::uint64_t dev, std::uint64_t ino, bool exists) const;
};
void SettleCommits(const std::string& folder, std::vector<CommitBlock>& blocked);
// SettleCommits for a caller that takes the folder whole: false, with every
// problem in problem, when an intent blocks any of its files.
bool RecoverCommits(const std::string& folder, std::string& problem);
// True when an intent in folder names one of names (bare), or is being
// written by a run that holds it: once the folder is settled, a run is at
// work on those files (or was, killed since, and the next run settles it).
bool CommitUnderWay(const std::string& folder, const std::vector<std::string>& names);
// Why an output whose file has other names in its own folder (and none
// elsewhere) is not replaced: those names, and the commands that lead on
// (the suite's leftover names let go; else the output given a file of its own).
std::string SeveralNamesWhy(const std::string& path);
// A name a run is to give one of its results, held by the run from the open
// of the output to its end, so that a run that is to write the same name
// meanwhile knows another lives there, whether a file has the name yet or
// not: a name not yet taken is known by its folder and itself alone. The
// claim is ".kx<a digest of the name>-1.kxclaim~" in that folder, readable
// by everyone (so that another user's run can ask for its lock) and held
// locked; the run removes it as it lets it go, and a claim that no living
// run holds (its run was killed) is removed as the folder is settled.
struct CommitClaim {
  std::uint64_t dev = 0, ino = 0;  // the folder
  std::string bare;                // the name claimed
  std::string name;                // the claim's own name in the folder
  CommitFd dir, fd;
};
// Claims bare in folder: 0 with claim held; EWOULDBLOCK when a living run
// holds it; else the errno that kept a claim from being made (a folder that
// takes no new file), with nothing held.
int ClaimResultName(const std::string& folder, const std::string& bare, CommitClaim& claim);
// Lets a claim go: its file goes while it is still held.
void DropClaim(CommitClaim& claim);
// For a folder that holds only what runs made and is emptied of it (a work
// folder): removes the intents, temporaries, backups and claims of runs that
// no longer run, settled or not, whoever's they are. A file a living run holds
// locked stays, with every file of its run; so does an intent with parts in
// other folders (their folders could no longer be settled), with its run's
// files. Gives each file that could not be removed as "<path>: <reason>".
std::vector<std::string> DropDeadCommits(const std::string& folder);

}  // namespace kx
