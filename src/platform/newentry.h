// The one way the suite makes a new file or folder of its own (outside a
// save of a user's file, which userfile.h makes the same way).
//
// Contract: a shared entry is asked of the system with 0666 (0777 for a
// folder or an executable file) and gets what the system then gives it: less
// what the user's umask takes away, or, in a folder with a default access
// list, that list's entries and no umask; in a setgid folder, the folder's
// group, and for a folder the setgid bit too. No mode is fixed below that, so
// that in a team's folder the new entry is the team's like any file a member
// makes. A private entry (0600/0700) is only for what is this user's alone
// and never a team's: settings, runtime and lock folders under the user's
// own name. A new entry never replaces one that is there, and a file is never
// made through a link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kx {

enum class NewEntry {
  Shared,      // 0666 for a file, 0777 for a folder
  Executable,  // 0777: a file that keeps its execute bits
  Private,     // 0600 / 0700: this user's alone
};

// The folder path, its parent there. True when made, or when a folder is
// there already; false with why as "<path>: <reason>".
bool CreateFolder(const std::string& path, std::string& why, NewEntry how = NewEntry::Shared);

// The folder path and every missing folder above it, each as CreateFolder
// makes one; why names the folder that could not be made.
bool CreateFolders(const std::string& path, std::string& why, NewEntry how = NewEntry::Shared);

// A new empty folder in parent named "." + stem + "." + kind + "-" and random
// letters, made as CreateFolder makes one; its path in path. False with why
// as "<parent>: <reason>".
bool CreateUniqueFolder(const std::string& parent, const std::string& stem, const std::string& kind,
                        std::string& path, std::string& why);

// Opens path with flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC (add O_EXCL for a
// file that must be new, O_TRUNC to empty one that is there), a new file
// made as the contract says; an existing file keeps its own mode. A file of
// several names (hard links) is never emptied under O_TRUNC: the name is
// given a new file, its other names keeping the older one. The descriptor,
// or -1 with errno set.
// Only a door function may call them (cmake/KxDoors.cmake): with O_TRUNC
// they empty a file that is there, which is the save door's to do.
#if defined(KX_MAY_open)
#define KX_OPENS_BY_NAME
#else
#define KX_OPENS_BY_NAME \
  [[deprecated("only a door function (cmake/KxDoors.cmake) may make or empty a file by its name: CreateFile")]]
#endif
KX_OPENS_BY_NAME int CreateFile(const std::string& path, int flags, NewEntry how = NewEntry::Shared);
// The same for name in the folder open on dir.
KX_OPENS_BY_NAME int CreateFileAt(int dir, const std::string& name, int flags, NewEntry how = NewEntry::Shared);
#undef KX_OPENS_BY_NAME

// Gives the file open on fd, made private first (to take an existing file's
// place) and new after all, what a file made new in folder would get now:
// the mode, group and access list the system gives there (told by making
// one), else the mode the umask leaves. False with why when not even the
// mode could be set.
bool GiveNewFileAttributes(const std::string& folder, int fd, NewEntry how, std::string& why);

// A file just made as the contract says (Shared) beside a user's file of
// stat source, to hold a copy of its bytes or to take its place (a backup, a
// staged copy): it keeps no more than the system gave it nor than source's own
// mode, so that a private file's copy stays private and a team's file's copy
// is the team's; its maker keeps read and write. The group's bits only where
// it has source's group, else no more than others get. False with errno set
// when the mode cannot be set.
bool KeepCopyWithin(int fd, const struct stat& source);

// The mode asked of the system for a new entry of the kind.
mode_t AskedMode(NewEntry how, bool folder);

// The kind of a new copy of a file of mode source (a template, an archive's
// entry): executable when the source has any execute bit, else shared; never
// the source's own narrower mode, which would keep it one member's.
NewEntry KindOfCopy(mode_t source);

}  // namespace kx
