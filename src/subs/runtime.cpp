#include "subs/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "foundations/lheyfile.h"
#include "foundations/linkedfolder.h"
#include "platform/newentry.h"
#include "platform/readfile.h"
#include "platform/stagedfile.h"
#include "platform/outputcheck.h"
#include "platform/userfile.h"
#include "subs/rtcommit.h"

namespace kx {
namespace {

// A unit owns its descriptor and one buffer: read-ahead while it reads, waiting
// bytes while it writes. Records of a regular file wait in the buffer once the
// file holds kRtWriteThrough bytes; before that, and on devices, pipes and units
// marked line by line (the log), every record goes to the file when written.
struct RtUnit {
  int fd = -1;
  std::string name;      // as given
  std::string fullName;  // absolute
  bool formatted = true;
  bool readWrite = false;
  int recl = 0;
  bool regular = true;
  bool lineFlush = false;
  std::unique_ptr<char[]> buf;
  std::size_t bufSize = 0;
  std::size_t rpos = 0, rend = 0;  // read-ahead: buf[rpos, rend)
  std::size_t wlen = 0;            // waiting to be written: buf[0, wlen)
  bool lastWrite = false;          // last operation was a write (no truncation needed)
  off_t fdpos = 0;                 // offset of the descriptor
  std::uint64_t passed = 0;        // bytes handed over record by record
  int failed = 0;                  // status of a write that failed; kept until close
  std::size_t recLen = 0;          // a record read in pieces: its length
  std::size_t recLeft = 0;         // and the bytes not yet taken
  bool inRecord = false;
  std::string staged;              // temporary that takes fullName's place at a keep close
  std::string place;               // the file it takes the place of: fullName's, through links
  bool privateTemp = false;        // staged over an existing file: private until it has that one's attributes
  bool inPlace = false;            // its bytes go into place's file itself (a teammate's file), not a new file
  bool rewrite = false;            // staged to take the place of a file the run has read
  bool existing = false;           // opened as an existing file
  bool memory = false;             // a file of no name, in memory
  std::string shown;               // what the user named, when the unit reads a copy of it
  std::string twin;                // a held file's temporary name, kept as its second link
  // A staged file's digest, taken as its bytes go out in order from its
  // start; a write elsewhere (after a rewind) leaves it to be read again.
  ContentDigest digest;
  off_t digested = 0;
  bool inOrder = true;
  // An existing file that the unit may write, and so the run may replace:
  // digested as it is read in order from its start, while it is as it was
  // at the open, so that a commit that replaces it need not read it again.
  bool readDigesting = false;
  FileStamp openedAs;
  ContentDigest readDigest;
  off_t readDigested = 0;
  off_t sentFrom = 0;  // a staged file's bytes from here on are not yet on their way to the disk
};

void Digested(RtUnit& u, const void* p, std::size_t n) {
  if (u.staged.empty() || !u.inOrder) return;
  if (u.fdpos != u.digested) {
    u.inOrder = false;
    return;
  }
  u.digest.Add(p, n);
  u.digested += static_cast<off_t>(n);
}

// Bytes read at at into p, for the digest of what the unit reads.
void ReadDigested(RtUnit& u, off_t at, const void* p, std::size_t n) {
  if (!u.readDigesting) return;
  // A digest the run took already (the file read whole before) is not taken twice.
  std::uint64_t known = 0;
  if (u.readDigested == 0 && KnownDigest(u.openedAs, known)) u.readDigesting = false;
  if (at > u.readDigested) u.readDigesting = false;
  const off_t end = at + static_cast<off_t>(n);
  if (!u.readDigesting || end <= u.readDigested) return;
  const auto skip = static_cast<std::size_t>(u.readDigested - at);
  u.readDigest.Add(static_cast<const char*>(p) + skip, n - skip);
  u.readDigested = end;
}

constexpr std::size_t kRtMaxLine = 1u << 20;
// Text units keep a smaller buffer: their files are small and a failure shows
// sooner; record units move header arrays of many megabytes.
constexpr std::size_t kRtBuffer = 1u << 17;
constexpr std::size_t kRtRecordBuffer = 1u << 20;
constexpr std::uint64_t kRtWriteThrough = 1u << 16;
// Records up to this length are taken without asking how long the file is.
constexpr std::size_t kRtSmallRecord = 1u << 12;
// Pieces of a record written in one call at most.
constexpr std::size_t kRtMaxPieces = 64;
// What a unit left unread of a file it digests is read at its close up to
// this much; a file read in a small part only is left to the commit.
constexpr off_t kRtDigestRest = 1 << 20;

// Writes every byte of v[0..n), which it may change.
int WriteAllV(int fd, iovec* v, int n) {
  while (n > 0) {
    ssize_t w = ::writev(fd, v, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    if (w == 0) return EIO;
    auto left = static_cast<std::size_t>(w);
    while (n > 0 && left >= v->iov_len) {
      left -= v->iov_len;
      ++v;
      --n;
    }
    if (n > 0) {
      v->iov_base = static_cast<char*>(v->iov_base) + left;
      v->iov_len -= left;
    }
  }
  return 0;
}

int RuntimeWriteAll(int fd, const char* p, std::size_t n) {
  if (n == 0) return 0;
  iovec v{const_cast<char*>(p), n};
  return WriteAllV(fd, &v, 1);
}

// After a failed write: the unit keeps failing until it is closed, and knows
// where the descriptor stands.
int WriteFailed(RtUnit& u, int rc) {
  u.failed = rc;
  const off_t at = ::lseek(u.fd, 0, SEEK_CUR);
  if (at >= 0) u.fdpos = at;
  return rc;
}

// A staged file is synced before it takes its place: its bytes start for the
// disk as they are written, so that the sync then waits for the last only.
constexpr off_t kRtSendAfter = 1 << 20;
void SendOn(RtUnit& u) {
  if (u.staged.empty() || u.fdpos - u.sentFrom < kRtSendAfter) return;
  if (u.fdpos > u.sentFrom) ::sync_file_range(u.fd, u.sentFrom, u.fdpos - u.sentFrom, SYNC_FILE_RANGE_WRITE);
  u.sentFrom = u.fdpos;
}

int Flush(RtUnit& u) {
  if (u.failed) return u.failed;
  if (u.wlen == 0) return 0;
  Digested(u, u.buf.get(), u.wlen);
  if (int rc = RuntimeWriteAll(u.fd, u.buf.get(), u.wlen)) {
    u.wlen = 0;  // the waiting bytes are lost
    u.inOrder = false;
    return WriteFailed(u, rc);
  }
  u.fdpos += static_cast<off_t>(u.wlen);
  u.wlen = 0;
  SendOn(u);
  return 0;
}

// At the close: the digest of a file read (nearly) whole, while it is as it
// was at the open, for a commit that replaces it.
void NoteReadDigest(RtUnit& u) {
  if (!u.readDigesting) return;
  u.readDigesting = false;
  struct stat sb{};
  if (::fstat(u.fd, &sb) != 0 || !(StampOf(sb) == u.openedAs) || sb.st_size - u.readDigested > kRtDigestRest) return;
  while (u.readDigested < sb.st_size) {
    const ssize_t got = ::pread(u.fd, u.buf.get(), u.bufSize, u.readDigested);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    u.readDigest.Add(u.buf.get(), static_cast<std::size_t>(got));
    u.readDigested += got;
  }
  if (u.readDigested == sb.st_size) NoteDigest(u.openedAs, u.readDigest.Value());
}

int Release(RtUnit& u) {
  int rc = Flush(u);
  NoteReadDigest(u);
  // The second name goes first, while the file is still held.
  if (!u.twin.empty()) ::unlink(u.twin.c_str());
  u.twin.clear();
  if (::close(u.fd) != 0 && rc == 0) rc = errno ? errno : EIO;
  u.fd = -1;
  return rc;
}

struct UnitTable {
  std::map<int, RtUnit> units;
  // Like the C library's streams, whatever is still open at exit reaches its
  // file. No commit follows: what a unit read is not digested further.
  ~UnitTable() {
    for (auto& [num, u] : units) {
      u.readDigesting = false;
      Release(u);
    }
  }
};

std::map<int, RtUnit>& Units() {
  static UnitTable table;
  return table.units;
}

std::string& LastError() {
  static std::string text;
  return text;
}
// The last failure was a refusal: the file is not to be used as asked, for
// the reason its text gives (no failure of the system).
bool& LastRefused() {
  static bool refused = false;
  return refused;
}

int& LastIostat() {
  static int iostat = 0;
  return iostat;
}

std::istream* g_in = &std::cin;
std::ostream* g_out = &std::cout;

int Fail(int iostat) {
  RtSetLastError(iostat);
  return iostat;
}

RtUnit* Find(int unit) {
  auto it = Units().find(unit);
  return it == Units().end() ? nullptr : &it->second;
}

off_t Position(const RtUnit& u) {
  return u.lastWrite ? u.fdpos + static_cast<off_t>(u.wlen) : u.fdpos - static_cast<off_t>(u.rend - u.rpos);
}

// Moves the descriptor to pos, dropping any read-ahead.
int SeekTo(RtUnit& u, off_t pos) {
  u.rpos = u.rend = 0;
  if (::lseek(u.fd, pos, SEEK_SET) < 0) return errno ? errno : EIO;
  u.fdpos = pos;
  return 0;
}

// Before a write: a sequential write makes its record the last of the file.
KX_DOOR_FUNCTION("a unit's own staged file, cut back to where it is rewritten")
int PrepareWrite(RtUnit& u) {
  if (!u.readWrite) return Fail(kRtErrReadOnly);
  if (u.failed) return Fail(u.failed);
  // What it held at the open is no longer what it holds.
  u.readDigesting = false;
  if (!u.lastWrite) {
    // Devices and pipes have no records after this one to cut.
    if (u.regular) {
      off_t pos = Position(u);
      if (int rc = SeekTo(u, pos)) return Fail(rc);
      if (ftruncate(u.fd, pos) != 0) return Fail(errno ? errno : EIO);
    }
    u.lastWrite = true;
  }
  u.inRecord = false;
  return 0;
}
KX_DOOR_END

int PrepareRead(RtUnit& u) {
  if (u.lastWrite) {
    if (int rc = Flush(u)) return Fail(rc);
    u.lastWrite = false;
    u.rpos = u.rend = 0;
  }
  return 0;
}

int RuntimePut(RtUnit& u, const void* data, std::size_t n) {
  if (u.wlen + n <= u.bufSize) {
    if (n) std::memcpy(u.buf.get() + u.wlen, data, n);
    u.wlen += n;
    return 0;
  }
  if (int rc = Flush(u)) return rc;
  if (n >= u.bufSize / 2) {
    Digested(u, data, n);
    if (int rc = RuntimeWriteAll(u.fd, static_cast<const char*>(data), n)) {
      u.inOrder = false;
      return WriteFailed(u, rc);
    }
    u.fdpos += static_cast<off_t>(n);
    SendOn(u);
    return 0;
  }
  std::memcpy(u.buf.get(), data, n);
  u.wlen = n;
  return 0;
}

// After each record: to the file now, or left waiting in the buffer.
int EndWrite(RtUnit& u) {
  if (!u.lineFlush && u.regular && u.passed >= kRtWriteThrough) return 0;
  const std::size_t n = u.wlen;
  if (int rc = Flush(u)) return rc;
  u.passed += n;
  return 0;
}

// Refills the empty read-ahead; the number of bytes, 0 at the end, or -errno.
ssize_t Fill(RtUnit& u) {
  for (;;) {
    ssize_t r = ::read(u.fd, u.buf.get(), u.bufSize);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -(errno ? errno : EIO);
    u.rpos = 0;
    u.rend = static_cast<std::size_t>(r);
    ReadDigested(u, u.fdpos, u.buf.get(), u.rend);
    u.fdpos += r;
    return r;
  }
}

// Up to n bytes into dst; fewer only at the end of the file or on an error (err).
std::size_t RuntimeTake(RtUnit& u, void* dst, std::size_t n, int& err) {
  auto* out = static_cast<char*>(dst);
  std::size_t got = 0;
  err = 0;
  while (got < n) {
    if (u.rpos < u.rend) {
      const std::size_t k = std::min(u.rend - u.rpos, n - got);
      std::memcpy(out + got, u.buf.get() + u.rpos, k);
      u.rpos += k;
      got += k;
      continue;
    }
    const std::size_t need = n - got;
    if (need >= u.bufSize / 2) {
      // A long read goes straight to the caller's memory; the buffer refills
      // in the same call with what follows.
      iovec v[2] = {{out + got, need}, {u.buf.get(), u.bufSize}};
      ssize_t r = ::readv(u.fd, v, 2);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = errno ? errno : EIO;
        break;
      }
      if (r == 0) break;
      const auto rr = static_cast<std::size_t>(r);
      ReadDigested(u, u.fdpos, out + got, std::min(rr, need));
      if (rr > need) ReadDigested(u, u.fdpos + static_cast<off_t>(need), u.buf.get(), rr - need);
      u.fdpos += r;
      if (rr > need) {
        got += need;
        u.rpos = 0;
        u.rend = rr - need;
      } else {
        got += rr;
      }
      continue;
    }
    ssize_t r = Fill(u);
    if (r < 0) {
      err = static_cast<int>(-r);
      break;
    }
    if (r == 0) break;
  }
  return got;
}

int Skip(RtUnit& u, std::size_t n, int& err) {
  char scratch[4096];
  while (n > 0) {
    const std::size_t k = std::min(n, sizeof scratch);
    if (RuntimeTake(u, scratch, k, err) != k) return err ? err : kRtErrBadRecord;
    n -= k;
  }
  return 0;
}

// An unformatted unit ready to read: 0, or the failure status (set).
int ReadableRecords(RtUnit* u) {
  if (!u) return Fail(kRtErrNotConnected);
  if (u->formatted) return Fail(kRtErrForm);
  if (int rc = PrepareRead(*u)) return rc;
  u->inRecord = false;
  return 0;
}

// The leading marker of the next record: its length in n.
int BeginRecord(RtUnit& u, std::size_t& n) {
  unsigned char m[4];
  int err = 0;
  std::size_t got = RuntimeTake(u, m, 4, err);
  if (got == 0 && err == 0) return kRtEof;
  if (got != 4) return Fail(err ? err : kRtErrBadRecord);
  std::int32_t len = DecodeFujitsuMarker(m);
  if (len < 0 || len > kMaxLaheyRecLen) return Fail(kRtErrBadRecord);
  n = static_cast<std::size_t>(len);
  u.recLen = u.recLeft = n;
  u.inRecord = true;
  return 0;
}

int EndRecord(RtUnit& u) {
  int err = 0;
  u.inRecord = false;
  if (u.recLeft > 0 && Skip(u, u.recLeft, err) != 0) return Fail(err ? err : kRtErrBadRecord);
  u.recLeft = 0;
  unsigned char t[4];
  if (RuntimeTake(u, t, 4, err) != 4 ||
      CheckTrailingMarker(t, 4, static_cast<std::uint32_t>(u.recLen), 4, true) != LaheyTrailerCheck::Ok)
    return Fail(err ? err : kRtErrBadRecord);
  return 0;
}

bool FileHolds(const RtUnit& u, std::size_t n) {
  struct stat sb{};
  if (::fstat(u.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return true;
  return sb.st_size - Position(u) >= static_cast<off_t>(n);
}

int ReadRecordInto(int unit, std::vector<unsigned char>& record) {
  RtUnit* u = Find(unit);
  if (int rc = ReadableRecords(u)) return rc;
  std::size_t n = 0;
  if (int rc = BeginRecord(*u, n)) return rc;
  // A length beyond what the file still holds cannot be read: no buffer is
  // taken for it (a damaged marker can claim up to 2 GB).
  if (n > kRtSmallRecord && n > u->rend - u->rpos && u->regular && !FileHolds(*u, n))
    return Fail(kRtErrBadRecord);
  if (record.size() != n) record.resize(n);
  int err = 0;
  if (n > 0 && RuntimeTake(*u, record.data(), n, err) != n) return Fail(err ? err : kRtErrBadRecord);
  u->recLeft = 0;
  return EndRecord(*u);
}

// Outputs closed while the run commits them together, and whether it does.
struct Pending {
  bool on = false;
  std::vector<CommitStep> steps;
  // The error of an output (its log or report among them) that was to be
  // kept but could not be finished: then none of the run's outputs is.
  int failed = 0;
};

Pending& Together() {
  static Pending p;
  return p;
}

// Ends a staged unit. A file that takes its name's place is on the disk before
// the rename, and the rename is on the disk after it, so that a power cut leaves
// the old file or the whole new one. A write that fails on the way drops it.
bool Protected(const RtUnit& u);

// A staged file that is to take an existing file's place gets everything of
// it but its bytes first (owner, group, mode, access list, attributes), by
// the user's-file door; a file of that name made meanwhile is a new file.
// One whose owner, group or attributes a new file could not keep (a
// teammate's), and that this user may write, is written in place instead.
int TakeAttributesOfPlace(RtUnit& u) {
  struct stat st{};
  u.inPlace = false;
  if (::lstat(u.place.c_str(), &st) != 0) {
    if (!u.privateTemp) return 0;
    std::string why;
    return GiveNewFileAttributes(std::filesystem::path(u.place).parent_path().string(), u.fd, NewEntry::Shared, why) ? 0 : EPERM;
  }
  std::string why;
  if (CarryFileAttributes(u.place, u.fd, why)) return 0;
  if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, u.place.c_str(), W_OK, AT_EACCESS) != 0) return EPERM;
  // As the file is (readable by whoever may read it, so that another user's
  // run can tell what a killed commit left), and no more.
  if (!KeepCopyWithin(u.fd, st)) return errno;
  u.inPlace = true;
  return 0;
}

KX_DOOR_FUNCTION("a unit's staged file put in place")
int FinishStaged(RtUnit& u, bool commit) {
  if (Protected(u)) commit = false;
  int rc = Flush(u);
  if (commit && rc == 0) rc = TakeAttributesOfPlace(u);
  if (commit && rc == 0 && ::fsync(u.fd) != 0) rc = errno ? errno : EIO;
  // A temporary that waits for the commit stays locked: no other run takes
  // it for a dead one's.
  if (commit && rc == 0 && (Together().on || u.inPlace)) {
    CommitStep step{u.staged, u.place, "", CommitFd(u.fd)};
    step.inPlace = u.inPlace;
    struct stat sb{};
    if (u.inOrder && ::fstat(step.lock.get(), &sb) == 0 && sb.st_size == u.digested) {
      step.digested = true;
      step.digest = u.digest.Value();
    }
    u.fd = -1;
    if (!Together().on) {
      // Written in place alone: the same commit, of one file.
      std::vector<CommitStep> one;
      one.push_back(std::move(step));
      return CommitTogether(std::move(one));
    }
    Together().steps.push_back(std::move(step));
    return 0;
  }
  if (::close(u.fd) != 0 && rc == 0) rc = errno ? errno : EIO;
  u.fd = -1;
  if (commit && rc != 0 && Together().on && Together().failed == 0) Together().failed = rc;
  if (!commit || rc != 0) {
    ::unlink(u.staged.c_str());
    return rc;
  }
  if (::rename(u.staged.c_str(), u.place.c_str()) != 0) {
    const int e = errno;
    ::unlink(u.staged.c_str());
    return e ? e : EIO;
  }
  SyncFolderOf(u.place);
  return 0;
}
KX_DOOR_END

// What the run does with files, by identity, so that every spelling, hard link
// or symbolic link of one file is that file. Reads last to the end of the run;
// a write lasts while its unit is open (a staged output, or a file opened for
// writing whose new content may still come).
struct FileUse {
  dev_t dev = 0;
  ino_t ino = 0;
  bool read = false;
  bool written = false;
  bool kept = false;  // no output of the run replaces it
  int whileOpen = -1;  // the unit whose close ends this use
  std::size_t serial = 0;
};

std::vector<FileUse>& Uses() {
  static std::vector<FileUse> uses;
  return uses;
}

std::size_t& UseSerial() {
  static std::size_t serial = 0;
  return serial;
}

void NoteUse(const struct stat& sb, bool read, bool written, int whileOpen, bool kept = false) {
  if (!S_ISREG(sb.st_mode)) return;
  Uses().push_back(FileUse{sb.st_dev, sb.st_ino, read, written, kept, whileOpen, UseSerial()++});
}

void ForgetUnit(int unit) {
  auto& v = Uses();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const FileUse& f) { return f.whileOpen == unit; }), v.end());
}

// The run's use of name's file: bit 1 read, bit 2 written, bit 4 kept. A staged
// output writes whatever file its name holds now: an earlier output of the
// same name may have replaced the one it was opened for.
int UseOf(std::string_view name) {
  struct stat sb{};
  if (::stat(std::string(name).c_str(), &sb) != 0) return 0;
  int use = 0;
  for (const FileUse& f : Uses()) {
    if (f.dev != sb.st_dev || f.ino != sb.st_ino) continue;
    if (f.read) use |= 1;
    if (f.written) use |= 2;
    if (f.kept) use |= 4;
  }
  for (const auto& [num, u] : Units()) {
    struct stat tb{};
    if (!u.staged.empty() && ::stat(u.place.c_str(), &tb) == 0 && tb.st_dev == sb.st_dev &&
        tb.st_ino == sb.st_ino)
      use |= 2;
  }
  for (const CommitStep& s : Together().steps) {
    struct stat tb{};
    if (::stat(s.final.c_str(), &tb) == 0 && tb.st_dev == sb.st_dev && tb.st_ino == sb.st_ino) use |= 2;
  }
  return use;
}

// A staged output never takes the place of a file the run reads, or was kept
// from reading, unless it was opened to rewrite it.
bool Protected(const RtUnit& u) { return !u.rewrite && (UseOf(u.place.empty() ? u.fullName : u.place) & 5) != 0; }

std::string& CommitNotBack() {
  static std::string text;
  return text;
}

std::string& CommitWhy() {
  static std::string text;
  return text;
}

// The files a run holds for its own (RtOpen): a descriptor of each, locked
// shared or exclusive, until the run's end.
struct Held {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  bool exclusive = false;
};

std::vector<Held>& HeldFiles() {
  static std::vector<Held> held;
  return held;
}

// The names the run's outputs are to take (ClaimResultName), held with the
// files until the run's end.
std::vector<CommitClaim>& Claims() {
  static std::vector<CommitClaim> claims;
  return claims;
}

void ReleaseHeld() {
  for (const Held& h : HeldFiles()) ::close(h.fd);
  HeldFiles().clear();
  for (CommitClaim& c : Claims()) DropClaim(c);
  Claims().clear();
}

// Left: held now, and a commit that a run which ended without letting the
// name go left half made still names it (ClaimName).
enum class Hold { Held, Busy, Moved, Left };

// Holds the file open on fd, which path named when it was opened: Busy when
// another run holds it so that the two clash, Moved when path names another
// file by now (replaced meanwhile: to be opened again). Other failures to
// lock (a file system without locks) hold nothing and stop nothing.
Hold HoldFile(int fd, const std::string& path, bool exclusive) {
  struct stat sb{};
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return Hold::Held;
  auto& held = HeldFiles();
  const auto it = std::find_if(held.begin(), held.end(),
                               [&](const Held& h) { return h.dev == sb.st_dev && h.ino == sb.st_ino; });
  if (it != held.end()) {
    if (it->exclusive || !exclusive) return Hold::Held;
    if (::flock(it->fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      // The change of a lock is not one step: the shared one is taken again.
      ::flock(it->fd, LOCK_SH | LOCK_NB);
      return busy ? Hold::Busy : Hold::Held;
    }
    it->exclusive = true;
    return Hold::Held;
  }
  const int mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (mine < 0) return Hold::Held;
  if (::flock(mine, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(mine);
    return busy ? Hold::Busy : Hold::Held;
  }
  // Locked: the name still leads to it, or it was replaced before the lock.
  struct stat now{};
  if (::stat(path.c_str(), &now) != 0 || now.st_dev != sb.st_dev || now.st_ino != sb.st_ino) {
    ::close(mine);
    return Hold::Moved;
  }
  held.push_back(Held{sb.st_dev, sb.st_ino, mine, exclusive});
  return Hold::Held;
}

// The files the run read as they were when it read them: checked before its
// outputs take their places.
struct ReadStamp {
  std::string path;
  FileStamp stamp;
  std::size_t serial = 0;
};

std::vector<ReadStamp>& ReadStamps() {
  static std::vector<ReadStamp> stamps;
  return stamps;
}

// Holds the name of file (its links followed) for the run, whether a file
// has it yet or not: Busy when another living run holds it. A folder where
// no claim can be made (read-only) holds nothing and stops nothing here.
// Left when a commit that names it is still in the folder: with the name
// held, no living run is at work on it, so that commit is a run's that was
// killed after this run settled the folder (beside it, or while it waited
// for the name).
Hold ClaimName(const std::string& file) {
  const std::filesystem::path p(file);
  const std::string folder = p.parent_path().string(), bare = p.filename().string();
  struct stat ds{};
  if (::stat(folder.empty() ? "." : folder.c_str(), &ds) == 0)
    for (const CommitClaim& c : Claims())
      if (c.dev == static_cast<std::uint64_t>(ds.st_dev) && c.ino == static_cast<std::uint64_t>(ds.st_ino) &&
          c.bare == bare)
        return Hold::Held;
  CommitClaim claim;
  const int rc = ClaimResultName(folder, bare, claim);
  if (rc == EWOULDBLOCK) return Hold::Busy;
  if (rc != 0) return Hold::Held;
  Claims().push_back(std::move(claim));
  return CommitUnderWay(folder, {bare}) ? Hold::Left : Hold::Held;
}

void NoteReadStamp(const std::string& path, const struct stat& sb) {
  if (S_ISREG(sb.st_mode)) ReadStamps().push_back(ReadStamp{path, StampOf(sb), UseSerial()});
}

// A file the run read that is no longer as it read it ("" when none): its
// name now leads to another file, or its bytes have changed (size or time).
// One that has gone (a converted copy the run removed) changed nothing the
// run read.
std::string ChangedSinceRead() {
  for (const ReadStamp& r : ReadStamps()) {
    struct stat sb{};
    if (::stat(r.path.c_str(), &sb) != 0) {
      if (errno == ENOENT) continue;
      return r.path;
    }
    const FileStamp now = StampOf(sb);
    if (now.dev != r.stamp.dev || now.ino != r.stamp.ino || now.size != r.stamp.size || now.mtime != r.stamp.mtime ||
        now.mtimeNs != r.stamp.mtimeNs)
      return r.path;
  }
  return "";
}

void ForgetAllSettled();

// Told that another run is at work: that run may be killed while this one
// waits to try again, so every folder is settled again at its next open.
void BusyError(const std::string& file) {
  RtSetLastError(kRtErrBusy);
  LastError() = "another run of this suite is at work on '" + file + "' at this moment";
  LastRefused() = true;
  ForgetAllSettled();
}

bool& LastUnsettled() {
  static bool unsettled = false;
  return unsettled;
}


// What killed runs left in a folder is settled once a run, at the first file
// the run opens there: one look through the folder, however many files. What
// could not be settled stays with the folder, and stops every open of a file
// it names.
struct SettledFolder {
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<CommitBlock> blocked;
};

std::vector<SettledFolder>& SettledFolders() {
  static std::vector<SettledFolder> folders;
  return folders;
}

const SettledFolder* Settled(const std::string& folder) {
  struct stat sb{};
  const bool known = ::stat(folder.empty() ? "." : folder.c_str(), &sb) == 0;
  auto& folders = SettledFolders();
  for (const SettledFolder& f : folders)
    if (known && f.dev == sb.st_dev && f.ino == sb.st_ino) return &f;
  // A folder that is not there holds nothing to settle.
  static const SettledFolder none;
  if (!known) return &none;
  SettledFolder f;
  f.dev = sb.st_dev;
  f.ino = sb.st_ino;
  SettleCommits(folder, f.blocked);
  folders.push_back(std::move(f));
  return &folders.back();
}

void ForgetAllSettled() { SettledFolders().clear(); }

// The folder is settled again at its next open: a run has been killed
// there since.
void ForgetSettled(const std::string& folder) {
  struct stat sb{};
  if (::stat(folder.empty() ? "." : folder.c_str(), &sb) != 0) return;
  std::erase_if(SettledFolders(), [&](const SettledFolder& f) { return f.dev == sb.st_dev && f.ino == sb.st_ino; });
}

// A folder's path with every symbolic link in it followed, as far as they
// lead, whether or not the folder is there: a link to a folder that has gone
// still leads to its path.
std::string RealFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::path real = fs::canonical(folder, ec); !ec) return real.string();
  fs::path done = "/";
  std::vector<fs::path> rest(folder.begin(), folder.end());
  int hops = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "/" || rest[i].empty() || rest[i] == ".") continue;
    const fs::path next = (done / rest[i]).lexically_normal();
    const fs::path target = fs::read_symlink(next, ec);
    if (ec || ++hops > 40) {
      done = next;
      continue;
    }
    std::vector<fs::path> more(target.begin(), target.end());
    more.insert(more.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
    if (target.is_absolute()) done = "/";
    rest = std::move(more);
    i = static_cast<std::size_t>(-1);  // the link's target is walked from its start
  }
  return done.lexically_normal().string();
}

// The file at full (its folder settled first) may be used: false, with the
// last error saying what a killed run left unfinished and what to do, when
// an intent left as it is names it, by its name or as the file it is.
bool MayUse(const std::string& full) {
  const std::filesystem::path p(full);
  const SettledFolder* here = Settled(p.parent_path().string());
  const std::string bare = p.filename().string();
  struct stat sb{};
  const bool exists = ::stat(full.c_str(), &sb) == 0;
  const auto dev = static_cast<std::uint64_t>(sb.st_dev), ino = static_cast<std::uint64_t>(sb.st_ino);
  const CommitBlock* hit = nullptr;
  for (const CommitBlock& b : here->blocked)
    if (!hit && b.Names(bare, dev, ino, exists)) hit = &b;
  // The same file reached through a link to another folder, or a file in a
  // folder of a commit's other part that cannot be reached.
  std::string real;
  for (const SettledFolder& f : SettledFolders())
    for (const CommitBlock& b : f.blocked) {
      if (hit) break;
      if (exists && !b.all && b.Names("", dev, ino, true)) hit = &b;
      if (!hit && !b.folders.empty()) {
        if (real.empty()) real = RealFolder(p.parent_path());
        if (std::find(b.folders.begin(), b.folders.end(), real) != b.folders.end()) hit = &b;
      }
    }
  if (!hit) return true;
  RtSetLastError(kRtErrUnsettled);
  LastError() = hit->problem;
  LastUnsettled() = true;
  return false;
}

}  // namespace

bool RtLastErrorUnsettled() { return LastUnsettled(); }

int RtWhyMissing(std::string_view name) {
  const std::string full = RtFullName(name);
  // What killed runs left is settled first: what then names the file is a
  // living run's commit.
  if (!MayUse(full)) return kRtErrUnsettled;
  struct stat sb{};
  if (::stat(full.c_str(), &sb) == 0) return 0;
  const std::filesystem::path p(full);
  if (CommitUnderWay(p.parent_path().string(), {p.filename().string()})) {
    BusyError(full);
    return kRtErrBusy;
  }
  return ENOENT;
}

bool RtLastErrorRefused() { return LastRefused(); }

int RtDigestOfUnit(int unit, std::uint64_t& size, std::uint64_t& digest) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = Flush(*u)) return Fail(rc);
  struct stat sb{};
  if (::fstat(u->fd, &sb) != 0) return Fail(errno ? errno : EIO);
  if (!u->staged.empty() && u->inOrder && sb.st_size == u->digested) {
    size = static_cast<std::uint64_t>(u->digested);
    digest = u->digest.Value();
    return 0;
  }
  return DigestOfFile(u->fd, size, digest) ? 0 : Fail(errno ? errno : EIO);
}

const std::string& RtCommitNotBack() { return CommitNotBack(); }

const std::string& RtCommitWhy() { return CommitWhy(); }

void RtDigestReads(int unit) {
  RtUnit* u = Find(unit);
  if (u && u->existing && u->regular && u->readDigested == 0 && Position(*u) == 0) u->readDigesting = true;
}

void RtNoteReadDigest(int unit) {
  if (RtUnit* u = Find(unit)) NoteReadDigest(*u);
}

void RtCommitTogether(bool on) { Together().on = on; }

bool RtCommitsTogether() { return Together().on; }

std::size_t RtWaitingCount() { return Together().steps.size(); }

void RtDropWaiting(std::size_t n) {
  auto& steps = Together().steps;
  n = std::min(n, steps.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!steps[i].temp.empty()) ::unlink(steps[i].temp.c_str());
  steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n));
}

bool RtIsStaged(int unit) {
  RtUnit* u = Find(unit);
  return u && !u->staged.empty();
}

bool RtFileIsRead(std::string_view name) { return (UseOf(name) & 1) != 0; }

bool RtFileIsWritten(std::string_view name) { return (UseOf(name) & 2) != 0; }

bool RtIsOutputName(std::string_view name) {
  if (RtFileIsWritten(name)) return true;
  const std::filesystem::path full(RtFullName(name));
  struct stat folder{};
  const bool folderKnown = ::stat(full.parent_path().c_str(), &folder) == 0;
  for (const auto& [num, u] : Units()) {
    if (u.staged.empty()) continue;
    const std::filesystem::path other(u.fullName);
    if (other == full) return true;
    if (!folderKnown || other.filename() != full.filename()) continue;
    struct stat sb{};
    if (::stat(other.parent_path().c_str(), &sb) == 0 && sb.st_dev == folder.st_dev && sb.st_ino == folder.st_ino)
      return true;
  }
  return false;
}

void RtNoteRead(std::string_view name) {
  struct stat sb{};
  if (::stat(std::string(name).c_str(), &sb) != 0) return;
  if (Together().on) NoteReadStamp(RtFullName(name), sb);
  NoteUse(sb, true, false, -1);
}

void RtKeepFile(std::string_view name) {
  struct stat sb{};
  if (::stat(std::string(name).c_str(), &sb) == 0) NoteUse(sb, false, false, -1, true);
}

std::size_t RtUseMark() { return UseSerial(); }

void RtForgetUses(std::size_t mark) {
  auto& v = Uses();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const FileUse& f) { return f.serial >= mark; }), v.end());
  auto& r = ReadStamps();
  r.erase(std::remove_if(r.begin(), r.end(), [&](const ReadStamp& x) { return x.serial >= mark; }), r.end());
}

bool RtKeepsTarget(int unit) {
  RtUnit* u = Find(unit);
  return u && !u->staged.empty() && Protected(*u);
}

std::string RtFullName(std::string_view name) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(name)), ec);
  if (ec) return std::string(name);
  return p.lexically_normal().string();
}

// A file whose only other name is the temporary name of a file this run
// holds (its log, named while it is written) has one name as far as the
// user is concerned.
static bool OtherNameIsOwnTwin(const std::string& file) {
  struct stat st{};
  if (!FreshStatAt(AT_FDCWD, file.c_str(), 0, st) || st.st_nlink != 2) return false;
  for (const auto& [num, u] : Units()) {
    struct stat tb{};
    if (!u.twin.empty() && ::lstat(u.twin.c_str(), &tb) == 0 && tb.st_dev == st.st_dev && tb.st_ino == st.st_ino)
      return true;
  }
  return false;
}

// A unit on a descriptor just opened, with its buffer.
static RtUnit OpenedUnit(int fd, const std::string& name, bool formatted, bool readWrite) {
  RtUnit u;
  u.fd = fd;
  u.bufSize = formatted ? kRtBuffer : kRtRecordBuffer;
  u.buf = std::make_unique_for_overwrite<char[]>(u.bufSize);
  u.name = name;
  u.fullName = RtFullName(name);
  u.formatted = formatted;
  u.readWrite = readWrite;
  return u;
}

KX_DOOR_FUNCTION("the console programs' units: staged files committed together at the end")
int RtOpen(int unit, std::string_view name, RtStatus status, bool readWrite, bool formatted,
           int recl) {
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (Find(unit)) return Fail(kRtErrConnected);
  std::string n(name);
  int flags = O_CLOEXEC;
  switch (status) {
    case RtStatus::Old: flags |= readWrite ? O_RDWR : O_RDONLY; break;
    case RtStatus::New: flags |= O_RDWR | O_CREAT | O_EXCL; readWrite = true; break;
    case RtStatus::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; readWrite = true; break;
    case RtStatus::Staged:
    case RtStatus::Rewrite: flags |= O_RDWR | O_CREAT | O_EXCL; readWrite = true; break;
  }
  std::string staged;
  int fd = -1;
  const bool staging = status == RtStatus::Staged || status == RtStatus::Rewrite;
  // What a killed run left half committed is settled before anything is
  // read; what cannot be settled safely stops the opens of the files it names.
  if (!MayUse(RtFullName(n))) return kRtErrUnsettled;
  std::string place;
  bool privateTemp = false;
  if (staging) {
    // The file the output takes the place of, as the user's-file door finds
    // it: through links, or there in other letters. A stream, a fifo, a
    // device or a file of several names is never replaced.
    const UserFilePlace where = PlaceOfUserFile(RtFullName(n));
    const auto refuse = [&](int iostat, const std::string& why) {
      Fail(iostat);
      LastError() = why;
      LastRefused() = true;
      return iostat;
    };
    if (where.error != 0) return refuse(where.error, where.why);
    if (where.stream >= 0 || (where.exists && !S_ISREG(where.mode)))
      return refuse(EINVAL, "the file is a device, a pipe or a stream, which an output never replaces");
    // A second name may be another run's backup of the file, made as it
    // commits: that run's own commit files say so.
    if (where.severalNames && !OtherNameIsOwnTwin(where.file)) {
      const std::filesystem::path file(where.file);
      if (CommitUnderWay(file.parent_path().string(), {file.filename().string()})) {
        BusyError(where.file);
        return kRtErrBusy;
      }
      // A folder that shares its files with another's (a snapshot): what it
      // is and how to give it files of its own.
      if (HasNameOutsideFolder(where.file)) return refuse(EMLINK, SharedFolderWhy(where.file));
      return refuse(EMLINK, SeveralNamesWhy(where.file));
    }
    // A result never replaces a program, nor a file the programs keep beside them.
    if (const std::string programs = ProgramFolderOf(where.file); !programs.empty())
      return refuse(EPERM, ProgramFolderRefusal(programs));
    if (IsProgramFile(where.file))
      return refuse(EPERM, "the file is a program, which a result must never replace; choose another name");
    // Nor a work file of an open window session, which the session deletes.
    if (const std::string live = LiveWorkFileRefusal(where.file); !live.empty())
      return refuse(EPERM, live + "; choose another name");
    place = where.file;
    const std::string folder = std::filesystem::path(place).parent_path().string();
    // the file itself, where a link leads to another folder
    if (place != RtFullName(n) && !MayUse(place)) return kRtErrUnsettled;
    // Its name is the run's from now on, a new one too: a run that is to
    // write it meanwhile is told this one is at work, as one that is to
    // replace a file that this one holds is.
    const Hold claimed = Together().on ? ClaimName(place) : Hold::Held;
    if (claimed == Hold::Busy) {
      BusyError(place);
      return kRtErrBusy;
    }
    // What a run killed since left half made there is settled before the
    // name is used, and the open starts again on the folder as that leaves
    // it (the name now the run's own).
    if (claimed == Hold::Left) {
      ForgetSettled(folder);
      return RtOpen(unit, name, status, readWrite, formatted, recl);
    }
    // The file it is to replace is the run's from now on: no other run reads
    // it or replaces it meanwhile.
    for (int tries = 0; Together().on && where.exists && S_ISREG(where.mode); ++tries) {
      const int pfd = OpenToRead(place, ReadHow::NoWait);
      if (pfd < 0) break;
      const Hold h = HoldFile(pfd, place, true);
      ::close(pfd);
      if (h == Hold::Held) break;
      if (h == Hold::Busy || tries == 2) {
        BusyError(place);
        return kRtErrBusy;
      }
    }
    // ".kx<token>-<n>.kxnew~" beside the target, whatever the length of its
    // name: a name the file system takes always leaves room for it.
    privateTemp = where.exists;
    fd = CreateLockedTemp(CommitStem(folder), kCommitTempTail, O_RDWR, AskedMode(NewEntry::Shared, false), staged);
    // Staged over a file: no more than that file is, until it has all of it
    // (TakeAttributesOfPlace, which also meets a file gone meanwhile).
    struct stat was{};
    if (fd >= 0 && privateTemp && ::stat(place.c_str(), &was) == 0) KeepCopyWithin(fd, was);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) return refuse(errno, "the folder is read-only");
    if (fd < 0 && errno == EROFS) return refuse(errno, UserFileWhy(errno));
  } else if (status == RtStatus::Old) {
    for (int tries = 0;; ++tries) {
      // A pipe without a writer would hold the open up; reads wait as usual.
      fd = ::open(n.c_str(), flags | O_NONBLOCK, 0666);
      if (fd < 0 || !Together().on) break;
      // Held for the run: shared to read it, exclusive where it may write it.
      const Hold h = HoldFile(fd, n, readWrite);
      if (h == Hold::Held) break;
      ::close(fd);
      fd = -1;
      if (h == Hold::Busy || tries == 2) {
        BusyError(RtFullName(n));
        return kRtErrBusy;
      }
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else {
    fd = ::open(n.c_str(), flags, 0666);
  }
  if (fd < 0) return Fail(errno == EEXIST ? kRtErrExists : errno);
  struct stat sb{};
  if (::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return Fail(EISDIR);
  }
  if (status == RtStatus::Old) {
    if (Together().on) NoteReadStamp(RtFullName(n), sb);
    NoteUse(sb, true, false, -1);
    if (readWrite) NoteUse(sb, false, true, unit);
  }
  RtUnit u = OpenedUnit(fd, n, formatted, readWrite);
  u.regular = S_ISREG(sb.st_mode);
  u.recl = recl > 0 ? recl : 0;
  u.staged = std::move(staged);
  u.place = std::move(place);
  u.privateTemp = privateTemp;
  u.rewrite = status == RtStatus::Rewrite;
  u.existing = status == RtStatus::Old;
  u.readDigesting = u.existing && readWrite && u.regular;
  u.openedAs = StampOf(sb);
  Units().emplace(unit, std::move(u));
  return 0;
}
KX_DOOR_END

int RtOpenHeld(int unit, const std::string& folder, bool formatted) {
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (Find(unit)) return Fail(kRtErrConnected);
  // A new file of a name of its own: settling the folder is all it needs.
  const SettledFolder* here = Settled(folder);
  std::string temp;
  const int fd = CreateLockedTemp(CommitStem(folder), kCommitTempTail, O_RDWR, 0666, temp);
  if (fd < 0 && !here->blocked.empty()) {
    // No file can be made here, and a killed run left its results here
    // unfinished: that is what the user is to see to first.
    RtSetLastError(kRtErrUnsettled);
    LastError() = here->blocked.front().problem;
    LastUnsettled() = true;
    return kRtErrUnsettled;
  }
  if (fd < 0) return Fail(errno ? errno : EIO);
  // Locked by this run already: its own later opens of it take no lock of
  // their own (a log named as the run's start-up log is).
  if (Together().on) RtHeldByRun(fd);
  RtUnit u = OpenedUnit(fd, temp, formatted, true);
  Units().emplace(unit, std::move(u));
  return 0;
}

int RtOpenMemory(int unit, bool formatted) {
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (Find(unit)) return Fail(kRtErrConnected);
  const int fd = ::memfd_create("kx-start", MFD_CLOEXEC);
  if (fd < 0) return Fail(errno ? errno : EIO);
  RtUnit u = OpenedUnit(fd, "", formatted, true);
  u.fullName = "(kept in memory)";
  u.memory = true;
  Units().emplace(unit, std::move(u));
  return 0;
}

KX_DOOR_FUNCTION("the room a unit's own new file was asked for, given back")
bool RtHasRoom(int unit, std::size_t bytes) {
  RtUnit* u = Find(unit);
  if (!u) return false;
  struct stat sb{};
  if (::fstat(u->fd, &sb) != 0) return true;
  const int rc = ::fallocate(u->fd, FALLOC_FL_KEEP_SIZE, sb.st_size, static_cast<off_t>(bytes));
  const int err = errno;
  // Asked, not kept: what was taken goes back.
  if (rc == 0) ::ftruncate(u->fd, sb.st_size);
  return rc == 0 || (err != ENOSPC && err != EDQUOT);
}
KX_DOOR_END

KX_DOOR_FUNCTION("a held unit takes its name without replacing a file")
int RtNameHeld(int unit, std::string_view name) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = Flush(*u)) return Fail(rc);
  const std::string full = RtFullName(name);
  if (::link(u->fullName.c_str(), full.c_str()) == 0) {
    // The temporary name stays as a second link while the unit is open: a
    // file of two names, one of them the suite's own, is the suite's.
    if (u->twin.empty()) u->twin = u->fullName;
    else ::unlink(u->fullName.c_str());
  } else {
    const int e = errno;
    if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS) return Fail(e == EEXIST ? kRtErrExists : e);
    // A file system without hard links: moved, never in place of a file.
    if (!NameWhole(u->fullName, full))
      return Fail(errno == EEXIST ? kRtErrExists : errno);
  }
  u->name = std::string(name);
  u->fullName = full;
  return 0;
}
KX_DOOR_END

int RtClose(int unit, bool del) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  std::string full = u->fullName;
  if (!u->staged.empty()) {
    int rc = FinishStaged(*u, !del);
    ForgetUnit(unit);
    Units().erase(unit);
    return rc ? Fail(rc) : 0;
  }
  // A file of no name is gone with its last descriptor.
  if (u->memory) del = false;
  const bool later = del && Together().on && u->existing && u->regular;
  // A held file that goes loses its own name first, while its temporary
  // name still marks it as the suite's: killed between the two, it leaves
  // only a temporary that the next run removes, never a file of one name
  // that no run may take for its own.
  bool gone = false;
  int rc = 0;
  if (del && !later && !u->twin.empty()) {
    gone = true;
    if (::unlink(full.c_str()) != 0) rc = errno;
  }
  if (const int r = Release(*u); rc == 0) rc = r;
  ForgetUnit(unit);
  Units().erase(unit);
  // An existing file the run deletes goes with its outputs.
  if (later) Together().steps.push_back(CommitStep{"", full, "", CommitFd()});
  else if (del && !gone && ::unlink(full.c_str()) != 0 && rc == 0) rc = errno;
  // Gone by the run's own hand: no longer as the run read it, and rightly.
  if (del && !later)
    std::erase_if(ReadStamps(), [&](const ReadStamp& r) { return r.path == full; });
  return rc ? Fail(rc) : 0;
}

int RtFlush(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = Flush(*u)) return Fail(rc);
  return 0;
}

int RtFlushAll(int* failedUnit) {
  int first = 0;
  for (auto& [num, u] : Units()) {
    int rc = Flush(u);
    if (rc != 0 && first == 0) {
      first = rc;
      if (failedUnit) *failedUnit = num;
    }
  }
  return first ? Fail(first) : 0;
}

void RtSetLineFlush(int unit, bool on) {
  if (RtUnit* u = Find(unit)) {
    u->lineFlush = on;
    if (on) Flush(*u);
  }
}

int RtRewind(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = Flush(*u)) return Fail(rc);
  if (int rc = SeekTo(*u, 0)) return Fail(rc);
  u->lastWrite = false;
  u->inRecord = false;
  return 0;
}

int RtBackspace(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = PrepareRead(*u)) return rc;
  u->inRecord = false;
  const off_t pos = Position(*u);
  if (pos <= 0) return 0;  // at the initial point: nothing to do
  if (u->formatted) {
    // Step over the line end of the previous record, then back to its start.
    off_t p = pos - 1;
    char chunk[4096];
    while (p > 0) {
      const off_t from = std::max<off_t>(0, p - static_cast<off_t>(sizeof chunk));
      const auto len = static_cast<std::size_t>(p - from);
      ssize_t r = ::pread(u->fd, chunk, len, from);
      if (r != static_cast<ssize_t>(len)) return Fail(r < 0 && errno ? errno : EIO);
      const void* nl = memrchr(chunk, '\n', len);
      if (nl) {
        p = from + (static_cast<const char*>(nl) - chunk) + 1;
        break;
      }
      p = from;
    }
    if (int rc = SeekTo(*u, p)) return Fail(rc);
    return 0;
  }
  if (pos < 8) return Fail(kRtErrBackspace);
  unsigned char m[4];
  if (::pread(u->fd, m, 4, pos - 4) != 4) return Fail(kRtErrBadRecord);
  std::int32_t len = DecodeFujitsuMarker(m);
  off_t start = pos - 8 - static_cast<off_t>(len);
  if (len < 0 || start < 0) return Fail(kRtErrBadRecord);
  if (int rc = SeekTo(*u, start)) return Fail(rc);
  return 0;
}

int RtReadLine(int unit, std::string& line) {
  line.clear();
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->formatted) return Fail(kRtErrForm);
  if (int rc = PrepareRead(*u)) return rc;
  bool any = false;
  for (;;) {
    if (u->rpos == u->rend) {
      ssize_t r = Fill(*u);
      if (r < 0) return Fail(EIO);
      if (r == 0) break;
    }
    any = true;
    const char* from = u->buf.get() + u->rpos;
    const std::size_t avail = u->rend - u->rpos;
    const auto* nl = static_cast<const char*>(std::memchr(from, '\n', avail));
    const std::size_t k = nl ? static_cast<std::size_t>(nl - from) : avail;
    // No reader takes more than this of a record; the rest is skipped.
    if (line.size() < kRtMaxLine) line.append(from, std::min(k, kRtMaxLine - line.size()));
    u->rpos += nl ? k + 1 : k;
    if (nl) break;
  }
  if (!any) return kRtEof;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int RtWriteLine(int unit, std::string_view line) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->formatted) return Fail(kRtErrForm);
  if (u->recl > 0 && static_cast<int>(line.size()) > u->recl) return Fail(kRtErrRecl);
  if (int rc = PrepareWrite(*u)) return rc;
  if (int rc = RuntimePut(*u, line.data(), line.size())) return Fail(rc);
  if (int rc = RuntimePut(*u, "\n", 1)) return Fail(rc);
  if (int rc = EndWrite(*u)) return Fail(rc);
  return 0;
}

int RtReadRecord(int unit, std::vector<unsigned char>& record) {
  // The caller's buffer keeps its size from record to record, so that records of
  // one length are read without clearing the memory first; on any failure it is
  // emptied so that no earlier record is mistaken for this one.
  int rc = ReadRecordInto(unit, record);
  if (rc != 0) record.clear();
  return rc;
}

int RtReadRecordInPlace(int unit, const unsigned char*& data, std::size_t& len,
                        std::vector<unsigned char>& spare) {
  data = nullptr;
  len = 0;
  RtUnit* u = Find(unit);
  if (int rc = ReadableRecords(u)) return rc;
  // The leading marker, the record and its trailing marker all in the buffer.
  const std::size_t held = u->rend - u->rpos;
  const auto* at = reinterpret_cast<const unsigned char*>(u->buf.get());
  if (held >= 8) {
    const std::int32_t n = DecodeFujitsuMarker(at + u->rpos);
    if (n >= 0 && static_cast<std::size_t>(n) + 8 <= held) {
      std::size_t got = 0;
      if (int rc = BeginRecord(*u, got)) return rc;
      data = at + u->rpos;
      u->rpos += got;
      u->recLeft = 0;
      if (int rc = EndRecord(*u)) {
        data = nullptr;
        return rc;
      }
      len = got;
      return 0;
    }
  }
  if (int rc = RtReadRecord(unit, spare)) return rc;
  data = spare.data();
  len = spare.size();
  return 0;
}

int RtBeginRecord(int unit, std::size_t& len) {
  len = 0;
  RtUnit* u = Find(unit);
  if (int rc = ReadableRecords(u)) return rc;
  return BeginRecord(*u, len);
}

int RtRecordBytes(int unit, void* dst, std::size_t n) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->inRecord || n > u->recLeft) return Fail(kRtErrBadRecord);
  int err = 0;
  if (n > 0 && RuntimeTake(*u, dst, n, err) != n) {
    u->inRecord = false;
    return Fail(err ? err : kRtErrBadRecord);
  }
  u->recLeft -= n;
  return 0;
}

int RtEndRecord(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->inRecord) return Fail(kRtErrBadRecord);
  return EndRecord(*u);
}

int RtWriteRecord(int unit, const void* data, std::size_t len) {
  const RtPiece one{data, len};
  return RtWriteRecordParts(unit, std::span<const RtPiece>(&one, 1));
}

int RtWriteRecordParts(int unit, std::span<const RtPiece> pieces) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (u->formatted) return Fail(kRtErrForm);
  std::size_t len = 0;
  for (const RtPiece& p : pieces) len += p.len;
  if (len > static_cast<std::size_t>(kMaxLaheyRecLen)) return Fail(kRtErrRecl);
  if (int rc = PrepareWrite(*u)) return rc;
  unsigned char lead[4], trail[4];
  int nl = EncodeLeadingMarker(static_cast<std::uint32_t>(len), true, lead);
  int nt = EncodeTrailingMarker(static_cast<std::uint32_t>(len), true, trail);
  if (len >= u->bufSize / 2 && pieces.size() <= kRtMaxPieces && !u->lineFlush) {
    // A large record goes from the caller's memory to the file, behind what waits.
    iovec v[kRtMaxPieces + 3];
    int n = 0;
    std::size_t total = 0;
    auto add = [&](const void* p, std::size_t k) {
      if (k == 0) return;
      v[n++] = {const_cast<void*>(p), k};
      total += k;
    };
    add(u->buf.get(), u->wlen);
    add(lead, static_cast<std::size_t>(nl));
    for (const RtPiece& p : pieces) add(p.data, p.len);
    add(trail, static_cast<std::size_t>(nt));
    u->wlen = 0;
    for (int i = 0; i < n; ++i) {
      Digested(*u, v[i].iov_base, v[i].iov_len);
      u->fdpos += static_cast<off_t>(v[i].iov_len);
    }
    u->fdpos -= static_cast<off_t>(total);
    if (int rc = WriteAllV(u->fd, v, n)) {
      u->inOrder = false;
      return Fail(WriteFailed(*u, rc));
    }
    u->fdpos += static_cast<off_t>(total);
    u->passed += total;
    return 0;
  }
  if (int rc = RuntimePut(*u, lead, static_cast<std::size_t>(nl))) return Fail(rc);
  for (const RtPiece& p : pieces)
    if (int rc = RuntimePut(*u, p.data, p.len)) return Fail(rc);
  if (int rc = RuntimePut(*u, trail, static_cast<std::size_t>(nt))) return Fail(rc);
  if (int rc = EndWrite(*u)) return Fail(rc);
  return 0;
}

int RtReadListInts(int unit, int count, std::vector<int>& values) {
  if (static_cast<int>(values.size()) < count) values.resize(static_cast<std::size_t>(count), 0);
  int k = 0;
  std::string line;
  while (k < count) {
    int rc = RtReadLine(unit, line);
    if (rc != 0) return rc;
    std::size_t p = 0;
    while (k < count && p < line.size()) {
      char c = line[p];
      if (c == ' ' || c == '\t' || c == ',') {
        ++p;
        continue;
      }
      if (c == '/') return 0;
      std::size_t e = p;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != ',' && line[e] != '/') ++e;
      std::string item = line.substr(p, e - p);
      p = e;
      long long repeat = 1;
      std::string value = item;
      if (auto star = item.find('*'); star != std::string::npos) {
        std::string r = item.substr(0, star);
        if (r.empty() || r.find_first_not_of("0123456789") != std::string::npos) return Fail(kRtErrListItem);
        repeat = std::stoll(r.substr(0, 9));
        if (repeat < 1) return Fail(kRtErrListItem);
        value = item.substr(star + 1);
        if (value.empty()) {  // n null values: positions keep their values
          k += static_cast<int>(std::min<long long>(repeat, count - k));
          continue;
        }
      }
      std::size_t d = (value[0] == '-' || value[0] == '+') ? 1 : 0;
      if (d >= value.size() || value.find_first_not_of("0123456789", d) != std::string::npos ||
          value.size() - d > 10)
        return Fail(kRtErrListItem);
      long long v = std::stoll(value);
      if (v > 2147483647LL || v < -2147483648LL) return Fail(kRtErrListItem);
      for (long long i = 0; i < repeat && k < count; ++i) values[static_cast<std::size_t>(k++)] = static_cast<int>(v);
    }
  }
  return 0;
}

bool RtIsConnected(int unit) { return Find(unit) != nullptr; }

int RtInquireUnit(int unit, bool& connected, std::string& fullName) {
  connected = false;
  fullName.clear();
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (RtUnit* u = Find(unit)) {
    connected = true;
    fullName = u->fullName;
  }
  return 0;
}

std::string RtUnitWriteWhy(int unit, int iostat) {
  // The system's own text is told already: only the room adds to it.
  if (iostat != ENOSPC && iostat != EDQUOT) return "";
  const RtUnit* u = Find(unit);
  if (u == nullptr) return UserFileWhy(iostat);
  // What is on the disk and what waits to go there: the least it needs.
  struct stat sb{};
  std::uint64_t need = static_cast<std::uint64_t>(std::max<off_t>(u->fdpos, 0)) + u->wlen;
  if (u->fd >= 0 && ::fstat(u->fd, &sb) == 0 && S_ISREG(sb.st_mode))
    need = std::max<std::uint64_t>(need, static_cast<std::uint64_t>(sb.st_size) + u->wlen);
  const std::string& file = u->staged.empty() ? u->fullName : u->staged;
  const std::size_t slash = file.find_last_of('/');
  // A staged output goes with the failed run; a file written where it is stays.
  return FullDiskWhy(iostat, slash == std::string::npos ? "." : file.substr(0, std::max<std::size_t>(slash, 1)), need,
                     true, {}, u->staged.empty() ? -1 : u->fd);
}

void RtShowAs(int unit, std::string_view name) {
  if (RtUnit* u = Find(unit)) u->shown = RtFullName(std::string(name));
}

std::string RtShownName(int unit) {
  const RtUnit* u = Find(unit);
  if (u == nullptr) return "";
  return u->shown.empty() ? u->fullName : u->shown;
}

int RtInquireFile(std::string_view name, bool& exists, int& unit) {
  unit = -1;
  std::string n(name);
  struct stat sb{};
  exists = ::stat(n.c_str(), &sb) == 0;
  std::string full = RtFullName(n);
  for (auto& [num, u] : Units())
    if (u.fullName == full) unit = num;
  return 0;
}

int RtBytesLeft(int unit, std::int64_t& bytes) {
  bytes = 0;
  // Only a hint for the caller: the last error's text stays.
  RtUnit* u = Find(unit);
  if (!u) return kRtErrNotConnected;
  struct stat sb{};
  if (!u->regular || ::fstat(u->fd, &sb) != 0) return EINVAL;
  const off_t end = std::max<off_t>(sb.st_size, u->lastWrite ? Position(*u) : 0);
  bytes = static_cast<std::int64_t>(end - Position(*u));
  return 0;
}

std::string RtIostatText(int iostat) {
  switch (iostat) {
    case 0: return "";
    case kRtEof: return "end of file";
    case kRtErrNotConnected: return "no file is connected to the unit";
    case kRtErrConnected: return "the unit is already connected to a file";
    case kRtErrExists: return "the file already exists";
    case kRtErrForm: return "formatted and unformatted transfer mixed on one unit";
    case kRtErrRecl: return "record longer than the record length of the file";
    case kRtErrBadRecord: return "damaged record framing in unformatted file";
    case kRtErrReadOnly: return "write to a file opened for reading only";
    case kRtErrBadUnit: return "unit number out of range";
    case kRtErrListItem: return "invalid item in list-directed input";
    case kRtErrBackspace: return "backspace failed";
    case kRtErrEndless: return "input line without an end";
    case kRtErrUnsettled: return "a killed run's unfinished commit in the folder cannot be settled safely";
    case kRtErrBusy: return "another run of this suite is at work on the file at this moment";
    default: return iostat > 0 ? std::string(std::strerror(iostat)) : "input/output error";
  }
}

const std::string& RtLastErrorText() { return LastError(); }

void RtSetLastError(int iostat) {
  LastError() = RtIostatText(iostat);
  LastIostat() = iostat;
  LastUnsettled() = false;
  LastRefused() = false;
}

void RtSetRefusal(int iostat, const std::string& why) {
  Fail(iostat);
  LastError() = why;
  LastRefused() = true;
}

int RtLastIostat() { return LastIostat(); }

void RtSetTerminal(std::istream* in, std::ostream* out) {
  g_in = in ? in : &std::cin;
  g_out = out ? out : &std::cout;
}

namespace {

// The lines shown since the last terminal read, hashed, and those shown
// before the reads just before it (a question and its follow-up asked again
// and again come round in a short cycle).
struct Shown {
  static constexpr std::uint64_t kBasis = 14695981039346656037ull;
  std::uint64_t now = kBasis;
  std::uint64_t before[8] = {};
  std::size_t next = 0;
  int repeats = 0;
  bool refused = false;  // the answer read last was refused
};

Shown& ShownLines() {
  static Shown s;
  return s;
}

}  // namespace

void RtNoteShown(std::string_view line) {
  Shown& s = ShownLines();
  for (const char c : line) s.now = (s.now ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  s.now = (s.now ^ 0x0a) * 1099511628211ull;
}

int RtTermRepeats() { return ShownLines().repeats; }

void RtNoteRefused() { ShownLines().refused = true; }

bool RtTermIsInteractive() { return g_in == &std::cin && ::isatty(0) == 1; }

std::ostream* RtSetTerminalOut(std::ostream* out) {
  std::ostream* was = g_out;
  g_out = out ? out : &std::cout;
  return was;
}

int RtTermReadLine(std::string& line, std::size_t keep) {
  line.clear();
  {
    Shown& s = ShownLines();
    const bool again = std::find(std::begin(s.before), std::end(s.before), s.now) != std::end(s.before);
    // Only a question asked again because its answer was refused counts:
    // the same question answered well, line after line (the lines of a
    // description), is no loop, and leaves the count as it was.
    s.repeats = !again ? 0 : s.refused ? s.repeats + 1 : s.repeats;
    s.refused = false;
    s.before[s.next++ % std::size(s.before)] = s.now;
    s.now = Shown::kBasis;
  }
  std::streambuf* in = g_in->rdbuf();
  if (!in || !*g_in) return g_in->eof() ? kRtEof : Fail(EIO);
  keep = std::min(keep, kRtTermLineMax);
  std::size_t seen = 0;
  bool ended = false, cr = false;
  using Traits = std::char_traits<char>;
  while (seen < kRtTermLineMax) {
    const Traits::int_type c = in->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) break;
    const char ch = Traits::to_char_type(c);
    if (ch == '\n') {
      ended = true;
      break;
    }
    // A CR just before the line end is no part of the line.
    if (cr && line.size() < keep) line.push_back('\r');
    cr = ch == '\r';
    if (!cr && line.size() < keep) line.push_back(ch);
    ++seen;
  }
  if (ended || seen > 0) {
    if (!ended && seen >= kRtTermLineMax) return Fail(kRtErrEndless);
    return 0;
  }
  g_in->setstate(std::ios::eofbit);
  return kRtEof;
}

namespace {

struct Telling {
  bool on = false;
  std::string lines;
};

Telling& Told() {
  static Telling t;
  return t;
}

}  // namespace

void RtHeldByRun(int fd) {
  struct stat sb{};
  if (::fstat(fd, &sb) != 0) return;
  const int mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (mine >= 0) HeldFiles().push_back(Held{sb.st_dev, sb.st_ino, mine, true});
}

void RtHeldNoLonger(int fd) {
  struct stat sb{};
  if (::fstat(fd, &sb) != 0) return;
  std::erase_if(HeldFiles(), [&](const Held& h) {
    if (h.dev != sb.st_dev || h.ino != sb.st_ino) return false;
    ::close(h.fd);
    return true;
  });
}

void RtTellingToo(bool on) { Told().on = on; }

const std::string& RtToldLines() { return Told().lines; }

int RtTermWriteLine(std::string_view line) {
  // What the run must tell its user, kept to be said once more where its
  // standard error is seen and its standard output is not.
  if (Told().on && Told().lines.size() < (1u << 20)) {
    Told().lines.append(line);
    Told().lines += '\n';
  }
  // The stream keeps no reason for a failure: the system's is the last
  // write's, a full disk told as such.
  errno = 0;
  g_out->write(line.data(), static_cast<std::streamsize>(line.size()));
  g_out->put('\n');
  g_out->flush();
  if (!*g_out) {
    const int err = errno;
    g_out->clear();
    return Fail(err != 0 ? err : EIO);
  }
  return 0;
}

int RtCloseAll(bool commitStaged, bool* committed) {
  int first = 0;
  bool unfinished = false;
  for (auto& [num, u] : Units()) {
    // A file whose last bytes did not reach the disk is incomplete: it is dropped.
    const bool staged = !u.staged.empty();
    const int rc = staged ? FinishStaged(u, commitStaged) : Release(u);
    if (rc != 0 && staged && commitStaged) unfinished = true;
    if (first == 0) first = rc;
  }
  Units().clear();
  Uses().clear();
  std::vector<CommitStep> steps;
  steps.swap(Together().steps);
  if (Together().failed != 0) {
    unfinished = true;
    if (first == 0) first = Together().failed;
    Together().failed = 0;
  }
  bool done = !unfinished;
  CommitWhy().clear();
  // Outputs made from an input that has changed since the run read it (or a
  // file they replace, changed since): none of them is put in place.
  if (!unfinished && !steps.empty()) {
    if (const std::string changed = ChangedSinceRead(); !changed.empty()) {
      CommitWhy() = "'" + changed + "' has changed since this run read it (another program or run wrote it "
                    "meanwhile)";
      unfinished = true;
      done = false;
      if (first == 0) first = EAGAIN;
    }
  }
  if (unfinished) {
    // An output to be kept could not be finished: none of them is put in place.
    for (const CommitStep& s : steps)
      if (!s.temp.empty()) ::unlink(s.temp.c_str());
  } else if (!steps.empty()) {
    const int rc = CommitTogether(std::move(steps), &CommitNotBack(), &CommitWhy());
    if (rc != 0) done = false;
    if (first == 0) first = rc;
  }
  ReadStamps().clear();
  // The run's files are let go once its outputs are in place.
  ReleaseHeld();
  if (committed) *committed = done;
  return first ? Fail(first) : 0;
}

}  // namespace kx
