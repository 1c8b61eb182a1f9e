/*
 * Fetches the data or the sizes of one named header, either from a header array in memory or
 * straight from a file. The vector wrappers near the end move the caller's array into a THarVector
 * and call GetHarVector, which finds the header through LocateTypedHeader, checks its shape and
 * copies the values out. In-memory calls pass "?" as file name and file calls pass a null
 * THarData; LocateTypedHeader refuses other pairings. Target arrays must be nil on entry and are
 * filled from slot 1. Errors grow as they travel outward, each level appending its routine name to
 * the text set by the step that failed.
 */
#include "hardata/harhelp.h"

#include "foundations/txtfile.h"

#include <algorithm>
#include <cctype>

namespace kx {

namespace {

std::string HelpS(std::int64_t v) { return std::to_string(v); }
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// Brings a name to the form THeadRec::Name has, so that "ab" and "AB  " compare equal. Longer text
// is cut: "abcde" becomes "ABCD".
std::string Pad4Upper(const std::string& s) {
  std::string r = s.substr(0, 4);
  r.resize(4, ' ');
  // toupper is undefined for negative values other than EOF, which a plain char above 127 may
  // give, hence the cast through unsigned char.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Supplies the noun for the size message, as in "expected 10 reals, but found 12".
const char* KindWord(THarVecKind kind) {
  switch (kind) {
    case THarVecKind::Reals: return "reals";
    case THarVecKind::Integers: return "integers";
    case THarVecKind::Strings: return "strings";
    case THarVecKind::Chars: return "chars";
  }
  return "?";
}

// Looks only at the member that belongs to kind; the other three may hold anything.
bool KindHeld(const THarVector& v, THarVecKind kind) {
  switch (kind) {
    case THarVecKind::Reals: return !v.Reals.IsNil();
    case THarVecKind::Integers: return !v.Ints.IsNil();
    case THarVecKind::Strings: return !v.Strs.IsNil();
    case THarVecKind::Chars: return !v.Chars.IsNil();
  }
  return false;
}

// Copies the header's data into the vector; the shape was checked by the caller,
// the amount of data held is checked here.
bool CopyVector(const THeadRec& h, THarVecKind kind, std::int32_t count, THarVector& vec,
                std::string& err) {
  const auto n = static_cast<std::size_t>(count);
  switch (kind) {
    case THarVecKind::Reals: {
      // A matrix without data passes only for count 0. Otherwise the storage must hold at least
      // count values; as the caller has made sure there is one column, the first count values are
      // that column.
      if (!h.HeadMat.HoldsData() ? count > 0 : h.HeadMat.Root.size() < n) {
        err = "Header holds fewer than " + HelpS(count) + " values";
        return false;
      }
      if (!AllocSingleArr(vec.Reals, count, err)) return false;
      // Root counts from 0 and the target from 1, hence the shift by one.
      for (std::size_t i = 1; i <= n; ++i) vec.Reals[i] = h.HeadMat.Root[i - 1];
      return true;
    }
    case THarVecKind::Integers: {
      // Rows run 0..NRows with row 0 unused here, so n rows need n + 1 entries.
      if (count > 0 && (h.IntData.size() < n + 1)) {
        err = "Header holds fewer than " + HelpS(count) + " rows";
        return false;
      }
      if (!AllocIntegerArr(vec.Ints, count, err)) return false;
      for (std::size_t i = 1; i <= n; ++i) {
        // Column 1 sits at index 1, so a row needs two entries. Rows are separate vectors and may
        // differ in length, which is why each is tested before it is read.
        if (h.IntData[i].size() < 2) {
          err = "Header holds no column 1 in row " + HelpS(static_cast<std::int64_t>(i));
          // The target goes back to nil, so a half-filled array never reaches the caller and a
          // second attempt passes the nil check in GetHarVector.
          vec.Ints.Reset();
          return false;
        }
        vec.Ints[i] = h.IntData[i][1];
      }
      return true;
    }
    case THarVecKind::Strings:
    case THarVecKind::Chars: {
      if (count > 0 && (h.StringRec.IsNil() || h.StringRec.High() < count)) {
        err = "Header holds fewer than " + HelpS(count) + " strings";
        return false;
      }
      if (kind == THarVecKind::Strings) {
        // With count 0 the check above lets a nil StringRec through, so an empty array is
        // allocated here instead of duplicating the source.
        if (count > 0) {
          std::int32_t longest = 0;
          return DupePStrVec(h.StringRec, vec.Strs, longest, count, err);
        }
        return AllocPStrVec(vec.Strs, 0, err);
      }
      if (!AllocCharArr(vec.Chars, count, err)) return false;
      for (std::size_t i = 1; i <= n; ++i) {
        const std::string& t = h.StringRec[i];
        // Texts are kept without their trailing blanks: an empty one was a blank.
        vec.Chars[i] = t.empty() ? ' ' : t[0];
      }
      return true;
    }
  }
  // Reached only when kind holds a value outside the enumeration; err is then left as it was.
  return false;
}

}  // namespace

// Strings and Chars share "1C": the type alone cannot tell them apart, so GetHarVector also tests
// the string length for Chars.
std::string HarVecKindType(THarVecKind kind) {
  switch (kind) {
    case THarVecKind::Reals: return "RE";
    case THarVecKind::Integers: return "2I";
    case THarVecKind::Strings:
    case THarVecKind::Chars: return "1C";
  }
  return "??";
}

// Header slots start at 1, so a number of 0 or less from the search means not found; number keeps
// that value on failure.
bool LocateHeaderNo(const std::string& headName, const THarData* harData, std::int32_t& number,
                    std::string& err) {
  number = FindHeaderNo(harData, headName);
  if (number > 0) return true;
  err = "Header " + Q(headName) + " was not found";
  return false;
}

// Only the first two characters count. substr copes with shorter text, so an empty actual type
// gives a mismatch and not an exception.
bool CheckHeaderType(const std::string& headName, const std::string& actual,
                     const std::string& expected, std::string& err) {
  if (actual.substr(0, 2) == expected.substr(0, 2)) return true;
  err = "Expected data of type " + expected + " at header " + Q(headName) +
        " but found data of type " + actual;
  return false;
}

// On success head owns the record. The read is not tolerant, so an unreadable descriptor fails the
// call rather than being skipped.
bool GetHeaderFromHarFile(const std::string& fileName, const std::string& headName,
                          const std::string& type, std::string& err, PHeadRec& head) {
  if (!ReadHeaderFromHarFile(fileName, headName, false, head, err)) {
    err += "[GetHeaderFromHarFile]";
    return false;
  }
  // The reader reports a missing header as success with a nil head; here that becomes an error.
  if (!head) {
    err = "Header " + headName + " not found.[GetHeaderFromHarFile]";
    return false;
  }
  if (type != "??" && !CheckHeaderType(headName, head->Type, type, err)) {
    head.reset();
    err += "[GetHeaderFromHarFile]";
    return false;
  }
  return true;
}

// Sizes are compared as 64-bit values and must be equal; a header larger than expected fails just
// as a smaller one does. Expecting 5 rows and finding 3 gives "expected 5 rows, but found 3. ".
bool CheckSizeMatch(std::int64_t expected, std::int64_t found, const std::string& what,
                    std::string& err, const std::string& headName) {
  if (expected == found) return true;
  err = "At header " + headName + ",  expected " + HelpS(expected) + " " + what + ", but found " +
        HelpS(found) + ". ";
  return false;
}

// Gives access to the header through head in both cases. From memory, holder stays empty and the
// caller must not free head; from a file, holder owns the record and head is valid only as long as
// holder lives. Both must be nil on entry, and both are nil after any failure, even if one came in
// set.
bool LocateTypedHeader(const std::string& fileName, THarData* harData,
                       const std::string& headName, std::string& err, THeadRec*& head,
                       PHeadRec& holder, const std::string& type, bool fromFile) {
  bool ok = true;
  if (head != nullptr || holder) {
    err = "H<>nil";
    ok = false;
  } else if (!fromFile) {
    if (harData == nullptr) {
      err = "ThisPHarData=nil";
      ok = false;
    } else if (fileName != "?") {
      err = "fnam<>?";
      ok = false;
    } else {
      ok = SeekHeader(harData, headName, type, head, err);
    }
  } else {
    if (harData != nullptr) {
      err = "ThisPHarData<>nil";
      ok = false;
    } else {
      ok = GetHeaderFromHarFile(fileName, headName, type, err, holder);
      if (ok) head = holder.get();
    }
  }
  if (!ok) {
    head = nullptr;
    holder.reset();
    err += "\nAt " + type + " header " + headName + " [LocateTypedHeader]";
  }
  return ok;
}

// With sizesGiven, count is a requirement the header must meet and neither size is changed.
// Without it, count and secondSize are outputs. They are set before the copy, so they can hold the
// header's sizes even when the call then fails.
bool GetHarVector(const std::string& fileName, THarData* harData, const std::string& headName,
                  std::string& err, std::int32_t& secondSize, std::int32_t& count,
                  THarVector& vec, THarVecKind kind, bool checkSecondSize, bool sizesGiven,
                  bool fromFile) {
  const std::string type = HarVecKindType(kind);
  THeadRec* h = nullptr;
  PHeadRec holder;  // a header read from file is released with it
  auto fail = [&]() {
    err += "\nAt " + type + " header " + headName + " [GetHarVector]";
    return false;
  };
  // Tested before the header is looked up, so a target that already holds data fails early and
  // keeps its contents.
  if (KindHeld(vec, kind)) {
    err = "input pointer P<>nil";
    return fail();
  }
  if (!LocateTypedHeader(fileName, harData, headName, err, h, holder, type, fromFile))
    return fail();
  std::int32_t n = 0;
  std::int32_t second = 0;
  if (kind == THarVecKind::Reals || kind == THarVecKind::Integers) {
    n = h->NRows;
    second = h->NCols;
    // Numeric headers must be true column vectors: a 5 by 2 matrix is refused, and so is a 1 by 5
    // row.
    if (second != 1) {
      err = "Expected one column of data but found " + HelpS(second);
      return fail();
    }
  } else {
    n = h->NStrings;
    second = h->StringLength;
    if (kind == THarVecKind::Chars && second != 1) {
      err = "Expected single characters but found strings length" + HelpS(second);
      return fail();
    }
  }
  if (n < 0) {
    err = "Negative count " + HelpS(n);
    return fail();
  }
  if (sizesGiven) {
    if (!CheckSizeMatch(count, n, KindWord(kind), err, headName)) return fail();
    // Only Strings need this test, since the other kinds have already been held to a second size
    // of 1. Without checkSecondSize the string length may be anything.
    if (kind == THarVecKind::Strings && checkSecondSize &&
        !CheckSizeMatch(secondSize, second, "string length", err, headName))
      return fail();
  } else {
    count = n;
    secondSize = second;
  }
  // The values are copied out because a record read from file dies with holder when this function
  // returns.
  if (!CopyVector(*h, kind, n, vec, err)) return fail();
  return true;
}

// Unlike GetHarVector this accepts any number of columns, as it reports sizes and copies no data.
// With sizesGiven, rows and cols are inputs to compare; otherwise they are outputs.
bool FindDimsVecInt(const std::string& fileName, THarData* harData, const std::string& headName,
                    std::string& err, std::int32_t& cols, std::int32_t& rows, bool sizesGiven,
                    bool fromFile) {
  THeadRec* h = nullptr;
  PHeadRec holder;
  bool ok = LocateTypedHeader(fileName, harData, headName, err, h, holder, "2I", fromFile);
  if (ok) {
    if (sizesGiven) {
      // Rows are compared first and && stops at a mismatch, so err names one wrong size and is not
      // overwritten by the second test.
      ok = CheckSizeMatch(rows, h->NRows, "rows", err, headName) &&
           CheckSizeMatch(cols, h->NCols, "cols", err, headName);
    } else {
      rows = h->NRows;
      cols = h->NCols;
    }
  }
  if (!ok) err += "\nAt 2I header " + headName + " [FindDimsVecInt]";
  return ok;
}

// Asks for the sizes without giving any, then insists on one column, so that rows is the vector's
// length. length is written only on success.
bool GetLenIntVecAtHead(const std::string& fileName, THarData* harData,
                        const std::string& headName, std::string& err, std::int32_t& length,
                        bool fromFile) {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  if (!FindDimsVecInt(fileName, harData, headName, err, cols, rows, false, fromFile)) {
    err += " [GetLenIntVecAtHead]";
    return false;
  }
  if (cols != 1) {
    err = "Expected one column of data but found " + HelpS(cols) + " [GetLenIntVecAtHead]";
    return false;
  }
  length = rows;
  return true;
}

bool ExtractTextFileFromHeader(THarData* harData, const std::string& headName,
                               const std::string& outFile, std::string& err) {
  TPStrVec lines;
  std::int32_t count = 0;
  std::int32_t len = 0;
  // The texts are fetched before the output file is created, so a missing header or one of another
  // type leaves outFile untouched.
  if (!GetStringsFromPHarData(harData, headName, err, count, len, lines)) {
    err += "[ExtractTextFileFromHeader]";
    return false;
  }
  TextFile f;
  if (!TxtCreate(f, outFile, err)) {
    err += "[ExtractTextFileFromHeader]";
    return false;
  }
  for (std::int32_t i = 1; i <= count; ++i) {
    if (!f.WriteLine(lines[static_cast<std::size_t>(i)])) {
      // The close error goes to a separate string and is dropped; the failed write is what the
      // caller gets to see.
      std::string ignored;
      TxtClose(f, ignored);
      err = "Cannot write file " + outFile + "[ExtractTextFileFromHeader]";
      return false;
    }
  }
  // A failing close fails the whole call, even though each line was accepted.
  if (!TxtClose(f, err)) {
    err += "[ExtractTextFileFromHeader]";
    return false;
  }
  return true;
}

// Both sides are normalised, so case and trailing blanks do not matter. The list is searched from
// index 0.
bool IsHeaderInList(const std::string& headName, const std::vector<std::string>& list,
                    std::int32_t count) {
  const std::string want = Pad4Upper(headName);
  // A negative count is raised to 0 before the cast, as it would otherwise turn into a huge
  // unsigned number and the whole list would be searched. A count beyond the list is cut to its
  // size.
  const auto n = std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < n; ++i)
    if (Pad4Upper(list[i]) == want) return true;
  return false;
}

// Empty text gives true, so a caller that needs at least one digit must test for that itself.
bool IsAllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// --- wrappers ------------------------------------------------------------------

bool GetIntVecFromPHarData(THarData* harData, const std::string& headName, std::string& err,
                           std::int32_t& count, TIntegerArr& vec) {
  THarVector v;
  // The array is moved in, so the nil check in GetHarVector sees what the caller passed, and moved
  // back whether or not the call succeeded. An array that was not nil therefore returns with its
  // contents.
  v.Ints = std::move(vec);
  std::int32_t second = 1;
  const bool ok = GetHarVector("?", harData, headName, err, second, count, v,
                               THarVecKind::Integers, false, false, false);
  vec = std::move(v.Ints);
  return ok;
}

// count is the length the header must have. It is taken by value, so the caller's variable stays
// as it is.
bool GetIntVecOfLenFromPHarData(THarData* harData, const std::string& headName,
                                std::string& err, std::int32_t count, TIntegerArr& vec) {
  THarVector v;
  v.Ints = std::move(vec);
  std::int32_t second = 1;
  const bool ok = GetHarVector("?", harData, headName, err, second, count, v,
                               THarVecKind::Integers, false, true, false);
  vec = std::move(v.Ints);
  return ok;
}

bool GetRealVecOfLenFromPHarData(THarData* harData, const std::string& headName,
                                 std::string& err, std::int32_t count, TSingleArr& vec) {
  THarVector v;
  v.Reals = std::move(vec);
  // Passed only because the parameter is a reference; for a numeric kind with sizes given it is
  // neither compared nor changed.
  std::int32_t second = 1;
  const bool ok = GetHarVector("?", harData, headName, err, second, count, v, THarVecKind::Reals,
                               false, true, false);
  vec = std::move(v.Reals);
  return ok;
}

// Reports both the number of strings and their declared length, which may exceed the length of the
// texts themselves.
bool GetStringsFromPHarData(THarData* harData, const std::string& headName, std::string& err,
                            std::int32_t& count, std::int32_t& stringLength, TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  const bool ok = GetHarVector("?", harData, headName, err, stringLength, count, v,
                               THarVecKind::Strings, false, false, false);
  vec = std::move(v.Strs);
  return ok;
}

// Both the count and the declared string length must match the header.
bool GetStringsOfSizeFromPHarData(THarData* harData, const std::string& headName,
                                  std::string& err, std::int32_t count,
                                  std::int32_t stringLength, TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  const bool ok = GetHarVector("?", harData, headName, err, stringLength, count, v,
                               THarVecKind::Strings, true, true, false);
  vec = std::move(v.Strs);
  return ok;
}

// Only the count must match; len merely fills the parameter.
bool GetStringsOfCountFromPHarData(THarData* harData, const std::string& headName,
                                   std::string& err, std::int32_t count, TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  std::int32_t len = 0;
  const bool ok = GetHarVector("?", harData, headName, err, len, count, v, THarVecKind::Strings,
                               false, true, false);
  vec = std::move(v.Strs);
  return ok;
}

// The string length is not requested through checkSecondSize, because the Chars kind already
// demands a length of 1.
bool GetCharsOfCountFromPHarData(THarData* harData, const std::string& headName,
                                 std::string& err, std::int32_t count, TCharArr& vec) {
  THarVector v;
  v.Chars = std::move(vec);
  std::int32_t len = 1;
  const bool ok = GetHarVector("?", harData, headName, err, len, count, v, THarVecKind::Chars,
                               false, true, false);
  vec = std::move(v.Chars);
  return ok;
}

// Passes the real file name with a null THarData, the only pairing LocateTypedHeader takes when
// fromFile is set.
bool GetIntVecOfLenFromFile(const std::string& fileName, const std::string& headName,
                            std::string& err, std::int32_t count, TIntegerArr& vec) {
  THarVector v;
  v.Ints = std::move(vec);
  std::int32_t second = 1;
  const bool ok = GetHarVector(fileName, nullptr, headName, err, second, count, v,
                               THarVecKind::Integers, false, true, true);
  vec = std::move(v.Ints);
  return ok;
}

bool GetRealVecOfLenFromFile(const std::string& fileName, const std::string& headName,
                             std::string& err, std::int32_t count, TSingleArr& vec) {
  THarVector v;
  v.Reals = std::move(vec);
  std::int32_t second = 1;
  const bool ok = GetHarVector(fileName, nullptr, headName, err, second, count, v,
                               THarVecKind::Reals, false, true, true);
  vec = std::move(v.Reals);
  return ok;
}

// Sizes are outputs here, as in GetStringsFromPHarData; the record read from the file is gone on
// return and only the copied texts remain.
bool GetStringsFromFile(const std::string& fileName, const std::string& headName,
                        std::string& err, std::int32_t& count, std::int32_t& stringLength,
                        TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  const bool ok = GetHarVector(fileName, nullptr, headName, err, stringLength, count, v,
                               THarVecKind::Strings, false, false, true);
  vec = std::move(v.Strs);
  return ok;
}

bool GetStringsOfSizeFromFile(const std::string& fileName, const std::string& headName,
                              std::string& err, std::int32_t count, std::int32_t stringLength,
                              TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  const bool ok = GetHarVector(fileName, nullptr, headName, err, stringLength, count, v,
                               THarVecKind::Strings, true, true, true);
  vec = std::move(v.Strs);
  return ok;
}

// Strings of any declared length are accepted as long as there are exactly count of them.
bool GetStringsOfCountFromFile(const std::string& fileName, const std::string& headName,
                               std::string& err, std::int32_t count, TPStrVec& vec) {
  THarVector v;
  v.Strs = std::move(vec);
  std::int32_t len = 0;
  const bool ok = GetHarVector(fileName, nullptr, headName, err, len, count, v,
                               THarVecKind::Strings, false, true, true);
  vec = std::move(v.Strs);
  return ok;
}

bool GetLenIntVecFromPHarData(THarData* harData, const std::string& headName,
                              std::string& err, std::int32_t& length) {
  return GetLenIntVecAtHead("?", harData, headName, err, length, false);
}

// Useful for learning the length before calling GetIntVecOfLenFromFile; each of the two calls
// reads the header anew.
bool GetLenIntVecFromFile(const std::string& fileName, const std::string& headName,
                          std::string& err, std::int32_t& length) {
  return GetLenIntVecAtHead(fileName, nullptr, headName, err, length, true);
}

}  // namespace kx
