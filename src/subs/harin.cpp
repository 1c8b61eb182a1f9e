/*
 * Finds headers on header-array files, decodes the descriptor record that follows a header, counts
 * or skips records, and loads real arrays with their set information into caller storage. The
 * state shared between calls is the file position of the unit: a successful search leaves it just
 * after the header record, where the descriptor reader expects to start, and several readers then
 * step back two records so the header can be read again. Array data comes as records that carry a
 * count running down to 1, which the readers check as they go. Set information takes two calls on
 * one ZkSetInfo, first for the describing record and then for the element names. Failures travel
 * in the status string st, which is tested after a call before the next step is taken.
 */
#include "subs/harin.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "subs/harrec.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

// Stands for a record that was read but is too short for the fields expected in it, so that it
// takes the same error path as a failed read.
constexpr int kBadRec = kRtErrBadRecord;

// The largest of p - 1 over the k positions at pb, taken unsigned: a position
// below 1 wraps past any array's size, so one comparison with the size checks
// every position of a record.
std::uint32_t MaxPlaceIndex(const unsigned char* pb, int k) {
  // Positions 3, 1 and 7 give 6, while a position of 0 gives 2^32 - 1. With k at 0 the result is
  // 0, which looks like a valid position 1, so the caller has to rule out empty records itself.
  std::uint32_t m = 0;
  int i = 0;
#if defined(__SSE2__)
  if (k >= 8) {
    // Unsigned order as signed order of the values with their top bit flipped.
    const __m128i flip = _mm_set1_epi32(INT32_MIN), one = _mm_set1_epi32(1);
    // In flipped form the smallest unsigned value, 0, is the bit pattern of flip, so both running
    // maxima start at zero.
    __m128i a = flip, b = flip;
    // SSE2 compares 32-bit lanes only as signed numbers and has no 32-bit maximum, so the larger
    // value is picked through the comparison mask.
    auto larger = [](__m128i x, __m128i y) {
      const __m128i gt = _mm_cmpgt_epi32(x, y);
      return _mm_or_si128(_mm_and_si128(gt, x), _mm_andnot_si128(gt, y));
    };
    // Eight positions are taken at a time in two separate accumulators. With k = 19 this loop
    // covers indices 0 to 15 and the scalar loop below takes 16 to 18.
    for (; i + 8 <= k; i += 8) {
      // The positions lie at an arbitrary byte offset inside a record, so the load must not assume
      // alignment.
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 4 * i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 4 * i + 16));
      a = larger(_mm_xor_si128(_mm_sub_epi32(x, one), flip), a);
      b = larger(_mm_xor_si128(_mm_sub_epi32(y, one), flip), b);
    }
    alignas(16) std::uint32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), b);
    // Flipping the top bit again turns each lane back into its unsigned value before the final
    // comparison.
    for (std::uint32_t v : lanes) m = std::max(m, v ^ 0x80000000u);
  }
#endif
  for (; i < k; ++i) {
    std::uint32_t p;
    // Copying the bytes avoids reading an integer through a pointer that may not be aligned for
    // it.
    std::memcpy(&p, pb + 4 * i, 4);
    m = std::max(m, p - 1);
  }
  return m;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be cast
  // first.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// An empty string also counts as blank; a tab does not.
bool AllBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// First n characters of the record, blank-padded when the record is shorter.
std::string Lead(const HaRecord& rec, std::size_t n) {
  const auto& b = rec.Bytes();
  std::string s(reinterpret_cast<const char*>(b.data()), std::min(n, b.size()));
  s.resize(n, ' ');
  return s;
}

// Two passes over the file, the second from its start. Returns 1 found (file
// after the header record), 0 absent (file at its end, not rewound), -1 failure
// (rc holds the read status).
template <class Match>
int TwoPass(int unit, std::size_t n, Match match, std::string& text, int& rc, std::string& st) {
  // The first pass starts at the current position, so headers asked for in file order are found
  // without a rewind, and the second covers what lay before it. Besides the results above, -2
  // means the rewind between the passes failed; st is already set then and rc holds no read error
  // to report.
  HaRecord rec;
  for (int pass = 1;; ) {
    rc = rec.Read(unit);
    if (rc == kRtEof) {
      if (pass == 2) return 0;
      ZKREW(unit, st);
      if (ZkIsErr(st)) return -2;
      pass = 2;
      continue;
    }
    if (rc != 0) return -1;
    text = Lead(rec, n);
    // The test sees the start of data records too, not just of header records. Descriptors begin
    // with four blanks, so an all-blank name would match one of them.
    if (match(text)) return 1;
  }
}

}  // namespace

// ===== searches ====================================================================

void PS4BFS(int unit, std::string_view header, int& found, std::string& st) {
  // The comparison ignores case. When the header is found the file stands right after its record,
  // ready for RDR2HA; when it is absent the file is rewound and found stays 0 without an error, so
  // callers must test found as well as st.
  found = 0;
  if (header.size() != 4) return ZkStopWith("PS4BFS", "E-HEADER HAS WRONG LENGTH", false, st);
  if (AllBlank(header)) return ZkStopWith("PS4BFS", "E-INVALID HEADER: ALL BLANKS", false, st);
  std::string want = Upper(header), text;
  int rc = 0;
  int r = TwoPass(unit, 4, [&](const std::string& t) { return Upper(t) == want; }, text, rc, st);
  // The failed rewind has already set st, so only the routine name is added here; a read failure
  // below must first be turned into a status from rc.
  if (r == -2) return (void)PERET("PS4BFS");
  if (r == -1) {
    ZKRERR(unit, rc, st);
    PERETM("PS4BFS", st);
    return;
  }
  if (r == 1) {
    found = 1;
    return;
  }
  ZKREW(unit, st);
  ZkPassed("PS4BFS", st);
}

namespace {
// Unlike PS4BFS this compares case exactly and takes a name of any length, matching it against
// that many leading characters of each record. The name "AB" therefore also matches a record
// starting "ABCD", and an empty name matches the first record read.
void SearchExact(std::string_view routine, int unit, std::string_view name, int& found,
                 bool rewindWhenAbsent, std::string& st) {
  found = 0;
  std::string want(name), text;
  int rc = 0;
  int r = TwoPass(unit, name.size(), [&](const std::string& t) { return t == want; }, text, rc, st);
  if (r == -2) return (void)PERET(routine);
  if (r == -1) {
    ZKTOWE('t', 0, 'x', "Header is: " + std::string(name));
    ZKRERR(unit, rc, st);
    PERETM(routine, st);
    return;
  }
  if (r == 1) {
    found = 1;
    return;
  }
  // Without the rewind the file stays at its end after a failed search; POSFIL accepts that
  // because it goes on to report an error.
  if (rewindWhenAbsent) {
    ZKREW(unit, st);
    ZkPassed(routine, st);
  }
}
}  // namespace

void PSFILS(int unit, std::string_view name, int& found, std::string& st) {
  SearchExact("PSFILS", unit, name, found, true, st);
}

// Here an absent name is an error, whereas PSFILS reports it through found. On success the file
// stands after the matching record.
void POSFIL(int unit, std::string_view name, std::string& st) {
  int found = 0;
  SearchExact("POSFIL", unit, name, found, false, st);
  if (ZkIsErr(st) || found) return;
  ZKTO2(" ?? while searching unit number %i,", "\n  unable to find header '%s'.", name, "", unit, 0,
        st);
  ZKTUN(unit);
  if (ZkPassed("POSFIL", st)) return;
  ZkStopWith("POSFIL", "E--TYPE: 5", false, st);
}

// Returns in nameFound the spelling stored on the file, which can differ from name when case is
// ignored. It is filled with blanks of the same length first, so it has a defined value when
// nothing matches.
void PSFIL2(int unit, std::string_view name, bool ignoreCase, bool required, int& found,
            std::string& nameFound, std::string& st) {
  found = 0;
  nameFound.assign(name.size(), ' ');
  if (name.size() > 256) return ZkStopWith("PSFIL2", "E-LENCH too large", true, st);
  std::string want = ignoreCase ? Upper(name) : std::string(name), text;
  int rc = 0;
  int r = TwoPass(unit, name.size(),
                  [&](const std::string& t) { return (ignoreCase ? Upper(t) : t) == want; }, text,
                  rc, st);
  if (r == -2) return (void)PERET("PSFIL2");
  if (r == -1) {
    ZKRERR(unit, rc, st);
    PERETM("PSFIL2", st);
    return;
  }
  if (r == 1) {
    found = 1;
    nameFound = text;
    return;
  }
  // The rewind comes before the test of required, so an optional name that is absent leaves the
  // file at its start.
  ZKREW(unit, st);
  if (ZkPassed("PSFIL2", st)) return;
  if (!required) return;
  ZKTO1("\n \\%\\% while searching unit number %i,", "", unit, st);
  ZKTOWE('t', 0, 'x', " unable to find header \"" + std::string(name) + "\".");
  if (ZkPassed("PSFIL2", st)) return;
  ZkStopWith("PSFIL2", "E-header \"" + std::string(name) + "\" not found", false, st);
}

// ===== descriptors =================================================================

void RDR2HA(int unit, std::string& type, std::string& storage, int limit, int& ndim,
            std::vector<std::int32_t>& dims, std::string& longName, std::string& st) {
  // The descriptor holds four blanks, a 2-character type, a 4-character storage method, a
  // 70-character long name, the number of dimensions and then that many 32-bit sizes. The file
  // must stand directly after the header record.
  HaRecord rec;
  int rc = rec.Read(unit);
  std::string prefix;
  std::int32_t nd = 0;
  if (rc == 0 && !(rec.Chars(4, prefix) && rec.Chars(2, type) && rec.Chars(4, storage) &&
                   rec.Chars(70, longName) && rec.I32(nd)))
    rc = kBadRec;
  ndim = nd;
  // The sizes are read before nd has been checked, so the count is clamped to keep a bad value
  // from sizing the vector. With limit 7, an nd of 9 reads seven sizes and an nd of -3 reads none;
  // the checks below then reject both.
  int take = std::clamp(nd, 0, std::max(limit, 0));
  dims.assign(static_cast<std::size_t>(take), 0);
  if (rc == 0 && !rec.Words(dims.data(), dims.size())) rc = kBadRec;
  if (rc == kRtEof) {
    ZKTO2("\n  ** END OF FILE reached during", "\n    a read statement from unit number %i.", "",
          "", unit, 0, st);
    return ZkStopWith("RDR2HA", "E--END OF FILE DURING READ", false, st);
  }
  if (rc != 0) {
    ZKTO2("\n  ** ERROR during read from unit number %i.", "\n     (IOSTAT value is %i.)", "",
          "", unit, rc, st);
    return ZkStopWith("RDR2HA", "E--READ ERROR", false, st);
  }
  TSTLEI(1, nd, "E 3 105", st);
  if (ZkFailed("RDR2HA", st)) return;
  TSTLEI(nd, limit, "E 3 110", st);
  if (ZkFailed("RDR2HA", st)) return;
  TSTEQC(prefix, "    ", "E 3 120", st);
  if (ZkFailed("RDR2HA", st)) return;
  // The number of dimensions is tested first because dims[0] and dims[1] exist only once nd is
  // known to be 2.
  auto need = [&](int dimsWanted, int d1min, int d2min, const char* c1, const char* c2,
                  const char* c3) {
    TSTEQI(nd, dimsWanted, c1, st);
    if (ZkFailed("RDR2HA", st)) return false;
    TSTLEI(d1min, dims[0], c2, st);
    if (ZkFailed("RDR2HA", st)) return false;
    TSTLEI(d2min, dims[1], c3, st);
    return !ZkFailed("RDR2HA", st);
  };
  if (type == "1C" || type == "2I" || type == "2R") {
    if (storage != "FULL") return ZkStopWith("RDR2HA", "E-UNEXPECTED STORAGE METHOD", false, st);
    // Character data may have zero strings but needs a second dimension of at least 1; the integer
    // and real matrices may be empty in either dimension.
    if (type == "1C") need(2, 0, 1, "E 3 230", "E 3 240", "E 3 250");
    else need(2, 0, 0, "E 3 330", "E 3 340", "E 3 350");
  } else if (type == "RE" || type == "RL") {
    if (storage != "FULL" && storage != "SPSE")
      return ZkStopWith("RDR2HA", "E-UNEXPECTED STORAGE METHOD", false, st);
    // RE and RL arrays may have from one dimension up to limit, so each size is tested instead of
    // a fixed pair. A size of zero is accepted.
    for (std::int32_t d : dims)
      if (d < 0) return ZkStopWith("RDR2HA", "E-UNEXPECTED SIZE OF DATA", false, st);
  } else {
    ZkStopWith("RDR2HA", "E-UNEXPECTED DATA TYPE", false, st);
  }
}

// Optionally searches for the header, then reduces the descriptor to a type letter, up to seven
// sizes and an element count. With search off, the file must already stand at the descriptor.
// Without stepBack it ends up at the first data record.
void HAHMD7(int unit, std::string_view header, bool search, bool stepBack, bool checkType,
            char expected, char& typeFound, ZkDims7& dims, std::int64_t& total, std::string& st) {
  if (header.size() != 4) return ZkStopWith("HAHMD7", "E-UNEXPECTED HEADER LENGTH", true, st);
  if (search) {
    int found = 0;
    PS4BFS(unit, header, found, st);
    if (ZkPassed("HAHMD7", st)) return;
    if (!found) {
      ZKTO1("\n There is no header '%s' on the file.", header, 0, st);
      return ZkStopWith("HAHMD7", "E-HEADER NOT FOUND", false, st);
    }
  }
  std::string type, storage, longName;
  int nd = 0;
  std::vector<std::int32_t> d;
  RDR2HA(unit, type, storage, 7, nd, d, longName, st);
  if (ZkPassed("HAHMD7", st)) return;
  // For character data the total counts strings, not characters: sizes 50 and 12 give 50. Only
  // dims[0] and dims[1] are set here, so the other entries keep what the caller put there.
  if (type == "1C") {
    typeFound = 'c';
    total = d[0];
    dims[0] = d[0];
    dims[1] = d[1];
  } else {
    typeFound = type == "2I" ? 'i' : 'r';
    total = 1;
    for (int i = 0; i < 7; ++i) {
      // Unused dimensions become 1, so code that loops over all seven works for fewer. Sizes 4, 5,
      // 6 give 4, 5, 6, 1, 1, 1, 1 and a total of 120.
      dims[static_cast<std::size_t>(i)] = i < nd ? d[static_cast<std::size_t>(i)] : 1;
      total *= dims[static_cast<std::size_t>(i)];
    }
  }
  if (stepBack) {
    // The two records are the descriptor and the header before it, so the next read returns the
    // header record again.
    ZKBSP(unit, 2, st);
    if (ZkPassed("HAHMD7", st)) return;
  }
  // The type is checked last, so typeFound, dims and total are already filled in when a mismatch
  // is reported.
  if (checkType) {
    int same = 0;
    ZKCDT(expected, typeFound, same, st);
    if (ZkPassed("HAHMD7", st)) return;
    if (!same) ZkStopWith("HAHMD7", "E-Unexpected data type", false, st);
  }
}

// Searches for the header and leaves the file in front of its record, so a following search or
// read can start from there.
void HAHMD1(int unit, std::string_view header, std::int64_t& total, std::string& st) {
  char t = ' ';
  ZkDims7 d{};
  HAHMD7(unit, header, true, true, false, 'r', t, d, total, st);
  ZkPassed("HAHMD1", st);
}

// For use directly after a successful search, with the file at the descriptor. The name passed on
// serves only to satisfy the length test, as search is off. Stepping back two records leaves the
// file before the header.
void HAHMD0(int unit, std::int64_t& total, std::string& st) {
  char t = ' ';
  ZkDims7 d{};
  HAHMD7(unit, "?   ", false, true, false, 'r', t, d, total, st);
  ZkPassed("HAHMD0", st);
}

void RHMDV2(int unit, std::string_view readStyle, std::string_view header, bool required,
            int& found, std::int64_t& total, std::string& st) {
  PS4BFS(unit, header, found, st);
  if (ZkPassed("RHMDV2", st)) return;
  if (!found) {
    // The total is set to -1 before required is looked at, which lets a caller tell an absent
    // header from an array with zero elements.
    total = -1;
    if (!required) return;
    ZKTO1("Header \"%t\" not found.", header, 0, st);
    return ZkStopWith("RHMDV2", "E-Header not found", true, st);
  }
  // The two styles leave the file in different places: "ha" ends before the header record, "4b"
  // after the whole array, since RHMD1 does not step back.
  if (readStyle == "ha") HAHMD0(unit, total, st);
  else if (readStyle == "4b") RHMD1(unit, true, total, st);
  else return ZkStopWith("RHMDV2", "E-Unexpected ReadStyle:" + std::string(readStyle), true, st);
  ZkPassed("RHMDV2", st);
}

// Takes the size from the first data record, which holds an optional 4-character prefix, the
// number of records in the array and the number of items. The file ends either before that record
// or after the last record of the array.
void RHMD1V2(int unit, bool blankPrefix, bool stepBack, std::int64_t& total, std::string& st) {
  HaRecord rec;
  int rc = rec.Read(unit);
  std::string pre;
  std::int32_t count = 0, items = 0;
  if (rc == 0 && !((!blankPrefix || rec.Chars(4, pre)) && rec.I32(count) && rec.I32(items)))
    rc = kBadRec;
  if (rc != 0) {
    if (rc == kRtEof) ZKEOFE(unit, st);
    else ZKRERR(unit, rc, st);
    PERETM("RHMD1V2", st);
    return;
  }
  total = items;
  if (stepBack) {
    ZKBSP(unit, 1, st);
    ZkPassed("RHMD1V2", st);
    return;
  }
  // A first count of 4 is followed by records numbered 3, 2 and 1, which the skipping routines
  // accept as a complete array of three. With a count of 1 this record was the last, and nothing
  // may be skipped.
  if (count >= 2) {
    // The records after this one form an array of count - 1 records of their own.
    if (blankPrefix) SKARB(unit, 1, "    ", st);
    else SKAR(unit, 1, st);
    ZkPassed("RHMD1V2", st);
  }
}

void RHMD1(int unit, bool blankPrefix, std::int64_t& total, std::string& st) {
  RHMD1V2(unit, blankPrefix, false, total, st);
  ZkPassed("RHMD1", st);
}

// Accepts only two-dimensional FULL arrays of type 1C, 2I or 2R. On success the file stands before
// the header record again; when the header is absent, type, sizes and long name are left as they
// were.
void FNDARR(int unit, std::string_view header, std::string& type, int& dim1, int& dim2,
            std::string& longName, int& found, std::string& st) {
  if (header.size() != 4) return ZkStopWith("FNDARR", "E-UNEXPECTED HEADER LENGTH", false, st);
  if (AllBlank(header)) return ZkStopWith("FNDARR", "E-HEADER CANNOT BE ALL BLANKS", false, st);
  PS4BFS(unit, header, found, st);
  if (ZkPassed("FNDARR", st) || !found) return;
  std::string storage;
  int nd = 0;
  std::vector<std::int32_t> d;
  RDR2HA(unit, type, storage, 7, nd, d, longName, st);
  if (ZkPassed("FNDARR", st)) return;
  if (type != "1C" && type != "2I" && type != "2R")
    return ZkStopWith("FNDARR", "E-UNEXPECTED DATA TYPE", false, st);
  if (storage != "FULL") return ZkStopWith("FNDARR", "E-UNEXPECTED STORAGE METHOD", false, st);
  dim1 = d.size() > 0 ? d[0] : 0;
  dim2 = d.size() > 1 ? d[1] : 0;
  if (dim1 < 0 || dim2 < (type == "1C" ? 1 : 0))
    return ZkStopWith("FNDARR", "E-UNEXPECTED SIZE OF DATA", false, st);
  ZKBSP(unit, 2, st);
  ZkPassed("FNDARR", st);
}

// Counts the records whose first four characters are not all blank, which relies on data records
// starting with four blanks. The file is left at its end, unlike after LSTHD2.
void HAHMA(int unit, int& count, std::string& st) {
  count = 0;
  ZKREW(unit, st);
  if (ZkPassed("HAHMA", st)) return;
  HaRecord rec;
  while (true) {
    int rc = rec.Read(unit);
    if (rc == kRtEof) return;
    if (rc != 0) {
      ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)",
            "", "", unit, rc, st);
      return ZkStopWith("HAHMA", "E--READ ERROR", false, st);
    }
    if (!AllBlank(Lead(rec, 4))) ++count;
  }
}

// Lists header names in file order, a repeated name once for each occurrence, and rewinds the file
// afterwards. With countOnly set, headers is not written and may be empty.
void LSTHD2(int unit, bool countOnly, int capacity, std::string_view capName,
            std::vector<std::string>& headers, int& count, std::string& st) {
  count = 0;
  ZKREW(unit, st);
  if (ZkPassed("LSTHD2", st)) return;
  // The caller's capacity is cut to the real size of the vector, so the check before each store
  // also protects the indexing.
  capacity = std::min(capacity, static_cast<int>(headers.size()));
  HaRecord rec;
  while (true) {
    int rc = rec.Read(unit);
    if (rc == kRtEof) break;
    if (rc != 0) {
      ZKRERR(unit, rc, st);
      PERETM("LSTHD2", st);
      return;
    }
    std::string h = Lead(rec, 4);
    if (AllBlank(h)) continue;
    ++count;
    if (!countOnly) {
      // The new count is checked before the name is stored, so a full list ends in an error
      // instead of a write past its end.
      INCPAR(count, capacity, capName, st);
      if (ZkPassed("LSTHD2", st)) return;
      headers[static_cast<std::size_t>(count - 1)] = h;
    }
  }
  ZKREW(unit, st);
  ZkPassed("LSTHD2", st);
}

namespace {
void SkipArrays(std::string_view name, int unit, int arrays, bool withPrefix,
                std::string_view prefix, std::string& st) {
  // At least one array must be asked for, so callers with possibly none, such as RDHSE, test for
  // that before calling.
  TSTLEI(1, arrays, "E 1 110", st);
  if (ZkFailed(name, st)) return;
  HaRecord rec;
  auto read = [&](std::int32_t& n, std::string& pre) {
    int rc = rec.Read(unit);
    // The prefix is read with the length of the one expected, so the number is taken from the
    // right offset for prefixes of any length.
    if (rc == 0 && !((!withPrefix || rec.Chars(prefix.size(), pre)) && rec.I32(n))) rc = kBadRec;
    if (rc == 0) return true;
    if (rc == kRtEof) ZKEOFE(unit, st);
    else {
      if (withPrefix) {
        std::string ms;
        // The message gets its own status string so that st is left for the read error reported
        // next.
        ZKTO1("23700:tfilpb=\"%t\"", pre, 0, ms);
      }
      ZKRERR(unit, rc, st);
    }
    PERETM(name, st);
    return false;
  };
  // Each array is a run of records counting down to 1, and every step is checked so that a damaged
  // or misplaced file is noticed at once. An array of four records is read as 4, then 3 and 2 in
  // the inner loop, then 1 below it.
  for (int a = 0; a < arrays; ++a) {
    std::int32_t n = 0, prev = 0;
    std::string pre;
    if (!read(n, pre)) return;
    if (withPrefix) {
      TSTEQC(pre, prefix, "E 2 115", st);
      if (ZkFailed(name, st)) return;
    }
    TSTLEI(1, n, "E 2 120", st);
    if (ZkFailed(name, st)) return;
    // A single-record array is complete here; reading on would consume the start of the next one.
    if (n == 1) continue;
    prev = n;
    // The first and last records are handled outside the loop, so n = 2 runs it zero times.
    for (int i = 0; i < n - 2; ++i) {
      std::int32_t c = 0;
      if (!read(c, pre)) return;
      TSTEQI(c, prev - 1, "E 2 130", st);
      if (ZkFailed(name, st)) return;
      if (withPrefix) {
        TSTEQC(pre, prefix, "E 2 125", st);
        if (ZkFailed(name, st)) return;
      }
      prev = c;
    }
    // The last record must both continue the countdown and be 1. The separate check codes show
    // which of the tests failed.
    std::int32_t c = 0;
    if (!read(c, pre)) return;
    TSTEQI(c, prev - 1, "E 2 140", st);
    if (ZkFailed(name, st)) return;
    TSTEQI(c, 1, "E 2 150", st);
    if (ZkFailed(name, st)) return;
    if (withPrefix) {
      TSTEQC(pre, prefix, "E 2 135", st);
      if (ZkFailed(name, st)) return;
    }
  }
}
}  // namespace

void SKARB(int unit, int arrays, std::string_view prefix, std::string& st) {
  SkipArrays("SKARB", unit, arrays, true, prefix, st);
}
void SKAR(int unit, int arrays, std::string& st) { SkipArrays("SKAR", unit, arrays, false, "", st); }

// A mismatch between two known letters is not an error here: same becomes 0, a message is shown,
// and the caller decides. Only a letter other than r, i or c sets an error, and same is then left
// untouched.
void ZKCDT(char expected, char found, int& same, std::string& st) {
  auto spell = [](char c) -> const char* {
    switch (c) {
      case 'r': return "real     ";
      case 'i': return "integer  ";
      case 'c': return "character";
      default: return nullptr;
    }
  };
  if (!spell(expected)) return ZkStopWith("ZKCDT", "E-Unexpected EXTP", true, st);
  if (found == expected) {
    same = 1;
    return;
  }
  if (!spell(found)) return ZkStopWith("ZKCDT", "E-Unexpected NEWTP", true, st);
  same = 0;
  // The message uses a status of its own, so st reaches the caller unchanged on a mismatch.
  std::string ms;
  ZKTO2(" \nExpected %t data but found %t data on the file.", "\\x", spell(expected), spell(found),
        0, 0, ms);
}

void CKHLN(std::string_view header, std::string_view longName, std::string& longName70,
           std::string& st, int declaredLen) {
  if (header.size() != 4) {
    ZKTO2("\n Headers on Header Array files must have exactly %i%s", "\\x", " characters,", "", 4, 0,
          st);
    ZKTO2("  but, in one call to subroutine '%t', the", "\n   header '%t' has %i characters.",
          "CKHLN", header, static_cast<int>(header.size()), 0, st);
    return ZkStopWith("CKHLN", "E-UNEXPECTED HEADER LENGTH", false, st);
  }
  if (AllBlank(header)) {
    ZKTO1("  ** ERROR in subroutine '%t'.", "CKHLN", 0, st);
    ZKTO2("   When called in that subroutine, the variable HEADER%s\n", "\\x",
          "    contained only blank characters.", "", 0, 0, st);
    ZKTO("   This is not a valid header.", st);
    return ZkStopWith("CKHLN", "E-INVALID HEADER", false, st);
  }
  // A negative declaredLen means the length of longName itself is used. A declared length of 80
  // gives the warning even if the text passed is shorter.
  int len = declaredLen < 0 ? static_cast<int>(longName.size()) : declaredLen;
  longName70 = ZkPad(longName, 70);
  if (len > 70) {
    ZKTO("\n  \\%\\%WARNING **", st);
    ZKTO2("\n Long names on Header Array files must have exactly %i%s", "\\x", " characters,", "", 70,
          0, st);
    ZKTO2("  but, in one call to subroutine '%t', the", "\n   long name has %i characters.", "CKHLN",
          "", len, 0, st);
    ZKTO1(" It has been truncated to:\n   '%t'.", longName70, 0, st);
    ZKTO("  ** END OF WARNING **", st);
    int one = 1;
    ZKWRN("in", one);
    // The warning status must not replace an error that is already in st.
    if (!ZkIsErr(st)) st = "W-Long name truncated";
  }
}

// ===== real arrays =================================================================

bool ZkFileHolds(int unit, std::int64_t n, std::int64_t bytesEach) {
  // Answers false only when the file surely has too few bytes left; an empty request or an unknown
  // remaining size counts as fitting. A true result is therefore no promise that the read will
  // succeed.
  if (n <= 0 || bytesEach <= 0) return true;
  std::int64_t left = 0;
  if (RtBytesLeft(unit, left) != 0) return true;
  // Dividing avoids the overflow that n * bytesEach could cause. With 1000 bytes left and 4 bytes
  // each, n may be at most 250.
  return n <= left / bytesEach;
}

std::int64_t ZkDimsProduct(const ZkDims7& d) {
  // The product stops growing at 2^62, which leaves room to add a start offset in 64 bits. The
  // limit is tested by division before multiplying, and a size of zero or less makes the result 0
  // even after the cap was reached.
  constexpr std::int64_t kCap = std::int64_t{1} << 62;
  std::int64_t p = 1;
  for (auto v : d) {
    if (v <= 0) return 0;
    p = (p > kCap / v) ? kCap : p * v;
  }
  return p;
}

namespace {

std::int64_t Product(const ZkDims7& d) { return ZkDimsProduct(d); }

// Returns true with st set when the array does not fit. start counts from 1: with a capacity of
// 100, start 11 and 90 elements just fit, since 10 + 90 = 100, while start 12 does not.
bool NoRoom(std::string_view name, int start, const ZkDims7& d, std::size_t capacity,
            std::string& st) {
  if (static_cast<std::int64_t>(start) - 1 + Product(d) <= static_cast<std::int64_t>(capacity) &&
      start >= 1)
    return false;
  std::string text;
  for (auto v : d) {
    char b[16];
    std::snprintf(b, sizeof b, "%7d", v);
    text += b;
  }
  // The explanatory lines use a separate status, so st receives only the final error.
  std::string ms;
  ZKTO("\n Not enough room in array to read data.", ms);
  ZKTO1(" Start at position %i.", "", start, ms);
  ZKTO1(" Data size is: %t", text, 0, ms);
  ZKTO1(" Array size is %i.", "", static_cast<int>(std::min<std::size_t>(capacity, INT_MAX)), ms);
  ZkStopWith(name, "E-Not enough room in array", false, st);
  return true;
}

}  // namespace

// Reads an array stored in blocks. The first record gives the record count and the sizes; then
// come pairs of records, one with the block's bounds and one with its values. A count of 5 means
// bounds 4, values 3, bounds 2, values 1. Elements that no block covers keep their old contents.
void RD7RB1(int unit, std::string_view prefix, std::span<float> arr, int start, ZkDims7& d,
            std::string& st) {
  // This limit keeps the prefix and the 4-byte count within the 208-byte head buffer used for the
  // values records.
  if (prefix.size() > 200) return ZkStopWith("RD7RB1", "E-Blanks too long", true, st);
  HaRecord rec;
  auto readFail = [&](int rc) {
    HaReadFail(unit, rc, st);
    PERETM("RD7RB1", st);
  };
  int rc = rec.Read(unit);
  std::string pre;
  std::int32_t count = 0, nd = 0;
  if (rc == 0 && !(rec.Chars(prefix.size(), pre) && rec.I32(count) && rec.I32(nd))) rc = kBadRec;
  if (rc != 0) return readFail(rc);
  if (pre != prefix) return ZkStopWith("RD7RB1", "E-Expected blanks not found", false, st);
  if (nd < 1 || nd > 7) return ZkStopWith("RD7RB1", "E-DIM out of range", true, st);
  // Dimensions the file does not mention must be 1, because the bounds and strides below run over
  // all seven.
  d.fill(1);
  if (!rec.Words(d.data(), static_cast<std::size_t>(nd))) return readFail(kBadRec);
  for (auto v : d)
    if (v < 0) return ZkStopWith("RD7RB1", "E-Negative dimension on file", false, st);
  if (NoRoom("RD7RB1", start, d, arr.size(), st)) return;
  std::int64_t stride[7];
  stride[0] = 1;
  // The first dimension varies fastest. Sizes 4, 5, 6 give strides 1, 4, 20 and then 120 for the
  // rest.
  for (int k = 1; k < 7; ++k) stride[k] = stride[k - 1] * d[static_cast<std::size_t>(k - 1)];
  std::vector<unsigned char> scratch;
  while (true) {
    // The fourteen numbers are low and high bounds in pairs, one pair for each of the seven
    // dimensions, counted from 1 and inclusive.
    std::int32_t b[14] = {}, c = 0;
    rc = rec.Read(unit);
    if (rc == 0 && !(rec.Chars(prefix.size(), pre) && rec.I32(c) && rec.Words(b, 14))) rc = kBadRec;
    if (rc != 0) return readFail(rc);
    if (c != count - 1) return ZkStopWith("RD7RB1", "E-NREC not as expected", true, st);
    if (pre != prefix) return ZkStopWith("RD7RB1", "E-Expected blanks not found", false, st);
    count = c;
    // Bounds from the file must lie inside the declared dimensions before any
    // value is placed.
    std::int64_t n = 1;
    for (int k = 0; k < 7; ++k) {
      std::int32_t lo = b[2 * k], hi = b[2 * k + 1];
      // An upper bound below the lower one marks an empty block. Its values record still exists
      // and has to be read and counted, so this does not end the block.
      if (hi < lo) {
        n = 0;
        continue;
      }
      if (lo < 1 || hi > d[static_cast<std::size_t>(k)])
        return ZkStopWith("RD7RB1", "E-Block bounds outside the array", false, st);
      n *= hi - lo + 1;
    }
    // The values record is taken in pieces: its values go straight from the
    // file to their places in the array.
    std::size_t len = 0;
    // From here until RtEndRecord the record is open and is consumed in order, first the head and
    // then the values.
    rc = RtBeginRecord(unit, len);
    const std::size_t headLen = prefix.size() + 4;
    unsigned char head[208];
    if (rc == 0 && len < headLen) rc = kBadRec;
    if (rc == 0) rc = RtRecordBytes(unit, head, headLen);
    if (rc != 0) return readFail(rc);
    pre.assign(reinterpret_cast<const char*>(head), prefix.size());
    std::memcpy(&c, head + prefix.size(), 4);
    if (c != count - 1) return ZkStopWith("RD7RB1", "E-NREC not as expected", true, st);
    if (pre != prefix) return ZkStopWith("RD7RB1", "E-Expected blanks not found", false, st);
    count = c;
    if (n > 0) {
      // The length is checked against the block size before anything is placed, so a short record
      // does not fill part of the array first.
      if (static_cast<std::int64_t>((len - headLen) / 4) < n) return readFail(kBadRec);
      // Runs of the first dimension are contiguous in both record and array,
      // and so are whole stretches of the next dimensions while a block spans
      // the dimensions before them; short runs are gathered from a copy of the
      // record instead.
      std::int64_t run = b[1] - b[0] + 1;
      int first = 1;  // the dimensions before this one lie within one run
      // A run equal to the next stride means the dimensions so far are covered completely, so the
      // next one joins the run. In a 4 x 5 x 6 array, the block 1-4, 1-5, 2-3 grows from 4 to 20
      // to 40 values and stops, as 40 is not 120; one copy places it.
      while (first < 7 && run == stride[first]) {
        run *= b[2 * first + 1] - b[2 * first] + 1;
        ++first;
      }
      // Runs of 64 values or more are read straight into the array; for shorter ones the block's
      // values are read in one piece and copied from there, which saves a read call for each run.
      const bool direct = run >= 64;
      std::vector<unsigned char>& rest = scratch;
      std::size_t at = 0;
      if (!direct) {
        rest.resize(static_cast<std::size_t>(n) * 4);
        if ((rc = RtRecordBytes(unit, rest.data(), rest.size())) != 0) return readFail(rc);
      }
      std::int32_t i[7];
      for (int k = 1; k < 7; ++k) i[k] = b[2 * k];
      while (true) {
        // The offset counts from 0, while start and the block bounds count from 1, hence the
        // subtractions.
        std::int64_t off = static_cast<std::int64_t>(start) - 1 + (b[0] - 1);
        for (int k = 1; k < 7; ++k) off += (i[k] - 1) * stride[k];
        const std::size_t bytes = static_cast<std::size_t>(run) * 4;
        if (direct) {
          if ((rc = RtRecordBytes(unit, arr.data() + off, bytes)) != 0) return readFail(rc);
        } else {
          std::memcpy(arr.data() + off, rest.data() + at, bytes);
          at += bytes;
        }
        // The dimensions outside the run advance like an odometer: one that passes its upper bound
        // goes back to its lower bound and carries into the next. A carry out of the seventh
        // dimension, k = 7, means the block is complete.
        int k = first;
        while (k < 7 && ++i[k] > b[2 * k + 1]) {
          i[k] = b[2 * k];
          ++k;
        }
        if (k == 7) break;
      }
    }
    // The record is closed for empty blocks too, since it was opened before n was looked at.
    if ((rc = RtEndRecord(unit)) != 0) return readFail(rc);
    // The countdown reaches 1 on a values record, which ends the array and leaves the file after
    // it.
    if (c <= 1) return;
  }
}

// Reads an array stored as positions and values of its entries and sets all other elements to
// zero. The first record holds a prefix, the entry count and the byte sizes of integers and reals;
// the dimensions are not on it and come from the caller as dimsIn.
void RD7RS1(int unit, std::span<float> arr, const ZkDims7& dimsIn, int start, ZkDims7& d,
            std::string& st) {
  HaRecord rec;
  int rc = rec.Read(unit);
  std::string pre;
  std::int32_t n = 0, ki = 0, kr = 0;
  if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(n) && rec.I32(ki) && rec.I32(kr))) rc = kBadRec;
  if (rc != 0) {
    if (rc == kRtEof) ZKEOFE(unit, st);
    else ZKRERR(unit, rc, st);
    PERETM("RD7RS1", st);
    return;
  }
  std::string ms;
  // Positions and values are copied as raw 4-byte items below, so any other size on the file would
  // be misread and is refused first.
  if (ki != 4) {
    ZKTO2(" Wrong KIND_INT = %i read from file.\n", " Integer KIND must equal %i.", "", "", ki, 4, ms);
    return ZkStopWith("RD7RS1", "E - Wrong KIND_INT on file", true, st);
  }
  if (kr != 4) {
    ZKTO2(" Wrong KIND_REAL = %i read from file.\n", " Real KIND should equal %i.", "", "", kr, 4, ms);
    return ZkStopWith("RD7RS1", "E - Wrong KIND_REAL on file", true, st);
  }
  d = dimsIn;
  for (auto v : d)
    if (v < 0) return ZkStopWith("RD7RS1", "E-Negative dimension on file", false, st);
  // The product of the sizes is both the highest valid position and the most entries accepted.
  std::int64_t total = Product(d);
  // A stored count beyond the array's elements cannot be right.
  if (n < 0 || n > total) return ZkStopWith("RD7RS1", "E-Bad count of sparse entries", false, st);
  if (NoRoom("RD7RS1", start, d, arr.size(), st)) return;
  // The entries go straight from their records to their places; every position
  // is checked before its value is stored. The places are zeroed a record's
  // stretch at a time, just before that record's entries land in them.
  float* base = arr.data() + (start - 1);
  // A position is a 32-bit integer: the smallest wraps to 2^31 - 1 as an index.
  const auto places = static_cast<std::uint32_t>(std::min<std::int64_t>(total, INT32_MAX));
  // Places up to filled hold zero or an entry already stored; places beyond it have not been
  // written yet.
  std::int64_t filled = 0;  // places 1..filled are set
  // An array without entries still has records to consume, so the count passed for them is at
  // least 1 while cnt keeps the true number.
  int cnt = n;
  ZkReadPairRecords("RD1IRB", unit, std::max(n, 1), 1, cnt,
                    [&](const unsigned char* pb, const unsigned char* vb, int k, std::string& s) {
                      if (n == 0 || k <= 0) return true;  // an empty array's records carry no entries
                      // Locals, so that the loops keep them in registers.
                      float* const to = base;
                      auto pos = [pb](int i) {
                        std::int32_t p;
                        std::memcpy(&p, pb + 4 * i, 4);
                        return p;
                      };
                      const std::uint32_t top = MaxPlaceIndex(pb, k);
                      // For 100 places, position 101 has index 100 and is refused, and position 0
                      // has wrapped to a huge index. The whole record is tested before its first
                      // value is stored.
                      if (top >= places) {
                        ZkStopWith("RD7RS1", "E-Sparse position outside the array", false, s);
                        return false;
                      }
                      const std::int64_t hi = static_cast<std::int64_t>(top) + 1;
                      // Only new ground is zeroed, because clearing again would wipe entries from
                      // earlier records. Positions 3 and 7 clear places 1 to 7; a later record
                      // with 5 and 12 clears just 8 to 12.
                      if (hi > filled) {
                        std::fill(to + filled, to + hi, 0.0f);
                        filled = hi;
                      }
                      // The entries need not be in ascending order, and if a position occurs twice
                      // the later value stays.
                      for (int i = 0; i < k; ++i) std::memcpy(to + pos(i) - 1, vb + 4 * i, 4);
                      return true;
                    },
                    st);
  // Clears what lies beyond the highest position seen, which is the entire array when there were
  // no entries.
  if (!ZkIsErr(st)) std::fill(base + filled, base + total, 0.0f);
  // The position error was already reported under this routine's name in the callback; other
  // failures still need it added.
  if (ZkIsErr(st) && st != "E-Sparse position outside the array") PERET("RD7RS1");
}

// ===== set information =============================================================

void RDHSET(int unit, const ZkDims7& dims, bool read, ZkSetInfo& si, std::string& st) {
  // First of the two calls on si. With read off, the record is passed over and only its array
  // count is kept, which the matching RDHSEB call needs to skip the names.
  RDHSE(unit, dims, read ? 'T' : 't', si, "", nullptr, st);
  ZkPassed("RDHSET", st);
}

// Second call, to be made with the same si and the file where RDHSET left it. The read flag should
// agree with the first call, because reading relies on the names, status letters and totals set
// there.
void RDHSEB(int unit, const ZkDims7& dims, bool read, ZkSetInfo& si, std::string_view capName,
            std::vector<std::string>& list, std::string& st) {
  RDHSE(unit, dims, read ? 'B' : 'b', si, capName, &list, st);
  ZkPassed("RDHSEB", st);
}

// Does both stages. 'T' reads the describing record and works out how many element names will be
// needed, so the caller can size list; 'B' reads the names into list and records where each set
// starts. The lower-case letters only move the file past the same records.
void RDHSE(int unit, const ZkDims7& dims, char mode, ZkSetInfo& si, std::string_view capName,
           std::vector<std::string>* list, std::string& st) {
  auto readFail = [&](int rc) {
    if (rc == kRtEof) ZKEOFE(unit, st);
    else ZKRERR(unit, rc, st);
    PERETM("RDHSE", st);
  };
  if (mode == 't') {
    HaRecord rec;
    std::string pre;
    std::int32_t k = 0;
    int rc = rec.Read(unit);
    if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(k))) rc = kBadRec;
    if (rc != 0) return readFail(rc);
    si.k = k;
    return;
  }
  if (mode == 'b') {
    // The skipping routine refuses a count below 1, so a record announcing no name arrays is
    // handled here by doing nothing.
    if (si.k >= 1) {
      SKARB(unit, si.k, "    ", st);
      ZkPassed("RDHSE", st);
    }
    return;
  }
  if (mode != 'T' && mode != 'B') return ZkStopWith("RDHSE", "E-Unexpected HMTORD", true, st);
  if (mode == 'T') {
    HaRecord rec;
    std::string pre;
    std::int32_t k = 0, ak = 0, acdim = 0, sk = 0, nel = 0;
    int rc = rec.Read(unit);
    if (rc == 0 && !(rec.Chars(4, pre) && rec.I32(k) && rec.I32(ak) && rec.I32(acdim) &&
                     rec.Chars(12, si.coeffName) && rec.I32(sk)))
      rc = kBadRec;
    if (rc != 0) return readFail(rc);
    si.k = k;
    si.argsKnown = ak != 0;
    si.setsKnown = sk != 0;
    // The count is checked before the loops below, since the arrays in si have seven entries.
    if (acdim < 0 || acdim > 7) return ZkStopWith("RDHSE", "E-ACDIM problem", true, st);
    si.acdim = acdim;
    // Everything is blanked first, so entries beyond the dimensions on the file do not keep values
    // from an earlier array.
    for (int i = 0; i < 7; ++i) {
      si.setNames[static_cast<std::size_t>(i)] = std::string(12, ' ');
      si.status[static_cast<std::size_t>(i)] = ' ';
      si.named[static_cast<std::size_t>(i)] = std::string(12, ' ');
    }
    std::string s;
    // The record is laid out by field, not by dimension: all the names, then all the status
    // letters, then all the sizes. The three loops must stay separate and in this order.
    for (int i = 0; i < acdim; ++i) {
      if (!rec.Chars(12, s)) return readFail(kBadRec);
      si.setNames[static_cast<std::size_t>(i)] = s;
    }
    for (int i = 0; i < acdim; ++i) {
      if (!rec.Chars(1, s)) return readFail(kBadRec);
      si.status[static_cast<std::size_t>(i)] = s[0];
    }
    for (int i = 0; i < acdim; ++i)
      if (!rec.I32(si.sizes[static_cast<std::size_t>(i)])) return readFail(kBadRec);
    if (!rec.I32(nel)) return readFail(kBadRec);
    if (nel < 0 || nel > 7) return ZkStopWith("RDHSE", "E-NELTRD problem", true, st);
    si.neltrd = nel;
    for (int i = 0; i < nel; ++i) {
      if (!rec.Chars(12, s)) return readFail(kBadRec);
      si.named[static_cast<std::size_t>(i)] = s;
    }
    if (si.setsKnown)
      for (int i = acdim; i < 7; ++i) si.sizes[static_cast<std::size_t>(i)] = 0;
  }
  const bool b = mode == 'B';
  if (!si.setsKnown) {
    // Without known sets there are no names to store. Mode 'B' goes on to the checks at the end,
    // which confirm that the record announced none.
    if (!b) {
      si.tpstel = 0;
      return;
    }
  } else {
    long long len = 0;
    int ecount = 0;
    if (b) si.arraysRead = 0;
    auto same = [](const std::string& x, const std::string& y) {
      return Upper(ZkTrim(x)) == Upper(ZkTrim(y));
    };
    // The windowed programs compare set names exactly and may store a set's
    // names again under another case; K on the record tells which reading holds.
    int kCi = 0, kEx = 0;
    // Counts the distinct names among dimensions of status 'k' twice, ignoring case and exactly.
    // For REG, reg and COM the counts are 2 and 3, so a stored k of 3 means that reg has an array
    // of its own.
    for (int i = 0; i < si.acdim; ++i) {
      auto I = static_cast<std::size_t>(i);
      if (si.status[I] != 'k') continue;
      bool newCi = true, newEx = true;
      for (int q = 0; q < i; ++q) {
        auto Q = static_cast<std::size_t>(q);
        if (si.status[Q] != 'k') continue;
        if (same(si.setNames[Q], si.setNames[I])) newCi = false;
        if (ZkTrim(si.setNames[Q]) == ZkTrim(si.setNames[I])) newEx = false;
      }
      kCi += newCi;
      kEx += newEx;
    }
    // Exact comparison applies only if it alone explains k; when both readings fit, case is
    // ignored.
    const bool perCase = si.k != kCi && si.k == kEx;
    for (int i = 0; i < si.acdim; ++i) {
      auto I = static_cast<std::size_t>(i);
      // firstApp holds the 1-based dimension where a set first appears: the dimension itself,
      // unless a shared set is found below.
      si.firstApp[I] = i + 1;
      char c = si.status[I];
      // The checks use the descriptor's dimensions.
      int sizeI = dims[I];
      if (c == 'k') {
        // j is the earlier dimension whose stored names this one shares, or -1; ci is the first
        // earlier one with the same name ignoring case. They differ when the file keeps a set
        // again under another case.
        int j = -1;
        int ci = -1;
        for (int q = 0; q < i; ++q) {
          auto Q = static_cast<std::size_t>(q);
          if (si.status[Q] != 'k' || !same(si.setNames[Q], si.setNames[I])) continue;
          if (ci < 0) ci = q;
          if (j < 0 && (!perCase || ZkTrim(si.setNames[Q]) == ZkTrim(si.setNames[I]))) j = q;
        }
        // Sets that differ only in case must have equal sizes even when their names are stored
        // separately; the element comparison further down relies on it.
        if (ci >= 0 && dims[static_cast<std::size_t>(ci)] != sizeI)
          return ZkStopWith("RDHSE", "E-Size problem (known elements case)", true, st);
        if (j >= 0) {
          if (b) {
            // A repeated set has no array of its own on the file. For REG 10, COM 57, REG 10 the
            // total is 67 names, with start positions 1, 11, 1 and first appearances 1, 2, 1.
            si.startPos[I] = si.startPos[static_cast<std::size_t>(j)];
            si.firstApp[I] = j + 1;
          }
          if (dims[static_cast<std::size_t>(j)] != sizeI)
            return ZkStopWith("RDHSE", "E-Size problem (known elements case)", true, st);
        } else if (!b) {
          len += sizeI;
        } else {
          // Start positions count from 1 and follow the order in which the arrays are read, so len
          // must already include every earlier set and single element.
          si.startPos[I] = static_cast<int>(len + 1);
          int got = 0;
          XMRCBD(unit, *list, 12, capName, static_cast<int>(len + 1), 12, got, "    ", st);
          if (ZkPassed("RDHSE", st)) return;
          // The guard protects the fixed-size table, while arraysRead keeps counting so that the
          // comparison with k below sees the true number.
          if (si.arraysRead < 7) si.namesPerArray[static_cast<std::size_t>(si.arraysRead)] = got;
          ++si.arraysRead;
          len += got;
          if (got != sizeI) return ZkStopWith("RDHSE", "E-Size problem (known elements case)", true, st);
          if (ci >= 0) {
            // The same set under another case must have the same elements.
            const auto a = static_cast<std::size_t>(si.startPos[static_cast<std::size_t>(ci)] - 1);
            const auto b2 = static_cast<std::size_t>(si.startPos[I] - 1);
            for (int e = 0; e < sizeI; ++e)
              if (Upper(ZkTrim((*list)[a + static_cast<std::size_t>(e)].substr(0, 12))) !=
                  Upper(ZkTrim((*list)[b2 + static_cast<std::size_t>(e)].substr(0, 12))))
                return ZkStopWith("RDHSE", "E-Set has different elements in 2 places", true, st);
          }
        }
      } else if (c == 'e') {
        // This dimension stands for one single element, so it adds exactly one name. In 'B' the
        // names come from si.named in the order of such dimensions, not from further records, and
        // the room in list is checked before the store.
        ++ecount;
        ++len;
        if (b) {
          INCPAR(static_cast<int>(len), static_cast<int>(list->size()), capName, st);
          if (ZkPassed("RDHSE", st)) return;
          if (ecount > 7) return ZkStopWith("RDHSE", "E-NELTRD problem", true, st);
          (*list)[static_cast<std::size_t>(len - 1)] = si.named[static_cast<std::size_t>(ecount - 1)];
          si.startPos[I] = static_cast<int>(len);
        }
      } else if (c == 'u') {
        if (b) {
          // Elements are unknown here, so nothing is stored and the start position is 0. The size
          // must still agree with every other 'k' or 'u' dimension of the same set, later ones
          // included.
          for (int q = 0; q < si.acdim; ++q) {
            auto Q = static_cast<std::size_t>(q);
            if (q != i && (si.status[Q] == 'k' || si.status[Q] == 'u') &&
                same(si.setNames[Q], si.setNames[I]) && dims[Q] != sizeI)
              return ZkStopWith("RDHSE", "E-Size problem (Unknown elements case)", true, st);
          }
          si.startPos[I] = 0;
        }
      } else {
        ZKPGER();
        st = std::string("E-Unexpected RDELST ") + c;
        PERETM("RDHSE", st);
        return;
      }
    }
    // Zero marks dimensions that the record does not describe.
    for (int i = si.acdim; i < 7; ++i) si.firstApp[static_cast<std::size_t>(i)] = 0;
    if (!b) {
      // This total is the number of list entries that mode 'B' will fill.
      si.tpstel = static_cast<int>(len);
      return;
    }
    // Mode 'B' builds its count independently, so a difference means si or dims changed between
    // the calls or the files' records disagree with them.
    if (len != si.tpstel) return ZkStopWith("RDHSE", "E-TPSTEL problem", true, st);
    // The arrays read must match the number announced, or the file would not stand at the data
    // that follows the names.
    TSTEQI(si.arraysRead, si.k, "E 1 160", st);
    if (ZkFailed("RDHSE", st)) return;
    TSTEQI(si.neltrd, ecount, "E 1 170", st);
    ZkFailed("RDHSE", st);
    return;
  }
  // Sets not known, mode 'B'.
  TSTEQI(0, si.k, "E 1 160", st);
  if (ZkFailed("RDHSE", st)) return;
  // With no sets known there can be no single-element names either.
  TSTEQI(si.neltrd, 0, "E 1 170", st);
  ZkFailed("RDHSE", st);
}

}  // namespace kx
