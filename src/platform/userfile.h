// The one way a file that a user names or opens is written.
//
// A save replaces the bytes and nothing else. By kind of target:
// - A regular file with one name: the new bytes go whole into a temporary
//   beside it, which is given the older file's mode, owner, group, access
//   list and every extended attribute (CarryFileAttributes), put on the disk
//   and renamed over it. Where this user cannot give the new file all of
//   these (a teammate's file in a group or sticky folder, a group this user
//   is not in, an attribute it may not set) but may write the file, it is
//   written in place as a file of several names is, and stays what it was.
// - A regular file with more than one name (hard links): the older bytes are
//   kept in a backup beside it, the new ones written in place and put on the
//   disk, so that every name sees them; on a failure the backup is written
//   back, and once all is done it goes. Owner, mode and attributes stay, as
//   the file does. The backup is copied under a temporary's name, given the
//   file's readers (GiveBackupTheFilesReaders), and named
//   ".NAME.kxsave-…-N.bak" only once whole and on the disk. The staged
//   bytes are taken out of the temporary as they go into the file, so that
//   the disk needs room for the new bytes and the backup, not for the
//   file's growth as well; a full disk is told with the room such a save
//   needs. While the bytes
//   are written in place the file itself bears a mark (the extended
//   attribute user.kxsave: the backup's name, the length and digest of the
//   older bytes and of the new, and how far the new ones have gone in, said
//   again before each piece), taken off once done. A save killed while
//   copying leaves a dead temporary (removed as any); one killed while
//   writing in place leaves that whole backup and the mark, and every later
//   writer of the file, through any of its names, appends too, refuses
//   ("an earlier save was stopped while writing it in place; its older
//   content is in <backup> (to put it back so that every name of the file
//   sees it, copy it over the file, cp -- <backup> <file>, and save again)").
//   A file that holds the older bytes whole again has its mark taken off by
//   the next writer, and the backup goes where that user may remove it (in
//   a sticky folder only its maker may; it is no stop then, as a file that
//   bears no mark where marks are borne had no save stopped in it). A mark
//   whose backup has gone is taken off when the file holds the older bytes
//   (put back) or the new ones whole; else the file still holds half of a
//   save (the backup renamed over one
//   name only, or removed) and writers refuse, saying so, until the older
//   bytes are copied over it or the user takes the mark off. A file changed
//   since by other means (holding neither the older bytes nor the new) is
//   told so, with both ways on: take the mark off and keep it as it is, or
//   copy the older content over it. Where a file system bears no extended
//   attributes, the mark is a record beside the file, ".kxsave-mark-INODE",
//   which every name of the file in its folder finds; whoever may write the
//   file may write the record, so that its owner can empty one a teammate
//   left in a sticky folder. A file there with a name in another folder,
//   where that record would not be seen, is not written in place: the save
//   is refused, saying so.
// - A symbolic link stays a link: the file it leads to is written, by its
//   kind; a link whose file does not exist yet creates that file.
// - A fifo, a device and the process's own streams (/dev/stdout,
//   /dev/stderr, /dev/fd/N) are written in place, never replaced.
// - A new file gets no more of 0666 (or of SetNewFileMode's mode) than the
//   umask, or the folder's default access list, allows.
// - A name that differs only in letter case from an existing entry of its
//   folder is that file, written under its own name.
// - A name as long as the file system takes works: the temporary takes a
//   shorter one.
// Until the new bytes are in place the older file is as it was, byte for
// byte; on any failure it stays so and nothing is left beside it. Each
// refusal names the file and says why: "Cannot create file <file>: <why>"
// before anything was written, "Cannot write file <file>: <why>" when the
// bytes could not be put on the disk, "Cannot replace file <file>: <why>"
// when the new file could not take the older one's place. The reasons
// include "the disk is full", "the file is read-only" (this user's own),
// "the folder is read-only", OthersFileWhy's for another user's file this
// user may not write, OthersFolderWhy's for a file this user may write in a
// folder of another user's it may not, "its folder does not exist" and, for
// a link whose file's folder is missing, "the folder <folder> of its link's
// target does not exist".
//
// An append (UserFileAppend) adds in place at the end (O_APPEND), so that
// appends of several runs at once all land and every name of the file sees
// them; a write that fails cuts the file back to its former length.
//
// What looks through a folder, a cost that grows with its files: the first
// save into it in a process, for the temporaries of dead runs (removed) and
// the backups that stopped saves left (named by the refusal above), which do
// not come back while the process runs (RemoveDeadSaveTempsOnce); and a name
// not there as typed, looked for in other letters (one look through its
// folder when that is there as typed). Later saves into the folder, and
// appends to a name there as typed, look through nothing (a stopped save's
// mark is read from the file itself, or its record). The programs' own sweeps
// when a file or a version is opened (RemoveDeadSaveTemps) look through
// its folder each time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

// The name a save of path asks about and keeps: path when something exists
// under it, else the entry of its folder whose name differs only in letter
// case, else path.
std::string UserFileName(const std::string& path);

// The file a save of path writes: UserFileName(path), its links followed to
// the file they lead to (whether it exists yet or not).
std::string UserFileTarget(const std::string& path);

// Where a save of path goes, for a writer that stages new files of its own
// (the console programs' run time): it writes beside file, gives the new
// file the older one's attributes by CarryFileAttributes and renames it over
// file; it writes a stream in place, and never replaces a fifo or device or
// a file of several names.
struct UserFilePlace {
  std::string file;           // the file written: links followed, a name in other letters found
  int stream = -1;            // >= 0: this process's own descriptor that the name stands for
  bool exists = false;        // file exists (as what mode says)
  mode_t mode = 0;
  bool severalNames = false;  // a regular file with more than one name
  // A regular file written in place: several names, or an owner or group
  // that a new file could not keep (a teammate's file).
  bool inPlace = false;
  int error = 0;              // an errno when the file may not be replaced at all (EBUSY: a stopped save's backup), else 0
  std::string why;            // that, in the words of the refusals above
};
UserFilePlace PlaceOfUserFile(const std::string& path);

// Gives the file open on to everything but the bytes of the file named from
// (a last link not followed): owner and group, every extended attribute the
// file has (the access list among them; those it lacks taken away), then its
// mode. False, with why (", the file belongs to another user (<name>)" and
// the like, without the file's name), when any of it cannot be given; the
// file on to may then be partly changed and is to be dropped.
bool CarryFileAttributes(const std::string& from, int to, std::string& why);
// The same from the file open on from.
bool CarryFileAttributes(int from, int to, std::string& why);

// One save. Begin stages, the writer fills Fd() (or WritePath(), or a stream
// from OpenStream()), Commit puts it in place; destroyed without a Commit,
// the temporary goes and the older file stays. For a fifo, a device or a
// stream, Fd() is the target itself and what is written is there at once.
class UserFileWrite {
 public:
  UserFileWrite() = default;
  ~UserFileWrite();
  UserFileWrite(UserFileWrite&& o) noexcept;
  UserFileWrite& operator=(UserFileWrite&& o) noexcept;
  UserFileWrite(const UserFileWrite&) = delete;
  UserFileWrite& operator=(const UserFileWrite&) = delete;

  // The permissions a new file is made with, before the umask (0666 unless
  // set); set before Begin. An existing file keeps its own.
  void SetNewFileMode(mode_t mode) { newMode_ = mode & 0777; }
  // The dates of last access and change the file has once in place (a copy
  // keeps its source's), whichever way it is put there; UTIME_OMIT leaves
  // one as it comes. A fifo, a device or a stream keeps its own.
  void KeepTimes(const struct timespec& accessed, const struct timespec& changed) {
    times_[0] = accessed, times_[1] = changed, keepTimes_ = true;
  }
  // The size of the new content, where the writer knows it before Begin:
  // a full disk is then told with the room the save needs from the start.
  void ExpectBytes(std::uint64_t bytes) { expected_ = bytes; }
  // False with "Cannot create file <file>: <why>" when the file may not be
  // written (read-only, another user's, a folder) or no temporary can be
  // made beside it.
  bool Begin(const std::string& path, std::string& err);
  bool Active() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Where a writer that wants a name writes (it may empty and rewrite it).
  const std::string& WritePath() const { return kind_ == Kind::Staged ? temp_ : target_; }
  // The file that Commit writes, and the name the messages give it.
  const std::string& Target() const { return target_; }
  const std::string& Name() const { return name_; }
  // Whether a file is there under the name now (Commit then replaces it).
  bool Replaces() const;
  // Whether what is written goes to its place at once (a fifo, a device, a
  // stream): nothing is held back to be dropped.
  bool Direct() const { return fd_ >= 0 && kind_ != Kind::Staged; }
  // All of bytes onto Fd(); false with "Cannot write file <file>: <why>".
  bool Add(std::string_view bytes, std::string& err);
  // A buffered stream on Fd(), for writers of streams; the caller closes it
  // (checking its errors) before Commit. nullptr on failure.
  std::FILE* OpenStream();
  // False with "Cannot write file <file>: <why>" or "Cannot replace file
  // <file>: <why>"; the older file is then as it was and nothing is left.
  bool Commit(std::string& err);
  void Abandon();

 private:
  enum class Kind { Staged, Device, Stream };
  bool WriteInPlace(std::string& err);

  std::string name_, target_, temp_;
  int fd_ = -1;
  Kind kind_ = Kind::Staged;
  bool fresh_ = false;  // the temporary was made as a new file, not yet given another's attributes
  mode_t newMode_ = 0666;
  std::uint64_t expected_ = 0;
  bool keepTimes_ = false;
  struct timespec times_[2] = {};
};

// An append. Begin opens the file (creating it as a new file is made),
// Add writes at its end, End closes it. A failed Add, or Undo, cuts the file
// back to its length before the first Add when nothing else has been added
// to it since.
class UserFileAppend {
 public:
  UserFileAppend() = default;
  ~UserFileAppend();
  UserFileAppend(const UserFileAppend&) = delete;
  UserFileAppend& operator=(const UserFileAppend&) = delete;

  // False with "Cannot write file <file>: <why>".
  bool Begin(const std::string& path, std::string& err);
  bool Active() const { return fd_ >= 0; }
  // False with "Cannot write file <file>: <why>", the file cut back.
  bool Add(std::string_view bytes, std::string& err);
  void Undo();
  // False with "Cannot write file <file>: <why>" when closing shows a write that failed.
  bool End(std::string& err);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool regular_ = false;
  off_t start_ = -1;  // the file's length before the first Add
  off_t added_ = 0;
};

// The mark a file bears while it is written in place: the backup that holds
// its older bytes (a full name) and the length and digest (DigestOfContent)
// of the older bytes and of the new.
struct InPlaceMark {
  std::string backup;
  std::uint64_t olderSize = 0, olderDigest = 0, newerSize = 0, newerDigest = 0;
};

// The one loop that writes a file in place: the whole of the file open on
// from over the bytes of the file open on to, cut to their length and put on
// the disk. With punched given, each piece is taken out of from once read
// where the file system can (punched tells whether any was). False with
// errno set; to then holds part of them.
bool CopyWholeOver(int from, int to, bool* punched = nullptr);

// The one writer in place of a user's file whose older bytes are whole and on
// the disk in mark.backup: the file name (of the folder open on dirfd, or a
// path from AT_FDCWD), open on to, bears mark, on the disk, before its first
// byte changes, then takes the whole of from (CopyWholeOver), and times where
// given. The mark stays for the caller to take off once the backup may go
// (TakeOffInPlaceMark). False with begun false and why set when the mark
// cannot be kept (nothing was written then); with begun true and errno set
// when writing failed, to holding part of the new bytes under the mark.
bool WriteOverInPlace(int dirfd, const std::string& name, int to, int from, const InPlaceMark& mark,
                      std::string& why, bool& begun, bool* punched = nullptr, const struct timespec* times = nullptr);

// The status of the file path (fstatat's words: "" with AT_EMPTY_PATH for
// the file open on dirfd) as its file system holds it now: a FUSE or network
// mount may remember a link count from before a name was added a moment
// ago. Every choice between writing in place and by rename, or about a file
// of several names, reads its link count here. False with errno set.
bool FreshStatAt(int dirfd, const char* path, int flags, struct stat& st);

// The one way a whole file is given a name that nothing may have yet: from
// (in the folder open on fromDir, or a path from AT_FDCWD) becomes to (in
// toDir), never in place of a file there. Where the file system has no such
// rename (some FUSE and network mounts) a second name is made and the first
// goes. False with errno set: EEXIST when to is taken, EOPNOTSUPP when the
// file system has neither way; from keeps its name then.
bool NameWholeAt(int fromDir, const std::string& from, int toDir, const std::string& to);
inline bool NameWhole(const std::string& from, const std::string& to) {
  return NameWholeAt(AT_FDCWD, from, AT_FDCWD, to);
}

// Takes off the file name (of the folder open on dirfd, or a path from
// AT_FDCWD) the mark that names a backup of the base name backup; a mark
// naming another backup stays. True when the file bears no such mark now.
bool TakeOffInPlaceMark(int dirfd, const std::string& name, const std::string& backup);

// What a write in place that was stopped half way (as WriteOverInPlace is
// when killed) left of itself in the file name of the folder open on dirfd:
// whether the file still bears the mark it put on it (wrote, its backup by
// base name), and whether it still holds just what that write left there
// (the new bytes whole, or new to where the mark says they had gone, then
// the older ones, whole in the backup beside it; newer, where given, is a
// file beside it that holds the new bytes whole, which tells the piece the
// write had in flight too). A file changed since is
// not as left: its older bytes must not go over it unasked. unmark is the
// command that takes the mark off, for a shell in that folder; unmarkSaid
// the same for a sentence, saying where setfattr comes from.
struct StoppedInPlace {
  bool marked = false;
  bool asLeft = false;
  std::string unmark, unmarkSaid;
};
StoppedInPlace LookAtStoppedInPlace(int dirfd, const std::string& name, const InPlaceMark& wrote,
                                    const std::string& newer = "");

// Why this user may not write a file that owner owns, and what to do: the
// one wording of that cause wherever a file is refused or a save failed.
std::string OthersFileWhy(uid_t owner);
// The reason alone, without what to do.
std::string OthersFileReason(uid_t owner);

// Why file, which exists and which this user may write, cannot be saved
// because its folder belongs to another user who has not let this user write
// in it, so that nothing (a backup, the new content) can be made beside it,
// and what to do; "" for any other folder. The one wording of that cause.
std::string OthersFolderWhy(const std::string& file);

// why, one of the reasons above, for a file that cannot be saved under
// another name (a program's settings): what to do is to ask the owner.
std::string AskOwnerOnly(const std::string& why);
// The same for a file that is not saved but loaded (a version from an
// archive): the way elsewhere is the one given in place of "save it under
// another name".
std::string ElsewhereAs(const std::string& why, std::string_view elsewhere);

// Gives to, a backup just copied from the file open on from, the readers of
// that file and no others: all that CarryFileAttributes gives where this
// user can; else the file's group where this user may give it (a group it is
// in) and the file's mode, its group's permissions no wider than its others'
// when the group is not the file's, and no access list. False when not even
// the mode could be set.
bool GiveBackupTheFilesReaders(int from, int to);

// Why a call that wrote a user's file failed with errnum, in the words of the
// refusals above ("the disk is full", ...).
std::string UserFileWhy(int errnum);

// Why no new file can be made in folder (errnum from the call that tried),
// naming the folder: "the folder F is read-only", "the folder F does not
// exist", a full disk as FullDiskWhy tells it (no need known), or
// UserFileWhy's.
std::string FolderWhy(int errnum, const std::string& folder);

// The one wording of a full disk (errnum ENOSPC or EDQUOT; UserFileWhy's for
// any other): the reason, the room the save needs where need is known (not
// 0; atLeast when it is only what was written before the disk filled), how
// the save uses it (how, a clause ending in ", "), and the room free on the
// disk that holds folder: "the disk is full; this save needs about 40 KB
// free, and the disk has 4 KB free". partial, where given, is the failed
// save's own file (staged, or a copy cut short), open still: the room it
// holds goes with it, so the disk's free room is told as without it.
std::string FullDiskWhy(int errnum, const std::string& folder, std::uint64_t need, bool atLeast = false,
                        std::string_view how = {}, int partial = -1);

// All of bytes onto fd; false with errno set on a failure.
bool WriteAllBytes(int fd, std::string_view bytes);
// The whole save in one call: write fills the descriptor and says whether all went.
bool WriteUserFile(const std::string& path, const std::function<bool(int fd)>& write, std::string& err);
bool WriteUserFileBytes(const std::string& path, std::string_view bytes, std::string& err);
// A whole append in one call.
bool AppendUserFileBytes(const std::string& path, std::string_view bytes, std::string& err);

// The rule of a program whose folders may be copied with hard links while it
// works (a snapshot, cp -al): its saves never write a file of several names
// in place, which would change the copy's file too, but refuse it (Begin's
// "Cannot create file", an append's "Cannot write file", or Commit's
// "Cannot replace file" for a name linked since), with SeveralNamesRefusal.
// Given once at its start, it holds in the process and in every program it
// starts (through their environment, kSeveralNamesVariable), its runs'
// batches among them.
inline constexpr const char* kSeveralNamesVariable = "KALDREX_SEVERAL_NAMES";
void RefuseFilesOfSeveralNames();
bool FilesOfSeveralNamesRefused();
// Why file, a regular file of links names, is not written in place under
// that rule, and the commands that give it a file of its own under its name
// (its other names keeping the older one), to be typed as written, then the
// save made again.
std::string SeveralNamesRefusal(const std::string& file, nlink_t links);

// Gives path, a regular file of several names, a file of its own under that
// name, as cp -p then mv do: its bytes, mode, owner, group, attributes and
// dates in a new file that takes the name, its other names keeping the older
// one. For a program's own files that its runs make anew (a work folder's),
// where no other name is meant to see them. True when done or when it has one
// name; false with why (the file left as it was) when it cannot be given.
bool GiveFileItsOwn(const std::string& path, std::string& why);

// True when name is a temporary of a save of file (its base name) in the same folder.
bool IsUserFileTemp(const std::string& name, const std::string& file);

}  // namespace kx
