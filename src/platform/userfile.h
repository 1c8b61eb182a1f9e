// The one way a file that a user names or opens is written: a temporary beside
// it, whole and on the disk, renamed over it. Until the rename the older file
// stays as it was, byte for byte; on any failure it stays for good and the
// message names the file. A name that differs only in letter case from an
// existing entry of its folder is that file, written under its own name.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// The name a save of path asks about and keeps: path when something exists
// under it, else the entry of its folder whose name differs only in letter
// case, else path.
std::string UserFileName(const std::string& path);

// The file a save of path writes: path itself when it exists (a link followed
// to its file), else the entry of its folder whose name differs only in letter
// case, else path.
std::string UserFileTarget(const std::string& path);

// One save. Begin stages, the writer fills Fd() (or WritePath(), or a stream
// from OpenStream()), Commit puts it in place; destroyed without a Commit, the
// temporary goes and the older file stays.
class UserFileWrite {
 public:
  UserFileWrite() = default;
  ~UserFileWrite();
  UserFileWrite(UserFileWrite&& o) noexcept;
  UserFileWrite& operator=(UserFileWrite&& o) noexcept;
  UserFileWrite(const UserFileWrite&) = delete;
  UserFileWrite& operator=(const UserFileWrite&) = delete;

  // False with "Cannot create file <file>" when the file may not be written
  // (read-only, a folder) or no temporary can be made beside it; errno then
  // tells why.
  bool Begin(const std::string& path, std::string& err);
  bool Active() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Where a writer that wants a name writes (it may empty and rewrite it).
  const std::string& WritePath() const { return direct_ ? target_ : temp_; }
  // The file that Commit replaces.
  const std::string& Target() const { return target_; }
  // A buffered stream on the temporary, for writers of streams; the caller
  // closes it (checking its errors) before Commit. nullptr on failure.
  std::FILE* OpenStream();
  // The permissions the new file takes in place of the older file's (a copy
  // keeps its source's).
  void SetMode(mode_t mode) { mode_ = mode & 07777; }
  // False with "Cannot write file <file>" when the data cannot be put on the
  // disk, "Cannot replace file <file>" when the rename fails; either way the
  // older file is as it was and no temporary is left.
  bool Commit(std::string& err);
  void Abandon();

 private:
  std::string target_, temp_;
  int fd_ = -1;
  std::optional<mode_t> mode_;
  bool direct_ = false;  // a device or pipe: written as it is, nothing to rename
};

// All of bytes onto fd; false with errno set on a failure.
bool WriteAllBytes(int fd, std::string_view bytes);
// The whole save in one call: write fills the descriptor and says whether all went.
bool WriteUserFile(const std::string& path, const std::function<bool(int fd)>& write, std::string& err);
bool WriteUserFileBytes(const std::string& path, std::string_view bytes, std::string& err);
// For writers that open a file by name themselves (a printer's output file):
// write gets the name to write; it must leave a whole file there.
bool WriteUserFileNamed(const std::string& path, const std::function<bool(const std::string& writePath)>& write,
                        std::string& err);

// True when name is a temporary of a save of file (its base name) in the same folder.
bool IsUserFileTemp(const std::string& name, const std::string& file);

}  // namespace kx
