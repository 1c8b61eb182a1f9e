// The user's-file door for a printer's output file: printed beside its
// target and renamed over it once whole.
#pragma once

#include "platform/pathname_gui.h"
#include "platform/userfile.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <QPrinter>
#include <QString>

#include <functional>
#include <string>

namespace kx {

// Why a print onto the file written was cut short, which the printer does
// not say: a full disk, or a file larger than this process may write.
inline std::string PrintFailureWhy(const std::string& written, int partial) {
  const auto slash = written.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : written.substr(0, slash);
  struct statvfs disk{};
  // A file system that tells no size (ramfs) is not taken for a full one.
  struct stat st{};
  if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_blocks > 0 &&
      (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0) {
    // What reached the disk before it filled: the printout needs more.
    const bool some = ::stat(written.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    // That part (open on partial) goes with the failed print: the room it holds is free.
    return FullDiskWhy(ENOSPC, folder, some ? static_cast<std::uint64_t>(st.st_size) : 0, true, {}, partial);
  }
  struct rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      ::stat(written.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<rlim_t>(st.st_size) + 4096 > limit.rlim_cur)
    return UserFileWhy(EFBIG);
  return "the printout could not be written whole";
}

// Prints through print onto the printer's output file by the door: the
// printer writes a temporary beside it, which takes the file's place only
// when whole says it is. A fifo, a device or a stream takes the printout
// once it is whole: it is printed in memory first, as the printer tells of
// no write that fails. The printer's output file name is the same again
// afterwards. False with the door's message naming the file and saying why.
inline bool PrintToUserFile(QPrinter& printer, const std::function<bool()>& print,
                            const std::function<bool(const QString& written)>& whole, std::string& err) {
  const QString target = printer.outputFileName();
  UserFileWrite w;
  if (!w.Begin(QStringToPath(target), err)) return false;
  if (!w.Direct()) {
    printer.setOutputFileName(PathToQString(w.WritePath()));
    const bool printed = print() && whole(printer.outputFileName());
    printer.setOutputFileName(target);
    if (!printed) {
      err = "Cannot write file " + w.Name() + ": " + PrintFailureWhy(w.WritePath(), w.Fd());
      return false;
    }
    return w.Commit(err);
  }
  const int memory = ::memfd_create("kaldrex-print", MFD_CLOEXEC);
  if (memory < 0) {
    err = "Cannot write file " + w.Name() + ": " + UserFileWhy(errno);
    return false;
  }
  const QString inMemory = QStringLiteral("/proc/self/fd/%1").arg(memory);
  printer.setOutputFileName(inMemory);
  const bool printed = print() && whole(inMemory);
  printer.setOutputFileName(target);
  std::string bytes;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(memory, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(memory);
  if (!printed) {
    err = "Cannot write file " + w.Name() + ": the printout could not be made whole";
    return false;
  }
  return w.Add(bytes, err) && w.Commit(err);
}

}  // namespace kx
