/*
 * Tells whether an executable contains the raw-data resource DVCLAL, which Delphi puts into its
 * programs. ResourceOffset follows the Windows executable headers to the resource section, and
 * IsDelphiExe then searches two directory levels there, resource types and then names. File access
 * goes through Reader, so an offset beyond the end makes the check return false, the same answer
 * as for a file that cannot be opened.
 */
#include "hardata/isdelphi.h"

#include "platform/readfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kx {

namespace {

constexpr std::uint32_t kRtRcData = 10;
// In an entry's offset this bit marks a subdirectory; in its name it marks the position of a
// string instead of a number.
constexpr std::uint32_t kSubdirFlag = 0x80000000u;
// Resource tables of real programs are far smaller; this bounds a damaged one.
constexpr std::uint32_t kMaxEntries = 4096;

// Reads little-endian values at file offsets, refusing any outside the file.
class Reader {
 public:
  explicit Reader(const std::string& file) : in_(OpenStreamToRead(file)) {
    // If the file cannot be opened or measured, size_ stays 0 and reads are refused.
    if (in_ && ::fseeko(in_.get(), 0, SEEK_END) == 0) {
      const off_t end = ::ftello(in_.get());
      if (end >= 0) size_ = static_cast<std::uint64_t>(end);
    }
  }
  bool Ok() const { return static_cast<bool>(in_); }
  bool Bytes(std::uint64_t off, void* out, std::size_t n) {
    // Written as a subtraction because off + n could overflow. With size 100, off 98 and n 4, only
    // 2 bytes remain and the read is refused.
    if (off > size_ || n > size_ - off) return false;
    return ::fseeko(in_.get(), static_cast<off_t>(off), SEEK_SET) == 0 && std::fread(out, 1, n, in_.get()) == n;
  }
  bool U16(std::uint64_t off, std::uint32_t& v) {
    unsigned char b[2];
    if (!Bytes(off, b, 2)) return false;
    v = b[0] | (b[1] << 8);
    return true;
  }
  bool U32(std::uint64_t off, std::uint32_t& v) {
    unsigned char b[4];
    if (!Bytes(off, b, 4)) return false;
    // The top byte is made unsigned before the shift, since as an int it could run into the sign
    // bit.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }

 private:
  ReadStream in_;
  std::uint64_t size_ = 0;
};

struct Entry {
  std::uint32_t name = 0, offset = 0;
};

// A directory has a 16-byte header with its two entry counts at 12 and 14, followed by entries of
// 8 bytes. Entry 2 thus has its name at 32 and its offset at 36.
bool ReadDirectory(Reader& r, std::uint64_t at, std::vector<Entry>& entries) {
  std::uint32_t named = 0, ids = 0;
  if (!r.U16(at + 12, named) || !r.U16(at + 14, ids)) return false;
  if (named + ids > kMaxEntries) return false;
  entries.resize(named + ids);
  for (std::uint32_t i = 0; i < named + ids; ++i)
    if (!r.U32(at + 16 + 8 * i, entries[i].name) || !r.U32(at + 20 + 8 * i, entries[i].offset))
      return false;
  return true;
}

// Compares a string stored as a 16-bit length and 16-bit characters. Only the stored letters are
// raised to upper case, so wanted must already be in capitals.
bool NameIs(Reader& r, std::uint64_t at, const char* wanted) {
  std::uint32_t len = 0;
  if (!r.U16(at, len)) return false;
  std::size_t n = 0;
  while (wanted[n] != 0) ++n;
  if (len != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = 0;
    if (!r.U16(at + 2 + 2 * i, c)) return false;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c != static_cast<unsigned char>(wanted[i])) return false;
  }
  return true;
}

// The file offset of the resource section's start, from the data directory.
bool ResourceOffset(Reader& r, std::uint64_t& out) {
  char mz[2];
  std::uint32_t peAt = 0, sig = 0, sections = 0, optSize = 0, magic = 0;
  if (!r.Bytes(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return false;
  if (!r.U32(0x3C, peAt) || !r.U32(peAt, sig) || sig != 0x00004550u) return false;
  if (!r.U16(peAt + 6, sections) || !r.U16(peAt + 20, optSize)) return false;
  // The optional header follows the 4-byte signature and the 20-byte file header.
  const std::uint64_t opt = std::uint64_t{peAt} + 24;
  if (!r.U16(opt, magic)) return false;
  std::uint64_t dirs = 0, countAt = 0;
  // The 32-bit and 64-bit formats place the directory table 16 bytes apart.
  if (magic == 0x10b) {
    countAt = opt + 92;
    dirs = opt + 96;
  } else if (magic == 0x20b) {
    countAt = opt + 108;
    dirs = opt + 112;
  } else {
    return false;
  }
  std::uint32_t count = 0, rva = 0, size = 0;
  // Resources are the third entry of 8 bytes, hence at least 3 entries and an offset of 16.
  if (!r.U32(countAt, count) || count < 3) return false;
  if (!r.U32(dirs + 16, rva) || !r.U32(dirs + 20, size) || rva == 0 || size == 0) return false;
  const std::uint64_t table = opt + optSize;
  for (std::uint32_t i = 0; i < sections; ++i) {
    std::uint32_t vsize = 0, va = 0, rawSize = 0, rawPtr = 0;
    const std::uint64_t s = table + 40ull * i;
    if (!r.U32(s + 8, vsize) || !r.U32(s + 12, va) || !r.U32(s + 16, rawSize) ||
        !r.U32(s + 20, rawPtr))
      return false;
    const std::uint32_t span = std::max(vsize, rawSize);
    if (rva >= va && rva - va < span) {
      // Turns a memory address into a file position: address 0x5200 in a section at 0x5000 with
      // raw data at 0x1800 gives 0x1A00.
      out = std::uint64_t{rawPtr} + (rva - va);
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsDelphiExe(const std::string& file) {
  Reader r(file);
  if (!r.Ok()) return false;
  std::uint64_t base = 0;
  if (!ResourceOffset(r, base)) return false;
  std::vector<Entry> types;
  if (!ReadDirectory(r, base, types)) return false;
  for (const Entry& t : types) {
    if ((t.name & kSubdirFlag) != 0 || t.name != kRtRcData || (t.offset & kSubdirFlag) == 0) continue;
    std::vector<Entry> names;
    // Offsets inside the resource tree count from its start, not from the directory that holds
    // them, so base is added each time.
    if (!ReadDirectory(r, base + (t.offset & ~kSubdirFlag), names)) return false;
    for (const Entry& n : names)
      if ((n.name & kSubdirFlag) != 0 && NameIs(r, base + (n.name & ~kSubdirFlag), "DVCLAL"))
        return true;
  }
  return false;
}

}  // namespace kx
