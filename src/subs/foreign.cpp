#include "subs/foreign.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundations/lheyfile.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// The output of a conversion: a plain byte stream, buffered, with a checked close.
class ByteOut {
 public:
  ~ByteOut() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Opens without following a link and never wider than 0600; an existing file
  // (the empty placeholder a temporary name leaves) is emptied.
  KX_DOOR_FUNCTION("a conversion's output into the temporary name the run reserved")
  bool Open(const std::string& name) {
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
  }
  KX_DOOR_END
  bool Put(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    given_ += n;
    if (buf_.size() + n > kBuf && !Flush()) return false;
    if (n >= kBuf) return WriteAll(b, n);
    buf_.insert(buf_.end(), b, b + n);
    return true;
  }
  bool Close() {
    bool ok = Flush();
    if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
  }
  int Error() const { return err_ ? err_ : EIO; }
  // All the bytes given so far, written or waiting.
  std::uint64_t Given() const { return given_; }

 private:
  static constexpr std::size_t kBuf = 1 << 20;
  bool Flush() {
    bool ok = WriteAll(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
  }
  bool WriteAll(const unsigned char* p, std::size_t n) {
    while (n > 0) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err_ = errno;
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  int fd_ = -1;
  int err_ = 0;
  std::uint64_t given_ = 0;
  std::vector<unsigned char> buf_;
};

// The converted copies this run made, each held locked from its creation to
// its removal: a copy that no run holds is a dead run's.
struct TempCopy {
  std::string name, full;
  int fd = -1;
};

std::vector<TempCopy>& Copies() {
  static std::vector<TempCopy> copies;
  return copies;
}

void Remove(const TempCopy& c) {
  struct stat a{}, b{};
  // Only while the name still holds this run's copy.
  if (::fstat(c.fd, &a) == 0 && ::lstat(c.name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    ::unlink(c.name.c_str());
  RtHeldNoLonger(c.fd);
  ::close(c.fd);
}

// "z" + 3 digits of the day + 4 of the counter + suffix.
bool IsCopyName(std::string_view entry, std::string_view suffix) {
  if (entry.size() != 8 + suffix.size() || entry[0] != 'z' || entry.substr(8) != suffix) return false;
  return entry.substr(1, 7).find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsLaheyCode(std::string_view c) { return c == "laq" || c == "lah"; }

// The identity's codes: test code, from, to. False for an identity outside the table.
bool Codes(std::string& test, std::string& from, std::string& to, std::string& st) {
  std::string id(6, ' ');
  ZKCCMP(id, st, 6);
  if (ZkIsErr(st)) return false;
  std::string i = ZkTrim(id);
  if (i == "LF95" || i == "IF32" || i == "IF64" || i == "IF64IT") {
    test = "laq";
    from = "lah";
    to = "fuj";
    return true;
  }
  if (i == "LF90") {
    test = "fuq";
    from = "fuj";
    to = "lah";
    return true;
  }
  return false;
}

}  // namespace

void ZKTCLF(std::string_view rdfltp, const std::string& inFile, std::string_view wrfltp,
            const std::string& outFile, bool quiet, int& done, int& ok, std::string& st) {
  (void)quiet;
  done = 0;
  ok = 0;
  if (rdfltp != "laq" && rdfltp != "lah" && rdfltp != "fuq" && rdfltp != "fuj")
    return ZkStopWith("ZKTCLF", "E-Unexpected RDFLTP", true, st);
  const bool write = ZkTrim(wrfltp) != "";
  if (write && wrfltp != "lah" && wrfltp != "fuj")
    return ZkStopWith("ZKTCLF", "E-Unexpected WRFLTP", true, st);
  int inUnit = 0, outUnit = 0;
  ZKUNIT("new", inUnit, st);
  if (!ZkIsErr(st)) ZKUNIT("new", outUnit, st);
  if (ZkIsErr(st)) return (void)PERET("ZKTCLF");

  const bool readLahey = IsLaheyCode(rdfltp);
  const bool testOnly = rdfltp == "laq" || rdfltp == "fuq";
  const bool writeLahey = wrfltp == "lah";
  LaheyRecordFile in;
  ByteOut out;
  bool created = false;
  int result = 0;  // 0 layout check failed, 1 whole file done, -1 error (st set)
  // A write of the copy that failed, told once the copy is gone (more was to
  // come when midway).
  bool writeFailed = false, midway = false;
  auto finish = [&]() {
    const std::int64_t inSize = in.Size();
    in.Close();
    if (created) {
      const bool closed = out.Close();
      if (!closed && !writeFailed && !ZkIsErr(st) && result == 1) writeFailed = true;
      // A copy that is not whole is of no use to anyone: remove it, so that
      // the room free told with its failure is what a new try would have.
      if (writeFailed || result != 1 || ZkIsErr(st)) {
        ::unlink(outFile.c_str());
        ZkRemoveTempCopy(outFile);
      }
    }
    if (writeFailed) {
      // The copy by its own name and the file it copies; the room it needs is
      // what it was given, and no less than the original where the other
      // layout's marks are no shorter.
      std::uint64_t need = out.Given();
      if (!writeLahey && inSize > 1) need = std::max<std::uint64_t>(need, static_cast<std::uint64_t>(inSize) - 1);
      ZkFileWriteError(outUnit, out.Error(), RtFullName(outFile),
                       "the converted copy of '" + RtFullName(inFile) + "'", need, midway, st);
      PERETM("ZKTCLF", st);
      result = -1;
    }
    done = ZkIsErr(st) ? 0 : 1;
    ok = result == 1 && done ? 1 : 0;
    std::string ust;
    ZKUNIT("end", inUnit, ust);
    ZKUNIT("end", outUnit, ust);
  };
  auto readErr = [&](bool eof) {
    if (eof) ZKEOFE(inUnit, st);
    else ZKRERR(inUnit, EIO, st);
    PERETM("ZKTCLF", st);
    result = -1;
  };
  auto writeErr = [&]() {
    writeFailed = midway = true;
    result = -1;
  };

  if (!in.OpenRead(inFile)) return finish();
  if (write) {
    if (!out.Open(outFile)) return finish();
    created = true;
    if (writeLahey && !out.Put(&kOldLaheyPrefix, 1)) {
      writeErr();
      return finish();
    }
  }
  std::int64_t left = in.Size();
  unsigned char b0 = 0;
  if (readLahey) {
    if (!in.ReadExact(&b0, 1) || b0 != kOldLaheyPrefix) return finish();
    --left;
  } else if (left < 1) {
    return finish();
  }
  std::vector<unsigned char> rec;
  while (true) {
    std::uint32_t len = 0;
    int leadLen = 0;
    unsigned char m[4];
    if (readLahey) {
      if (left == 0) {
        result = 1;
        break;
      }
      if (!in.ReadExact(m, 1)) {
        result = 1;
        break;
      }
      leadLen = (m[0] & 3) + 1;
      if (leadLen > 1 && !in.ReadExact(m + 1, static_cast<std::size_t>(leadLen - 1))) {
        readErr(false);
        break;
      }
      len = DecodeLaheyMarker(m, leadLen);
    } else {
      if (left < 4 || !in.ReadExact(m, 4)) {
        result = 1;
        break;
      }
      std::int32_t l = DecodeFujitsuMarker(m);
      if (l < 0) break;  // not of the layout
      len = static_cast<std::uint32_t>(l);
      leadLen = 4;
    }
    left -= leadLen;
    if (testOnly) {
      result = len == 4 ? 1 : 0;
      break;
    }
    unsigned char w[4];
    if (write) {
      int n = EncodeLeadingMarker(len, !writeLahey, w);
      if (!out.Put(w, static_cast<std::size_t>(n))) {
        writeErr();
        break;
      }
    }
    // A length beyond what the file still holds cannot be read: no buffer is
    // taken for it.
    if (static_cast<std::int64_t>(len) > left) {
      readErr(true);
      break;
    }
    try {
      rec.resize(len);
    } catch (const std::bad_alloc&) {
      ZKAERR(1, st);
      PERETM("ZKTCLF", st);
      result = -1;
      break;
    }
    if (len > 0 && !in.ReadExact(rec.data(), len)) {
      readErr(true);
      break;
    }
    left -= len;
    if (write && len > 0 && !out.Put(rec.data(), len)) {
      writeErr();
      break;
    }
    const int trail = TrailerLengthAsRead(len, leadLen, !readLahey);
    unsigned char t[4];
    if (left < trail || !in.ReadExact(t, static_cast<std::size_t>(trail))) {
      readErr(true);
      break;
    }
    left -= trail;
    if (CheckTrailingMarker(t, trail, len, leadLen, !readLahey) != LaheyTrailerCheck::Ok) break;
    if (write) {
      int n = EncodeTrailingMarker(len, !writeLahey, w);
      if (!out.Put(w, static_cast<std::size_t>(n))) {
        writeErr();
        break;
      }
    }
  }
  finish();
}

void ZKLAHTBF(const std::string& fileName, int& omess, std::string& st) {
  bool test = false;
  ZKTLF(test, st);
  if (ZkIsErr(st)) return (void)PERET("ZKLAHTBF");
  if (!test) return;
  std::string code, from, to;
  if (!Codes(code, from, to, st)) {
    if (ZkIsErr(st)) return (void)PERET("ZKLAHTBF");
    return ZkStopWith("ZKLAHTBF", "E-Unexpected CMPILE", true, st);
  }
  int done = 0, ok = 0;
  ZKTCLF(code, fileName, " ", "", true, done, ok, st);
  if (ZkIsErr(st)) return (void)PERET("ZKLAHTBF");
  if (done == 1 && ok == 1) omess = code == "laq" ? 22 : 21;
}

void ZKCVBF(const std::string& fileName, int& converted, std::string& convnm, std::string& st) {
  converted = 0;
  convnm = fileName;
  std::string code, from, to, cst;
  if (!Codes(code, from, to, cst)) return;
  bool convert = false, report = false;
  ZKCLF(convert, report, st);
  if (ZkIsErr(st)) return (void)PERET("ZKCVBF");
  if (!convert) return;
  ZKLAHCVB(fileName, report, converted, convnm, st);
  if (ZkIsErr(st)) PERET("ZKCVBF");
}

void ZKLAHCVB(const std::string& fileName, bool report, int& converted, std::string& convnm,
              std::string& st) {
  converted = 0;
  convnm = fileName;
  std::string code, from, to;
  if (!Codes(code, from, to, st)) {
    if (ZkIsErr(st)) return (void)PERET("ZKLAHCVB");
    return ZkStopWith("ZKLAHCVB", "E-Unexpected CMPILE", true, st);
  }
  int done = 0, ok = 0;
  ZKTCLF(code, fileName, " ", "", true, done, ok, st);
  if (ZkIsErr(st)) return (void)PERET("ZKLAHCVB");
  if (!(done == 1 && ok == 1)) return;
  std::string tmp;
  ZKLAHTMN(".tmz", tmp, st);
  if (ZkIsErr(st)) return (void)PERET("ZKLAHCVB");
  ZKTCLF(from, fileName, to, tmp, true, done, ok, st);
  if (ZkIsErr(st) || !(done == 1 && ok == 1)) {
    ZkRemoveTempCopy(tmp);
    if (ZkIsErr(st)) PERET("ZKLAHCVB");
    return;
  }
  converted = 1;
  convnm = tmp;
  if (report) {
    const bool lf90 = code == "fuq";
    ZKTO2(lf90 ? "[Converted Fujitsu file \\b\"%t\"" : "[Converted Lahey file \\b\"%t\"",
          lf90 ? " to Lahey file \\b\"%t\".]" : " to Fujitsu file \\b\"%t\".]", fileName, tmp, 0, 0,
          st);
    if (ZkIsErr(st)) PERET("ZKLAHCVB");
  }
}

KX_DOOR_FUNCTION("reserves a temporary name, created empty and locked")
void ZKLAHTMN(std::string_view suffix, std::string& name, std::string& st) {
  // The folder is read once and held for the run.
  static std::optional<std::string> folder;
  if (!folder) {
    const char* t = std::getenv("TEMP");
    folder = t ? ZkTrim(t) : std::string();
  }
  const int day = ZKRUN().startDay;
  if (day < 1 || day > 366) return ZkStopWith("ZKLAHTMN", "E-Unexpected DAYNO", true, st);
  const std::string dir = folder->empty() ? "." : *folder;
  // Copies that killed runs left: once a run, before its first copy.
  static bool swept = false;
  if (!swept) {
    swept = true;
    const std::string suf(suffix);
    RemoveDeadTemps(dir, [&](const std::string& entry) { return IsCopyName(entry, suf); });
  }
  // Counters are tried from a random start, so that the next name is not known
  // in advance; each candidate is created exclusively and kept for the caller,
  // locked until the run removes it.
  std::random_device rd;
  int failed = 0;
  const int startAt = static_cast<int>(rd() % 9999u);
  for (int i = 0; i < 9999; ++i) {
    const int counter = (startAt + i) % 9999 + 1;
    char part[16];
    std::snprintf(part, sizeof part, "z%03d%04d", day, counter);
    std::string cand = dir + "/" + part + std::string(suffix);
    const int fd = ::open(cand.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A name taken is passed over; a folder that takes no new file takes
    // none under another name either.
    if (fd < 0 && errno != EEXIST) {
      failed = errno;
      break;
    }
    if (fd < 0) continue;
    struct stat a{}, b{};
    // Taken for a dead run's by another run's sweep before it was locked: it went.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &a) != 0 || ::lstat(cand.c_str(), &b) != 0 ||
        a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
      ::close(fd);
      continue;
    }
    Copies().push_back(TempCopy{cand, RtFullName(cand), fd});
    RtHeldByRun(fd);
    name = cand;
    return;
  }
  std::string ms;
  // The run stops here: the terminal is told why, not the log alone.
  ZkTellTerminalToo();
  if (failed != 0) {
    // The folder itself refused: that is the whole story, whatever TEMP says.
    std::string where = RtFullName(dir);
    while (where.size() > 1 && where.back() == '/') where.pop_back();
    ZKTO(" \n \\%\\% Unable to make a temporary file when converting binary file.", ms);
    ZkBecause(FolderWhy(failed, where), ms);
    ZKTO(" ", ms);
  } else {
    ZKTO1(" \n \\%\\% Unable to find a suitable name to use when\n%t",
          "    converting binary file - see section 15.2.1 of ZKD-4.", 0, ms);
    ZKTO1(" Please set Environment variable TEMP to point to a\n%t",
          "   simple place such as /tmp and try again.", 0, ms);
    if (folder->empty()) ZKTO(" [At present, it seems that TEMP is not set.]\n", ms);
    else ZKTO1(" [At present, it seems that TEMP points to\n   %t]\n", *folder, 0, ms);
  }
  ZkStopWith("ZKLAHTMN", "E-Cannot find new temporary file name", false, st);
}
KX_DOOR_END

void ZkRemoveTempCopy(std::string_view name) {
  auto& copies = Copies();
  const std::string full = RtFullName(name);
  for (auto it = copies.begin(); it != copies.end(); ++it) {
    if (it->name != name && it->full != full) continue;
    Remove(*it);
    copies.erase(it);
    return;
  }
}

void ZkRemoveTempCopies() {
  for (const TempCopy& c : Copies()) Remove(c);
  Copies().clear();
}

}  // namespace kx
