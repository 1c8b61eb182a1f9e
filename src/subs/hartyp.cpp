/*
 * Writes and reads named arrays of character, integer and real data, each stored as a record with
 * its four-character header, a descriptor record and then blocked data records. The PUT routines
 * check the names, write the first two records through ZkWriteHeaderStart and hand the values to
 * the block writers of harrec. The GET routines find the header and read its descriptor, compare
 * type and sizes with what the caller asked for, and only then let the block readers store values.
 * The unit's position and the status string carry the state between steps, so the steps must run
 * in file order with the status tested before going on. Real readers also take "RE" and "RL"
 * headers that are matrices in shape.
 */
#include "subs/hartyp.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <type_traits>

#include "subs/harin.h"
#include "subs/harrec.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// Opens the descriptor record and is the prefix given to the block readers and writers. Its length
// counts: the descriptor takes it at its own size, so a longer or shorter text would shift every
// field after it.
const char* const kTypBlank4 = "    ";


// Sizes for messages are worked out in long long and cut to int only here. For example rows =
// 2147483647 from row 2 needs 2147483648 rows, which is reported as 2147483647 instead of wrapping
// to a negative number.
int TypClamp(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Looks at the first two characters only and in either case, so "XXCD" and "xxcd" both count; a
// header shorter than two characters does not.
bool IsXX(std::string_view h) {
  return h.size() >= 2 && std::toupper(static_cast<unsigned char>(h[0])) == 'X' &&
         std::toupper(static_cast<unsigned char>(h[1])) == 'X';
}

void Echo(std::string_view header, std::string_view p1, std::string_view p2, int i1, int i2,
          std::string& st) {
  // Headers beginning with XX are read and written like the others but are never echoed.
  if (IsXX(header)) return;
  // The setting is compared as a five-character field, so "on" must carry its three trailing
  // blanks to match.
  std::string eha(5, ' ');
  ZKEHA(eha, st);
  if (ZkIsErr(st)) return;
  if (eha == "on   " || eha == "local") ZKTO2(p1, p2, header, "", i1, i2, st);
}

// Start of every typed writer: name checks, then the two records.
bool Begin(std::string_view name, int unit, std::string_view header, std::string_view type,
           std::string_view longName, std::span<const std::int32_t> dims, std::string& st) {
  std::string ln70;
  // ln70 is the long name as CKHLN hands it back; it goes into the 70-character field of the
  // descriptor. The check comes first so that a refused name leaves nothing on the file.
  CKHLN(header, longName, ln70, st);
  if (ZkPassed(name, st)) return false;
  // The write has already set the status when it fails, so only the caller's name is reported
  // through PERET and no new message replaces the cause.
  if (!ZkWriteHeaderStart(unit, header, type, "FULL", ln70, dims, st)) {
    PERET(name);
    return false;
  }
  return true;
}

// Fetches an integer program parameter by name. A failure shows only in the status: the value
// returned is then 0 unless ZKBNF1 stored something, so it must not be used before the status is
// tested.
int Param(std::string_view key, std::string& st) {
  int v = 0;
  ZKBNF1(key, v, st);
  return v;
}

const char* KindWord(char k) { return k == 'c' ? "character" : k == 'i' ? "integer" : "real"; }

// What FindTyped found of a real header of up to seven dimensions.
struct SevenDims {
  // Stays false for an ordinary "2R" header as well, which sends the caller to the plain block
  // readers.
  bool is = false;  // "RE" or "RL" of no more than two dimensions above 1
  // Kept because the descriptor record has been read by the time ReadSeven runs, and it needs the
  // type to know whether set information follows and the storage to choose a reader.
  std::string type, storage;
  // Dimensions the file does not declare stay 1, so the first two are always usable as rows and
  // columns: a header of one dimension of 12 gives 12 x 1.
  ZkDims7 dims{1, 1, 1, 1, 1, 1, 1};
};

// Finds the header and checks its type against want ('c', 'i' or 'r'). For 'r'
// an "RE" or "RL" header is refused as an unexpected type (with the banner
// when reBanner) unless it is a matrix in all but name, as the viewer saves a
// real matrix: then seven says so and dims become its rows and columns.
bool FindTyped(std::string_view name, int unit, std::string_view header, char want,
               bool lengthBanner, bool reBanner, std::vector<std::int32_t>& dims,
               std::string& longName, std::string& st, SevenDims* seven = nullptr) {
  // Checked before the unit is used, so a header of the wrong length does not move the file.
  if (header.size() != 4) {
    ZkStopWith(name, "E-UNEXPECTED HEADER LENGTH", lengthBanner, st);
    return false;
  }
  int found = 0;
  PS4BFS(unit, header, found, st);
  if (ZkPassed(name, st)) return false;
  if (!found) {
    ZKTO1("\n There is no header '%s' on the file.", header, 0, st);
    ZkStopWith(name, "E-HEADER NOT FOUND", false, st);
    return false;
  }
  std::string type, storage;
  int nd = 0;
  // Must follow the search directly: the unit then stands after the header record, and reading the
  // descriptor leaves it at the set information or the data. Up to seven dimensions are accepted
  // here so that "RE" and "RL" headers get through to the test below.
  RDR2HA(unit, type, storage, 7, nd, dims, longName, st);
  if (ZkPassed(name, st)) return false;
  // Whatever is neither "1C" nor "2I" counts as real. An "RE" header met by an integer reader is
  // therefore reported as real data found where integer data was expected.
  char got = type == "1C" ? 'c' : type == "2I" ? 'i' : 'r';
  if (want == 'r' && (type == "RE" || type == "RL")) {
    bool matrix = seven != nullptr && nd >= 0 && nd <= 7 && static_cast<int>(dims.size()) >= nd;
    // Dimensions from the third on must all be 1. So 12 x 3 x 1 x 1 passes as a matrix of 12 rows
    // and 3 columns, while 12 x 3 x 2 is refused as an unexpected type.
    for (int k = 2; matrix && k < nd; ++k) matrix = dims[static_cast<std::size_t>(k)] == 1;
    if (matrix) {
      seven->is = true;
      seven->type = type;
      seven->storage = storage;
      seven->dims.fill(1);
      for (int k = 0; k < nd; ++k) seven->dims[static_cast<std::size_t>(k)] = dims[static_cast<std::size_t>(k)];
      // Cut to two entries so that the callers compare dims[0] and dims[1] just as they do for a
      // "2R" header; with no dimensions declared this gives 1 x 1.
      dims = {seven->dims[0], seven->dims[1]};
      return true;
    }
    ZKTO1("\n Unexpected data type", "", 0, st);
    ZKTO1("  at header '%s'.", header, 0, st);
    ZkStopWith(name, "E-Unexpected data type: " + type, reBanner, st);
    return false;
  }
  if (got != want) {
    std::string what = std::string("Expected ") + KindWord(want) + " data, found " +
                       KindWord(got) + " data";
    ZKTO1("\n " + what, "", 0, st);
    ZKTO1("  at header '%s'.", header, 0, st);
    ZkStopWith(name, "E-" + what, false, st);
    return false;
  }
  return true;
}

// Reads the rest of a header FindTyped took as a matrix: the set information of
// an "RE" header is passed over, the values go column by column into work.
bool ReadSeven(std::string_view name, int unit, const SevenDims& h, std::vector<float>& work,
               std::string& st) {
  // The set records of an "RE" header lie between the descriptor and the values, so both parts
  // must be read to bring the unit to the data, though si and none are then dropped. An "RL"
  // header goes straight to its values.
  if (h.type == "RE") {
    ZkSetInfo si;
    std::vector<std::string> none;
    RDHSET(unit, h.dims, false, si, st);
    if (ZkPassed(name, st)) return false;
    RDHSEB(unit, h.dims, false, si, "", none, st);
    if (ZkPassed(name, st)) return false;
  }
  // Sized before either reader gets it, since they fill it in place, and set to zero throughout.
  // The product is formed in size_t so that large dimensions do not overflow int.
  work.assign(static_cast<std::size_t>(h.dims[0]) * static_cast<std::size_t>(h.dims[1]), 0.0f);
  ZkDims7 got{};
  if (h.storage == "SPSE") RD7RS1(unit, work, h.dims, 1, got, st);
  else RD7RB1(unit, kTypBlank4, work, 1, got, st);
  return !ZkPassed(name, st);
}

// Shared ending of the insufficient-memory reports of the matrix, vector and character readers.
void ClosingPair(std::string& st) {
  ZKTO2("   (You may be able to do this by increasing one or more\n%s", "\\x",
        "    parameter values, as declared in the main program.)", "", 0, 0, st);
}

// ---- matrix readers -------------------------------------------------------------
template <class T>
void GetSection(std::string_view name, char kind, int unit, std::string_view header,
                std::span<T> arr, int d1, int d2, int r0, int c0, int rows, int cols,
                std::string& longName, std::string& st) {
  // Reads a whole matrix from the file into the rows x cols section of arr that starts at row r0
  // and column c0. arr is taken as d1 x d2 elements stored by columns. The caller's sizes are
  // tested before the file is touched; zero rows or columns pass this test.
  TSTLEI(0, rows, "E 1 110", st);
  if (ZkFailed(name, st)) return;
  TSTLEI(0, cols, "E 1 120", st);
  if (ZkFailed(name, st)) return;
  std::vector<std::int32_t> dims;
  SevenDims seven;
  if (!FindTyped(name, unit, header, kind, true, true, dims, longName, st, &seven)) return;
  const char* word = kind == 'i' ? "integer" : "real";
  // The viewer keeps a single row or column as an array of one dimension; its
  // values stand in the order of either.
  if (seven.is && dims[1] == 1 && (rows == 1 || cols == 1) &&
      static_cast<long long>(rows) * cols == dims[0]) {
    // A file array of 5 x 1 asked for as 1 x 5 takes the shape asked for; otherwise the size
    // comparison below would refuse it. No values need moving, because a single row and a single
    // column have the same order in memory. seven.dims must change along with dims, since
    // ReadSeven goes by it.
    dims[0] = rows;
    dims[1] = cols;
    seven.dims[0] = rows;
    seven.dims[1] = cols;
  }
  // The shape must match exactly: 3 x 4 on the file asked for as 4 x 3 is refused, although both
  // hold 12 values.
  if (dims[0] != rows || dims[1] != cols) {
    ZKTO1("\n  ** Unable to read matrix with header '%s'.", header, 0, st);
    ZKTO2(kind == 'i' ? "  The integer matrix on the file has " : "  The real matrix on the file has ",
          "\n    %i rows and %i columns.", "", "", dims[0], dims[1], st);
    ZKTO2("  This does not match the specified size of", "\n    %i rows and %i columns.", "", "",
          rows, cols, st);
    return ZkStopWith(name, "E-SIZES DO NOT MATCH", false, st);
  }
  // The section must lie wholly inside arr. With d1 = 6, r0 = 3 and rows = 5 the last row would be
  // 7, so the read is refused before arr is written. The sums are in long long so that they cannot
  // overflow.
  if (static_cast<long long>(rows) + r0 - 1 > d1 || static_cast<long long>(cols) + c0 - 1 > d2 ||
      r0 < 1 || c0 < 1) {
    ZKTO1("\n  ** Unable to read matrix with header '%s'.", header, 0, st);
    ZKTO2("\n Insufficient memory has been allocated to read this\n%s", "\\x",
          std::string("  ") + word + " matrix, because", "", 0, 0, st);
    ZKTO2("    (i) the matrix on the file has %i rows", "\n        and %i columns, but", "", "", rows,
          cols, st);
    ZKTOG('t', 0,
          kind == 'i' ? "   (ii) you are attempting to read into an integer matrix in "
                      : "   (ii) you are attempting to read into an real matrix in ",
          "\n        memory with %i rows and %i %s", "\\x", "columns altogether,", "", "", d1, d2, 0,
          0, st);
    ZKTO2("        starting in row %i and column %i.", "\\x", "", "", r0, c0, st);
    ZKTO(" This can only be remedied by increasing the size of the", st);
    ZKTO2("  matrix in (ii) to at least %i rows and %i columns.", "\\x", "", "",
          TypClamp(static_cast<long long>(rows) + r0 - 1), TypClamp(static_cast<long long>(cols) + c0 - 1),
          st);
    ClosingPair(st);
    return ZkStopWith(name, "E-INSUFFICIENT MEMORY TO READ DATA", true, st);
  }
  int rr = 0, cc = 0;
  // The branch is settled at compile time because ReadSeven and XR2R2B work on floats only.
  // Nothing is lost for integers: FindTyped sets seven.is only when real data is wanted.
  if constexpr (std::is_same_v<T, float>) {
    if (seven.is) {
      std::vector<float> work;
      if (!ReadSeven(name, unit, seven, work, st)) return;
      // work is packed with a column step of rows, while arr steps by d1, so the copy cannot be
      // one block. With d1 = 10, r0 = 2 and c0 = 3 the first value goes to index 1 + 10 * 2 = 21.
      for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
          arr[static_cast<std::size_t>(r0 - 1 + i) +
              static_cast<std::size_t>(d1) * static_cast<std::size_t>(c0 - 1 + j)] =
              work[static_cast<std::size_t>(i) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(j)];
      rr = rows;
      cc = cols;
    } else {
      XR2R2B(unit, d1, d2, arr, r0, c0, rr, cc, kTypBlank4, st);
    }
  } else {
    XR2I2B(unit, d1, d2, arr, r0, c0, rr, cc, kTypBlank4, st);
  }
  if (ZkPassed(name, st)) return;
  // rr and cc come from the block reader. They must agree with the size checked against the
  // descriptor, or the data is not what the header promised.
  TSTEQI(rr, rows, "E 3 510", st);
  if (ZkFailed(name, st)) return;
  TSTEQI(cc, cols, "E 3 520", st);
  if (ZkFailed(name, st)) return;
  Echo(header, kind == 'i' ? "  (Integer matrix with %i rows and %i columns" : "  (Real matrix with %i rows and %i columns",
       " read. Header '%s')", rows, cols, st);
  ZkPassed(name, st);
}

// Reads a matrix of any shape into consecutive places of a vector from the 1-based position start,
// keeping the file's column order. Unlike GetSection it takes no expected size: rows and cols are
// results, and they are left as they were when the type or space checks fail.
template <class T>
void GetVector(std::string_view name, char kind, int unit, std::string_view header,
               std::span<T> arr, int start, int& rows, int& cols, std::string& longName,
               std::string& st) {
  std::vector<std::int32_t> dims;
  SevenDims seven;
  if (!FindTyped(name, unit, header, kind, false, false, dims, longName, st, &seven)) return;
  // Last position the matrix would fill: 4 rows by 3 columns from start = 5 gives 12 + 5 - 1 = 16,
  // so arr needs at least 16 elements. A start below 1 is refused by the same test.
  long long need = static_cast<long long>(dims[0]) * dims[1] + start - 1;
  if (need > static_cast<long long>(arr.size()) || start < 1) {
    ZKTO1("\n  ** Unable to read matrix with header '%s'.", header, 0, st);
    ZKTO2("\n Insufficient memory has been allocated to read this\n%s", "\\x",
          kind == 'i' ? "  integer matrix, because" : "  real matrix, because", "", 0, 0, st);
    ZKTO2("    (i) the matrix on the file has %i rows", "\n        and %i columns, but", "", "",
          dims[0], dims[1], st);
    ZKTO2(kind == 'i' ? "   (ii) you are attempting to read into an integer vector in "
                      : "   (ii) you are attempting to read into a real vector in ",
          "\n        memory of total size %i,", "", "",
          static_cast<int>(std::min<std::size_t>(arr.size(), INT_MAX)), 0, st);
    ZKTO1("        starting in position %i.", "", start, st);
    ZKTO(" This can only be remedied by increasing the size of the", st);
    ZKTO1("  vector in (ii) to at least %i.", "", TypClamp(need), st);
    ClosingPair(st);
    return ZkStopWith(name, "E-INSUFFICIENT MEMORY TO READ DATA", false, st);
  }
  if constexpr (std::is_same_v<T, float>) {
    if (seven.is) {
      std::vector<float> work;
      if (!ReadSeven(name, unit, seven, work, st)) return;
      // work holds exactly dims[0] * dims[1] values, the amount counted in need, so the copy stays
      // within arr.
      std::copy(work.begin(), work.end(), arr.begin() + (start - 1));
      rows = dims[0];
      cols = dims[1];
    } else {
      XR2R1B(unit, arr, start, rows, cols, kTypBlank4, st);
    }
  } else {
    XR2I1B(unit, arr, start, rows, cols, kTypBlank4, st);
  }
  if (ZkPassed(name, st)) return;
  // Tests the shape returned by the block reader against the descriptor; after ReadSeven the two
  // are equal by assignment.
  TSTEQI(rows, dims[0], "E 3 510", st);
  if (ZkFailed(name, st)) return;
  TSTEQI(cols, dims[1], "E 3 520", st);
  if (ZkFailed(name, st)) return;
  Echo(header, kind == 'i' ? "  (Integer matrix with %i rows and %i columns" : "  (Real matrix with %i rows and %i columns",
       " read. Header '%s')", rows, cols, st);
  ZkPassed(name, st);
}

}  // namespace

// Writes the two records that come before the data of every header: the header alone, then the
// descriptor. False means that the write set the status, and the caller adds its own name. The
// data must follow at once, as readers expect it right after the descriptor.
bool ZkWriteHeaderStart(int unit, std::string_view header, std::string_view type,
                        std::string_view storage, std::string_view longName70,
                        std::span<const std::int32_t> dims, std::string& st) {
  HaOutRecord rec;
  rec.Chars(header, 4);
  if (!rec.Write(unit, st)) return false;
  // Without this the descriptor would begin with the four header characters, because the record
  // object keeps its bytes after a write.
  rec.Clear();
  // The fields have fixed widths and no separators, so their order and lengths must match what
  // RDR2HA takes apart. With two dimensions the record is 4 + 2 + 4 + 70 bytes of text, 4 for the
  // count and 8 for the dimensions, 92 in all.
  rec.Chars(kTypBlank4).Chars(type, 2).Chars(storage, 4).Chars(longName70, 70);
  rec.I32(static_cast<std::int32_t>(dims.size())).Words(dims.data(), dims.size());
  return rec.Write(unit, st);
}

// ===== writers =====================================================================

void PUTCV(int unit, std::string_view header, const std::vector<std::string>& arr, int elemLen,
           int start, int n, int len, std::string_view longName, std::string& st) {
  int mmrlch = Param("mmrlch", st);
  if (ZkPassed("PUTCV", st)) return;
  std::string ln70;
  CKHLN(header, longName, ln70, st);
  if (ZkPassed("PUTCV", st)) return;
  // These tests make 1 <= len <= elemLen hold, and they stand before ZkWriteHeaderStart so that a
  // bad length does not leave a header without data. They are why this routine does not use Begin,
  // which would write the records straight after the name check.
  TSTLEI(1, len, "E 1 110", st);
  if (ZkFailed("PUTCV", st)) return;
  TSTLEI(len, elemLen, "E 1 120", st);
  if (ZkFailed("PUTCV", st)) return;
  // Character data is described as a matrix of n strings by len characters: 20 strings of 12 give
  // 20 x 12. len, not elemLen, goes on the file, and GETCVC later insists on both numbers.
  const std::int32_t dims[2] = {n, len};
  if (!ZkWriteHeaderStart(unit, header, "1C", "FULL", ln70, dims, st)) return (void)PERET("PUTCV");
  XMPWCB(unit, arr, elemLen, start, n, len, mmrlch, kTypBlank4, st);
  if (ZkPassed("PUTCV", st)) return;
  Echo(header, "  (%i character strings, each of length %i", " written. Header '%s')", n, len, st);
  ZkPassed("PUTCV", st);
}

// Writes rows x cols integers taken from arr at the 1-based position start. The sizes go into the
// descriptor first, then XW1I2B cuts the values into records no longer than the "mmrli" parameter
// allows.
void PUTIV(int unit, std::string_view header, std::span<const std::int32_t> arr, int start,
           int rows, int cols, std::string_view longName, std::string& st) {
  int recl = Param("mmrli", st);
  const std::int32_t dims[2] = {rows, cols};
  if (!Begin("PUTIV", unit, header, "2I", longName, dims, st)) return;
  XW1I2B(unit, arr, start, rows, cols, recl, kTypBlank4, st);
  if (ZkPassed("PUTIV", st)) return;
  Echo(header, "  (Integer matrix with %i rows and %i columns", " written. Header '%s')", rows, cols,
       st);
}

// The real counterpart of PUTIV: type "2R", with the record length taken from "mmrlr".
void PUTRV(int unit, std::string_view header, std::span<const float> arr, int start, int rows,
           int cols, std::string_view longName, std::string& st) {
  int recl = Param("mmrlr", st);
  const std::int32_t dims[2] = {rows, cols};
  if (!Begin("PUTRV", unit, header, "2R", longName, dims, st)) return;
  XW1R2B(unit, arr, start, rows, cols, recl, kTypBlank4, st);
  if (ZkPassed("PUTRV", st)) return;
  Echo(header, "  (Real matrix with %i rows and %i columns", " written. Header '%s')", rows, cols, st);
}

// Writes a section of a d1 x d2 matrix, starting at row r0 and column c0. Only the section's rows
// and cols reach the descriptor, so a reader cannot tell that it came from a larger array.
void PUTIS(int unit, std::string_view header, std::span<const std::int32_t> arr, int d1, int d2,
           int r0, int c0, int rows, int cols, std::string_view longName, std::string& st) {
  int recl = Param("mmrli", st);
  const std::int32_t dims[2] = {rows, cols};
  if (!Begin("PUTIS", unit, header, "2I", longName, dims, st)) return;
  XW2I2B(unit, d1, d2, arr, r0, c0, rows, cols, recl, kTypBlank4, st);
  if (ZkPassed("PUTIS", st)) return;
  Echo(header, "  (Integer matrix with %i rows and %i columns", " written. Header '%s')", rows, cols,
       st);
}

// As PUTIS for real data, under type "2R" and the record length from "mmrlr".
void PUTRS(int unit, std::string_view header, std::span<const float> arr, int d1, int d2, int r0,
           int c0, int rows, int cols, std::string_view longName, std::string& st) {
  int recl = Param("mmrlr", st);
  const std::int32_t dims[2] = {rows, cols};
  if (!Begin("PUTRS", unit, header, "2R", longName, dims, st)) return;
  XW2R2B(unit, d1, d2, arr, r0, c0, rows, cols, recl, kTypBlank4, st);
  if (ZkPassed("PUTRS", st)) return;
  Echo(header, "  (Real matrix with %i rows and %i columns", " written. Header '%s')", rows, cols, st);
}

// Writes the top left rows x cols corner of the array by calling PUTIS from row 1, column 1. d1 is
// still needed, as it is the distance between columns in memory.
void PUTIM(int unit, std::string_view header, std::span<const std::int32_t> arr, int d1, int d2,
           int rows, int cols, std::string_view longName, std::string& st) {
  PUTIS(unit, header, arr, d1, d2, 1, 1, rows, cols, longName, st);
  ZkPassed("PUTIM", st);
}

void PUTRM(int unit, std::string_view header, std::span<const float> arr, int d1, int d2,
           int rows, int cols, std::string_view longName, std::string& st) {
  PUTRS(unit, header, arr, d1, d2, 1, 1, rows, cols, longName, st);
  ZkPassed("PUTRM", st);
}

// ===== readers =====================================================================

void GETCVC(int unit, std::string_view header, std::vector<std::string>& arr, int elemLen,
            int start, int n, int len, std::string& longName, std::string& st) {
  // Needs the exact number and length of the strings in advance; GETCVN finds them on the file
  // first. All of the caller's arguments tested here are tested before the unit moves.
  TSTLEI(0, n, "E 1 110", st);
  if (ZkFailed("GETCVC", st)) return;
  TSTLEI(1, len, "E 1 120", st);
  if (ZkFailed("GETCVC", st)) return;
  // An element must be able to hold a whole string: len = 12 into elements of 8 is refused. With n
  // = 0 nothing is stored, so the element length does not matter.
  if (n > 0 && elemLen < len) {
    ZKTO1("\n  ** Unable to read character data with header '%s'.", header, 0, st);
    ZKTO2("  The length of the strings to be read is specified as %i%s", "\\x", " but", "", len, 0,
          st);
    ZKTO("   you are attempting to read them into memory as ", st);
    ZKTO1("    substrings of an array of strings of length %i.", "", elemLen, st);
    return ZkStopWith("GETCVC", "E-LENGTH ERROR IN SUBROUTINE GETCVC", false, st);
  }
  std::vector<std::int32_t> dims;
  if (!FindTyped("GETCVC", unit, header, 'c', false, false, dims, longName, st)) return;
  int nf = dims[0], lf = dims[1];
  // The number and the length are compared separately so that the message says which of them
  // differs. A file with fewer strings than asked for is refused too, not read in part.
  if (nf != n) {
    ZKTO1("\n  ** Unable to read character data with header '%s'.", header, 0, st);
    ZKTO("\n  ** Unexpected number of strings.", st);
    ZKTO2("  Array on file contains %i strings but", "\n   number of strings specified is %i.", "", "",
          nf, n, st);
    return ZkStopWith("GETCVC", "E-UNEXPECTED NUMBER OF STRINGS", false, st);
  }
  if (lf != len) {
    ZKTO1("\n  ** Unable to read character data with header '%s'.", header, 0, st);
    ZKTO2("  The strings on the file have length %i but",
          "\n   the length of the strings was specified as %i.", "", "", lf, len, st);
    return ZkStopWith("GETCVC", "E-UNEXPECTED LENGTH OF STRINGS", false, st);
  }
  // Last position to be filled: 20 strings from start = 6 need 25 elements. The vector is not
  // enlarged here; too small a one is an error.
  long long need = static_cast<long long>(nf) + start - 1;
  if (need > static_cast<long long>(arr.size())) {
    ZKTO1("\n  ** Unable to read character data with header '%s'.", header, 0, st);
    ZKTO2("\n Insufficient memory has been allocated to read these\n%s", "\\x",
          "  character strings, because", "", 0, 0, st);
    ZKTO2("    (i) there are %i strings on the file but\n%s", "\\x",
          "   (ii) you are attempting to read them into a character", "", nf, 0, st);
    ZKTO2("        vector of total size %i,", "\n        starting in position %i.", "", "",
          static_cast<int>(arr.size()), start, st);
    ZKTO("\n This can only be remedied by increasing the size of the", st);
    ZKTO1("  vector in (ii) to at least %i.", "", TypClamp(need), st);
    ClosingPair(st);
    return ZkStopWith("GETCVC", "E-INSUFFICIENT MEMORY TO READ DATA", false, st);
  }
  int got = 0;
  XMRCBD(unit, arr, elemLen, " DIMARR in call to subroutine GETCVC    ", start, len, got, kTypBlank4,
         st);
  if (ZkPassed("GETCVC", st)) return;
  TSTEQI(got, nf, "E 3 510", st);
  if (ZkFailed("GETCVC", st)) return;
  Echo(header, "  (%i character strings, each of length %i", " read. Header '%s')", got, len, st);
  ZkPassed("GETCVC", st);
}

void GETCVN(int unit, std::string_view header, std::vector<std::string>& arr, int elemLen,
            int start, int& n, int& len, std::string& longName, std::string& st) {
  std::string type;
  int found = 0;
  // Only n and len are used from this search. GETCVC finds the header again from its name and does
  // the type check itself, so type is not looked at here.
  FNDARR(unit, header, type, n, len, longName, found, st);
  if (ZkPassed("GETCVN", st)) return;
  if (!found) {
    ZKTO1("\n There is no header '%s' on the file.", header, 0, st);
    return ZkStopWith("GETCVN", "E-HEADER NOT FOUND", false, st);
  }
  GETCVC(unit, header, arr, elemLen, start, n, len, longName, st);
  ZkPassed("GETCVN", st);
}

void GETISC(int unit, std::string_view header, std::span<std::int32_t> arr, int d1, int d2,
            int r0, int c0, int rows, int cols, std::string& longName, std::string& st) {
  // The name passed in is the one that failures are reported under, and the kind letter must agree
  // with the element type of arr.
  GetSection("GETISC", 'i', unit, header, arr, d1, d2, r0, c0, rows, cols, longName, st);
}
void GETRSC(int unit, std::string_view header, std::span<float> arr, int d1, int d2, int r0,
            int c0, int rows, int cols, std::string& longName, std::string& st) {
  GetSection("GETRSC", 'r', unit, header, arr, d1, d2, r0, c0, rows, cols, longName, st);
}
// Fills the top left corner of arr, leaving the elements outside rows x cols as they were.
void GETIMC(int unit, std::string_view header, std::span<std::int32_t> arr, int d1, int d2,
            int rows, int cols, std::string& longName, std::string& st) {
  GETISC(unit, header, arr, d1, d2, 1, 1, rows, cols, longName, st);
  ZkPassed("GETIMC", st);
}
void GETRMC(int unit, std::string_view header, std::span<float> arr, int d1, int d2, int rows,
            int cols, std::string& longName, std::string& st) {
  GETRSC(unit, header, arr, d1, d2, 1, 1, rows, cols, longName, st);
  ZkPassed("GETRMC", st);
}
// rows and cols are results here, taken from the file; GETISC and GETIMC need them from the
// caller.
void GETIVN(int unit, std::string_view header, std::span<std::int32_t> arr, int start, int& rows,
            int& cols, std::string& longName, std::string& st) {
  GetVector("GETIVN", 'i', unit, header, arr, start, rows, cols, longName, st);
}
void GETRVN(int unit, std::string_view header, std::span<float> arr, int start, int& rows,
            int& cols, std::string& longName, std::string& st) {
  GetVector("GETRVN", 'r', unit, header, arr, start, rows, cols, longName, st);
}

// Finds the number of set elements on the file. "STEL" is tried first and gives the count by
// itself; failing that, "ELST" gives one kind letter for each set, and the sizes of the sets
// marked "k" are added up. With neither header, found and nElements are 0 and the status is left
// without an error.
void ZKHMEL(int unit, int numSets, std::span<const std::int32_t> sizes, int& found,
            std::vector<std::string>& work, int& nElements, std::string& st) {
  int f = 0;
  PS4BFS(unit, "STEL", f, st);
  if (ZkPassed("ZKHMEL", st)) return;
  if (f) {
    // On this path numSets and sizes are not consulted and work is not filled.
    found = 1;
    std::int64_t total = 0;
    HAHMD1(unit, "STEL", total, st);
    if (ZkPassed("ZKHMEL", st)) return;
    nElements = static_cast<int>(total);
    return;
  }
  PS4BFS(unit, "ELST", f, st);
  if (ZkPassed("ZKHMEL", st)) return;
  found = f;
  nElements = 0;
  if (!f) return;
  // The file stands after the header record: skip the descriptor.
  std::string type, storage, ln;
  int nd = 0;
  std::vector<std::int32_t> d;
  RDR2HA(unit, type, storage, 7, nd, d, ln, st);
  if (ZkPassed("ZKHMEL", st)) return;
  int got = 0;
  R1C1BD(unit, work, 1, "MMNST", 1, got, kTypBlank4, st);
  if (ZkPassed("ZKHMEL", st)) return;
  // There must be one letter for each set, or work[i] and sizes[i] would no longer speak of the
  // same set.
  if (got != numSets) return ZkStopWith("ZKHMEL", "E-NUMST problem", true, st);
  // Summed in long long and clamped at the end. Kinds k, c, k, k with sizes 5, 7, -1, 4 give 9:
  // the second set is not marked "k" and the negative size is passed over. Sets beyond the end of
  // sizes are left out as well.
  long long sum = 0;
  for (int i = 0; i < numSets && i < static_cast<int>(sizes.size()); ++i)
    if (ZkTrim(work[static_cast<std::size_t>(i)]) == "k" && sizes[static_cast<std::size_t>(i)] >= 0)
      sum += sizes[static_cast<std::size_t>(i)];
  nElements = TypClamp(sum);
}

}  // namespace kx
