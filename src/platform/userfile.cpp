#include "platform/userfile.h"

#include "platform/pathcase.h"
#include "platform/savemode.h"
#include "platform/stagedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace kx {

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      errno = EIO;
      return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string UserFileName(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
  // Mostly only the name differs, its folder being as typed.
  const std::string other = FindNameNoCase(FolderOf(path), BaseOf(path));
  if (!other.empty()) return other;
  std::string found;
  return ResolvePathCase(path, found) ? found : path;
}

std::string UserFileTarget(const std::string& path) {
  const std::string name = UserFileName(path);
  struct stat st{};
  if (!name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      std::string r = real;
      std::free(real);
      return r;
    }
  return name;
}

bool IsUserFileTemp(const std::string& name, const std::string& file) {
  // This run's stem for file, less its mark: any run's temporary of file.
  const std::string stem = SaveTempStem(file);
  const std::size_t head = stem.size() - SaveTempToken().size() - 1;
  return IsSaveTempName(name) && name.compare(0, head, stem, 0, head) == 0 &&
         name.find('-', head) == head + SaveTempToken().size();
}

UserFileWrite::~UserFileWrite() { Abandon(); }

UserFileWrite::UserFileWrite(UserFileWrite&& o) noexcept { *this = std::move(o); }

UserFileWrite& UserFileWrite::operator=(UserFileWrite&& o) noexcept {
  if (this != &o) {
    Abandon();
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    fd_ = std::exchange(o.fd_, -1);
    mode_ = std::exchange(o.mode_, std::nullopt);
    direct_ = std::exchange(o.direct_, false);
  }
  return *this;
}

bool UserFileWrite::Begin(const std::string& path, std::string& err) {
  Abandon();
  target_ = UserFileTarget(path);
  // errno still tells why when this gives false.
  const auto refuse = [&] {
    const int why = errno;
    err = "Cannot create file " + target_;
    target_.clear();
    errno = why;
    return false;
  };
  if (target_.empty()) {
    errno = ENOENT;
    return refuse();
  }
  struct stat st{};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return refuse();
    }
    // A file the user may not write stays as it is, as a write in place would leave it.
    if (::access(target_.c_str(), W_OK) != 0) return refuse();
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe takes the bytes as they come.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return refuse();
      direct_ = true;
      return true;
    }
  }
  // What killed saves left in this folder, of any file; a live one holds its lock.
  RemoveDeadSaveTemps(FolderOf(target_));
  fd_ = CreateLockedTemp(SaveTempStem(target_), kSaveTempTail, O_RDWR, 0600, temp_);
  if (fd_ < 0) {
    temp_.clear();
    return refuse();
  }
  return true;
}

std::FILE* UserFileWrite::OpenStream() {
  if (fd_ < 0) return nullptr;
  const int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  std::FILE* f = ::fdopen(dup, "wb");
  if (f == nullptr) ::close(dup);
  return f;
}

bool UserFileWrite::Commit(std::string& err) {
  if (fd_ < 0) {
    err = "Cannot write file " + target_;
    return false;
  }
  if (direct_) {
    const bool ok = (::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS) & (::close(fd_) == 0);
    fd_ = -1;
    direct_ = false;
    if (!ok) err = "Cannot write file " + target_;
    return ok;
  }
  // The new file keeps the older one's permissions (and owner, where allowed).
  struct stat old{};
  const bool had = ::stat(target_.c_str(), &old) == 0;
  const mode_t mode = mode_ ? *mode_ : ReplacementMode(target_);
  ::fchmod(fd_, mode);
  if (had && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
    if (::fchown(fd_, old.st_uid, old.st_gid) == 0) ::fchmod(fd_, mode);
  if (::fsync(fd_) != 0) {
    Abandon();
    err = "Cannot write file " + target_;
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Abandon();
    err = "Cannot replace file " + target_;
    return false;
  }
  // Renamed: the temporary's name is the file's now, and stays.
  temp_.clear();
  ::close(fd_);
  fd_ = -1;
  SyncFolderOf(target_);
  return true;
}

void UserFileWrite::Abandon() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_.reset();
  direct_ = false;
}

bool WriteUserFile(const std::string& path, const std::function<bool(int fd)>& write, std::string& err) {
  UserFileWrite w;
  if (!w.Begin(path, err)) return false;
  if (!write(w.Fd())) {
    err = "Cannot write file " + w.Target();
    return false;
  }
  return w.Commit(err);
}

bool WriteUserFileBytes(const std::string& path, std::string_view bytes, std::string& err) {
  return WriteUserFile(path, [&](int fd) { return WriteAllBytes(fd, bytes); }, err);
}

bool WriteUserFileNamed(const std::string& path, const std::function<bool(const std::string& writePath)>& write,
                        std::string& err) {
  UserFileWrite w;
  if (!w.Begin(path, err)) return false;
  if (!write(w.WritePath())) {
    err = "Cannot write file " + w.Target();
    return false;
  }
  return w.Commit(err);
}

}  // namespace kx
