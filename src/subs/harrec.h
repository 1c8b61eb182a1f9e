// Blocked data records of header arrays in the console library: vectors of
// strings, integers, reals and sparse position/value pairs, and integer and real
// matrices cut into rectangles; plus the record cursor the other readers share.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One unformatted record read from a unit, taken apart field by field. A field
// that runs past the record's end is a read failure (kRtErrBadRecord), as a
// Fortran read of a short record is.
class HaRecord {
 public:
  // 0, kRtEof or a positive I/O status.
  int Read(int unit);
  // The same, leaving the record in the unit's buffer where it can: the record
  // must be taken apart before the unit is used again.
  int ReadInPlace(int unit);
  bool Chars(std::size_t n, std::string& out);
  bool I32(std::int32_t& v);
  // n items of 4 bytes each straight into dst.
  bool Words(void* dst, std::size_t n);
  // The next n bytes in place (nullptr when the record holds fewer).
  const unsigned char* Take(std::size_t n);
  std::size_t Left() const { return len_ - pos_; }
  std::span<const unsigned char> Bytes() const { return {data_, len_}; }

 private:
  std::vector<unsigned char> buf_;
  const unsigned char* data_ = nullptr;  // buf_ or the unit's buffer
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
};

// A record being built; Write hands it to the unit and reports a failed write
// through ZKWERR ("E-WRITE ERROR").
class HaOutRecord {
 public:
  HaOutRecord& Chars(std::string_view s, std::size_t n);  // cut or blank-padded to n
  HaOutRecord& Chars(std::string_view s) { return Chars(s, s.size()); }
  HaOutRecord& I32(std::int32_t v);
  HaOutRecord& Words(const void* src, std::size_t n);
  // n words taken where they lie when the record is written: src must stay
  // unchanged till then. Saves a copy of large data.
  HaOutRecord& WordsAt(const void* src, std::size_t n);
  void Clear() {
    buf_.clear();
    refs_.clear();
  }
  // False (status set) when the record did not reach the file.
  bool Write(int unit, std::string& st);

 private:
  struct Ref {
    std::size_t at;  // goes after buf_[0, at)
    const void* data;
    std::size_t len;
  };
  std::vector<unsigned char> buf_;
  std::vector<Ref> refs_;
};

// Reports of a failed record read as the readers of this library give them:
// end of file "E--END OF FILE DURING READ", else "E--READ ERROR", with their lines.
void HaReadFail(int unit, int iostat, std::string& st);

// Character arrays are vectors of blank-padded texts of a declared element length;
// the declared size is the vector's size. Positions are 1-based.

// --- vectors ---------------------------------------------------------------------
void WR1C1B(int unit, const std::vector<std::string>& arr, int elemLen, int first, int n,
            int recl, std::string_view prefix, std::string& st);
void WR1I1B(int unit, std::span<const std::int32_t> arr, int first, int n, int recl,
            std::string_view prefix, std::string& st);
void WR1R1B(int unit, std::span<const float> arr, int first, int n, int recl,
            std::string_view prefix, std::string& st);
void XMPWCB(int unit, const std::vector<std::string>& arr, int elemLen, int first, int n,
            int lenToWrite, int recl, std::string_view prefix, std::string& st);
// Both arrays must hold at least size elements.
void WR1IRB(int unit, int size, std::span<const std::int32_t> pos, std::span<const float> val,
            int first, int n, std::string& st);

void R1C1BD(int unit, std::vector<std::string>& arr, int elemLen, std::string_view sizeName,
            int first, int& count, std::string_view prefix, std::string& st);
void R1I1BD(int unit, std::span<std::int32_t> arr, std::string_view sizeName, int first,
            int& count, std::string_view prefix, std::string& st);
void R1R1BD(int unit, std::span<float> arr, std::string_view sizeName, int first, int& count,
            std::string_view prefix, std::string& st);
void XMRCBD(int unit, std::vector<std::string>& arr, int elemLen, std::string_view sizeName,
            int first, int lenToRead, int& count, std::string_view prefix, std::string& st);
void RD1C1B(int unit, std::vector<std::string>& arr, int elemLen, int first, int& count,
            std::string_view prefix, std::string& st);
void RD1I1B(int unit, std::span<std::int32_t> arr, int first, int& count,
            std::string_view prefix, std::string& st);
// count is read on entry: 0 reads the records without their items.
void RD1IRB(int unit, int size, std::span<std::int32_t> pos, std::span<float> val, int first,
            int& count, std::string& st);

// RD1IRB's reading and checks, handing each record's k pairs to take in place
// (k positions, then k values, 4 bytes each, unaligned) instead of storing them;
// take returns false after setting the status to refuse them.
using ZkPairSink =
    std::function<bool(const unsigned char* pos, const unsigned char* val, int k, std::string& st)>;
void ZkReadPairRecords(std::string_view name, int unit, int size, int first, int& count,
                       const ZkPairSink& take, std::string& st);

// --- matrices --------------------------------------------------------------------
void XW1I2B(int unit, std::span<const std::int32_t> arr, int s, int m, int n, int recl,
            std::string_view prefix, std::string& st);
void XW1R2B(int unit, std::span<const float> arr, int s, int m, int n, int recl,
            std::string_view prefix, std::string& st);
// arr holds d1 x d2 elements by columns.
void XW2I2B(int unit, int d1, int d2, std::span<const std::int32_t> arr, int r0, int c0, int m,
            int n, int recl, std::string_view prefix, std::string& st);
void XW2R2B(int unit, int d1, int d2, std::span<const float> arr, int r0, int c0, int m, int n,
            int recl, std::string_view prefix, std::string& st);

void XR2I1B(int unit, std::span<std::int32_t> arr, int s, int& rows, int& cols,
            std::string_view prefix, std::string& st);
void XR2R1B(int unit, std::span<float> arr, int s, int& rows, int& cols, std::string_view prefix,
            std::string& st);
void XR2I2B(int unit, int d1, int d2, std::span<std::int32_t> arr, int r0, int c0, int& rows,
            int& cols, std::string_view prefix, std::string& st);
void XR2R2B(int unit, int d1, int d2, std::span<float> arr, int r0, int c0, int& rows, int& cols,
            std::string_view prefix, std::string& st);

}  // namespace kx
