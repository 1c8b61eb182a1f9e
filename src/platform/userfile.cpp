#include "platform/userfile.h"

#include "platform/contentdigest.h"
#include "platform/pathcase.h"
#include "platform/newentry.h"
#include "platform/stagedfile.h"
#include "platform/sysinfo.h"
#include "platform/shellword.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

KX_DOOR_FUNCTION("the save door itself")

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

// The piece the in-place writer copies at a time, and its mark tells.
constexpr std::size_t kPiece = 1 << 16;

// Why a call failed, in the words of the refusals.
std::string Reason(int e) {
  switch (e) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "this user's disk quota is used up";
    case EFBIG: return "the file would be larger than this system lets a file be";
    case EROFS: return "the disk is read-only";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "its symbolic links lead round in a circle or too far";
    case EISDIR: return "it is a folder";
    default: return std::strerror(e);
  }
}

// Why no new entry can be made in folder.
std::string FolderReason(int e) {
  if (e == EACCES || e == EPERM) return "the folder is read-only";
  if (e == ENOENT || e == ENOTDIR) return "its folder does not exist";
  return Reason(e);
}

// Why no new file can be made as file, the name saved being name: a link's
// file whose folder is missing is told by that folder, not the link's.
std::string NewFileReason(int e, const std::string& name, const std::string& file) {
  if ((e == ENOENT || e == ENOTDIR) && file != name) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(FolderOf(file).empty() ? "." : FolderOf(file), ec);
    return "the folder " + (ec ? FolderOf(file) : folder.lexically_normal().string()) +
           " of its link's target does not exist";
  }
  return FolderReason(e);
}

std::string FullNameOf(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  const std::string full = std::string(cwd) + "/" + path;
  std::free(cwd);
  return full;
}

// The mark a save written in place puts on the file while its bytes are half
// old, half new: every name of the file, and every writer, appends included,
// finds it without looking through a folder. It holds the backup's full name
// and the length and digest of the older bytes and of the new, so that a
// file whose backup has gone is known to have been put back (or finished)
// rather than left half written, and one changed since is told so.
constexpr const char* kInPlaceMark = kSaveInPlaceMark;

// Where a file system keeps no extended attributes, the mark is a record
// beside the file, named by its inode so that every name of the file in the
// folder finds the same one; an empty record marks nothing (another user's,
// in a sticky folder, can be emptied where it cannot be removed). Where it
// keeps them, the record is kept besides where it can be: one folder may be
// reached both ways (a server's disk, and a mount of it that passes no
// attributes), and each way must see the other's mark.
std::string RecordName(ino_t ino) { return std::string(kSaveMarkRecordStem) + std::to_string(ino); }

std::string FolderPrefix(const std::string& file) {
  const std::string folder = FolderOf(file);
  return folder.empty() ? std::string() : folder == "/" ? folder : folder + "/";
}

bool NoAttributes(int e) { return e == ENOTSUP || e == EOPNOTSUPP; }

// How far the new bytes have gone in, and their digest to there, and the
// same to the end of the piece going in, of fixed width, so that the mark is
// rewritten piece by piece at one length.
struct MarkProgress {
  bool known = false;
  std::uint64_t writtenTo = 0, writtenDigest = 0;
  bool flightKnown = false;
  std::uint64_t flightTo = 0, flightDigest = 0;
  // The attribute's mark: a record is kept beside it too, so that an
  // attribute whose record has gone was taken off where no attribute is seen.
  bool twin = false;
};

std::string MarkText(const InPlaceMark& m, const MarkProgress& p) {
  char progress[96];
  std::snprintf(progress, sizeof progress, " %020llu %020llu %020llu %020llu",
                static_cast<unsigned long long>(p.writtenTo), static_cast<unsigned long long>(p.writtenDigest),
                static_cast<unsigned long long>(p.flightTo), static_cast<unsigned long long>(p.flightDigest));
  return m.backup + "\n" + std::to_string(m.olderSize) + " " + std::to_string(m.olderDigest) + " " +
         std::to_string(m.newerSize) + " " + std::to_string(m.newerDigest) + progress + "\n" +
         (p.twin ? "record\n" : "");
}

bool ParseMark(const std::string& text, InPlaceMark& m, MarkProgress& p) {
  const auto nl = text.find('\n');
  if (nl == std::string::npos || nl == 0) return false;
  m.backup = text.substr(0, nl);
  unsigned long long v[8];
  const int got = std::sscanf(text.c_str() + nl + 1, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7]);
  if (got < 4) return false;
  m.olderSize = v[0], m.olderDigest = v[1], m.newerSize = v[2], m.newerDigest = v[3];
  p.known = got >= 6;
  if (p.known) p.writtenTo = v[4], p.writtenDigest = v[5];
  p.flightKnown = got == 8 && v[6] >= v[4];
  if (p.flightKnown) p.flightTo = v[6], p.flightDigest = v[7];
  p.twin = text.ends_with("\nrecord\n");
  return true;
}

// The text of the record rec (opened from at), "" when there is none.
std::string RecordText(int at, const std::string& rec) {
  const int fd = ::openat(at, rec.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < PATH_MAX + 256) {
    text.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return text;
}

// The mark the file open on fd (the entry name of the folder at, or a path
// from AT_FDCWD) bears; record receives the record's name when one is kept,
// attribute whether the attribute is. False when it bears none.
bool ReadMarkAt(int at, const std::string& name, int fd, InPlaceMark& m, std::string& record,
                MarkProgress* progress = nullptr, bool* attribute = nullptr) {
  record.clear();
  MarkProgress unused;
  MarkProgress& p = progress != nullptr ? *progress : unused;
  char value[PATH_MAX + 256];
  const ssize_t got = fd >= 0 ? ::fgetxattr(fd, kInPlaceMark, value, sizeof value - 1)
                              : ::getxattr(name.c_str(), kInPlaceMark, value, sizeof value - 1);
  bool inAttribute = got > 0 && ParseMark(std::string(value, static_cast<std::size_t>(got)), m, p);
  if (attribute != nullptr) *attribute = inAttribute;
  struct stat st{};
  if ((fd >= 0 ? ::fstat(fd, &st) : ::fstatat(at, name.c_str(), &st, 0)) != 0 || !S_ISREG(st.st_mode))
    return inAttribute;
  const std::string rec = (at == AT_FDCWD ? FolderPrefix(name) : std::string()) + RecordName(st.st_ino);
  InPlaceMark rm;
  MarkProgress rp;
  const bool inRecord = ParseMark(RecordText(at, rec), rm, rp);
  // An emptied record marks nothing: whoever may remove it does.
  struct stat rs{};
  if (!inRecord && ::fstatat(at, rec.c_str(), &rs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(rs.st_mode) &&
      rs.st_size == 0)
    ::unlinkat(at, rec.c_str(), 0);
  // Its twin record gone: the mark was taken off where no attribute is seen,
  // or the save stopped before its first byte. A record of another save is
  // the newer mark, made there.
  if (inAttribute && ((p.twin && !inRecord) || (inRecord && rm.backup != m.backup))) {
    if (fd >= 0 && !inRecord) ::fremovexattr(fd, kInPlaceMark);
    inAttribute = false;
  }
  if (attribute != nullptr) *attribute = inAttribute;
  if (!inRecord) return inAttribute;
  record = rec;
  if (!inAttribute) m = rm, p = rp;
  return true;
}

// Takes the mark off the file open on fd, every way it is kept.
void ClearMarkAt(int at, const std::string& name, int fd) {
  if (::fremovexattr(fd, kInPlaceMark) != 0 && errno != ENODATA && !NoAttributes(errno)) return;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return;
  const std::string rec = (at == AT_FDCWD ? FolderPrefix(name) : std::string()) + RecordName(st.st_ino);
  if (::unlinkat(at, rec.c_str(), 0) == 0 || errno == ENOENT) return;
  // Another user's record in a sticky folder: emptied, it marks nothing.
  const int r = ::openat(at, rec.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (r < 0) return;
  ::fsync(r);
  ::close(r);
}

// How many entries of the folder (from at) are names of inode ino.
nlink_t NamesInFolder(int at, const std::string& folder, ino_t ino) {
  const int dfd = ::openat(at, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return 0;
  }
  nlink_t n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_ino == ino) ++n;
  ::closedir(d);
  return n;
}

bool InGroup(gid_t gid);
std::string SizeText(std::uint64_t bytes);

// Marks the file open on fd as being written in place, on the disk, before
// its first byte changes: in an attribute, and in a record beside it that
// whoever may write the file may empty (attribute tells whether the one is
// kept, record holds the other open). Where the file system keeps no
// attributes the record must be kept; false with why when no mark can be,
// so that the save is refused rather than left unmarked.
bool SetMarkAt(int at, const std::string& name, int fd, const InPlaceMark& m, std::string& why, int& record,
               bool& attribute) {
  record = -1;
  const std::uint64_t none = ContentDigest().Value();
  const std::string text = MarkText(m, MarkProgress{true, 0, none, true, 0, none});
  // As a twin until its record is kept: a stop before that has changed no byte.
  const std::string twinText = MarkText(m, MarkProgress{true, 0, none, true, 0, none, true});
  attribute = ::fsetxattr(fd, kInPlaceMark, twinText.data(), twinText.size(), 0) == 0;
  // Without its record, the attribute is the mark alone.
  const auto alone = [&] {
    return ::fsetxattr(fd, kInPlaceMark, text.data(), text.size(), XATTR_REPLACE) == 0 && ::fsync(fd) == 0;
  };
  if (attribute && ::fsync(fd) != 0) {
    const int e = errno;
    ::fremovexattr(fd, kInPlaceMark);
    why = "the file cannot be marked as being written (" + Reason(e) + ")";
    return false;
  }
  if (!attribute && !NoAttributes(errno)) {
    why = "the file cannot be marked as being written (" + Reason(errno) + ")";
    return false;
  }
  struct stat st{};
  if (!FreshStatAt(fd, "", AT_EMPTY_PATH, st)) {
    if (attribute) return alone();
    why = Reason(errno);
    return false;
  }
  // A record in this folder is seen (and taken off) through the names in
  // this folder only.
  const std::string folder = at == AT_FDCWD ? FolderOf(name) : std::string();
  if (st.st_nlink > NamesInFolder(at, folder, st.st_ino)) {
    if (attribute) return alone();
    why = "it has a name in another folder, and its file system keeps no extended attributes, so no mark that "
          "every name of it would show can be kept while it is written in place";
    return false;
  }
  const std::string rec = (at == AT_FDCWD ? FolderPrefix(name) : std::string()) + RecordName(st.st_ino);
  // An empty record is removed by a reader that finds it: one removed before
  // its text went in is made again.
  for (int tries = 0;; ++tries) {
    int r = ::openat(at, rec.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool made = r < 0 && errno == ENOENT;
    if (made) r = CreateFileAt(at, rec, O_WRONLY | O_EXCL);
    struct stat rs{};
    // With the attribute kept, a folder this user may not add to keeps no record.
    const auto failed = [&](int e) {
      if (r >= 0) ::close(r);
      if (made && r >= 0) ::unlinkat(at, rec.c_str(), 0);
      if (attribute) return alone();
      why = "no record that it is being written in place can be kept beside it (" + FolderReason(e) + ")";
      if (e == ENOSPC || e == EDQUOT) {
        // The record takes a block of the disk, however short its text. The
        // room free is the caller's to tell: what its save made goes with it.
        const std::uint64_t block = st.st_blksize > 0 ? static_cast<std::uint64_t>(st.st_blksize) : 4096;
        why = "no record that it is being written in place can be kept beside it (" + Reason(e) +
              "; the record needs about " + SizeText((text.size() + block - 1) / block * block) + " free)";
      }
      errno = e;
      return false;
    };
    if (r < 0 && made && errno == EEXIST && tries < 3) continue;
    if (r < 0) return failed(errno);
    if (::fstat(r, &rs) != 0 || !S_ISREG(rs.st_mode)) return failed(errno ? errno : EINVAL);
    if (rs.st_uid == ::geteuid()) {
      // Whoever may write the file may take the mark off, also where only
      // the record's maker may remove it.
      if (rs.st_gid != st.st_gid && (::geteuid() == 0 || InGroup(st.st_gid))) {
        [[maybe_unused]] const int rc = ::fchown(r, static_cast<uid_t>(-1), st.st_gid);
      }
      ::fchmod(r, S_IRUSR | S_IWUSR | (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)));
    }
    // An emptied record, or one a killed save left, is written over; a new one needs no cutting.
    if (!WriteAllBytes(r, text) || (!made && ::ftruncate(r, static_cast<off_t>(text.size())) != 0) ||
        ::fsync(r) != 0)
      return failed(errno);
    if (::fstat(r, &rs) == 0 && rs.st_nlink == 0) {
      ::close(r);
      r = -1;
      if (tries < 3) continue;
      return failed(ENOENT);
    }
    if (at == AT_FDCWD) SyncFolderOf(rec);
    else ::fsync(at);
    record = r;
    return true;
  }
}

// The mark on the file open on fd (or in the record open on record) said
// again with how far the new bytes have gone in: a kill is then told from a
// change made since, piece by piece. Not put on the disk: a kill leaves it
// as written, and an older one after a crash only makes the file look
// changed since, for which both ways are given.
bool UpdateMark(int fd, int record, bool attribute, const InPlaceMark& m, MarkProgress p) {
  p.twin = record >= 0;
  const std::string text = MarkText(m, p);
  if (attribute && ::fsetxattr(fd, kInPlaceMark, text.data(), text.size(), XATTR_REPLACE) != 0) return false;
  return record < 0 || (::lseek(record, 0, SEEK_SET) == 0 && WriteAllBytes(record, text));
}

// What a save written in place that m and p describe left in the file open
// on fd when it was stopped, read once: its older bytes whole, its new ones
// whole, or half of each. A stop leaves the new bytes to a cut and the older
// ones (whole in the backup open on backup) from there to their end: the cut
// is where the mark says the new bytes had gone, the end of the piece then
// in flight, or their end (killed before the file was cut to their length),
// each told by its digest. With the new bytes whole (open on newer), a piece
// in flight cut short is known too. Anything else was changed since; where
// no whole backup tells the older bytes, all but Older and Newer is unknown.
enum class StopLeft { Older, Newer, Half, CutInPiece, Changed, Unknown };
StopLeft WhatStopLeft(int fd, const InPlaceMark& m, const MarkProgress& p, int backup, int newer = -1) {
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) return StopLeft::Unknown;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  struct Cut {
    std::uint64_t at, digest, found = 0;
  };
  std::vector<Cut> cuts;
  const auto maybe = [&](std::uint64_t at, std::uint64_t digest) {
    if (at <= m.newerSize && size == std::max(at, m.olderSize)) cuts.push_back({at, digest});
  };
  if (p.known) maybe(p.writtenTo, p.writtenDigest);
  if (p.flightKnown) maybe(p.flightTo, p.flightDigest);
  maybe(m.newerSize, m.newerDigest);
  // The digest of the bytes before where the new ones had gone, whatever the
  // size (a piece in flight may have been cut short past it), kept to go on
  // with that piece's bytes.
  const std::uint64_t beforeAt = p.known && p.writtenTo <= size ? p.writtenTo : size + 1;
  ContentDigest atBefore;
  bool beforeSeen = false;
  ContentDigest d, old;
  // The last byte that differs from the older ones and the first that
  // differs from the new (bytes beyond either's end differ), plus one.
  std::uint64_t lastNotOld = 0, firstNotNew = size;
  std::vector<char> a(kPiece), b(kPiece), c(kPiece);
  for (std::uint64_t at = 0; at < size;) {
    for (Cut& k : cuts)
      if (k.at == at) k.found = d.Value();
    if (beforeAt == at) atBefore = d, beforeSeen = true;
    std::uint64_t end = std::min<std::uint64_t>(at + kPiece, size);
    for (const Cut& k : cuts)
      if (k.at > at && k.at < end) end = k.at;
    if (beforeAt > at && beforeAt < end) end = beforeAt;
    const auto n = static_cast<std::size_t>(end - at);
    if (::pread(fd, a.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) return StopLeft::Unknown;
    d.Add(a.data(), n);
    if (backup >= 0) {
      const ssize_t got = at < m.olderSize ? ::pread(backup, b.data(), n, static_cast<off_t>(at)) : 0;
      const std::size_t has = got > 0 ? static_cast<std::size_t>(got) : 0;
      old.Add(b.data(), has);
      std::size_t w = n;
      if (has == n)
        while (w > 0 && a[w - 1] == b[w - 1]) --w;
      if (w > 0) lastNotOld = at + w;
    }
    if (newer >= 0 && firstNotNew == size) {
      const ssize_t got = ::pread(newer, c.data(), n, static_cast<off_t>(at));
      const std::size_t has = got > 0 ? static_cast<std::size_t>(got) : 0;
      std::size_t w = 0;
      while (w < has && a[w] == c[w]) ++w;
      if (w < n) firstNotNew = at + w;
    }
    at = end;
  }
  for (Cut& k : cuts)
    if (k.at == size) k.found = d.Value();
  if (beforeAt == size) atBefore = d, beforeSeen = true;
  if (size == m.olderSize && d.Value() == m.olderDigest) return StopLeft::Older;
  if (size == m.newerSize && d.Value() == m.newerDigest) return StopLeft::Newer;
  if (backup < 0) return StopLeft::Unknown;
  // The rest of the backup, so that its digest says it is whole.
  for (std::uint64_t at = size; at < m.olderSize;) {
    const ssize_t got = ::pread(backup, b.data(), kPiece, static_cast<off_t>(at));
    if (got <= 0) break;
    old.Add(b.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  struct stat bs{};
  if (::fstat(backup, &bs) != 0 || static_cast<std::uint64_t>(bs.st_size) != m.olderSize ||
      old.Value() != m.olderDigest)
    return StopLeft::Unknown;
  for (const Cut& k : cuts)
    if (k.found == k.digest && lastNotOld <= k.at) return StopLeft::Half;
  // The file holds the new bytes to where they had gone, and a piece was in flight.
  const bool upToWritten = p.known && p.flightKnown && beforeSeen && atBefore.Value() == p.writtenDigest;
  bool pieceKnown = false;
  if (newer >= 0 && upToWritten && p.flightTo <= m.newerSize && p.flightTo - p.writtenTo <= kPiece) {
    // The piece then in flight, as the staged new content holds it (its
    // digest after the bytes before says so: the copy gives up the room of
    // a piece only once it is in): a write of it cut short leaves the new
    // bytes to a cut in it and the older ones from there.
    const auto n = static_cast<std::size_t>(p.flightTo - p.writtenTo);
    std::vector<char> piece(n), here(n);
    ContentDigest check = atBefore;
    if (::pread(newer, piece.data(), n, static_cast<off_t>(p.writtenTo)) == static_cast<ssize_t>(n)) {
      check.Add(piece.data(), n);
      pieceKnown = check.Value() == p.flightDigest;
      const std::uint64_t inFile = size > p.writtenTo ? std::min<std::uint64_t>(size - p.writtenTo, n) : 0;
      if (check.Value() == p.flightDigest &&
          ::pread(fd, here.data(), static_cast<std::size_t>(inFile), static_cast<off_t>(p.writtenTo)) ==
              static_cast<ssize_t>(inFile)) {
        std::uint64_t cut = p.writtenTo;
        while (cut - p.writtenTo < inFile && here[cut - p.writtenTo] == piece[cut - p.writtenTo]) ++cut;
        if (lastNotOld <= cut && size == std::max(cut, m.olderSize)) return StopLeft::Half;
      }
    }
  }
  // The new bytes to where they had gone, the older ones from the end of the
  // piece then in flight: a stop in the middle of that piece, whose new bytes
  // are no longer there to tell it from a change made since within it.
  const bool inPiece = upToWritten && lastNotOld <= std::min(m.newerSize, p.flightTo) &&
                       (size > m.olderSize ? size >= p.writtenTo && size <= std::min(m.newerSize, p.flightTo)
                                           : size == m.olderSize);
  if (newer >= 0) {
    // Any cut between where the mark says the new bytes had gone and the end
    // of the piece then in flight.
    const std::uint64_t from = p.known ? p.writtenTo : 0,
                        to = std::min(m.newerSize, p.flightKnown ? p.flightTo : p.known ? p.writtenTo + kPiece
                                                                                          : m.newerSize);
    const std::uint64_t lo = std::max(from, lastNotOld), hi = std::min({to, firstNotNew, size});
    if (size > m.olderSize ? size >= lo && size <= hi : size == m.olderSize && lo <= hi) return StopLeft::Half;
  }
  return inPiece && !pieceKnown ? StopLeft::CutInPiece : StopLeft::Changed;
}

// The new content the stopped save that m and p describe staged beside its
// backup, open: a save's temporary there of the new content's length (its
// pieces already in may be given up); WhatStopLeft trusts only what its
// digests say of it. -1 when there is none.
int StagedNewerOf(const InPlaceMark& m) {
  const std::string folder = FolderOf(m.backup).empty() ? std::string(".") : FolderOf(m.backup);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int found = -1;
  while (found < 0) {
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    if (!IsSaveTempName(e->d_name)) continue;
    found = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (found >= 0 && (::fstat(found, &st) != 0 || !S_ISREG(st.st_mode) ||
                       static_cast<std::uint64_t>(st.st_size) != m.newerSize)) {
      ::close(found);
      found = -1;
    }
  }
  ::closedir(dir);
  return found;
}

// Whether the backup at path is whole as mark describes it and no live save
// holds it (a save at work keeps its backup locked): the file may then do
// without it. Removed when this user may (in a sticky folder only the user
// who made it may). Only a save's own backup: a console commit's copy is
// part of what that commit left, which its next run settles.
void DropBackupOnceNeedless(const InPlaceMark& m) {
  if (!IsSaveBackupName(std::filesystem::path(m.backup).filename().string())) return;
  const int fd = ::open(m.backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  std::uint64_t size = 0, digest = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && DigestOfContent(fd, size, digest) && size == m.olderSize &&
      digest == m.olderDigest)
    ::unlink(m.backup.c_str());
  ::close(fd);
}

// Whether a live save holds the backup at path: a save at work keeps it
// locked. True when it cannot be told.
bool BackupInUse(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// The command that takes the stopped save's mark off file, kept in its
// attribute and in record ("" for none; else an entry of the folder open on
// at, or a path from AT_FDCWD, which the command names in full); typed as a
// line of a list of commands, without the word on where setfattr comes from.
std::string UnmarkCommand(const std::string& f, const std::string& record, bool attribute, int at = AT_FDCWD,
                          bool typed = false) {
  const std::string unset = attribute ? std::string("setfattr -x ") + kInPlaceMark + " " + f : std::string();
  const std::string said = attribute && !typed ? " (setfattr comes with the package attr)" : "";
  if (record.empty()) return unset + said;
  const std::string r = ShellWord(at == AT_FDCWD ? FullNameOf(record) : record);
  // Where this user may not remove it (another's, in a sticky folder), emptied.
  struct stat ds{}, rs{};
  const std::string folder = at != AT_FDCWD || FolderOf(record).empty() ? "." : FolderOf(record);
  const bool sticky = ::fstatat(at, folder.c_str(), &ds, 0) == 0 && (ds.st_mode & S_ISVTX) && ::geteuid() != 0 &&
                      ds.st_uid != ::geteuid() && ::fstatat(at, record.c_str(), &rs, AT_SYMLINK_NOFOLLOW) == 0 &&
                      rs.st_uid != ::geteuid();
  return (unset.empty() ? "" : unset + " && ") + (sticky ? ": > " + r : "rm -- " + r) + said;
}

// Why file may not be written because a save written in place was stopped
// half way through it, as its mark says; else "". A file that holds the
// older bytes whole again (put back, or never changed) has its mark taken
// off, and its backup goes where this user may remove it; so has one whose
// backup has gone while it holds the new bytes whole (the save ended just
// before taking it off). A file changed since (holding nothing a stop
// leaves) is told so, with both ways on, as is one that holds the new bytes
// whole beside its backup.
std::string WhyMarked(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  InPlaceMark m;
  MarkProgress progress;
  std::string record;
  bool attribute = false;
  if (!ReadMarkAt(AT_FDCWD, file, fd, m, record, &progress, &attribute)) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  const std::string f = ShellWord(FullNameOf(file));
  struct stat st{};
  const bool kept = ::lstat(m.backup.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A live save at work holds its backup: what it left is not yet known.
  const bool settled = kept && !BackupInUse(m.backup);
  const int b = settled ? ::open(m.backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  // Where the stopped save's staged new content is still there, it tells a
  // piece cut short in the middle of its write.
  const int nb = b >= 0 ? StagedNewerOf(m) : -1;
  const StopLeft left = WhatStopLeft(fd, m, progress, b, nb);
  if (b >= 0) ::close(b);
  if (nb >= 0) ::close(nb);
  if ((settled && left == StopLeft::Older) || (!kept && (left == StopLeft::Older || left == StopLeft::Newer))) {
    ClearMarkAt(AT_FDCWD, file, fd);
    ::close(fd);
    if (kept) DropBackupOnceNeedless(m);
    return {};
  }
  if (fd >= 0) ::close(fd);
  const std::string unmark = UnmarkCommand(f, record, attribute);
  const std::string bothWays = ". To keep the file as it is, take the stopped save's mark off it: " + unmark +
                               "; or, to take the older content instead, copy it over the file: cp -- " +
                               ShellWord(m.backup) + " " + f + "; then save again";
  if (settled && b >= 0 && left == StopLeft::Changed)
    return "an earlier save was stopped while writing it in place, and the file has been changed since: it holds "
           "neither its content from before that save nor the one that save was writing. Its older content is in " +
           m.backup + bothWays;
  if (settled && b >= 0 && left == StopLeft::CutInPiece)
    return "an earlier save was stopped while writing it in place, most likely in the middle of a write: the file "
           "holds what that save had written up to the piece it was writing and its older content after that "
           "piece, and within the piece bytes that cannot be told from a change made since. Its older content is "
           "in " + m.backup + bothWays;
  // Its new content whole: the older one is no more the file's than it is.
  if (settled && left == StopLeft::Newer)
    return "an earlier save was stopped while writing it in place, once it had written its new content whole; its "
           "older content is in " + m.backup + bothWays;
  if (kept)
    return "an earlier save was stopped while writing it in place; its older content is in " + m.backup +
           " (to put it back so that every name of the file sees it, copy it over the file, cp -- " +
           ShellWord(m.backup) + " " + f + ", and save again)";
  return "an earlier save was stopped while writing it in place, and the file still holds what it had half "
         "written: its older content, kept in " + m.backup + ", was moved or removed without being copied over "
         "it (a rename gives the older content to one name only). Copy the older content over the file, "
         "cp -- <where it is now> " + f + ", so that every name of it sees it; or, to keep the file as it is, take the "
         "stopped save's mark off it: " + unmark;
}

}  // namespace

StoppedInPlace LookAtStoppedInPlace(int dirfd, const std::string& name, const InPlaceMark& wrote,
                                    const std::string& newer) {
  StoppedInPlace out;
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  InPlaceMark m;
  MarkProgress progress;
  std::string record;
  bool attribute = false;
  // Only the mark of that write: another's says nothing of what it left.
  out.marked = ReadMarkAt(dirfd, name, fd, m, record, &progress, &attribute) &&
               BaseOf(m.backup) == BaseOf(wrote.backup) &&
               m.olderSize == wrote.olderSize && m.olderDigest == wrote.olderDigest &&
               m.newerSize == wrote.newerSize && m.newerDigest == wrote.newerDigest;
  if (out.marked) {
    out.unmark = UnmarkCommand(ShellWord(name), record, attribute, dirfd, true);
    out.unmarkSaid = UnmarkCommand(ShellWord(name), record, attribute, dirfd);
    const int b = ::openat(dirfd, BaseOf(wrote.backup).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int nb = newer.empty() ? -1 : ::openat(dirfd, newer.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const StopLeft left = WhatStopLeft(fd, m, progress, b, nb);
    out.asLeft = left == StopLeft::Older || left == StopLeft::Newer || left == StopLeft::Half;
    if (b >= 0) ::close(b);
    if (nb >= 0) ::close(nb);
  }
  ::close(fd);
  return out;
}

namespace {

// A save written in place that was stopped half way left the older bytes in
// its backup alone, which a new save would bury: why file may not be saved
// then, else "". The mark on the file (or its record) tells it; a backup
// without one is a save's killed before it marked the file, or one its
// owner put back but may not remove (another user's, in a sticky folder),
// and goes when it holds no more than the file.
std::string WhyStoppedSave(const std::string& file) {
  if (std::string why = WhyMarked(file); !why.empty()) return why;
  RemoveDeadSaveTempsOnce(FolderOf(file));
  if (const std::string left = LeftSaveBackupOf(file); !left.empty()) DropBackupOf(file, left);
  return {};
}

std::string GroupNameOf(gid_t gid) {
  std::vector<char> buf(65536);
  group gr{}, *found = nullptr;
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
  return "group id " + std::to_string(gid);
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Why this user cannot give a new file st's owner and group; empty when it
// can. Such a file, when this user may write it, is written in place.
std::string WhyNotCarried(const struct stat& st) {
  if (::geteuid() == 0) return {};
  if (st.st_uid != ::geteuid()) return "the file belongs to another user (" + UserNameOf(st.st_uid) + ")";
  if (!InGroup(st.st_gid)) return "the file's group (" + GroupNameOf(st.st_gid) + ") is one this user is not in";
  return {};
}

// Whether this process, as the user it acts for, may write path.
bool MayWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Why the regular file at path may not be written; empty when it may.
std::string WhyNotWritable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (known && (flags & FS_IMMUTABLE_FL)) return "the file is read-only";
    if (known && (flags & FS_APPEND_FL)) return "the file only takes additions at its end";
  }
  if (MayWrite(path)) return {};
  const int e = errno;
  if (e == EROFS) return Reason(EROFS);
  struct stat st{};
  if (e == EACCES && ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) return OthersFileWhy(st.st_uid);
  return "the file is read-only";
}

// The descriptor that path stands for when it names one of this process's
// own (/proc/self/fd/N, /dev/fd/N, and through their links /dev/stdout and
// /dev/stderr), else -1.
int StreamOf(const std::string& path) {
  const std::string base = BaseOf(path);
  if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::string folder = FolderOf(path);
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string r = real;
  std::free(real);
  const std::string own = "/proc/" + std::to_string(::getpid());
  const bool ours = r == own + "/fd" ||
                    (r.compare(0, own.size() + 6, own + "/task/") == 0 && r.size() > 3 && r.compare(r.size() - 3, 3, "/fd") == 0);
  return ours ? std::atoi(base.c_str()) : -1;
}

// Where a save of path goes.
struct Place {
  std::string name;       // as the user knows it
  std::string file;       // the file written, its links followed
  int stream = -1;        // >= 0: this process's descriptor that the name stands for
  bool exists = false;    // st holds file's status
  struct stat st{};
  int error = 0;          // the links could not be followed
};

Place PlaceOf(const std::string& path) {
  Place p;
  p.name = UserFileName(path);
  std::string cur = p.name;
  for (int hops = 0;; ++hops) {
    p.file = cur;
    if ((p.stream = StreamOf(cur)) >= 0) return p;
    if (cur.empty() || !FreshStatAt(AT_FDCWD, cur.c_str(), AT_SYMLINK_NOFOLLOW, p.st)) {
      p.error = errno == ENOENT || cur.empty() ? 0 : errno;
      return p;
    }
    if (!S_ISLNK(p.st.st_mode)) {
      p.exists = true;
      return p;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(cur.c_str(), link.data(), link.size() - 1);
    if (hops >= 40 || n <= 0) {
      p.error = n <= 0 ? errno : ELOOP;
      return p;
    }
    const std::string to(link.data(), static_cast<std::size_t>(n));
    const std::string folder = FolderOf(cur);
    cur = to[0] == '/' || folder.empty() ? to : (folder == "/" ? "/" + to : folder + "/" + to);
  }
}

// Opens a fifo or device in place for writing (flags added). A fifo that no
// program reads yet is waited for a while, as a shell would wait, but not
// for ever.
int OpenInPlace(const std::string& file, int flags) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | flags);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || Clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string InPlaceReason(int e) {
  if (e == ENXIO) return "no program reads from it";
  if (e == EACCES || e == EPERM) return "the file is read-only";
  return Reason(e);
}

// The whole of from (from its start) at the start of to; false with errno
// set. With punched given, each piece is taken out of from once read where
// the file system can (punched tells whether any was), so that the disk holds
// a staged file's new bytes once while the file they go into grows by them.
bool CopyFromStart(int from, int to, bool* punched = nullptr, off_t* length = nullptr,
                   const std::function<bool(off_t at, const char* piece, std::size_t n)>* before = nullptr) {
  if (punched != nullptr) *punched = false;
  std::vector<char> buf(kPiece);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      if (length != nullptr) *length = at;
      return true;
    }
    if (punched != nullptr && ::fallocate(from, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n) == 0)
      *punched = true;
    if (before != nullptr && !(*before)(at, buf.data(), static_cast<std::size_t>(n))) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buf.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return false;
      }
      done += w;
    }
    at += n;
  }
}

// bytes as a user reads a size: "12 KB", "3.4 MB".
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return text;
}

// Why a save written in place failed with e; a full disk says how much room
// such a save needs: the new content staged beside the file and a backup of
// the older, and the file's growth where the staged bytes cannot be taken
// out as they go in. staged is the new content's file, which goes with the save.
std::string InPlaceWhy(int e, const std::string& file, std::uint64_t newer, std::uint64_t older, bool punches,
                       int staged, bool record = false) {
  const std::string folder = FolderOf(file).empty() ? "." : FolderOf(file);
  // A file takes whole blocks of the disk, however few bytes it holds.
  struct statvfs v{};
  const std::uint64_t block = ::statvfs(folder.c_str(), &v) == 0 && v.f_bsize > 0 ? v.f_bsize : 4096;
  const auto blocks = [block](std::uint64_t bytes) { return (bytes + block - 1) / block * block; };
  const std::uint64_t need = blocks(newer) + blocks(older) +
                             (punches || newer <= older ? 0 : blocks(newer) - blocks(older)) + (record ? block : 0);
  return FullDiskWhy(e, folder, need, false,
                     record ? "written in place, with a backup of its older content and a record of the save beside "
                              "it until the new content is whole, "
                            : "written in place, with a backup of its older content beside it until the new content "
                              "is whole, ",
                     staged);
}

// Why a staged save of target failed with e, the new bytes staged so far on
// fd: on a full disk, the room they take (more than that while the save was
// still writing them).
std::string StagedWhy(int e, int fd, const std::string& target, bool atLeast, std::uint64_t expected = 0) {
  struct stat st{};
  const std::uint64_t staged = fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return expected > staged ? FullDiskWhy(e, FolderOf(target), expected, false, {}, fd)
                           : FullDiskWhy(e, FolderOf(target), staged, atLeast, {}, fd);
}

// The names of the extended attributes of a file; false when they cannot be read.
bool AttributeNames(const std::function<ssize_t(char*, std::size_t)>& list, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;  // none on this file system
    std::vector<char> buf(static_cast<std::size_t>(size) + 1);
    const ssize_t got = list(buf.data(), buf.size() - 1);
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got);) {
      const std::string n(buf.data() + i);
      if (!n.empty()) names.push_back(n);
      i += n.size() + 1;
    }
    return true;
  }
}

bool AttributeValue(const std::function<ssize_t(void*, std::size_t)>& get, std::string& value) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
}

// Gives the whole backup at keeping, stem + N + the temporaries' tail, its
// name as a backup, stem + N + kSaveBackupTail, or a later number's where a
// backup is left under that one (a process's child bears its mark too).
// False with errno set.
bool NameBackup(const std::string& keeping, const std::string& stem, std::string& backup) {
  const std::string number = keeping.substr(stem.size(), keeping.size() - stem.size() - kSaveTempTail.size());
  const long first = std::strtol(number.c_str(), nullptr, 10);
  for (long n = first; n < first + 1000; ++n) {
    backup = stem + std::to_string(n) + std::string(kSaveBackupTail);
    if (NameWhole(keeping, backup)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string UserFileWhy(int errnum) { return Reason(errnum); }

bool FreshStatAt(int dirfd, const char* path, int flags, struct stat& st) {
  struct statx x{};
  if (::statx(dirfd, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0) {
    if (errno != ENOSYS) return false;
    return ::fstatat(dirfd, path, &st, flags) == 0;
  }
  st = {};
  st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  st.st_ino = x.stx_ino;
  st.st_mode = x.stx_mode;
  st.st_nlink = x.stx_nlink;
  st.st_uid = x.stx_uid;
  st.st_gid = x.stx_gid;
  st.st_size = static_cast<off_t>(x.stx_size);
  st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
  st.st_atim = {static_cast<time_t>(x.stx_atime.tv_sec), static_cast<long>(x.stx_atime.tv_nsec)};
  st.st_mtim = {static_cast<time_t>(x.stx_mtime.tv_sec), static_cast<long>(x.stx_mtime.tv_nsec)};
  st.st_ctim = {static_cast<time_t>(x.stx_ctime.tv_sec), static_cast<long>(x.stx_ctime.tv_nsec)};
  return true;
}

bool NameWholeAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a second name, then the first goes.
  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) {
    // The rename got past the folders' permissions: a refused link is the
    // file system's lack of links, not a read-only folder.
    if (errno == EPERM || errno == ENOSYS) errno = EOPNOTSUPP;
    return false;
  }
  if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
    // Never left with two names where one was asked for.
    const int e = errno;
    ::unlinkat(toDir, to.c_str(), 0);
    errno = e;
    return false;
  }
  return true;
}


std::string FolderWhy(int errnum, const std::string& folder) {
  if (errnum == ENOSPC || errnum == EDQUOT) return FullDiskWhy(errnum, folder, 0);
  if (errnum == EACCES || errnum == EPERM) return "the folder " + folder + " is read-only";
  if (errnum == ENOENT || errnum == ENOTDIR) return "the folder " + folder + " does not exist";
  return Reason(errnum);
}

std::string FullDiskWhy(int errnum, const std::string& folder, std::uint64_t need, bool atLeast, std::string_view how,
                        int partial) {
  if (errnum != ENOSPC && errnum != EDQUOT) return Reason(errnum);
  std::string why = Reason(errnum);
  if (need > 0)
    why += "; " + std::string(how) + "this save needs " + (atLeast ? "more than " : "about ") + SizeText(need) + " free";
  // A quota's room is this user's, which the disk's free space does not tell.
  struct statvfs v{};
  if (errnum == ENOSPC && ::statvfs(folder.empty() ? "." : folder.c_str(), &v) == 0) {
    const std::uint64_t blocks = ::geteuid() == 0 ? v.f_bfree : v.f_bavail;
    // The save's own part goes with it: the room is the user's once it has.
    struct stat ps{}, fst{};
    const std::uint64_t held = partial >= 0 && ::fstat(partial, &ps) == 0 && S_ISREG(ps.st_mode) &&
                                       ::stat(folder.empty() ? "." : folder.c_str(), &fst) == 0 &&
                                       fst.st_dev == ps.st_dev
                                   ? static_cast<std::uint64_t>(ps.st_blocks) * 512
                                   : 0;
    why += std::string(need > 0 ? ", and " : "; ") + "the disk has " + SizeText(blocks * v.f_frsize + held) + " free";
  }
  return why;
}

namespace {

// What to do about another user's file or folder, up to what to ask its owner.
constexpr std::string_view kElsewhereOrAsk = "; save it under another name, or ask ";

}  // namespace

std::string OthersFileReason(uid_t owner) {
  return "the file belongs to another user (" + UserNameOf(owner) + "), who has not let you write it";
}

std::string OthersFileWhy(uid_t owner) {
  return OthersFileReason(owner) + std::string(kElsewhereOrAsk) + UserNameOf(owner) + " to let you write it";
}

std::string OthersFolderWhy(const std::string& file) {
  const std::string folder = FolderOf(file);
  const std::string dir = folder.empty() ? std::string(".") : folder;
  struct stat st{};
  // A folder that nobody may write is read-only, its owner's too.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == ::geteuid() ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return {};
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || errno != EACCES) return {};
  const std::string name = UserNameOf(st.st_uid);
  return "its folder belongs to another user (" + name + "), who has not let you write in it, so no backup of the "
         "file can be made beside it" + std::string(kElsewhereOrAsk) + name + " to let you write in the folder";
}

std::string ElsewhereAs(const std::string& why, std::string_view elsewhere) {
  std::string out = why;
  const auto at = out.find(kElsewhereOrAsk);
  if (at != std::string::npos) out.replace(at, kElsewhereOrAsk.size(), "; " + std::string(elsewhere) + ", or ask ");
  return out;
}

std::string AskOwnerOnly(const std::string& why) {
  std::string out = why;
  const auto at = out.find(kElsewhereOrAsk);
  if (at != std::string::npos) out.replace(at, kElsewhereOrAsk.size(), "; ask ");
  return out;
}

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

void RefuseFilesOfSeveralNames() { ::setenv(kSeveralNamesVariable, "refuse", 1); }

bool FilesOfSeveralNamesRefused() {
  const char* v = std::getenv(kSeveralNamesVariable);
  return v != nullptr && std::strcmp(v, "refuse") == 0;
}

std::string SeveralNamesRefusal(const std::string& file, nlink_t links) {
  std::error_code ec;
  std::string folder = std::filesystem::absolute(std::filesystem::path(file).parent_path(), ec).lexically_normal();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string base = BaseOf(file), own = "." + base + ".kxown~";
  struct stat st{};
  const bool elsewhere = ::lstat(file.c_str(), &st) == 0 && links > NamesInFolder(AT_FDCWD, folder, st.st_ino);
  return "the file has " + std::to_string(static_cast<unsigned long long>(links)) + " names (hard links)" +
         (elsewhere ? ", not all of them in its folder, as in a copy made with cp -al or a snapshot tool" : "") +
         ", and a save would change it under every name; it is not written in place, and nothing has been changed\n"
         "To give it a file of its own under this name, its other names keeping the older one, type these commands, "
         "then try again:\n"
         "  cd -- " + ShellWord(folder) + "\n"
         "  cp -p -- " + ShellWord(base) + " " + ShellWord(own) + " && mv -f -- " + ShellWord(own) + " " +
         ShellWord(base);
}

bool GiveFileItsOwn(const std::string& path, std::string& why) {
  const int from = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st{};
  if (from < 0 || !FreshStatAt(from, "", AT_EMPTY_PATH, st)) {
    why = Reason(errno);
    if (from >= 0) ::close(from);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink < 2) {
    ::close(from);
    return true;
  }
  std::string temp;
  const int to = CreateLockedTemp(SaveTempStem(path), kSaveTempTail, O_RDWR, AskedMode(NewEntry::Shared, false), temp);
  bool done = to >= 0 && ::fchmod(to, S_IRUSR | S_IWUSR) == 0 && CopyWholeOver(from, to);
  if (!done) why = Reason(errno);
  if (done && !CarryFileAttributes(from, to, why)) done = false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (done && (::futimens(to, times) != 0 || ::fsync(to) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)) {
    why = Reason(errno);
    done = false;
  }
  if (!done && !temp.empty()) ::unlink(temp.c_str());
  if (to >= 0) ::close(to);
  ::close(from);
  if (done) SyncFolderOf(path);
  return done;
}

std::string UserFileName(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
  // Mostly only the name differs, its folder being as typed: one look
  // through that folder, and a new name ends there.
  const std::string folder = FolderOf(path);
  const std::string other = FindNameNoCase(folder, BaseOf(path));
  if (!other.empty()) return other;
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  std::string found;
  return ResolvePathCase(path, found) ? found : path;
}

std::string UserFileTarget(const std::string& path) { return PlaceOf(path).file; }

UserFilePlace PlaceOfUserFile(const std::string& path) {
  const Place p = PlaceOf(path);
  UserFilePlace u;
  u.file = p.file;
  u.stream = p.stream;
  u.exists = p.exists;
  u.mode = p.exists ? p.st.st_mode : 0;
  u.severalNames = p.exists && S_ISREG(p.st.st_mode) && p.st.st_nlink > 1;
  u.inPlace = u.severalNames || (p.exists && S_ISREG(p.st.st_mode) && !WhyNotCarried(p.st).empty());
  const auto refuse = [&](int e, const std::string& why) {
    u.error = e;
    u.why = why;
    return u;
  };
  if (p.name.empty()) return refuse(ENOENT, "no name was given");
  if (p.error != 0) return refuse(p.error, Reason(p.error));
  if (p.stream >= 0) return u;
  if (p.exists && S_ISDIR(p.st.st_mode)) return refuse(EISDIR, Reason(EISDIR));
  if (p.exists && !S_ISREG(p.st.st_mode)) return u;
  if (const std::string why = WhyStoppedSave(p.file); !why.empty()) return refuse(EBUSY, why);
  if (!p.exists) return u;
  if (const std::string why = WhyNotWritable(p.file); !why.empty()) return refuse(EACCES, why);
  return u;
}

namespace {

// The file whose attributes are carried: its status, the names of its
// extended attributes and their values, by name or by descriptor.
struct Source {
  std::function<int(struct stat&)> status;
  std::function<ssize_t(char*, std::size_t)> list;
  std::function<ssize_t(const char*, void*, std::size_t)> get;
};

bool Carry(const Source& from, int to, std::string& why) {
  struct stat old{}, now{};
  if (from.status(old) != 0 || ::fstat(to, &now) != 0) {
    why = Reason(errno);
    return false;
  }
  // The owner first: a change of owner takes away set-id bits and capabilities.
  if (old.st_uid != now.st_uid || old.st_gid != now.st_gid) {
    if (::fchown(to, old.st_uid != now.st_uid ? old.st_uid : static_cast<uid_t>(-1),
                 old.st_gid != now.st_gid ? old.st_gid : static_cast<gid_t>(-1)) != 0) {
      why = WhyNotCarried(old);
      if (why.empty()) why = "its owner and group cannot be kept (" + Reason(errno) + ")";
      return false;
    }
  }
  std::vector<std::string> had, has;
  if (!AttributeNames(from.list, had) ||
      !AttributeNames([&](char* b, std::size_t n) { return ::flistxattr(to, b, n); }, has)) {
    why = "its extended attributes cannot be read (" + Reason(errno) + ")";
    return false;
  }
  // What the new file took from its folder (a default access list) and the
  // older one lacks goes.
  for (const std::string& n : has) {
    if (std::find(had.begin(), had.end(), n) != had.end()) continue;
    if (::fremovexattr(to, n.c_str()) != 0 && errno != ENODATA) {
      why = "its extended attribute " + n + " cannot be kept off the new file (" + Reason(errno) + ")";
      return false;
    }
  }
  for (const std::string& n : had) {
    if (n == kInPlaceMark) continue;  // a stopped save's, of the older file alone
    std::string value, current;
    if (!AttributeValue([&](void* b, std::size_t s) { return from.get(n.c_str(), b, s); }, value)) {
      if (errno == ENODATA) continue;  // gone meanwhile
      why = "its extended attribute " + n + " cannot be read (" + Reason(errno) + ")";
      return false;
    }
    if (AttributeValue([&](void* b, std::size_t s) { return ::fgetxattr(to, n.c_str(), b, s); }, current) &&
        current == value)
      continue;
    if (::fsetxattr(to, n.c_str(), value.data(), value.size(), 0) != 0) {
      why = "its extended attribute " + n + " cannot be kept (" + Reason(errno) + ")";
      return false;
    }
  }
  // The mode last: it also sets an access list's mask, as the older file's is.
  const mode_t mode = old.st_mode & 07777;
  if (::fchmod(to, mode) != 0 || ::fstat(to, &now) != 0 || (now.st_mode & 07777) != mode) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
    why = std::string("its mode ") + octal + " cannot be kept";
    return false;
  }
  return true;
}

}  // namespace

bool CarryFileAttributes(const std::string& from, int to, std::string& why) {
  const char* f = from.c_str();
  return Carry({[f](struct stat& st) { return ::lstat(f, &st); },
                [f](char* b, std::size_t n) { return ::llistxattr(f, b, n); },
                [f](const char* n, void* b, std::size_t s) { return ::lgetxattr(f, n, b, s); }},
               to, why);
}

bool CarryFileAttributes(int from, int to, std::string& why) {
  return Carry({[from](struct stat& st) { return ::fstat(from, &st); },
                [from](char* b, std::size_t n) { return ::flistxattr(from, b, n); },
                [from](const char* n, void* b, std::size_t s) { return ::fgetxattr(from, n, b, s); }},
               to, why);
}

bool GiveBackupTheFilesReaders(int from, int to) {
  std::string why;
  if (CarryFileAttributes(from, to, why)) return true;
  struct stat file{}, backup{};
  if (::fstat(from, &file) != 0) return ::fchmod(to, S_IRUSR | S_IWUSR) == 0;
  // One taken from the folder's default would let in whomever it names.
  ::fremovexattr(to, "system.posix_acl_access");
  if (::fstat(to, &backup) == 0 && backup.st_gid != file.st_gid && (::geteuid() == 0 || InGroup(file.st_gid))) {
    [[maybe_unused]] const int rc = ::fchown(to, static_cast<uid_t>(-1), file.st_gid);
  }
  // No set-id bits: the backup is this user's, not the file's owner's.
  mode_t mode = (file.st_mode & 0777) | S_IRUSR | S_IWUSR;
  if (::fstat(to, &backup) != 0 || backup.st_gid != file.st_gid) mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
  return ::fchmod(to, mode) == 0;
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
    name_ = std::move(o.name_);
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    fd_ = std::exchange(o.fd_, -1);
    kind_ = std::exchange(o.kind_, Kind::Staged);
    fresh_ = std::exchange(o.fresh_, false);
    newMode_ = o.newMode_;
    expected_ = o.expected_;
    keepTimes_ = o.keepTimes_;
    times_[0] = o.times_[0], times_[1] = o.times_[1];
  }
  return *this;
}

bool UserFileWrite::Begin(const std::string& path, std::string& err) {
  Abandon();
  const Place p = PlaceOf(path);
  name_ = p.name;
  target_ = p.file;
  const auto refuse = [&](const std::string& why) {
    err = "Cannot create file " + (name_.empty() ? path : name_) + ": " + why;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    name_.clear();
    target_.clear();
    return false;
  };
  if (name_.empty()) return refuse("no name was given");
  if (p.error != 0) return refuse(Reason(p.error));
  if (p.stream >= 0) {
    // The stream as it stands: written where it has got to, never reopened.
    kind_ = Kind::Stream;
    fd_ = ::fcntl(p.stream, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return refuse("that stream is not open");
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) return refuse("that stream is not open for writing");
    return true;
  }
  if (p.exists) {
    if (S_ISDIR(p.st.st_mode)) return refuse(Reason(EISDIR));
    if (S_ISSOCK(p.st.st_mode)) return refuse("it is a socket");
    if (!S_ISREG(p.st.st_mode)) {
      // A fifo or device takes the bytes as they come.
      kind_ = Kind::Device;
      fd_ = OpenInPlace(target_, 0);
      if (fd_ < 0) return refuse(InPlaceReason(errno));
      return true;
    }
    // A file of several names, or one whose owner or group a new file could
    // not keep (a teammate's), is written in place: it stays what it is.
    if (const std::string why = WhyNotWritable(target_); !why.empty()) return refuse(why);
    if (p.st.st_nlink > 1 && FilesOfSeveralNamesRefused()) return refuse(SeveralNamesRefusal(target_, p.st.st_nlink));
  }
  kind_ = Kind::Staged;
  // What killed saves left in this folder, of any file, goes (a live one
  // holds its lock); what a stopped save left stops this one. Once a
  // process: a batch of many lines into a folder of many files would
  // otherwise look through it at every line.
  if (const std::string why = WhyStoppedSave(target_); !why.empty()) return refuse(why);
  // A new file is made as the system makes one (umask, default access list);
  // the temporary of an existing one is private until it has that one's
  // attributes.
  fresh_ = !p.exists;
  fd_ = CreateLockedTemp(SaveTempStem(target_), kSaveTempTail, O_RDWR,
                         fresh_ ? newMode_ : AskedMode(NewEntry::Shared, false), temp_);
  if (fd_ >= 0 && !fresh_ && !KeepCopyWithin(fd_, p.st)) ::fchmod(fd_, S_IRUSR | S_IWUSR);
  if (fd_ < 0) {
    const int why = errno;
    temp_.clear();
    // A file this user may write in a folder it may not: that folder's owner has it so.
    if (const std::string others = p.exists && why == EACCES ? OthersFolderWhy(target_) : std::string();
        !others.empty())
      return refuse(others);
    if (why == ENOSPC) return refuse(FullDiskWhy(why, FolderOf(target_), expected_));
    return refuse(NewFileReason(why, name_, target_));
  }
  return true;
}

bool UserFileWrite::Replaces() const {
  struct stat st{};
  return !target_.empty() && ::lstat(target_.c_str(), &st) == 0;
}

bool UserFileWrite::Add(std::string_view bytes, std::string& err) {
  if (fd_ >= 0 && WriteAllBytes(fd_, bytes)) return true;
  const int why = fd_ >= 0 ? errno : EBADF;
  // A fifo or a device has no room of its own to tell.
  err = "Cannot write file " + (name_.empty() ? target_ : name_) + ": " +
        (fd_ >= 0 && kind_ == Kind::Staged ? StagedWhy(why, fd_, target_, true, expected_) : Reason(why));
  return false;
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
  const auto fail = [&](const char* what, const std::string& why) {
    err = std::string(what) + (name_.empty() ? target_ : name_) + ": " + why;
    Abandon();
    return false;
  };
  if (fd_ < 0) return fail("Cannot write file ", "it was not opened");
  if (kind_ != Kind::Staged) {
    // A stream is left to its owner to sync; a pipe or terminal cannot be.
    const bool synced = kind_ == Kind::Stream || ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS ||
                        errno == ENOTSUP;
    const int why = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) return fail("Cannot write file ", Reason(synced ? errno : why));
    Abandon();
    return true;
  }
  // A writer by name may have made the temporary afresh: the file under
  // that name is the one that goes in place.
  struct stat now{}, staged{};
  if (::lstat(temp_.c_str(), &now) != 0 || ::fstat(fd_, &staged) != 0) return fail("Cannot write file ", Reason(errno));
  if (now.st_ino != staged.st_ino || now.st_dev != staged.st_dev) {
    const int fresh = ::open(temp_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fresh < 0) return fail("Cannot write file ", Reason(errno));
    ::close(fd_);
    fd_ = fresh;
  }
  const bool there = FreshStatAt(AT_FDCWD, target_.c_str(), AT_SYMLINK_NOFOLLOW, now);
  if (there && S_ISREG(now.st_mode) && now.st_nlink > 1 && FilesOfSeveralNamesRefused())
    return fail("Cannot replace file ", SeveralNamesRefusal(target_, now.st_nlink));
  if (there && S_ISREG(now.st_mode) && (now.st_nlink > 1 || !WhyNotCarried(now).empty())) return WriteInPlace(err);
  if (there && !S_ISREG(now.st_mode)) return fail("Cannot replace file ", "it is no longer a plain file");
  if (there) {
    std::string why;
    // What a new file cannot be given (an attribute this user may not set)
    // the file keeps when written in place.
    if (!CarryFileAttributes(target_, fd_, why))
      return MayWrite(target_) ? WriteInPlace(err) : fail("Cannot replace file ", why);
  } else if (!fresh_) {
    // Gone since the save began: a new file after all, as the folder makes one.
    std::string why;
    GiveNewFileAttributes(std::filesystem::path(target_).parent_path().string(), fd_,
                          (newMode_ & 0111) != 0 ? NewEntry::Executable : NewEntry::Shared, why);
  }
  // a date not kept is no failure of the save: the bytes are what was asked
  if (keepTimes_) ::futimens(fd_, times_);
  if (::fsync(fd_) != 0) return fail("Cannot write file ", StagedWhy(errno, fd_, target_, false, expected_));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail("Cannot replace file ", FolderReason(errno));
  // Renamed: the temporary's name is the file's now, and stays.
  temp_.clear();
  ::close(fd_);
  fd_ = -1;
  SyncFolderOf(target_);
  return true;
}

// The new bytes, whole in the temporary, over the older ones in the file
// itself, with the older ones kept beside it until all is on the disk.
bool UserFileWrite::WriteInPlace(std::string& err) {
  const std::string shown = name_.empty() ? target_ : name_;
  const auto fail = [&](const std::string& why) {
    err = "Cannot write file " + shown + ": " + why;
    Abandon();
    return false;
  };
  const int out = ::open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    if (errno != EACCES && errno != EPERM) return fail(Reason(errno));
    return fail(MayWrite(target_) ? "this user cannot read it to keep a backup of it"
                                                      : WhyNotWritable(target_));
  }
  struct stat was{}, made{};
  if (::fstat(out, &was) != 0 || ::fstat(fd_, &made) != 0 || !S_ISREG(was.st_mode)) {
    const int why = errno;
    ::close(out);
    return fail(Reason(why));
  }
  const auto newer = static_cast<std::uint64_t>(made.st_size), older = static_cast<std::uint64_t>(was.st_size);
  // The backup is made under a temporary's name, which a later run takes
  // for a dead one's should this one be killed now, and gets its own name
  // only when whole and on the disk, readable by whoever may read the file.
  std::string keeping;
  const int keep = CreateLockedTemp(SaveTempStem(target_), kSaveTempTail, O_RDWR, AskedMode(NewEntry::Shared, false), keeping);
  if (keep >= 0 && !KeepCopyWithin(keep, was)) ::fchmod(keep, S_IRUSR | S_IWUSR);
  if (keep < 0) {
    const int why = errno;
    ::close(out);
    return fail("no backup of it can be made beside it (" + FolderReason(why) + ")");
  }
  std::string backup;
  const bool copied = CopyFromStart(out, keep);
  // A backup only this user may read is a backup still: no failure of the save.
  if (copied) GiveBackupTheFilesReaders(out, keep);
  if (!copied || ::fsync(keep) != 0 || !NameBackup(keeping, SaveTempStem(target_), backup)) {
    const int why = errno;
    ::unlink(keeping.c_str());
    ::close(keep);
    ::close(out);
    return fail(why == ENOSPC || why == EDQUOT ? InPlaceWhy(why, target_, newer, older, true, fd_)
                                               : "no backup of it can be made beside it (" + Reason(why) + ")");
  }
  SyncFolderOf(backup);
  InPlaceMark mark;
  mark.backup = FullNameOf(backup);
  if (!DigestOfContent(keep, mark.olderSize, mark.olderDigest) ||
      !DigestOfContent(fd_, mark.newerSize, mark.newerDigest)) {
    const int why = errno;
    ::unlink(backup.c_str());
    ::close(keep);
    ::close(out);
    return fail(Reason(why));
  }
  bool punched = false, begun = false;
  std::string unmarked;
  if (WriteOverInPlace(AT_FDCWD, target_, out, fd_, mark, unmarked, begun, &punched, keepTimes_ ? times_ : nullptr)) {
    ::unlink(backup.c_str());
    ClearMarkAt(AT_FDCWD, target_, out);
    ::close(keep);
    ::close(out);
    SyncFolderOf(target_);
    Abandon();
    return true;
  }
  if (!begun) {
    const int why = errno;
    ::unlink(backup.c_str());
    ::close(keep);
    ::close(out);
    // No room for the record: the room the whole save needs, and the room
    // free once what it made goes.
    if (why == ENOSPC || why == EDQUOT) return fail(InPlaceWhy(why, target_, newer, older, true, fd_, true));
    return fail(unmarked);
  }
  const int why = errno;
  // The older bytes back where they were; the backup stays only if that fails.
  const bool back = CopyWholeOver(keep, out);
  if (back) {
    ::unlink(backup.c_str());
    ClearMarkAt(AT_FDCWD, target_, out);
  } else {
    NoteLeftSaveBackup(backup);
  }
  ::close(keep);
  ::close(out);
  return fail(InPlaceWhy(why, target_, newer, older, punched, fd_) +
              (back ? std::string() : "; its older bytes are kept in " + FullNameOf(backup)));
}

bool CopyWholeOver(int from, int to, bool* punched) {
  off_t length = 0;
  return CopyFromStart(from, to, punched, &length) && ::ftruncate(to, length) == 0 && ::fsync(to) == 0;
}

bool WriteOverInPlace(int dirfd, const std::string& name, int to, int from, const InPlaceMark& mark,
                      std::string& why, bool& begun, bool* punched, const struct timespec* times) {
  begun = false;
  int record = -1;
  bool attribute = false;
  if (!SetMarkAt(dirfd, name, to, mark, why, record, attribute)) return false;
  begun = true;
  ContentDigest sofar;
  const std::function<bool(off_t, const char*, std::size_t)> before = [&](off_t at, const char* piece,
                                                                          std::size_t n) {
    const std::uint64_t from = sofar.Value();
    sofar.Add(piece, n);
    return UpdateMark(to, record, attribute, mark,
                      {true, static_cast<std::uint64_t>(at), from, true, static_cast<std::uint64_t>(at) + n,
                       sofar.Value()});
  };
  off_t length = 0;
  const bool copied = CopyFromStart(from, to, punched, &length, &before);
  const int e = errno;
  if (record >= 0) ::close(record);
  errno = e;
  if (!copied || ::ftruncate(to, length) != 0) return false;
  if (times != nullptr) ::futimens(to, times);
  return ::fsync(to) == 0;
}

bool TakeOffInPlaceMark(int dirfd, const std::string& name, const std::string& backup) {
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  InPlaceMark m;
  std::string record;
  const bool marked = ReadMarkAt(dirfd, name, fd, m, record);
  if (marked && BaseOf(m.backup) == backup) ClearMarkAt(dirfd, name, fd);
  const bool off = !marked || BaseOf(m.backup) != backup || !ReadMarkAt(dirfd, name, fd, m, record);
  ::close(fd);
  return off;
}

void UserFileWrite::Abandon() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  kind_ = Kind::Staged;
  fresh_ = false;
}

UserFileAppend::~UserFileAppend() {
  if (fd_ >= 0) ::close(fd_);
}

bool UserFileAppend::Begin(const std::string& path, std::string& err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  regular_ = false;
  start_ = -1;
  added_ = 0;
  name_ = path;
  const auto refuse = [&](const std::string& why) {
    err = "Cannot write file " + name_ + ": " + why;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  };
  // A plain file under the name as typed needs no more looking.
  struct stat st{};
  std::string file = path;
  bool exists = !path.empty() && FreshStatAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st) && S_ISREG(st.st_mode);
  if (exists) {
    // Added to a file that a stopped save left half written, the bytes
    // would be lost when its older content is put back.
    if (const std::string why = WhyMarked(path); !why.empty()) return refuse(why);
  } else {
    const Place p = PlaceOf(path);
    name_ = p.name;
    file = p.file;
    exists = p.exists;
    st = p.st;
    if (name_.empty()) return refuse("no name was given");
    if (p.error != 0) return refuse(Reason(p.error));
    if (p.stream >= 0) {
      fd_ = ::fcntl(p.stream, F_DUPFD_CLOEXEC, 0);
      if (fd_ < 0) return refuse("that stream is not open");
      if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) return refuse("that stream is not open for writing");
      return true;
    }
    if (exists && S_ISDIR(st.st_mode)) return refuse(Reason(EISDIR));
    if (exists && S_ISSOCK(st.st_mode)) return refuse("it is a socket");
    if (exists && !S_ISREG(st.st_mode)) {
      fd_ = OpenInPlace(file, O_APPEND);
      return fd_ >= 0 || refuse(InPlaceReason(errno));
    }
    if (const std::string why = WhyMarked(file); exists && !why.empty()) return refuse(why);
  }
  if (exists && st.st_nlink > 1 && FilesOfSeveralNamesRefused()) return refuse(SeveralNamesRefusal(file, st.st_nlink));
  fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int why = errno;
    if (!exists) return refuse(NewFileReason(why, name_, file));
    const std::string ro = WhyNotWritable(file);
    return refuse(ro.empty() ? Reason(why) : ro);
  }
  regular_ = true;
  return true;
}

bool UserFileAppend::Add(std::string_view bytes, std::string& err) {
  const auto fail = [&](int why) {
    err = "Cannot write file " + name_ + ": " + FullDiskWhy(why, FolderOf(name_), bytes.size());
    return false;
  };
  if (fd_ < 0) return fail(EBADF);
  if (regular_ && start_ < 0) {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return fail(errno);
    start_ = st.st_size;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int why = n == 0 ? EIO : errno;
    added_ += static_cast<off_t>(done);
    Undo();
    return fail(why);
  }
  added_ += static_cast<off_t>(done);
  return true;
}

void UserFileAppend::Undo() {
  if (fd_ < 0 || !regular_ || start_ < 0 || added_ == 0) return;
  // Only while every byte after the former end is this append's own.
  struct stat st{};
  if (::fstat(fd_, &st) == 0 && st.st_size == start_ + added_ && ::ftruncate(fd_, start_) == 0) added_ = 0;
}

bool UserFileAppend::End(std::string& err) {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  const int why = errno;
  fd_ = -1;
  if (!ok) err = "Cannot write file " + name_ + ": " + Reason(why);
  return ok;
}

namespace {

// The whole save in one call; expected, where known, the size of the new content.
bool WriteWholeUserFile(const std::string& path, const std::function<bool(int fd)>& write, std::string& err,
                        std::uint64_t expected) {
  UserFileWrite w;
  w.ExpectBytes(expected);
  if (!w.Begin(path, err)) return false;
  errno = 0;
  if (!write(w.Fd())) {
    const int why = errno;
    err = "Cannot write file " + w.Name() + ": " +
          (why == 0         ? std::string("the program could not write it")
           : w.Direct()     ? Reason(why)
                            : StagedWhy(why, w.Fd(), w.Target(), true, expected));
    return false;
  }
  return w.Commit(err);
}

}  // namespace

bool WriteUserFile(const std::string& path, const std::function<bool(int fd)>& write, std::string& err) {
  return WriteWholeUserFile(path, write, err, 0);
}

bool WriteUserFileBytes(const std::string& path, std::string_view bytes, std::string& err) {
  return WriteWholeUserFile(path, [&](int fd) { return WriteAllBytes(fd, bytes); }, err, bytes.size());
}

bool AppendUserFileBytes(const std::string& path, std::string_view bytes, std::string& err) {
  UserFileAppend a;
  return a.Begin(path, err) && a.Add(bytes, err) && a.End(err);
}

}  // namespace kx
KX_DOOR_END
