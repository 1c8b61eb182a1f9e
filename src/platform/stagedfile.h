// Files written beside their target and renamed over it once complete: the
// temporary created exclusively and held locked while it is written, the
// temporaries that dead runs left behind, the folder's entry made durable, and
// the backup that keeps the older file without taking its name away.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace kx {

// Creates stem + n + tail for the first n from 1 that names nothing yet (never
// through a link) with open flags added to O_CREAT | O_EXCL | O_NOFOLLOW,
// locked, and still under that name once locked (a cleaner may take an
// unlocked new file for a dead one's). The descriptor, or -1 with errno set;
// name receives the file's name. mode as for open.
int CreateLockedTemp(const std::string& stem, std::string_view tail, int flags, unsigned mode,
                     std::string& name);

// Removes from folder each entry that tempOf recognises as a temporary, when
// it is a regular file under this name only that no process holds locked
// (its run has ended, whoever's it was) and this user may remove it (its
// own, or any in a folder without the sticky bit). Links, a temporary this
// user cannot open to see its lock, and anything else stay.
void RemoveDeadTemps(const std::string& folder, const std::function<bool(const std::string& entry)>& tempOf);

// Puts the entries of the folder holding path on the disk (after a rename into
// it). False when that cannot be done.
bool SyncFolderOf(const std::string& path);

// Keeps the file at path also as backup: a whole copy with the file's times
// and its readers (GiveBackupTheFilesReaders): where this user can give
// them, its owner, mode, access list and attributes; else its mode and,
// where this user may, its group. A link at path is followed,
// so that the backup keeps the data that a save through the link replaces. A
// name that exists is never replaced (EEXIST). 0, or the errno of a failure,
// after which no backup is left.
int KeepBackupAs(const std::string& path, const std::string& backup);

// Whether a save of path replaces a regular file, of which a backup can be
// kept: false for a fifo, a device and this process's own streams
// (/dev/stdout and the like), which a save writes in place.
bool HoldsAFileToKeep(const std::string& path);

// Keeps path's file also as prefix + a number of at least three digits +
// ".bak" in its folder, the number ++counter for every name tried, past names
// that exist. 0 with backup set, or the errno of a failure (backup empty). A
// fifo, a device or a stream gets none: 0 with backup empty.
int KeepNumberedBackup(const std::string& path, const std::string& prefix, int& counter,
                       std::string& backup);

// The file that a save of path writes, as the system knows it, taken before
// the save: WrittenInPlace tells after it whether the save wrote that same
// file (its backup being then a copy of it) or put a new one in its place.
struct SavedFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;
};
SavedFileId IdOfFileSaved(const std::string& path);
bool WrittenInPlace(const SavedFileId& before, const std::string& path);

// Why KeepNumberedBackup failed with errnum, in the user's-file door's words:
// a backup that may not be made beside the file is a read-only folder, or,
// path given, one of another user's who has not let this user write in it.
std::string BackupWhy(int errnum, const std::string& path = {});

// Takes back a backup that a failed save made: removed only while path still
// holds the same data (the same file, or equal bytes), so that a backup that
// alone holds something stays. True when removed.
bool DropBackupOf(const std::string& path, const std::string& backup);

// A run's own mark: 16 random lowercase hex digits, the same for the whole
// run, so that a temporary of this suite is told from a file a user named
// alike.
const std::string& SaveTempToken();

// bytes random bytes as lowercase hex digits (time and process id where the
// system gives no random bytes).
std::string RandomHex(std::size_t bytes);

// The stem of the temporaries of a save of target, to be completed by a
// number and SaveTempTail: ".NAME.kxsave-TOKEN-" in target's folder, NAME cut
// short where the whole would be longer than a file system takes.
std::string SaveTempStem(const std::string& target);
inline constexpr std::string_view kSaveTempTail = ".tmp";
// The tail of the backup a save written in place keeps of the older bytes
// until it is done: never taken for a dead run's temporary, as after a kill
// it may be all that holds them.
inline constexpr std::string_view kSaveBackupTail = ".bak";

// The extended attribute that a file bears while a save writes it in place,
// so that every writer through every name of it finds a stopped one.
inline constexpr const char* kSaveInPlaceMark = "user.kxsave";
// Where a file system keeps no extended attributes, the mark is a record
// beside the file: this stem and the file's inode number.
inline constexpr std::string_view kSaveMarkRecordStem = ".kxsave-mark-";

// Whether entry is named as the temporary of a save exactly as SaveTempStem
// names them: ".NAME.kxsave-" + 16 lowercase hex digits + "-" + a number +
// ".tmp". Nothing else is taken for one.
bool IsSaveTempName(const std::string& entry);

// Whether entry is named as the backup a save written in place keeps: as a
// temporary, but ending in kSaveBackupTail.
bool IsSaveBackupName(const std::string& entry);

// Removes from folder the temporaries of saves whose run has ended (killed
// before its rename), as RemoveDeadTemps does, and notes the whole backups
// that saves written in place left there (killed before they were done).
void RemoveDeadSaveTemps(const std::string& folder);

// RemoveDeadSaveTemps, unless this process swept folder already: what dead
// runs left does not come back while this one runs, and a folder of many
// files costs a look through it at every save.
void RemoveDeadSaveTempsOnce(const std::string& folder);

// The full name of a whole backup that a save of target written in place left
// in target's folder, its run gone or its older bytes not put back, as this
// process's sweep of the folder found it (or its own failed save left it);
// "" when there is none.
std::string LeftSaveBackupOf(const std::string& target);

// Notes backup, left by this process's own save written in place when the
// older bytes could not be put back, for LeftSaveBackupOf.
void NoteLeftSaveBackup(const std::string& backup);

// Whether a live process holds a lock on the file at path, as a run holds
// its temporary: asked of the lock where this user may open the file, else
// read from the system's table of locks (another user's private file). True
// when neither can tell.
bool FileIsLocked(const std::string& path);

}  // namespace kx
