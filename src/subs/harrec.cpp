/*
 * Moves vectors and matrices between the caller's arrays and chains of numbered records on a file
 * unit. A record starts with a prefix, a number that counts down to 1, the full size and the part
 * it holds; the readers check these against one another and stop at number 1. WriteVector,
 * ReadVector, WriteMatrix and ReadMatrix hold the two layouts, and the public functions supply
 * element type, place in the array and capacity. HaRecord is a cursor that refuses to pass the end
 * of its record, and HaOutRecord gathers one record before it is written. Failures travel in the
 * status st, which is tested before the next step relies on it.
 */
#include "subs/harrec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {

// --- record cursor ---------------------------------------------------------------

int HaRecord::Read(int unit) {
  pos_ = 0;
  const int rc = RtReadRecord(unit, buf_);
  // The pointer is taken after the read because filling buf_ can move its storage.
  data_ = buf_.data();
  len_ = buf_.size();
  return rc;
}

// The runtime sets data_ and len_ itself, so nothing may assume that data_ points into buf_. Bytes
// must be used before the next read on this cursor.
int HaRecord::ReadInPlace(int unit) {
  pos_ = 0;
  return RtReadRecordInPlace(unit, data_, len_, buf_);
}

bool HaRecord::Chars(std::size_t n, std::string& out) {
  // A refusal leaves both the cursor and out as they were.
  if (Left() < n) return false;
  out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n;
  return true;
}

bool HaRecord::I32(std::int32_t& v) { return Words(&v, 1); }

bool HaRecord::Words(void* dst, std::size_t n) {
  // Left() is divided rather than n multiplied, so a huge n cannot wrap round and pass. With 10
  // bytes left, two words fit and three are refused.
  if (n > Left() / 4) return false;
  // Words can follow a prefix of any length and so may not be aligned, which memcpy tolerates.
  // With n of 0 it is skipped, so dst may then be null.
  if (n) std::memcpy(dst, data_ + pos_, n * 4);
  pos_ += n * 4;
  return true;
}

// Hands out the bytes where they lie instead of copying them. The pointer lives no longer than the
// record and promises no alignment; null means that fewer than n bytes were left.
const unsigned char* HaRecord::Take(std::size_t n) {
  if (Left() < n) return nullptr;
  const unsigned char* p = data_ + pos_;
  pos_ += n;
  return p;
}

// Appends exactly n characters, since readers take text by fixed width: "AB" becomes "AB  " for n
// = 4 and "A" for n = 1.
HaOutRecord& HaOutRecord::Chars(std::string_view s, std::size_t n) {
  std::size_t k = std::min(n, s.size());
  buf_.insert(buf_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k));
  buf_.insert(buf_.end(), n - k, static_cast<unsigned char>(' '));
  return *this;
}

HaOutRecord& HaOutRecord::I32(std::int32_t v) { return Words(&v, 1); }

HaOutRecord& HaOutRecord::Words(const void* src, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(src);
  buf_.insert(buf_.end(), p, p + n * 4);
  return *this;
}

// Notes where the words belong without copying them, unlike Words. The source must therefore stay
// alive and unchanged until Write has run.
HaOutRecord& HaOutRecord::WordsAt(const void* src, std::size_t n) {
  if (n > 0) refs_.push_back({buf_.size(), src, n * 4});
  return *this;
}

bool HaOutRecord::Write(int unit, std::string& st) {
  int rc = 0;
  if (refs_.empty()) {
    rc = RtWriteRecord(unit, buf_.data(), buf_.size());
  } else {
    std::vector<RtPiece> pieces;
    // A reference adds at most two pieces, the buffered bytes before it and itself, and one last
    // stretch of buffer may follow.
    pieces.reserve(2 * refs_.size() + 1);
    std::size_t from = 0;
    for (const Ref& r : refs_) {
      // References were noted as the buffer grew, so their positions do not decrease. With 20
      // buffered bytes and one reference at 16, the pieces are bytes 0 to 15, the referenced
      // words, then bytes 16 to 19. Two references at the same place give no empty piece between
      // them.
      if (r.at > from) pieces.push_back({buf_.data() + from, r.at - from});
      pieces.push_back({r.data, r.len});
      from = r.at;
    }
    if (buf_.size() > from) pieces.push_back({buf_.data() + from, buf_.size() - from});
    rc = RtWriteRecordParts(unit, pieces);
  }
  if (rc == 0) return true;
  ZKWERR(unit, rc, st);
  // Callers go by st as well as by the result, so a failed write must not leave with a status that
  // is not an error.
  if (!ZkIsErr(st)) st = "E-WRITE ERROR";
  return false;
}

// Reports a failed read with a printed message and its own status, end of file apart from other
// failures. XMRCBD and the matrix reader use it; the other vector reads go through ReportRead.
void HaReadFail(int unit, int iostat, std::string& st) {
  std::string ms;
  if (iostat == kRtEof) {
    ZKTO2("\n  **STOP since end of file reached during", "\n    a read statement from unit number %i.",
          "", "", unit, 0, ms);
    st = "E--END OF FILE DURING READ";
  } else {
    ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)",
          "", "", unit, iostat, ms);
    st = "E--READ ERROR";
  }
}

namespace {

// The comparisons of TSTLEI and TSTEQI for the numbers of a record read from a
// file: a failure says the file is damaged, so it comes with their message and
// status but without the internal-error banner.
bool RecordTest(bool le, int i1, int i2, std::string_view errval, std::string& st) {
  if (le ? i1 <= i2 : i1 == i2) return true;
  std::string s;
  if (le)
    ZKTO2("\n \\%\\% One integer with value %i", "\\b  should not have been greater than %i.\n", "", "", i1,
          i2, s);
  else
    ZKTO2("\n \\%\\% Two unequal integers should have been equal.", "\n  Their values are %i and %i.\n", "",
          "", i1, i2, s);
  DCDEV(errval, st);
  PERETM(le ? "TSTLEI" : "TSTEQI", st);
  return false;
}

constexpr int kHarrecBadRec = kRtErrBadRecord;

// Brings a sum made in 64 bits back to int for the test routines. It saturates instead of
// wrapping, so a sum that is too large stays large and does not turn negative and pass.
int Clamp(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void ReportRead(int unit, int rc, std::string& st) {
  if (rc == kRtEof) ZKEOFE(unit, st);
  else ZKRERR(unit, rc, st);
  // The read loops return straight after this call, so the status has to be an error whatever the
  // message routine left in it.
  if (!ZkIsErr(st)) st = rc == kRtEof ? "E--END OF FILE DURING READ" : "E--READ ERROR";
}

// ---- vector writer -----------------------------------------------------------
// item(p, out) appends item p (1-based) to the record.
template <class Item>
void WriteVector(std::string_view name, int unit, int size, int first, int n, int cap,
                 std::string_view prefix, bool strictFirst, Item item, std::string& st) {
  // With nothing to write the start position is normally not looked at, so an empty array is
  // accepted. strictFirst demands a position inside the array even then.
  if (n > 0 || strictFirst) {
    TSTLEI(1, first, "E 1 110", st);
    if (ZkFailed(name, st)) return;
    TSTLEI(first, size, "E 1 120", st);
    if (ZkFailed(name, st)) return;
  }
  TSTLEI(0, n, "E 1 130", st);
  if (ZkFailed(name, st)) return;
  if (n > 0 || strictFirst) {
    TSTLEI(Clamp(static_cast<long long>(first) + n - 1), size, "E 1 140", st);
    if (ZkFailed(name, st)) return;
  }
  // The capacity must be at least 1 before it is used as a divisor below. A record length too
  // small for the header ends here.
  TSTLEI(1, cap, "E 1 150", st);
  if (ZkFailed(name, st)) return;
  // The number of records, rounded up: n = 10 with cap = 4 gives 9 / 4 + 1 = 3, holding 4, 4 and 2
  // items. For n = 0 it is 1, because one record must still carry the total of zero to the reader.
  int r = n == 0 ? 1 : (n - 1) / cap + 1;
  int p = first, left = n;
  HaOutRecord rec;
  do {
    int k = std::min(cap, left);
    rec.Clear();
    // The header is the prefix, the records left including this one, the total and the items in
    // this record. ReadVector and XMRCBD take the fields in this same order.
    rec.Chars(prefix).I32(r).I32(n).I32(k);
    // Appends k items starting at position p, which counts from 1.
    item(p, k, rec);
    if (!rec.Write(unit, st)) {
      PERETM(name, st);
      return;
    }
    p += k;
    left -= k;
    --r;
  } while (left > 0);
  // The countdown was worked out beforehand and the loop ran on the items left; both must come out
  // together, or the reader would stop at the wrong record.
  TSTEQI(r, 0, "E 4 210", st);
  ZkFailed(name, st);
}

// ---- vector reader -----------------------------------------------------------
enum class SizeTest { Incpar, Code3240 };

// store(p, k, rec) takes k items from the record for positions p..p+k-1
// (all inside the array); returns false (or 1) when the record is too short,
// or 2 when it refused the items and set the status itself.
template <class Store>
void ReadVector(std::string_view name, int unit, int size, std::string_view sizeName, int first,
                int& count, std::string_view prefix, SizeTest sizeTest, Store store,
                std::string& st) {
  int p = first;
  long long sum = 0;
  int prev = 0;
  bool firstRec = true;
  HaRecord rec;
  while (true) {
    int rc = rec.ReadInPlace(unit);
    std::string pre;
    std::int32_t r = 0, t = 0, k = 0;
    // A record too short for its own header is treated as a bad record, so the zeros set above are
    // never taken for real counts.
    if (rc == 0 && !(rec.Chars(prefix.size(), pre) && rec.I32(r) && rec.I32(t) && rec.I32(k)))
      rc = kHarrecBadRec;
    if (rc != 0) {
      ReportRead(unit, rc, st);
      PERETM(name, st);
      return;
    }
    // The tests give 0 <= k <= t, so from here on k can be used as a length.
    RecordTest(true, 0, k, "E 1 210", st);
    if (ZkFailed(name, st)) return;
    RecordTest(true, k, t, "E 1 220", st);
    if (ZkFailed(name, st)) return;
    TSTEQC(pre, prefix, "E 2 225", st);
    if (ZkFailed(name, st)) return;
    if (firstRec) {
      // count is set before the size test, so a caller whose array is too small still learns the
      // total. The test covers the whole vector before anything is stored: first = 3 and t = 10
      // need 12 places, so a size of 11 is refused.
      count = t;
      long long need = static_cast<long long>(first) + t - 1;
      if (sizeTest == SizeTest::Incpar) {
        if (need > size) {
          INCPAR(Clamp(need), size, sizeName, st);
          if (!ZkIsErr(st)) st = "E-Parameter value problem";
          PERET(name);
          return;
        }
      } else {
        TSTLEI(Clamp(need), size, "E 3 240", st);
        if (ZkFailed(name, st)) return;
      }
    } else {
      // Numbers must fall by exactly one, which catches a record that is missing, repeated or
      // belongs to another vector.
      RecordTest(false, r, prev - 1, "E 2 230", st);
      if (ZkFailed(name, st)) return;
    }
    RecordTest(false, t, count, "E 4 250", st);
    if (ZkFailed(name, st)) return;
    // More items than the total announces: the record would reach past the
    // vector's place in the array.
    if (sum + k > count) {
      RecordTest(false, Clamp(sum + k), count, "E 4 260", st);
      if (ZkFailed(name, st)) return;
    }
    int res = 0;
    // A bool result has to be turned round, since true means success there while 1 means a short
    // record here. An int result is already in the form used below.
    if constexpr (std::is_same_v<decltype(store(p, k, rec)), bool>) res = store(p, k, rec) ? 0 : 1;
    else res = store(p, k, rec);
    if (res == 2) return;  // refused by the caller, its status set
    if (res != 0) {
      ReportRead(unit, kHarrecBadRec, st);
      PERETM(name, st);
      return;
    }
    sum += k;
    prev = r;
    p += k;
    firstRec = false;
    // Numbers of 0 or below also end the chain, so a damaged number cannot make the loop run on
    // into whatever follows.
    if (r <= 1) break;
  }
  // Catches a chain that ends too soon: with a total of 10 and records of 4, 4 and 1 items, the
  // sum is 9 and the read fails.
  RecordTest(false, Clamp(sum), count, "E 4 260", st);
  ZkFailed(name, st);
}

std::string Fit(const std::string& s, std::size_t n) { return ZkPad(s, n); }

}  // namespace

// ===== vector writers ==============================================================

void WR1C1B(int unit, const std::vector<std::string>& arr, int elemLen, int first, int n,
            int recl, std::string_view prefix, std::string& st) {
  // How many whole strings go into a record: recl = 84 and elemLen = 12 give 80 / 12 = 6. An
  // elemLen of 0 gives 0, which WriteVector refuses before dividing by it.
  int cap = elemLen > 0 ? (recl - 4) / elemLen : 0;
  WriteVector("WR1C1B", unit, static_cast<int>(arr.size()), first, n, cap, prefix, false,
              [&](int p, int k, HaOutRecord& rec) {
                for (int i = 0; i < k; ++i) rec.Chars(arr[static_cast<std::size_t>(p - 1 + i)],
                                                      static_cast<std::size_t>(elemLen));
              },
              st);
}

void XMPWCB(int unit, const std::vector<std::string>& arr, int elemLen, int first, int n,
            int lenToWrite, int recl, std::string_view prefix, std::string& st) {
  int size = static_cast<int>(arr.size());
  TSTLEI(1, first, "E 1 110", st);
  if (ZkFailed("XMPWCB", st)) return;
  TSTLEI(first, size, "E 1 120", st);
  if (ZkFailed("XMPWCB", st)) return;
  TSTLEI(0, n, "E 1 130", st);
  if (ZkFailed("XMPWCB", st)) return;
  TSTLEI(Clamp(static_cast<long long>(first) + n - 1), size, "E 1 140", st);
  if (ZkFailed("XMPWCB", st)) return;
  TSTLEI(1, lenToWrite, "E 1 142", st);
  if (ZkPassed("XMPWCB", st)) return;
  TSTLEI(lenToWrite, elemLen, "E 1 145", st);
  if (ZkFailed("XMPWCB", st)) return;
  // The capacity follows the full element length even when fewer characters are written, so
  // records may be shorter than they could be. The reader is not affected, as it goes by the item
  // count in the header.
  int cap = elemLen > 0 ? (recl - 4) / elemLen : 0;
  WriteVector("XMPWCB", unit, size, first, n, cap, prefix, true,
              [&](int p, int k, HaOutRecord& rec) {
                // The written length is not recorded in the file. XMRCBD has to be given the same
                // number as lenToRead, or the strings come apart in the wrong places.
                for (int i = 0; i < k; ++i) rec.Chars(arr[static_cast<std::size_t>(p - 1 + i)],
                                                      static_cast<std::size_t>(lenToWrite));
              },
              st);
}

void WR1I1B(int unit, std::span<const std::int32_t> arr, int first, int n, int recl,
            std::string_view prefix, std::string& st) {
  // The 4 words taken off are the header: a prefix of four characters and three counts.
  WriteVector("WR1I1B", unit, static_cast<int>(arr.size()), first, n, recl - 4, prefix, false,
              [&](int p, int k, HaOutRecord& rec) { rec.Words(arr.data() + p - 1, static_cast<std::size_t>(k)); },
              st);
}

void WR1R1B(int unit, std::span<const float> arr, int first, int n, int recl,
            std::string_view prefix, std::string& st) {
  WriteVector("WR1R1B", unit, static_cast<int>(arr.size()), first, n, recl - 4, prefix, false,
              [&](int p, int k, HaOutRecord& rec) { rec.Words(arr.data() + p - 1, static_cast<std::size_t>(k)); },
              st);
}

void WR1IRB(int unit, int size, std::span<const std::int32_t> pos, std::span<const float> val,
            int first, int n, std::string& st) {
  // These record lengths stand unless ZKBNF1 puts other values in their place.
  int mmrli = 8000, mmrlr = 8000;
  ZKBNF1("mmrli", mmrli, st);
  ZKBNF1("mmrlr", mmrlr, st);
  if (ZkFailed("WR1IRB", st)) return;
  // Never beyond what the caller's arrays hold.
  size = std::min({size, static_cast<int>(pos.size()), static_cast<int>(val.size())});
  // An item takes two words, a position and a value, so the shorter record length is halved. With
  // 8000 this gives 3996 items, and 7992 words plus 4 of header stay within the length.
  int cap = std::min(mmrli, mmrlr) / 2 - 4;
  WriteVector("WR1IRB", unit, size, first, n, cap, "    ", false,
              [&](int p, int k, HaOutRecord& rec) {
                // The k positions come first and the k values after them, not in pairs; RD1IRB and
                // ZkReadPairRecords depend on this order.
                rec.Words(pos.data() + p - 1, static_cast<std::size_t>(k));
                rec.Words(val.data() + p - 1, static_cast<std::size_t>(k));
              },
              st);
}

// ===== vector readers ==============================================================

namespace {

// The start must lie inside the array before anything is read, so an array without elements is
// refused even if the vector on the file is empty.
void EntryTestsRead(std::string_view name, int first, int size, bool testSize, std::string& st) {
  TSTLEI(1, first, "E 1 110", st);
  if (ZkFailed(name, st)) return;
  if (testSize) {
    TSTLEI(first, size, "E 1 120", st);
    ZkFailed(name, st);
  }
}

template <class T>
void ReadNum(std::string_view name, int unit, std::span<T> arr, std::string_view sizeName,
             int first, int& count, std::string_view prefix, SizeTest test, std::string& st) {
  // The position tests work in int, so a longer array counts as INT_MAX elements.
  int size = static_cast<int>(std::min<std::size_t>(arr.size(), INT_MAX));
  EntryTestsRead(name, first, size, true, st);
  if (ZkIsErr(st)) return;
  ReadVector(name, unit, size, sizeName, first, count, prefix, test,
             [&](int p, int k, HaRecord& rec) {
               return rec.Words(arr.data() + p - 1, static_cast<std::size_t>(k));
             },
             st);
}

void ReadStr(std::string_view name, int unit, std::vector<std::string>& arr, int elemLen,
             std::string_view sizeName, int first, int lenToRead, bool partial, int& count,
             std::string_view prefix, SizeTest test, std::string& st) {
  int size = static_cast<int>(arr.size());
  ReadVector(name, unit, size, sizeName, first, count, prefix, test,
             [&](int p, int k, HaRecord& rec) {
               std::string s;
               for (int i = 0; i < k; ++i) {
                 if (!rec.Chars(static_cast<std::size_t>(lenToRead), s)) return false;
                 std::string& e = arr[static_cast<std::size_t>(p - 1 + i)];
                 if (partial) {
                   // The element is first brought to its full width, so the replacement changes
                   // its leading characters and keeps the rest.
                   e = Fit(e, static_cast<std::size_t>(elemLen));
                   e.replace(0, s.size(), s);
                 } else {
                   e = Fit(s, static_cast<std::size_t>(elemLen));
                 }
               }
               return true;
             },
             st);
}

}  // namespace

void R1C1BD(int unit, std::vector<std::string>& arr, int elemLen, std::string_view sizeName,
            int first, int& count, std::string_view prefix, std::string& st) {
  // ReadStr makes no entry tests of its own, unlike ReadNum, and it indexes with p - 1, so the
  // start has to be tested here.
  EntryTestsRead("R1C1BD", first, static_cast<int>(arr.size()), true, st);
  if (ZkIsErr(st)) return;
  ReadStr("R1C1BD", unit, arr, elemLen, sizeName, first, elemLen, false, count, prefix,
          SizeTest::Incpar, st);
}

void RD1C1B(int unit, std::vector<std::string>& arr, int elemLen, int first, int& count,
            std::string_view prefix, std::string& st) {
  EntryTestsRead("RD1C1B", first, static_cast<int>(arr.size()), true, st);
  if (ZkIsErr(st)) return;
  ReadStr("RD1C1B", unit, arr, elemLen, "", first, elemLen, false, count, prefix,
          SizeTest::Code3240, st);
}

void XMRCBD(int unit, std::vector<std::string>& arr, int elemLen, std::string_view sizeName,
            int first, int lenToRead, int& count, std::string_view prefix, std::string& st) {
  TSTLEI(1, first, "E 1 110", st);
  if (ZkFailed("XMRCBD", st)) return;
  TSTLEI(1, lenToRead, "E 1 140", st);
  if (ZkFailed("XMRCBD", st)) return;
  // An array without elements has no element length to compare, so it passes here; a vector with
  // items is then stopped by the size test on the first record.
  if (!arr.empty() && elemLen < lenToRead) {
    ZKTO("\n  **STOP because of attempt to read", st);
    ZKTO1("  more characters from unit %i", "", unit, st);
    ZKTO("   than there is room for in the receiving", st);
    ZKTO("    character variables.", st);
    ZKTO1("    LENTOREAD = %i", "", lenToRead, st);
    ZKTO1("    LEN(ARR(1)) = %i", "", elemLen, st);
    if (ZkPassed("XMRCBD", st)) return;
    st = "E-ATTEMPT TO READ TOO MANY CHARACTERS";
    PERETM("XMRCBD", st);
    return;
  }
  // The block reader reports its own end of file and read failures here.
  int size = static_cast<int>(arr.size());
  // This loop reads the same layout as ReadVector with the same checks, so a change to the record
  // layout has to be made in both.
  int p = first;
  long long sum = 0;
  int prev = 0;
  bool firstRec = true;
  HaRecord rec;
  while (true) {
    int rc = rec.ReadInPlace(unit);
    std::string pre;
    std::int32_t r = 0, t = 0, k = 0;
    if (rc == 0 && !(rec.Chars(prefix.size(), pre) && rec.I32(r) && rec.I32(t) && rec.I32(k)))
      rc = kHarrecBadRec;
    if (rc != 0) {
      HaReadFail(unit, rc, st);
      PERETM("XMRCBD", st);
      return;
    }
    RecordTest(true, 0, k, "E 1 210", st);
    if (ZkFailed("XMRCBD", st)) return;
    RecordTest(true, k, t, "E 1 220", st);
    if (ZkFailed("XMRCBD", st)) return;
    TSTEQC(pre, prefix, "E 2 225", st);
    if (ZkFailed("XMRCBD", st)) return;
    if (firstRec) {
      count = t;
      long long need = static_cast<long long>(first) + t - 1;
      // Unlike the other vector reads, this one has not compared first with the array size before.
      // An empty vector read at 1 into an empty array needs 0 places and is accepted.
      if (need > size) {
        INCPAR(Clamp(need), size, sizeName, st);
        if (!ZkIsErr(st)) st = "E-Parameter value problem";
        PERET("XMRCBD");
        return;
      }
    } else {
      RecordTest(false, r, prev - 1, "E 2 230", st);
      if (ZkFailed("XMRCBD", st)) return;
    }
    RecordTest(false, t, count, "E 4 250", st);
    if (ZkFailed("XMRCBD", st)) return;
    if (sum + k > count) {
      RecordTest(false, Clamp(sum + k), count, "E 4 260", st);
      if (ZkFailed("XMRCBD", st)) return;
    }
    std::string s;
    for (int i = 0; i < k; ++i) {
      if (!rec.Chars(static_cast<std::size_t>(lenToRead), s)) {
        HaReadFail(unit, kHarrecBadRec, st);
        PERETM("XMRCBD", st);
        return;
      }
      std::string& e = arr[static_cast<std::size_t>(p - 1 + i)];
      // Only the leading lenToRead characters are replaced: "ABCDEF" read over with the two
      // characters "XY" becomes "XYCDEF".
      e = Fit(e, static_cast<std::size_t>(std::max(elemLen, lenToRead)));
      e.replace(0, s.size(), s);
    }
    sum += k;
    prev = r;
    p += k;
    firstRec = false;
    if (r <= 1) break;
  }
  RecordTest(false, Clamp(sum), count, "E 4 260", st);
  ZkFailed("XMRCBD", st);
}

void R1I1BD(int unit, std::span<std::int32_t> arr, std::string_view sizeName, int first,
            int& count, std::string_view prefix, std::string& st) {
  // With Incpar, a vector that does not fit is reported through INCPAR, which is given sizeName
  // and the size needed.
  ReadNum("R1I1BD", unit, arr, sizeName, first, count, prefix, SizeTest::Incpar, st);
}

void R1R1BD(int unit, std::span<float> arr, std::string_view sizeName, int first, int& count,
            std::string_view prefix, std::string& st) {
  ReadNum("R1R1BD", unit, arr, sizeName, first, count, prefix, SizeTest::Incpar, st);
}

void RD1I1B(int unit, std::span<std::int32_t> arr, int first, int& count,
            std::string_view prefix, std::string& st) {
  // With Code3240, a vector that does not fit fails an ordinary integer test instead, and sizeName
  // plays no part.
  ReadNum("RD1I1B", unit, arr, "", first, count, prefix, SizeTest::Code3240, st);
}

void RD1IRB(int unit, int size, std::span<std::int32_t> pos, std::span<float> val, int first,
            int& count, std::string& st) {
  size = std::min({size, static_cast<int>(pos.size()), static_cast<int>(val.size())});
  EntryTestsRead("RD1IRB", first, size, true, st);
  if (ZkIsErr(st)) return;
  // count is input as well as output. ReadVector overwrites it with the file's total before the
  // first record is stored, so the caller's value must be looked at now.
  bool items = count != 0;
  ReadVector("RD1IRB", unit, size, "", first, count, "    ", SizeTest::Code3240,
             [&](int p, int k, HaRecord& rec) {
               bool ok = true;
               if (items) {
                 ok = rec.Words(pos.data() + p - 1, static_cast<std::size_t>(k)) &&
                      rec.Words(val.data() + p - 1, static_cast<std::size_t>(k));
               }
               items = count != 0;
               return ok;
             },
             st);
}

void ZkReadPairRecords(std::string_view name, int unit, int size, int first, int& count,
                       const ZkPairSink& take, std::string& st) {
  // No array is passed in, so size serves purely as the limit that first and the file's total are
  // tested against.
  EntryTestsRead(name, first, size, true, st);
  if (ZkIsErr(st)) return;
  ReadVector(name, unit, size, "", first, count, "    ", SizeTest::Code3240,
             [&](int, int k, HaRecord& rec) -> int {
               // The pointers lead straight into the record, positions first and then values,
               // which spares a copy. The sink must be done with them when it returns and must not
               // expect them to be aligned.
               const unsigned char* pos = rec.Take(4 * static_cast<std::size_t>(k));
               const unsigned char* val = pos ? rec.Take(4 * static_cast<std::size_t>(k)) : nullptr;
               if (!val) return 1;
               // A sink that refuses returns false and must have set st itself, because ReadVector
               // then leaves without adding a message or status.
               return take(pos, val, k, st) ? 0 : 2;
             },
             st);
}

// ===== matrices ====================================================================

namespace {

// colStart(j): index in the source of row 1 of matrix column j; the rows of a
// column follow one another.
template <class T, class ColStart>
void WriteMatrix(std::string_view name, int unit, const T* src, ColStart colStart, int m, int n,
                 int cap, std::string_view prefix, std::string& st) {
  HaOutRecord rec;
  // Writes one record holding rows a to b of columns e to f. The ranges go into the header with
  // the full sizes, so a reader can place the block without knowing how the matrix was cut up.
  auto put = [&](int r, int a, int b, int e, int f) {
    rec.Clear();
    rec.Chars(prefix).I32(r).I32(m).I32(n).I32(a).I32(b).I32(e).I32(f);
    for (int j = e; j <= f && b >= a; ++j)
      rec.Words(src + colStart(j) + (a - 1), static_cast<std::size_t>(b - a + 1));
    if (rec.Write(unit, st)) return true;
    PERETM(name, st);
    return false;
  };
  // An empty matrix still gets one record, so its sizes reach the reader. Its empty direction is
  // given as the range 1 to 0, and no elements follow.
  if (m == 0 || n == 0) {
    put(1, 1, m, 1, n);
    return;
  }
  if (cap >= m) {
    // When a whole column fits, records hold as many whole columns as possible: m = 3, n = 10 and
    // cap = 10 give k = 3 and r = 4, for columns 1-3, 4-6, 7-9 and 10.
    int k = cap / m;
    int r = (n - 1) / k + 1;
    for (int c = 1; c <= n; c += k) {
      int w = std::min(k, n - c + 1);
      if (!put(r, 1, m, c, c + w - 1)) return;
      --r;
    }
    TSTEQI(r, 0, "E 4 210", st);
  } else {
    // A column longer than a record is cut into q pieces, and no record crosses into the next
    // column. For m = 25, cap = 10 and n = 2, q is 3 and r is 6, with rows 1-10, 11-20 and 21-25
    // of either column. The product is made in 64 bits because it can exceed an int.
    long long q = (m - 1) / cap + 1;
    long long r = q * n;
    for (int c = 1; c <= n; ++c) {
      for (int a = 1; a <= m; a += cap) {
        int w = std::min(cap, m - a + 1);
        if (!put(Clamp(r), a, a + w - 1, c, c)) return;
        --r;
      }
    }
    TSTEQI(Clamp(r), 0, "E 4 310", st);
  }
  if (ZkIsErr(st)) {
    ZKPGER();
    PERETM(name, st);
  }
}

bool EntryFail(std::string_view name, std::string& st) {
  if (!ZkIsErr(st)) return false;
  ZKPGER();
  PERETM(name, st);
  return true;
}

// fits(M, N) is the size test on the first record (its code and message);
// colStart(j, M) the index in the destination of row 1 of column j.
template <class T, class Fits, class ColStart>
void ReadMatrix(std::string_view name, int unit, T* dst, Fits fits, ColStart colStart, int& rows,
                int& cols, std::string_view prefix, std::string& st) {
  long long v = 0;
  int prev = 0;
  bool firstRec = true;
  HaRecord rec;
  while (true) {
    int rc = rec.ReadInPlace(unit);
    std::string pre;
    std::int32_t h[7] = {};
    if (rc == 0 && !(rec.Chars(prefix.size(), pre) && rec.Words(h, 7))) rc = kHarrecBadRec;
    if (rc != 0) {
      HaReadFail(unit, rc, st);
      PERETM(name, st);
      return;
    }
    auto [r, M, N, a, b, e, f] = std::tuple(h[0], h[1], h[2], h[3], h[4], h[5], h[6]);
    // True means that the test failed and the caller must return, which is why the calls below can
    // be joined with ||.
    auto test = [&](bool le, int x, int y, const char* code) {
      RecordTest(le, x, y, code, st);
      return ZkFailed(name, st);
    };
    if (ZkIsErr(st)) return;
    TSTEQC(pre, prefix, "E 2 205", st);
    if (ZkFailed(name, st)) return;
    if (!firstRec && test(false, r, prev - 1, "E 2 210")) return;
    // The tests up to the column limit prove that the block lies inside an M by N matrix, so its
    // indices can be used for storing further down.
    if (test(true, 1, a, "E 2 220") || test(true, 1, e, "E 2 230")) return;
    if (test(true, 0, M, "E 2 280") || test(true, 0, N, "E 2 290")) return;
    // An empty matrix's range is empty: it ends just before it starts.
    if (test(true, M > 0 ? a : a - 1, b, "E 2 240")) return;
    if (test(true, N > 0 ? e : e - 1, f, "E 2 250")) return;
    if (test(true, b, M, "E 2 260") || test(true, f, N, "E 2 270")) return;
    if (firstRec) {
      // The sizes are handed to the caller before the fit is tested, so they are known even when
      // the matrix is refused.
      rows = M;
      cols = N;
      if (!fits(M, N)) return;
    }
    // The fit was tested for the first record's sizes alone, and colStart may use M as its step,
    // so later records must repeat the same sizes.
    if (test(false, M, rows, "E 3 330") || test(false, N, cols, "E 3 340")) return;
    long long nr = std::max(0LL, static_cast<long long>(b) - a + 1), nc = std::max(0LL, static_cast<long long>(f) - e + 1);
    // The length is checked for the whole block at once, so a short record stores nothing. Rows
    // 4-6 of columns 2-3 need 3 * 2 * 4 = 24 bytes.
    if (static_cast<long long>(rec.Left()) < nr * nc * 4) {
      HaReadFail(unit, kHarrecBadRec, st);
      PERETM(name, st);
      return;
    }
    for (int j = e; j <= f && nr > 0; ++j)
      rec.Words(dst + colStart(j, M) + (a - 1), static_cast<std::size_t>(nr));
    prev = r;
    v += nr * nc;
    firstRec = false;
    if (r <= 1) break;
  }
  // The blocks together must hold as many elements as the matrix; a chain that ends early fails
  // here.
  RecordTest(false, Clamp(v), Clamp(static_cast<long long>(rows) * cols), "E 4 360", st);
  ZkFailed(name, st);
}

template <class T>
void Xw1(std::string_view name, int unit, std::span<const T> arr, int s, int m, int n, int recl,
         std::string_view prefix, std::string& st) {
  TSTLEI(0, m, "E 1 120", st);
  if (EntryFail(name, st)) return;
  TSTLEI(0, n, "E 1 130", st);
  if (EntryFail(name, st)) return;
  // An empty matrix takes no elements from the array, so s is not tested for it.
  if (m > 0 && n > 0) {
    TSTLEI(1, s, "E 1 110", st);
    if (EntryFail(name, st)) return;
    long long last = static_cast<long long>(s) + static_cast<long long>(m) * n - 1;
    TSTLEI(Clamp(last), static_cast<int>(std::min<std::size_t>(arr.size(), INT_MAX)), "E 1 140",
           st);
    // Clamp can hide an overrun when both numbers are beyond int: last = 2147483650 and 2147483648
    // elements both become 2147483647 and pass. The comparison in 64 bits catches this.
    if (last > static_cast<long long>(arr.size()) && !ZkIsErr(st)) st = "E--TYPE: 1  POSITION: 140";
    if (EntryFail(name, st)) return;
  }
  TSTLEI(1, recl - 9, "E 1 150", st);
  if (EntryFail(name, st)) return;
  // The matrix lies packed from position s with m elements per column: for s = 5 and m = 3, column
  // 2 starts at index 4 + 3 = 7.
  WriteMatrix(name, unit, arr.data(), [&](int j) { return static_cast<long long>(s - 1) + static_cast<long long>(j - 1) * m; },
              m, n, recl - 9, prefix, st);
}

template <class T>
void Xw2(std::string_view name, int unit, int d1, int d2, std::span<const T> arr, int r0, int c0,
         int m, int n, int recl, std::string_view prefix, std::string& st) {
  TSTLEI(0, m, "E 1 150", st);
  if (EntryFail(name, st)) return;
  TSTLEI(0, n, "E 1 160", st);
  if (EntryFail(name, st)) return;
  // The row position matters only if there are rows, and the column position only if there are
  // columns, so the two are tested apart.
  if (m > 0) {
    TSTLEI(1, r0, "E 1 110", st);
    if (EntryFail(name, st)) return;
    TSTLEI(r0, d1, "E 1 130", st);
    if (EntryFail(name, st)) return;
    TSTLEI(Clamp(static_cast<long long>(r0) + m - 1), d1, "E 1 170", st);
    if (EntryFail(name, st)) return;
  }
  if (n > 0) {
    TSTLEI(1, c0, "E 1 120", st);
    if (EntryFail(name, st)) return;
    TSTLEI(c0, d2, "E 1 140", st);
    if (EntryFail(name, st)) return;
    TSTLEI(Clamp(static_cast<long long>(c0) + n - 1), d2, "E 1 180", st);
    if (EntryFail(name, st)) return;
  }
  TSTLEI(1, recl - 9, "E 1 190", st);
  if (EntryFail(name, st)) return;
  // The span has to cover the declared d1 by d2 array in full, even if the block itself would end
  // earlier.
  if (m > 0 && n > 0 && static_cast<long long>(d1) * d2 > static_cast<long long>(arr.size())) {
    st = "E-Array smaller than its declared sizes";
    EntryFail(name, st);
    return;
  }
  WriteMatrix(name, unit, arr.data(),
              [&](int j) {
                // The step between columns is the declared d1, not the m rows written. With d1 =
                // 10, r0 = 3 and c0 = 2, column 1 of the block starts at index 2 + 10 * 1 = 12.
                return static_cast<long long>(r0 - 1) + static_cast<long long>(d1) * (c0 + j - 2);
              },
              m, n, recl - 9, prefix, st);
}

template <class T>
void Xr1(std::string_view name, int unit, std::span<T> arr, int s, int& rows, int& cols,
         std::string_view prefix, std::string& st) {
  // Only the lower limit can be tested now; how far the matrix reaches is known once the first
  // record has given its sizes.
  TSTLEI(1, s, "E 1 110", st);
  if (ZkFailed(name, st)) return;
  long long size = static_cast<long long>(arr.size());
  ReadMatrix(name, unit, arr.data(),
             [&](int M, int N) {
               // An empty matrix ends at s - 1, so it is accepted even with s one past the end of
               // the array.
               long long last = static_cast<long long>(s) + static_cast<long long>(M) * N - 1;
               TSTLEI(Clamp(last), Clamp(size), "E 3 310", st);
               if (!ZkIsErr(st) && last > size) st = "E--TYPE: 3  POSITION: 310";
               return !ZkFailed(name, st);
             },
             [&](int j, int M) { return static_cast<long long>(s - 1) + static_cast<long long>(j - 1) * M; },
             rows, cols, prefix, st);
}

template <class T>
void Xr2(std::string_view name, int unit, int d1, int d2, std::span<T> arr, int r0, int c0,
         int& rows, int& cols, std::string_view prefix, std::string& st) {
  TSTLEI(1, r0, "E 1 110", st);
  if (ZkFailed(name, st)) return;
  TSTLEI(1, c0, "E 1 120", st);
  if (ZkFailed(name, st)) return;
  ReadMatrix(name, unit, arr.data(),
             [&](int M, int N) {
               // The block is placed with its first element at row r0 and column c0, and it must
               // end within the declared sizes. Elements of the array outside the block are left
               // as they were.
               TSTLEI(Clamp(static_cast<long long>(r0) + M - 1), d1, "E 3 310", st);
               if (ZkFailed(name, st)) return false;
               TSTLEI(Clamp(static_cast<long long>(c0) + N - 1), d2, "E 3 320", st);
               if (ZkFailed(name, st)) return false;
               if (M > 0 && N > 0 &&
                   static_cast<long long>(d1) * d2 > static_cast<long long>(arr.size())) {
                 st = "E-Array smaller than its declared sizes";
                 ZKPGER();
                 PERETM(name, st);
                 return false;
               }
               return true;
             },
             [&](int j, int) {
               return static_cast<long long>(r0 - 1) + static_cast<long long>(d1) * (c0 + j - 2);
             },
             rows, cols, prefix, st);
}

}  // namespace

// The records do not say whether they hold integers or reals; both are copied as four-byte words,
// so the reader called must match the writer by agreement.
void XW1I2B(int unit, std::span<const std::int32_t> arr, int s, int m, int n, int recl,
            std::string_view prefix, std::string& st) {
  Xw1("XW1I2B", unit, arr, s, m, n, recl, prefix, st);
}
void XW1R2B(int unit, std::span<const float> arr, int s, int m, int n, int recl,
            std::string_view prefix, std::string& st) {
  Xw1("XW1R2B", unit, arr, s, m, n, recl, prefix, st);
}
void XW2I2B(int unit, int d1, int d2, std::span<const std::int32_t> arr, int r0, int c0, int m,
            int n, int recl, std::string_view prefix, std::string& st) {
  Xw2("XW2I2B", unit, d1, d2, arr, r0, c0, m, n, recl, prefix, st);
}
void XW2R2B(int unit, int d1, int d2, std::span<const float> arr, int r0, int c0, int m, int n,
            int recl, std::string_view prefix, std::string& st) {
  Xw2("XW2R2B", unit, d1, d2, arr, r0, c0, m, n, recl, prefix, st);
}
// The file holds row and column ranges and no array positions, so this packed reader and the
// XR2I2B form can both read what either kind of writer wrote.
void XR2I1B(int unit, std::span<std::int32_t> arr, int s, int& rows, int& cols,
            std::string_view prefix, std::string& st) {
  Xr1("XR2I1B", unit, arr, s, rows, cols, prefix, st);
}
void XR2R1B(int unit, std::span<float> arr, int s, int& rows, int& cols, std::string_view prefix,
            std::string& st) {
  Xr1("XR2R1B", unit, arr, s, rows, cols, prefix, st);
}
void XR2I2B(int unit, int d1, int d2, std::span<std::int32_t> arr, int r0, int c0, int& rows,
            int& cols, std::string_view prefix, std::string& st) {
  Xr2("XR2I2B", unit, d1, d2, arr, r0, c0, rows, cols, prefix, st);
}
// d1 and d2 describe the caller's array and need not equal the matrix on the file, whose sizes
// come back in rows and cols.
void XR2R2B(int unit, int d1, int d2, std::span<float> arr, int r0, int c0, int& rows, int& cols,
            std::string_view prefix, std::string& st) {
  Xr2("XR2R2B", unit, d1, d2, arr, r0, c0, rows, cols, prefix, st);
}

}  // namespace kx
