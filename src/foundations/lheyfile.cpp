/*
 * Reads and writes Fortran unformatted records, in which each block of data stands between a
 * leading and a trailing length marker, in two marker layouts. Pure byte routines encode and check
 * the markers; LaheyRecordFile supplies buffered bytes beneath them; the record routines join the
 * two, passing the leading marker's length on to the trailer check. Reading goes marker, then data
 * and trailer as one contiguous view into the file object, so a view must be used before the next
 * read. Writing fills a buffer over a staged file, which takes its real name when Close succeeds.
 * A failed write is remembered until the file is closed, and Close then reports it.
 */
#include "foundations/lheyfile.h"
#include "platform/readfile.h"
#include "platform/inputfile.h"
#include "platform/outputcheck.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace kx {

namespace {

// The large size is the normal buffer; the small one is the least a small regular file gets in
// OpenRead.
constexpr std::size_t kIoBufferSize = std::size_t{1} << 20;
constexpr std::size_t kSmallIoBufferSize = std::size_t{1} << 16;
// Refill size after a seek: enough for the markers and a name record.
constexpr std::size_t kSkipFillSize = 512;

// This text already carries FileRead's bracketed name, so callers append just their own.
const char* const kEofMsg = "Unexpected end-of-file [FileRead]";
const char* const kNoSpaceMsg = "cannot write to disk (probably no space)";

}  // namespace

// ---------------------------------------------------------------------------
// Framing
// ---------------------------------------------------------------------------

int LaheyMarkerLength(std::uint32_t v) {
  // The first byte has room for six bits of value and each further byte for eight, so the limits
  // are 2^6, 2^14 and 2^22.
  if (v < 64) return 1;
  if (v < 16384) return 2;
  if (v < 4194304) return 3;
  return 4;
}

// The low two bits of the first byte hold the number of extra bytes, the upper six the low bits of
// v; the rest follows low byte first. For v = 1000: n = 2, the low six bits are 40, so out[0] = 40
// * 4 + 1 = 161, and out[1] = 1000 >> 6 = 15. Above 2^30 - 1 the top bits would be lost.
int EncodeLaheyMarker(std::uint32_t v, unsigned char out[4]) {
  const int n = LaheyMarkerLength(v);
  const int k = n - 1;
  const std::uint32_t q = v >> 6;
  out[0] = static_cast<unsigned char>(((v & 63u) << 2) | static_cast<std::uint32_t>(k));
  for (int i = 1; i <= k; ++i) out[i] = static_cast<unsigned char>((q >> (8 * (i - 1))) & 0xFFu);
  return n;
}

// The reverse of EncodeLaheyMarker: 161, 15 gives 161 >> 2 = 40, plus 64 * 15, which is 1000. The
// weights of the extra bytes are 64, 16384 and 4194304, so four bytes reach at most 2^30 - 1 and
// the sum cannot overflow.
std::uint32_t DecodeLaheyMarker(const unsigned char* bytes, int n) {
  std::uint32_t v = bytes[0] >> 2;
  std::uint32_t scale = 64;
  for (int i = 1; i < n; ++i) {
    v += scale * bytes[i];
    scale <<= 8;
  }
  return v;
}

// Puts the value together by shifts, low byte first, so the result does not depend on the byte
// order of the machine. It can be negative; FujiGetRecLen refuses that.
std::int32_t DecodeFujitsuMarker(const unsigned char bytes[4]) {
  const std::uint32_t u =
      static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(u);
}

void EncodeFujitsuMarker(std::int32_t len, unsigned char out[4]) {
  const auto u = static_cast<std::uint32_t>(len);
  out[0] = static_cast<unsigned char>(u & 0xFFu);
  out[1] = static_cast<unsigned char>((u >> 8) & 0xFFu);
  out[2] = static_cast<unsigned char>((u >> 16) & 0xFFu);
  out[3] = static_cast<unsigned char>((u >> 24) & 0xFFu);
}

// A 4-byte record starts with the single byte 16 (4 << 2) in Old Lahey and with 4, 0, 0, 0 in New
// Fujitsu.
int EncodeLeadingMarker(std::uint32_t len, bool newFujitsu, unsigned char out[4]) {
  if (newFujitsu) {
    EncodeFujitsuMarker(static_cast<std::int32_t>(len), out);
    return 4;
  }
  return EncodeLaheyMarker(len, out);
}

int TrailingMarkerLength(std::uint32_t len, bool newFujitsu) {
  if (newFujitsu) return 4;
  // The trailer counts the leading marker too, so it can be longer than that marker: for len = 63
  // the leading marker takes 1 byte, but the trailer holds 64 and takes 2.
  return LaheyMarkerLength(len + static_cast<std::uint32_t>(LaheyMarkerLength(len)));
}

// Differs from TrailingMarkerLength when the file uses a longer leading marker than needed: len =
// 62 with leadLen = 2 gives 64 and a 2-byte trailer, where the shortest leading marker would give
// 63 and 1 byte.
int TrailerLengthAsRead(std::int32_t len, int leadLen, bool newFujitsu) {
  if (newFujitsu) return 4;
  return LaheyMarkerLength(static_cast<std::uint32_t>(len) + static_cast<std::uint32_t>(leadLen));
}

// For len = 1000 the leading marker takes 2 bytes, so the trailer holds 1002: 169, 15 in reading
// order, stored as 15, 169. The reversal puts the byte with the length bits last in the file, so a
// record can also be measured from its end.
int EncodeTrailingMarker(std::uint32_t len, bool newFujitsu, unsigned char out[4]) {
  if (newFujitsu) {
    EncodeFujitsuMarker(static_cast<std::int32_t>(len), out);
    return 4;
  }
  unsigned char tmp[4];
  const std::uint32_t m = len + static_cast<std::uint32_t>(LaheyMarkerLength(len));
  const int n = EncodeLaheyMarker(m, tmp);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// BadNExtra means that the trailer's own length bits disagree with n, BadRecLen that its value is
// wrong. New Fujitsu has no length bits, so there each mismatch is BadRecLen.
LaheyTrailerCheck CheckTrailingMarker(const unsigned char* bytes, int n, std::uint32_t len,
                                      int leadLen, bool newFujitsu) {
  if (newFujitsu) {
    if (n != 4 || DecodeFujitsuMarker(bytes) != static_cast<std::int32_t>(len))
      return LaheyTrailerCheck::BadRecLen;
    return LaheyTrailerCheck::Ok;
  }
  if (n < 1 || n > 4) return LaheyTrailerCheck::BadNExtra;
  // In file order the byte with the length bits comes last. It is tested before decoding, because
  // DecodeLaheyMarker relies on n agreeing with it.
  const unsigned char first = bytes[n - 1];
  if ((first & 3) + 1 != n) return LaheyTrailerCheck::BadNExtra;
  unsigned char fwd[4];
  for (int i = 0; i < n; ++i) fwd[i] = bytes[n - 1 - i];
  const std::uint32_t m = len + static_cast<std::uint32_t>(leadLen);
  if (DecodeLaheyMarker(fwd, n) != m) return LaheyTrailerCheck::BadRecLen;
  return LaheyTrailerCheck::Ok;
}

// ---------------------------------------------------------------------------
// LaheyRecordFile
// ---------------------------------------------------------------------------

LaheyRecordFile::LaheyRecordFile() = default;

// Destroying a file that is being written completes it and puts it in place if no write failed. A
// caller who does not want a half-finished file must call Abandon first.
LaheyRecordFile::~LaheyRecordFile() { Close(); }

// The members have their default values by now, so the Close inside the assignment finds nothing
// open.
LaheyRecordFile::LaheyRecordFile(LaheyRecordFile&& o) noexcept { *this = std::move(o); }

// The file held so far is closed first, which commits it if it was being written, with errors
// ignored. The source gives up its descriptor (-1), so its destructor does not close the file
// taken over here.
LaheyRecordFile& LaheyRecordFile::operator=(LaheyRecordFile&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = std::exchange(o.fd_, -1);
    writing_ = std::exchange(o.writing_, false);
    failed_ = std::exchange(o.failed_, false);
    failErrno_ = std::exchange(o.failErrno_, 0);
    name_ = std::move(o.name_);
    size_ = std::exchange(o.size_, 0);
    filePos_ = std::exchange(o.filePos_, 0);
    io_ = std::move(o.io_);
    ioPos_ = std::exchange(o.ioPos_, 0);
    ioEnd_ = std::exchange(o.ioEnd_, 0);
    rec_ = std::move(o.rec_);
    save_ = std::move(o.save_);
    refusal_ = std::move(o.refusal_);
  }
  return *this;
}

// Resets the state without flushing or committing. The name, the refusal text and the buffers are
// kept: Refusal() must still answer after Close, and a buffer of the same size is used again at
// the next open.
void LaheyRecordFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writing_ = false;
  failed_ = false;
  failErrno_ = 0;
  size_ = 0;
  filePos_ = 0;
  ioPos_ = ioEnd_ = 0;
}

// Has to run before Release, which clears the error number and the position it uses. The size
// passed on is what was written plus what still waits in the buffer.
std::string LaheyRecordFile::WriteFailure() const {
  if (!writing_ || !failed_ || failErrno_ == 0) return {};
  // The folder is "a" for "a/b", "." for a bare name, and "/" for "/b", where cutting at the slash
  // would leave an empty string.
  const std::size_t slash = name_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : name_.substr(0, std::max<std::size_t>(slash, 1));
  // The staged file goes with the failed save: the room it holds is free.
  return FullDiskWhy(failErrno_, folder, static_cast<std::uint64_t>(filePos_) + ioEnd_, true, {}, fd_);
}

// The order matters: flush, take the reason while the descriptor and the error number are still
// there, close the descriptor, and commit only if all of that succeeded. A file that is not open
// counts as a success and leaves err untouched.
bool LaheyRecordFile::Close(std::string& err) {
  if (fd_ < 0) return true;
  bool ok = true;
  std::string failure;
  if (writing_) {
    ok = Flush() && !failed_;
    failure = WriteFailure();
    if (::close(fd_) != 0) ok = false;
    // Marked closed at once, so that Release does not close the same number a second time.
    fd_ = -1;
    std::string why;
    if (ok && !save_.Commit(why)) {
      ok = false;
      refusal_ = why;
    }
    save_.Abandon();
  }
  Release();
  // A write that failed is the Part's "no space"; a file that could not take
  // the older one's place says why.
  if (!ok) err = !refusal_.empty() ? refusal_ : std::string(kNoSpaceMsg) + (failure.empty() ? "" : ": " + failure);
  return ok;
}

// Drops the buffered bytes unwritten, so the staged data is not committed. On a file open for
// reading it amounts to a plain close.
void LaheyRecordFile::Abandon() {
  if (fd_ >= 0 && writing_) {
    ::close(fd_);
    fd_ = -1;
  }
  save_.Abandon();
  Release();
}

void LaheyRecordFile::Close() {
  std::string ignored;
  Close(ignored);
}

bool LaheyRecordFile::OpenRead(const std::string& fileName) {
  Close();
  name_ = fileName;
  // Read-only and unlocked: another program may hold the file open.
  // Non-blocking for the open only, so that a named pipe cannot hang us.
  const int fd = kx::OpenToRead(fileName, kx::ReadHow::NoWait);
  if (fd < 0) return false;
  struct stat st {};
  // A directory can be opened read-only but not read, so it is refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  writing_ = false;
  // Pipes and devices get size 0, so Eof is true from the start and the layout detection reports
  // them as empty.
  size_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
  filePos_ = 0;
  // May still be set from the file read before with this object.
  skipping_ = false;
  // A small file gets a buffer that holds the whole of it (every record then
  // fits), not a megabyte.
  std::size_t want = kIoBufferSize;
  // The size is rounded up to a multiple of 4096, with 64 KiB as the minimum: a file of 100000
  // bytes gets 102400, one of 5000 bytes gets 65536.
  if (S_ISREG(st.st_mode) && size_ < static_cast<std::int64_t>(kIoBufferSize))
    want = std::max<std::size_t>(kSmallIoBufferSize, (static_cast<std::size_t>(size_) + 4095) & ~std::size_t{4095});
  io_.Allocate(want);
  ioPos_ = ioEnd_ = 0;
  return true;
}

// Starts a staged write; the file named is not replaced before Close commits.
bool LaheyRecordFile::OpenWrite(const std::string& fileName) {
  Close();
  name_ = fileName;
  refusal_.clear();
  if (!save_.Begin(fileName, refusal_)) return false;
  // A duplicate of the staging descriptor: Close can close its own copy and leave save_ with an
  // open one for the commit.
  const int fd = ::fcntl(save_.Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    save_.Abandon();
    return false;
  }
  fd_ = fd;
  writing_ = true;
  failed_ = false;
  failErrno_ = 0;
  size_ = 0;
  filePos_ = 0;
  io_.Allocate(kIoBufferSize);
  ioPos_ = ioEnd_ = 0;
  return true;
}

// filePos_ is the end of the buffered data, not the reader's place, so both the buffer and the
// file must be used up. The end is the size taken at open.
bool LaheyRecordFile::Eof() {
  if (fd_ < 0 || writing_) return false;
  if (ioPos_ < ioEnd_) return false;
  return filePos_ >= size_;
}

// Moves the unread bytes to the front, which invalidates views handed out earlier. Reaching the
// end of the file is no error here: the result is true with fewer than want bytes, so callers must
// compare ioEnd_ themselves.
bool LaheyRecordFile::Fill(std::size_t want) {
  if (ioPos_ > 0) {
    const std::size_t left = ioEnd_ - ioPos_;
    if (left > 0) std::memmove(io_.data(), io_.data() + ioPos_, left);
    ioPos_ = 0;
    ioEnd_ = left;
  }
  // After a skip, a 4-byte request reads 512 bytes rather than a whole buffer. A request larger
  // than the buffer is cut to its size, so callers send those another way.
  const std::size_t target =
      skipping_ ? std::min(io_.size(), std::max(want, kSkipFillSize)) : io_.size();
  while (ioEnd_ < target) {
    const ssize_t r = ::read(fd_, io_.data() + ioEnd_, target - ioEnd_);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    ioEnd_ += static_cast<std::size_t>(r);
    filePos_ += r;
  }
  return true;
}

namespace {

// Repeats short and interrupted reads. Unlike in Fill, the end of the file before n bytes is a
// failure.
bool ReadFully(int fd, unsigned char* dst, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, dst, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    dst += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// A write may take only part of the bytes, so it goes on from where the last one stopped. Callers
// read errno straight after a failure.
bool WriteFully(int fd, const unsigned char* src, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, src, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    src += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

// Serves the request from the buffer if it can; otherwise it takes what is buffered and fetches
// the rest. On failure the bytes used so far are gone, unlike in ReadView's check for a short
// file.
bool LaheyRecordFile::ReadExact(void* dst, std::size_t n) {
  if (fd_ < 0 || writing_) return false;
  auto* out = static_cast<unsigned char*>(dst);
  const std::size_t avail = ioEnd_ - ioPos_;
  if (n <= avail) {
    if (n > 0) std::memcpy(out, io_.data() + ioPos_, n);
    ioPos_ += n;
    return true;
  }
  if (avail > 0) std::memcpy(out, io_.data() + ioPos_, avail);
  ioPos_ = ioEnd_ = 0;
  out += avail;
  n -= avail;
  // A remainder as large as the buffer goes straight to the destination, because Fill could not
  // hold it. The buffer is empty at this point, so the order of the bytes is kept.
  if (n >= io_.size()) {
    if (!ReadFully(fd_, out, n)) return false;
    filePos_ += static_cast<std::int64_t>(n);
    return true;
  }
  // A larger read means that data is wanted again, so full refills resume. Markers and 4-byte
  // names stay below the limit and leave the sparing mode on.
  if (n > kSkipFillSize) skipping_ = false;
  if (!Fill(n)) return false;
  if (ioEnd_ < n) {
    ioPos_ = ioEnd_;
    return false;
  }
  std::memcpy(out, io_.data(), n);
  ioPos_ = n;
  return true;
}

// The bytes come from the I/O buffer if they fit and from rec_ if they do not. Either way the
// pointer holds only until the next read.
const unsigned char* LaheyRecordFile::ReadView(std::size_t n) {
  if (fd_ < 0 || writing_) return nullptr;
  const std::size_t avail = ioEnd_ - ioPos_;
  if (n <= avail) {
    const unsigned char* p = io_.data() + ioPos_;
    ioPos_ += n;
    return p;
  }
  // Nothing is consumed when the bytes are not all there.
  if (static_cast<std::int64_t>(n - avail) > size_ - filePos_) return nullptr;
  if (n <= io_.size()) {
    if (n > kSkipFillSize) skipping_ = false;  // reading data again: refill in full
    if (!Fill(n) || ioEnd_ < n) return nullptr;
    ioPos_ = n;
    return io_.data();
  }
  // Reserves room for the longest record and its trailer of up to 4 bytes at once, so that later
  // long records need no new allocation. The vector does not shrink.
  if (rec_.size() < n) {
    rec_.reserve(static_cast<std::size_t>(kMaxLaheyRecLen) + 8);
    rec_.resize(n);
  }
  if (!ReadExact(rec_.data(), n)) return nullptr;
  return rec_.data();
}

// Uses up buffered bytes first and seeks over the rest: with 100 bytes buffered, a skip of 1000
// moves the descriptor on by 900.
bool LaheyRecordFile::Skip(std::int64_t n) {
  if (fd_ < 0 || writing_ || n < 0) return false;
  const auto avail = static_cast<std::int64_t>(ioEnd_ - ioPos_);
  if (n <= avail) {
    ioPos_ += static_cast<std::size_t>(n);
    return true;
  }
  const std::int64_t need = n - avail;
  // Seeking past the end of a file succeeds, so the limit has to be tested here. Nothing has moved
  // yet when this fails.
  if (need > size_ - filePos_) return false;
  ioPos_ = ioEnd_ = 0;
  if (::lseek(fd_, static_cast<off_t>(filePos_ + need), SEEK_SET) < 0) return false;
  filePos_ += need;
  skipping_ = true;
  return true;
}

// After a failure the buffer keeps its count, which WriteFailure adds to the size needed, and each
// later Flush or Write is refused. Success means the system took the bytes, not that the file is
// in place.
bool LaheyRecordFile::Flush() {
  if (fd_ < 0 || !writing_) return false;
  if (failed_) return false;
  if (ioEnd_ > 0) {
    if (!WriteFully(fd_, io_.data(), ioEnd_)) {
      failed_ = true;
      failErrno_ = errno;
      return false;
    }
    filePos_ += static_cast<std::int64_t>(ioEnd_);
    ioEnd_ = 0;
  }
  return true;
}

// True may mean just that the bytes are buffered; a full disk can show up at a later Write or at
// Close, so the result of Close has to be checked.
bool LaheyRecordFile::Write(const void* src, std::size_t n) {
  if (fd_ < 0 || !writing_ || failed_) return false;
  const auto* in = static_cast<const unsigned char*>(src);
  if (ioEnd_ + n <= io_.size()) {
    if (n > 0) std::memcpy(io_.data() + ioEnd_, in, n);
    ioEnd_ += n;
    return true;
  }
  // What is buffered must go out before a large block is written directly, or the bytes would land
  // in the wrong order.
  if (!Flush()) return false;
  if (n >= io_.size()) {
    if (!WriteFully(fd_, in, n)) {
      failed_ = true;
      failErrno_ = errno;
      return false;
    }
    filePos_ += static_cast<std::int64_t>(n);
    return true;
  }
  std::memcpy(io_.data(), in, n);
  ioEnd_ = n;
  return true;
}

// ---------------------------------------------------------------------------
// Record routines
// ---------------------------------------------------------------------------

bool FileRead(LaheyRecordFile& f, void* dst, std::size_t n, std::string& err) {
  // A read error gets the same message as a short file.
  if (f.Eof() || !f.ReadExact(dst, n)) {
    err = kEofMsg;
    return false;
  }
  return true;
}

namespace {

// Old Lahey leading marker: L and the marker's length.
bool GetRecLen(LaheyRecordFile& f, std::int32_t& len, int& leadLen, std::string& err) {
  unsigned char b[4];
  if (!FileRead(f, b, 1, err)) {
    err += " [GetRecLen]";
    return false;
  }
  // The low two bits give 0 to 3 further bytes, so the marker fits b.
  const int k = b[0] & 3;
  if (k > 0 && !FileRead(f, b + 1, static_cast<std::size_t>(k), err)) {
    err += " [GetRecLen]";
    return false;
  }
  leadLen = k + 1;
  len = static_cast<std::int32_t>(DecodeLaheyMarker(b, leadLen));
  return true;
}

// A negative length is refused here, because the callers turn it into an unsigned size, where it
// would become huge.
bool FujiGetRecLen(LaheyRecordFile& f, std::int32_t& len, std::string& err) {
  unsigned char b[4];
  if (!FileRead(f, b, 4, err)) {
    err += " [FujiGetRecLen]";
    return false;
  }
  len = DecodeFujitsuMarker(b);
  if (len < 0) {
    err = "RecLen<0 [FujiGetRecLen]";
    return false;
  }
  return true;
}

// leadLen must be passed on unchanged to the trailer routines: the Old Lahey trailer depends on
// the bytes the leading marker really took.
bool ReadLeading(LaheyRecordFile& f, bool newFujitsu, std::int32_t& len, int& leadLen,
                 std::string& err) {
  if (newFujitsu) {
    leadLen = 4;
    return FujiGetRecLen(f, len, err);
  }
  return GetRecLen(f, len, leadLen, err);
}

bool TrailerVerdict(LaheyTrailerCheck c, bool newFujitsu, std::string& err) {
  const char* tag = newFujitsu ? " [FujiChkRecLen]" : " [ChkRecLen]";
  switch (c) {
    case LaheyTrailerCheck::Ok:
      return true;
    case LaheyTrailerCheck::BadNExtra:
      err = std::string("Bad NExtraCheck value") + tag;
      return false;
    case LaheyTrailerCheck::BadRecLen:
      err = std::string("Bad RecLenCheck value") + tag;
      return false;
  }
  return false;
}

// Reads and checks the trailer of a record of len bytes (ChkRecLen / FujiChkRecLen).
bool ReadTrailer(LaheyRecordFile& f, std::int32_t len, int leadLen, bool newFujitsu,
                 std::string& err) {
  // Four bytes hold the longest trailer of either layout.
  unsigned char b[4];
  const int n = TrailerLengthAsRead(len, leadLen, newFujitsu);
  if (!FileRead(f, b, static_cast<std::size_t>(n), err)) {
    err += newFujitsu ? " [FujiChkRecLen]" : " [ChkRecLen]";
    return false;
  }
  return TrailerVerdict(
      CheckTrailingMarker(b, n, static_cast<std::uint32_t>(len), leadLen, newFujitsu), newFujitsu,
      err);
}

// Data and trailer of a record whose leading marker has been read; the view
// points into the file object's buffers. Messages as FileRead / ChkRecLen give them.
bool ReadBody(LaheyRecordFile& f, std::int32_t len, int leadLen, bool newFujitsu,
              const unsigned char*& data, std::string& err) {
  const int tlen = TrailerLengthAsRead(len, leadLen, newFujitsu);
  // Data and trailer are fetched as one block. Reading the trailer separately could refill the
  // buffer and move the data under the view. For len = 1000 with a 2-byte leading marker, total is
  // 1002.
  const std::size_t total = static_cast<std::size_t>(len) + static_cast<std::size_t>(tlen);
  if (const unsigned char* p = f.Eof() ? nullptr : f.ReadView(total)) {
    data = p;
    return TrailerVerdict(
        CheckTrailingMarker(p + len, tlen, static_cast<std::uint32_t>(len), leadLen, newFujitsu),
        newFujitsu, err);
  }
  // Short file: find out whether the data or the trailer is cut off, for the message.
  if (len > 0) {
    // ReadView left the position alone for a short file, so the data can be read again from its
    // start. The callers have limited len before this allocation.
    std::vector<unsigned char> scratch(static_cast<std::size_t>(len));
    if (!FileRead(f, scratch.data(), scratch.size(), err)) return false;
  }
  if (!ReadTrailer(f, len, leadLen, newFujitsu, err)) return false;
  err = kEofMsg;  // not reached for a file that stays put while it is read
  return false;
}

bool ReadRecordView(LaheyRecordFile& f, bool newFujitsu, std::span<const unsigned char>& rec,
                    std::string& err) {
  std::int32_t len = 0;
  int leadLen = 0;
  if (!ReadLeading(f, newFujitsu, len, leadLen, err)) return false;
  // Tested before the body is touched, so a damaged marker cannot ask for a huge buffer.
  if (len > kMaxLaheyRecLen) {
    err = "File record too long";
    return false;
  }
  const unsigned char* p = nullptr;
  if (!ReadBody(f, len, leadLen, newFujitsu, p, err)) return false;
  rec = std::span<const unsigned char>(p, static_cast<std::size_t>(len));
  return true;
}

// One trial of the layout detection: up to five records from the current position.
bool TryLayout(LaheyRecordFile& f, bool newFujitsu, std::string& err) {
  // A file with fewer than five records passes if it ends exactly after one of them; at least one
  // is needed, because Eof is tested after the body.
  for (int i = 1; i <= 5; ++i) {
    std::int32_t len = 0;
    int leadLen = 0;
    if (!ReadLeading(f, newFujitsu, len, leadLen, err)) return false;
    if (len > kMaxLaheyRecLen) {
      err = "File record too long";
      return false;
    }
    // A file has to begin with a 4-byte record, the kind SkipHead looks for. This also tells the
    // layouts apart, since a wrong layout seldom yields a 4 here.
    if (i == 1 && len != 4) {
      err = "First record not length 4";
      return false;
    }
    const unsigned char* p = nullptr;
    if (!ReadBody(f, len, leadLen, newFujitsu, p, err)) return false;
    if (f.Eof()) return true;
  }
  return true;
}

bool WriteMarker(LaheyRecordFile& f, std::uint32_t len, bool newFujitsu, bool trailing) {
  unsigned char b[4];
  const int n =
      trailing ? EncodeTrailingMarker(len, newFujitsu, b) : EncodeLeadingMarker(len, newFujitsu, b);
  return f.Write(b, static_cast<std::size_t>(n));
}

}  // namespace

// The view points into f and holds until the next read from it or its close.
bool GetLaheyRec(LaheyRecordFile& f, std::span<const unsigned char>& record, bool newFujitsu,
                 std::string& err) {
  if (!ReadRecordView(f, newFujitsu, record, err)) {
    err += " [GetLaheyRec]";
    return false;
  }
  return true;
}

bool GetLaheyRec(LaheyRecordFile& f, std::span<unsigned char> buffer, std::int32_t& len,
                 bool newFujitsu, std::string& err) {
  len = 0;
  int leadLen = 0;
  if (!ReadLeading(f, newFujitsu, len, leadLen, err)) {
    err += " [GetLaheyRec]";
    return false;
  }
  // The leading marker has been consumed by now, so after this refusal f no longer stands at the
  // start of a record. len keeps the length that did not fit.
  if (len > kMaxLaheyRecLen || static_cast<std::size_t>(len) > buffer.size()) {
    err = "File record too long [GetLaheyRec]";
    return false;
  }
  const unsigned char* p = nullptr;
  if (!ReadBody(f, len, leadLen, newFujitsu, p, err)) {
    err += " [GetLaheyRec]";
    return false;
  }
  if (len > 0) std::memcpy(buffer.data(), p, static_cast<std::size_t>(len));
  return true;
}

bool GetLaheyRec(LaheyRecordFile& f, std::vector<unsigned char>& buffer, std::int32_t& len,
                 bool newFujitsu, std::string& err) {
  std::span<const unsigned char> rec;
  len = 0;
  if (!GetLaheyRec(f, rec, newFujitsu, err)) return false;
  // The buffer grows but does not shrink, so the record ends at len and not at buffer.size().
  if (buffer.size() < rec.size()) buffer.resize(rec.size());
  if (!rec.empty()) std::memcpy(buffer.data(), rec.data(), rec.size());
  len = static_cast<std::int32_t>(rec.size());
  return true;
}

// With headLen = 20 and elemSize = 8, a record of 104 bytes splits into 4 + 20 bytes and a rest of
// 80, giving count = 10. The first four bytes are passed over without a look at their content. The
// size test comes before the read, so it leaves the position unchanged and keeps the division
// below from meeting zero.
bool GetRecBuf(LaheyRecordFile& f, std::span<const unsigned char>& head, std::int32_t headLen,
               std::span<const unsigned char>& elems, std::int32_t& count, std::int32_t elemSize,
               bool newFujitsu, std::string& err) {
  count = 0;
  head = {};
  elems = {};
  if (elemSize <= 0) {
    err = "sizelms=0 [GetRecBuf]";
    return false;
  }
  std::span<const unsigned char> rec;
  if (!ReadRecordView(f, newFujitsu, rec, err)) {
    err += " [GetLaheyRec] [GetRecBuf]";
    return false;
  }
  const std::int64_t len = static_cast<std::int64_t>(rec.size());
  const std::int64_t need = static_cast<std::int64_t>(headLen) + 4;
  if (headLen < 0 || len < need) {
    err = "Record too Short " + std::to_string(len) + "/" + std::to_string(need) + " [GetRecBuf]";
    return false;
  }
  const std::int64_t rest = len - need;
  if (rest % elemSize != 0) {
    err = "Non-Unit Record Length [GetRecBuf]";
    return false;
  }
  head = rec.subspan(4, static_cast<std::size_t>(headLen));
  elems = rec.subspan(static_cast<std::size_t>(need));
  count = static_cast<std::int32_t>(rest / elemSize);
  return true;
}

// Reaching the end without a match is a success with found = false; false is returned for a
// damaged or cut-off record.
bool SkipHead(LaheyRecordFile& f, std::array<char, 4>& name, bool& found, bool newFujitsu,
              std::string& err) {
  found = false;
  while (!f.Eof()) {
    std::int32_t len = 0;
    int leadLen = 0;
    if (!ReadLeading(f, newFujitsu, len, leadLen, err)) {
      err += " [SkipHead]";
      return false;
    }
    if (len != 4) {
      bool ok;
      if (newFujitsu) {
        // New Fujitsu trailers are read and checked on the way, which confirms that the skip ended
        // at the right place.
        ok = f.Skip(len);
        if (ok && !ReadTrailer(f, len, leadLen, newFujitsu, err)) {
          err += " [SkipHead]";
          return false;
        }
      } else {
        // Data and trailer are passed in one move, so the trailer of a skipped Old Lahey record is
        // not checked.
        ok = f.Skip(static_cast<std::int64_t>(len) + TrailerLengthAsRead(len, leadLen, false));
      }
      if (!ok) {
        // A record cut off by the end of the file.
        err = std::string(kEofMsg) + " [SkipHead]";
        return false;
      }
      continue;
    }
    if (!FileRead(f, name.data(), 4, err) || !ReadTrailer(f, len, leadLen, newFujitsu, err)) {
      err += " [SkipHead]";
      return false;
    }
    found = true;
    return true;
  }
  return true;
}

// After a failure the name may hold bytes from the record whose trailer was bad, so it counts only
// when found is true and the result is true.
bool GetHead(LaheyRecordFile& f, std::string& name, bool& found, bool newFujitsu,
             std::string& err) {
  std::array<char, 4> nm{' ', ' ', ' ', ' '};
  const bool ok = SkipHead(f, nm, found, newFujitsu, err);
  name = UpperAscii(std::string_view(nm.data(), 4));
  if (!ok) err += " [GetHead]";
  return ok;
}

bool WriteLaheyRec(LaheyRecordFile& f, const void* data, std::int32_t len, bool newFujitsu,
                   std::string& err) {
  if (len < 0) {
    err = "RecLen<0 [WriteLaheyRec]";
    return false;
  }
  // Nothing longer than a reader accepts reaches the file.
  if (len > kMaxLaheyRecLen) {
    err = "File record too long [WriteLaheyRec]";
    return false;
  }
  const auto ulen = static_cast<std::uint32_t>(len);
  // If one of these writes fails, part of a record may already be out, but f then refuses further
  // writes and Close does not commit the file.
  if (!WriteMarker(f, ulen, newFujitsu, false) ||
      (len > 0 && !f.Write(data, static_cast<std::size_t>(len))) ||
      !WriteMarker(f, ulen, newFujitsu, true)) {
    err = std::string(kNoSpaceMsg) + " [WriteLaheyRec]";
    return false;
  }
  return true;
}

bool WriteRecBuf(LaheyRecordFile& f, const void* head, std::int32_t headLen, const void* elems,
                 std::int32_t count, std::int32_t elemSize, bool newFujitsu, std::string& err) {
  err.clear();
  if (headLen < 0 || count < 0 || elemSize < 0) {
    err = "RecLen<0 [WriteRecBuf]";
    return false;
  }
  // Computed in 64 bits, because the product of two large 32-bit values would overflow before the
  // limit could be tested. With 10 elements of 8 bytes and a head of 20, len is 4 + 20 + 80 = 104.
  const std::int64_t elemBytes = static_cast<std::int64_t>(elemSize) * count;
  const std::int64_t len = 4 + static_cast<std::int64_t>(headLen) + elemBytes;
  if (len > kMaxLaheyRecLen) {
    err = "File record too long [WriteRecBuf]";
    return false;
  }
  const auto ulen = static_cast<std::uint32_t>(len);
  if (!WriteMarker(f, ulen, newFujitsu, false)) {
    err = std::string(kNoSpaceMsg) + " [WriteRecBuf]";
    return false;
  }
  // GetRecBuf skips these four bytes. Without a head and elements they are the whole record, which
  // SkipHead would then take for a name.
  static const char kBlanks[4] = {' ', ' ', ' ', ' '};
  if (!f.Write(kBlanks, 4)) {
    err = "Count<>LenHead [WriteRecBuf]";
    return false;
  }
  if (headLen > 0 && !f.Write(head, static_cast<std::size_t>(headLen))) {
    err = "Count<>StrucSiz [WriteRecBuf]";
    return false;
  }
  if (count > 0 && elemBytes > 0 && !f.Write(elems, static_cast<std::size_t>(elemBytes))) {
    err = "Count<>LenElms [WriteRecBuf]";
    return false;
  }
  if (!WriteMarker(f, ulen, newFujitsu, true)) {
    err = std::string(kNoSpaceMsg) + " [WriteRecBuf]";
    return false;
  }
  return true;
}

bool CreateLaheyFile(LaheyRecordFile& f, const std::string& fileName, bool newFujitsu,
                     std::string& err) {
  if (!f.OpenWrite(fileName)) {
    // The door's refusal names the file, then gives its reason, which may
    // name the file again (how to put a backup back): all of it follows.
    const std::string why = WordsAfterFileName(fileName, f.Refusal());
    err = "Can't create file: " + fileName + (why.empty() ? "" : ": " + why) + " [CreateLaheyFile]";
    return false;
  }
  // New Fujitsu files have no prefix; their first byte already belongs to a marker.
  if (!newFujitsu) {
    const unsigned char prefix = kOldLaheyPrefix;
    if (!f.Write(&prefix, 1)) {
      err = std::string(kNoSpaceMsg) + " [CreateLaheyFile]";
      f.Close();
      return false;
    }
  }
  return true;
}

namespace {

// Why a file cannot be opened for reading: "No such file:" and the name when
// it is missing, otherwise the name and the true reason.
std::string LaheyOpenFailure(const std::string& fileName) {
  // Looks at the file anew after the failed open. If it turns out readable by now, there is no
  // better reason to give, and the missing-file wording is used.
  const InputCheck check = CheckInputFile(fileName);
  if (check.state == InputState::Readable || check.state == InputState::Missing) return "No such file:" + fileName;
  return "Cannot read file:" + fileName + " (" + InputReason(check) + ")";
}

}  // namespace

// Tries Old Lahey first and New Fujitsu second. A failed first trial leaves its message in err
// even if the second succeeds, so err counts only when the result is false.
bool IsWhichLaheyFile(const std::string& fileName, bool& newFujitsu, std::string& err) {
  err.clear();
  newFujitsu = true;
  LaheyRecordFile f;
  if (!f.OpenRead(fileName)) {
    err = LaheyOpenFailure(fileName) + " [IsWhichLaheyFile]";
    return false;
  }
  if (f.Size() == 0) {
    err = "Empty file:" + fileName + " [IsWhichLaheyFile]";
    return false;
  }
  unsigned char first = 0;
  // A New Fujitsu file must start with a record of length 4, hence with the byte 4, so the prefix
  // byte cannot be mistaken for its beginning.
  if (FileRead(f, &first, 1, err) && first == kOldLaheyPrefix && TryLayout(f, false, err)) {
    newFujitsu = false;
    return true;
  }
  // Not framed as Old Lahey: try New Fujitsu from the first byte.
  newFujitsu = true;
  // The first trial has moved forward and the file object has no way back, so the file is opened
  // again.
  f.Close();
  if (!f.OpenRead(fileName)) {
    err = "Strange? No such file:" + fileName + " [IsWhichLaheyFile]";
    return false;
  }
  if (f.Size() == 0) {
    err = "Strange? Empty file:" + fileName + " [IsWhichLaheyFile]";
    return false;
  }
  if (!TryLayout(f, true, err)) {
    err += " [IsWhichLaheyFile]";
    return false;
  }
  return true;
}

bool IsLaheyFile(const std::string& fileName, std::string& err) {
  bool newFujitsu = false;
  return IsWhichLaheyFile(fileName, newFujitsu, err);
}

bool OpenLaheyFile(LaheyRecordFile& f, const std::string& fileName, bool& newFujitsu,
                   std::string& err) {
  // If f was being written, this completes that file first, with errors ignored.
  f.Close();
  if (!IsWhichLaheyFile(fileName, newFujitsu, err)) {
    err += " [OpenLaheyFile]";
    return false;
  }
  if (!f.OpenRead(fileName)) {
    err = LaheyOpenFailure(fileName) + " [OpenLaheyFile]";
    return false;
  }
  if (f.Size() == 0) {
    err = "Empty file [OpenLaheyFile]";
    f.Close();
    return false;
  }
  // Reading the prefix byte leaves f at the first leading marker, where the record routines expect
  // to start.
  if (!newFujitsu) {
    unsigned char first = 0;
    if (!f.ReadExact(&first, 1) || first != kOldLaheyPrefix) {
      err = "Not a Lahey file [OpenLaheyFile]";
      f.Close();
      return false;
    }
  }
  return true;
}

int GetLaheyFileKind(const std::string& fileName, double& dateTime, std::string& err) {
  // Stays -1 for kind 0; kind 3 still returns a valid time.
  dateTime = -1;
  const int fd = kx::OpenToRead(fileName, kx::ReadHow::NoWait);
  if (fd < 0) {
    err = LaheyOpenFailure(fileName);
    return 0;
  }
  struct stat st {};
  const bool statOk = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  if (!statOk) {
    err = LaheyOpenFailure(fileName);
    return 0;
  }
  const std::time_t t = st.st_mtim.tv_sec;
  std::tm local{};
  long offset = 0;
  if (::localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01. For t = 86400 and an offset of 3600
  // seconds the result is 90000 / 86400 + 25569, about 25570.0417, which is 01:00 local time on 2
  // January 1970. The nanoseconds are added as a fraction of a day.
  dateTime = (static_cast<double>(t) + static_cast<double>(offset)) / 86400.0 + 25569.0 +
             static_cast<double>(st.st_mtim.tv_nsec) / 86400e9;
  bool newFujitsu = false;
  if (!IsWhichLaheyFile(fileName, newFujitsu, err)) return 3;
  return newFujitsu ? 2 : 1;
}

}  // namespace kx
