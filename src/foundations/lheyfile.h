// Fortran unformatted record files in the "Old Lahey" and "New Fujitsu" layouts:
// detection, opening, creating, reading and writing whole records.
#pragma once

#include "platform/userfile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// Longest record read or written; anything longer is refused as damaged.
inline constexpr std::int32_t kMaxLaheyRecLen = 8000000;
// Largest value an Old Lahey marker can hold (2^30 - 1).
inline constexpr std::uint32_t kMaxLaheyMarkerValue = (1u << 30) - 1;
// The byte that opens every Old Lahey file.
inline constexpr unsigned char kOldLaheyPrefix = 0xFD;
// Layout names indexed by the layout flag (false "Old Lahey", true "New Fujitsu").
inline constexpr std::array<std::string_view, 2> LaheyLayoutNames{"Old Lahey", "New Fujitsu"};

// ---------------------------------------------------------------------------
// Byte framing of one record, free of any file: shared with the console run time.
// ---------------------------------------------------------------------------

// Bytes of an Old Lahey marker of value v: 1, 2, 3 or 4.
int LaheyMarkerLength(std::uint32_t v);
// Writes the marker of v (v <= kMaxLaheyMarkerValue) in reading order; returns its length.
int EncodeLaheyMarker(std::uint32_t v, unsigned char out[4]);
// Decodes a marker given in reading order; n must be (bytes[0] & 3) + 1.
std::uint32_t DecodeLaheyMarker(const unsigned char* bytes, int n);

// Leading marker of a record of len data bytes (len >= 0; Old Lahey: len <= 2^30 - 1 - 4).
// Returns the marker's length (Old Lahey 1..4, New Fujitsu 4).
int EncodeLeadingMarker(std::uint32_t len, bool newFujitsu, unsigned char out[4]);
// Trailing marker of the same record, in file order. Old Lahey: the marker of
// len + k + 1 (k+1 = leading marker length) with its bytes reversed.
int EncodeTrailingMarker(std::uint32_t len, bool newFujitsu, unsigned char out[4]);
// Bytes of the trailing marker of a record of len data bytes.
int TrailingMarkerLength(std::uint32_t len, bool newFujitsu);
// Bytes of the trailer of a record read from a file whose leading marker took
// leadLen bytes: Old Lahey, the marker of len + leadLen (a writer may use a
// longer leading marker than the value needs); New Fujitsu, 4.
int TrailerLengthAsRead(std::int32_t len, int leadLen, bool newFujitsu);

enum class LaheyTrailerCheck { Ok, BadNExtra, BadRecLen };
// Checks a trailer read from file (n bytes, file order) against a record of len
// data bytes whose leading marker took leadLen bytes.
LaheyTrailerCheck CheckTrailingMarker(const unsigned char* bytes, int n, std::uint32_t len,
                                      int leadLen, bool newFujitsu);

std::int32_t DecodeFujitsuMarker(const unsigned char bytes[4]);
void EncodeFujitsuMarker(std::int32_t len, unsigned char out[4]);

// ---------------------------------------------------------------------------
// The file object.
// ---------------------------------------------------------------------------

// An open record file. Owns its descriptor, a 1 MiB I/O buffer and the record
// buffer that GetRecBuf hands out positions into. Reading opens read-only and
// takes no locks, so files held open by other programs stay readable.
// Positions from GetRecBuf / the span form of GetLaheyRec stay valid until the
// next read from the same file object (or its close).
class LaheyRecordFile {
 public:
  LaheyRecordFile();
  ~LaheyRecordFile();
  LaheyRecordFile(LaheyRecordFile&&) noexcept;
  LaheyRecordFile& operator=(LaheyRecordFile&&) noexcept;
  LaheyRecordFile(const LaheyRecordFile&) = delete;
  LaheyRecordFile& operator=(const LaheyRecordFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool IsWriting() const { return writing_; }
  const std::string& FileName() const { return name_; }

  // True at end of file (reading). False while writing or closed.
  bool Eof();

  // Closes; for a written file, flushes first and fails with
  // "cannot write to disk (probably no space)" when the data did not reach the file.
  // A written file goes through the user's-file door: it takes its name here
  // only when every byte reached the disk, else the older file stays.
  bool Close(std::string& err);
  void Close();  // errors ignored
  // Closes a written file without putting it in place.
  void Abandon();

  // Low-level access used by the routines below (and usable by other framings).
  bool OpenRead(const std::string& fileName);   // false when it cannot be opened
  bool OpenWrite(const std::string& fileName);  // create or empty
  // Why the last OpenWrite or Close failed, in the user's-file door's words
  // ("Cannot create file <file>: <why>"); empty when it did not.
  const std::string& Refusal() const { return refusal_; }
  std::int64_t Size() const { return size_; }   // size at open (reading)
  // Exactly n bytes into dst; false at end of file or on a read failure.
  bool ReadExact(void* dst, std::size_t n);
  // n bytes made contiguous inside the object's own buffers; nullptr when fewer remain.
  const unsigned char* ReadView(std::size_t n);
  // Moves n bytes forward without reading them; false when that passes the end.
  bool Skip(std::int64_t n);
  // Buffered write; false when the bytes could not be written.
  bool Write(const void* src, std::size_t n);
  bool Flush();
  // Why the written bytes did not reach the file, in the user's-file door's
  // words (a full disk with the room the file needs and the room free); ""
  // when they did, or when it is not known.
  std::string WriteFailure() const;

 private:
  // Refills the I/O buffer keeping unread bytes, until at least want bytes are
  // buffered; false on a read error. After a skip it reads only a little, so
  // that skipping over records does not read their data.
  bool Fill(std::size_t want);
  void Release();

  int fd_ = -1;
  bool writing_ = false;
  bool failed_ = false;
  int failErrno_ = 0;  // why the write that failed did
  bool skipping_ = false;  // last move was a seek: refill sparingly
  std::string name_;
  std::int64_t size_ = 0;     // file size when opened for reading
  std::int64_t filePos_ = 0;  // descriptor offset (end of buffered data when reading)
  // Bytes are only read after a fill or a write put them there, so the buffer
  // is left uninitialised: zeroing a megabyte at every open of a small file
  // cost more than reading it.
  struct IoBuffer {
    std::unique_ptr<unsigned char[]> p;
    std::size_t n = 0;
    IoBuffer() = default;
    IoBuffer(IoBuffer&& o) noexcept : p(std::move(o.p)), n(std::exchange(o.n, 0)) {}
    IoBuffer& operator=(IoBuffer&& o) noexcept {
      p = std::move(o.p);
      n = std::exchange(o.n, 0);
      return *this;
    }
    unsigned char* data() noexcept { return p.get(); }
    std::size_t size() const noexcept { return n; }
    void Allocate(std::size_t count) {
      if (n == count) return;
      p.reset(new unsigned char[count]);
      n = count;
    }
  };
  IoBuffer io_;
  std::size_t ioPos_ = 0;
  std::size_t ioEnd_ = 0;
  std::vector<unsigned char> rec_;  // records too long for the I/O buffer
  UserFileWrite save_;              // a written file's staging
  std::string refusal_;
};

// ---------------------------------------------------------------------------
// Routines. All return a success flag and append their name in brackets
// (with a blank before it) to the error text on failure.
// ---------------------------------------------------------------------------

bool CreateLaheyFile(LaheyRecordFile& f, const std::string& fileName, bool newFujitsu,
                     std::string& err);
// Detects the layout and leaves the file positioned at its first record.
bool OpenLaheyFile(LaheyRecordFile& f, const std::string& fileName, bool& newFujitsu,
                   std::string& err);
// Opens and closes the file itself; reads at most five records.
bool IsWhichLaheyFile(const std::string& fileName, bool& newFujitsu, std::string& err);
bool IsLaheyFile(const std::string& fileName, std::string& err);
// 0 cannot be opened (dateTime -1), 1 Old Lahey, 2 New Fujitsu, 3 not a record file.
// dateTime: last modification as days since 1899-12-30, local time.
int GetLaheyFileKind(const std::string& fileName, double& dateTime, std::string& err);

// Reads exactly n bytes; "Unexpected end-of-file [FileRead]" otherwise.
bool FileRead(LaheyRecordFile& f, void* dst, std::size_t n, std::string& err);

// Next whole record into the caller's buffer (a record that does not fit the
// buffer is refused with "File record too long").
bool GetLaheyRec(LaheyRecordFile& f, std::span<unsigned char> buffer, std::int32_t& len,
                 bool newFujitsu, std::string& err);
// Same, growing the vector to the record's length (no allocation once large enough).
bool GetLaheyRec(LaheyRecordFile& f, std::vector<unsigned char>& buffer, std::int32_t& len,
                 bool newFujitsu, std::string& err);
// Same, handing back a view into the file object's record buffer.
bool GetLaheyRec(LaheyRecordFile& f, std::span<const unsigned char>& record, bool newFujitsu,
                 std::string& err);

// Next data record split after its 4 blanks into head (headLen bytes) and
// elements (count * elemSize bytes), both views into the file object's buffer.
bool GetRecBuf(LaheyRecordFile& f, std::span<const unsigned char>& head, std::int32_t headLen,
               std::span<const unsigned char>& elems, std::int32_t& count, std::int32_t elemSize,
               bool newFujitsu, std::string& err);

// Skips to the next 4-byte record and reads it; at end of file found = false.
bool SkipHead(LaheyRecordFile& f, std::array<char, 4>& name, bool& found, bool newFujitsu,
              std::string& err);
// SkipHead, then the name upper-cased (ASCII letters); four blanks when not found.
bool GetHead(LaheyRecordFile& f, std::string& name, bool& found, bool newFujitsu, std::string& err);

// Records longer than kMaxLaheyRecLen are refused ("File record too long").
bool WriteLaheyRec(LaheyRecordFile& f, const void* data, std::int32_t len, bool newFujitsu,
                   std::string& err);
// One data record: 4 blanks, head, elements.
bool WriteRecBuf(LaheyRecordFile& f, const void* head, std::int32_t headLen, const void* elems,
                 std::int32_t count, std::int32_t elemSize, bool newFujitsu, std::string& err);

}  // namespace kx
