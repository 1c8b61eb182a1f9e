/*
 * Turns a solution HAR file into a description of its sets, variables and closure, then into
 * result headers, one for each variable with something to show. GetSlInfoAndSl4FileRecFromHAFile
 * must run first: it fills the solution record and the TSl4FileInfoRec that the other steps read.
 * AddOneSolutionDataToHarData then reads one cumulative, subtotal, levels or individual-column
 * solution and hands it to AddThisSolutionToHarData, which spreads the packed values over whole
 * variables. The work is done in templates over the record type, and plain overloads for
 * TSlInfoRec and SolInfoRec call them.
 */
#include "hardata/sl4file.h"

#include "foundations/solinfo.h"
#include "hardata/harhelp.h"
#include "hardata/newdim.h"
#include "hardata/solinfan.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <type_traits>

namespace kx {

namespace {

std::string Sl4fileS(std::int64_t v) { return std::to_string(v); }
std::string Sl4fileQ(const std::string& s) { return "\"" + s + "\""; }

// Replaces whatever err held and returns false, so that a caller can report and leave in one
// return statement.
bool Sl4fileFail(std::string& err, const std::string& msg) {
  err = msg;
  return false;
}

// The per-variable vectors of the file (VNCP, OREX, SHCK and the like) have one entry for each
// variable that passes this test, in record order. Each walk that counts file variables must use
// this same test, or its counter slips against those vectors.
template <class V>
bool OnFile(const V& v) { return v.VCStat == 'b' || v.VCStat == 'c'; }

// The last three digits of the group number: 001, 002, ...
std::string GroupDigits(std::int32_t t) {
  std::string d;
  IntToHeaderDigits(t, d);
  return d.size() > 3 ? d.substr(d.size() - 3) : d;
}

// Per-variable vectors of the file must cover every variable on it.
bool Covers(const TIntegerArr& v, std::int32_t n) { return n <= 0 || v.High() >= n; }

// Gives a blank for an empty string, so a one-letter flag that is stored as nothing can still be
// compared.
char FirstChar(const std::string& s) { return s.empty() ? ' ' : s[0]; }

// Clears v before reading, so a vector left over from an earlier solution cannot outlive a failed
// read.
bool ReadIntsFromFile(const std::string& fileName, const std::string& name, std::int32_t count,
                      TIntegerArr& v, std::string& err) {
  v.Reset();
  return GetIntVecOfLenFromFile(fileName, name, err, count, v);
}

bool ReadRealsFromFile(const std::string& fileName, const std::string& name, std::int32_t count,
                       TSingleArr& v, std::string& err) {
  v.Reset();
  return GetRealVecOfLenFromFile(fileName, name, err, count, v);
}

// Reads in dependency order: sets first, since variables refer to them by number, then variables,
// then descriptions, and last the closure lists, whose checks need the sizes from VNCP. rec is
// emptied early, so a failure after that point leaves it partly filled.
template <class Rec>
bool ReadInfoBody(const std::string& fileName, std::int32_t extra, std::int32_t maxSets,
                  std::string& err, TSl4FileInfoRec& sl4, bool readClosureLists, Rec& rec,
                  bool lowerCase, bool closureIntoRecord) {
  constexpr bool kSl = std::is_same_v<Rec, TSlInfoRec>;
  std::string base = fileName;
  const std::size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // The type is the first three letters after the last dot of the bare file name, in lower case.
  // The directory is cut off first so that a dot in a folder name cannot be taken for the
  // extension.
  const std::size_t dot = base.find_last_of('.');
  const std::string kind = dot == std::string::npos ? "" : LowerAscii(base.substr(dot + 1, 3));
  if (kind != "sl4" && kind != "cvl" && kind != "axt" && kind != "gst")
    return Sl4fileFail(err, "Unexpected file type: " + kind);
  const std::string suffix = "." + kind;

  PHarData h;
  if (!NewHarFile(h, "", "", false, false, err)) return false;
  std::int32_t numFound = 0, numRead = 0;
  bool allFound = false;
  // SHOC is the one real header asked for here, because the closure part below needs the shock
  // values. The long result vectors are fetched by AddOneImpl from the file itself when a solution
  // is asked for.
  if (!ReadHarFileOnlySomeRealHeaders(fileName, {"SHOC"}, 0, false, numFound, numRead, allFound,
                                      h.get(), err))
    return false;
  err.clear();
  if (!FreeSolInfo(rec, err)) return false;
  THarData* hd = h.get();
  if (!GetSetSubsetDataFromPHarData(hd, suffix, maxSets, err, rec)) return false;
  // These steps are compiled for TSlInfoRec alone; a SolInfoRec keeps just what
  // GetSetSubsetDataFromPHarData gave it.
  if constexpr (kSl) {
    if (!CloseSubsetMaps(rec, err) || !ReadIntertemporalStems(hd, rec.NKalSet, rec.SetData, err) ||
        !ReadSetTypes(hd, rec.NKalSet, rec.SetData, err) ||
        !ReadSetStistValues(hd, rec.NKalSet, rec.SetData, err))
      return false;
  }

  const bool axtGst = kind == "axt" || kind == "gst";
  bool tembra = false;
  std::int32_t nVar = 0;
  // A cvl file gets no variables and nVar stays 0, so closureIntoRecord has no effect for it: the
  // closure step lies inside this branch.
  if (kind != "cvl") {
    tembra = kind == "sl4" && IsTembraSolution(fileName);
    if (!ReadVarCountFromPHarData(hd, axtGst, tembra, err, nVar) ||
        !AddVarsToSolInfo(hd, nVar, extra, err, rec, tembra, suffix, lowerCase))
      return false;
    if (closureIntoRecord && !AddClosureInfoFromHAFileToSolInfo(hd, rec, err)) return false;
  }
  if (kind == "sl4") {
    TPStrVec desc;
    std::int32_t n = 0, len = 0;
    if (!GetStringsFromPHarData(hd, "VDSC", err, n, len, desc)) return false;
    if (len != 79) return Sl4fileFail(err, "Expect verbal description strings to have length 79");
    // TSlInfoRec keeps its description in a fixed number of slots, so lines beyond MaxSlDescLines
    // are dropped without an error. The other record takes every line through AddDescLine.
    if constexpr (kSl) {
      rec.NDescription = 0;
      for (std::int32_t i = 1; i <= n && rec.NDescription < MaxSlDescLines; ++i)
        rec.Description[static_cast<std::size_t>(++rec.NDescription)] = desc[static_cast<std::size_t>(i)];
    } else {
      FreeDescLines(rec.Description);
      for (std::int32_t i = 1; i <= n; ++i) AddDescLine(rec.Description, desc[static_cast<std::size_t>(i)]);
    }
  }
  // For a file that is not sl4, or when the lists are not wanted, success is returned with sl4
  // untouched. Whatever the caller had in it before is then still there.
  if (!(readClosureLists && kind == "sl4")) return true;

  if (!FreeSl4FileInfoRec(sl4, err)) return false;
  sl4.MadeByTembra = tembra;
  sl4.NVar = nVar;
  if (!GetIntVecFromPHarData(hd, "VNCP", err, sl4.NVarOnFile, sl4.VarSizes)) return false;
  // The total is summed in 64 bits and refused beyond 32. GetCompsAndList later holds each count
  // to at most its variable's size, so the sums of counts below cannot exceed this total and their
  // narrowing to 32 bits loses nothing.
  std::int64_t tot = 0;
  for (std::int32_t p = 1; p <= sl4.NVarOnFile; ++p) {
    if (sl4.VarSizes[static_cast<std::size_t>(p)] < 0)
      return Sl4fileFail(err, "Negative size at header VNCP");
    tot += sl4.VarSizes[static_cast<std::size_t>(p)];
  }
  if (tot > INT32_MAX) return Sl4fileFail(err, "Too many components at header VNCP");
  sl4.TotComps = static_cast<std::int32_t>(tot);
  if (!GetCompsAndList(hd, "OREX", "OREL", err, sl4.ExogListLen, sl4.ExogList, sl4.ExogCounts,
                       sl4.NVarOnFile, sl4.VarSizes) ||
      !GetCompsAndList(hd, "SHCK", "SHCL", err, sl4.ShockListLen, sl4.ShockList,
                       sl4.ShockCounts, sl4.NVarOnFile, sl4.VarSizes))
    return false;
  // The number of shocks comes from the counts and not from the list length, because a fully
  // shocked variable has no list entries. With sizes 3 and 5 and shock counts 3 and 2, the list
  // holds 2 numbers but SHOC must hold 5 values.
  sl4.TotShocked = static_cast<std::int32_t>(SumRange(sl4.ShockCounts, 1, sl4.NVarOnFile));
  if (!GetRealVecOfLenFromPHarData(hd, "SHOC", err, sl4.TotShocked, sl4.ShockValues)) return false;
  TPStrVec cina;
  if (!GetStringsOfSizeFromPHarData(hd, "CINA", err, 2, 1, cina)) return false;
  sl4.CumFlag = FirstChar(cina[1]);
  sl4.IndivFlag = FirstChar(cina[2]);
  sl4.LevelsAvail = FindHeaderNo(hd, "LVOK") > 0 ? 3 : 0;

  // The two flags are tested differently: any letter but 'n', even a blank, means a cumulative
  // solution, while individual columns need an explicit 'y' further down. Without a cumulative
  // solution LevelsOK is not loaded, and a levels request is then turned down in AddThisImpl as
  // incomplete.
  if (sl4.CumFlag != 'n') {
    if (!GetCompsAndList(hd, "CMND", "CMNL", err, sl4.CumEndogListLen, sl4.CumEndogList,
                         sl4.CumEndogCounts, sl4.NVarOnFile, sl4.VarSizes))
      return false;
    sl4.TotCumEndog = static_cast<std::int32_t>(SumRange(sl4.CumEndogCounts, 1, sl4.NVarOnFile));
    sl4.TotLevelsComps = 0;
    if (sl4.LevelsAvail > 0) {
      if (!GetStringsOfSizeFromPHarData(hd, "LVOK", err, sl4.NVarOnFile, 1, sl4.LevelsOK))
        return false;
      // Levels are held for a whole variable or not at all, so a "y" adds the full size of the
      // variable. The total is the length later demanded of LEVB and LEVA.
      std::int64_t lv = 0;
      for (std::int32_t p = 1; p <= sl4.NVarOnFile; ++p)
        if (sl4.LevelsOK[static_cast<std::size_t>(p)] == "y") lv += sl4.VarSizes[static_cast<std::size_t>(p)];
      sl4.TotLevelsComps = static_cast<std::int32_t>(lv);
    }
  }
  sl4.NSubtotals = 0;
  if (FindHeaderNo(hd, "STLS") > 0) {
    TIntegerArr stls;
    if (!GetIntVecOfLenFromPHarData(hd, "STLS", err, 2, stls)) return false;
    if (stls[1] < 0) return Sl4fileFail(err, "Negative number of subtotals at header STLS");
    sl4.NSubtotals = stls[1];
    // Each subtotal holds values for the same endogenous components as the cumulative solution.
    // AddOneImpl uses TotCumEndog as the length of a subtotal column, so a differing number here
    // would make the columns unreadable.
    if (stls[2] != sl4.TotCumEndog) return Sl4fileFail(err, "TotCumRetEndogComp problems at header STLS");
    if (!GetStringsOfSizeFromPHarData(hd, "STDS", err, sl4.NSubtotals, 77, sl4.SubtotalDescs))
      return false;
  }
  sl4.NIndivCols = 0;
  if (sl4.IndivFlag == 'y') {
    if (!GetCompsAndList(hd, "INEX", "INEL", err, sl4.IndivExogListLen, sl4.IndivExogList,
                         sl4.IndivExogCounts, sl4.NVarOnFile, sl4.VarSizes) ||
        !GetCompsAndList(hd, "INND", "INNL", err, sl4.IndivEndogListLen, sl4.IndivEndogList,
                         sl4.IndivEndogCounts, sl4.NVarOnFile, sl4.VarSizes))
      return false;
    sl4.TotIndivExog = static_cast<std::int32_t>(SumRange(sl4.IndivExogCounts, 1, sl4.NVarOnFile));
    sl4.TotIndivEndog = static_cast<std::int32_t>(SumRange(sl4.IndivEndogCounts, 1, sl4.NVarOnFile));
    // Of the three numbers, the first is the count of columns and the third the length of each.
    // The second, the columns per header, is read again by AddOneImpl when a column is fetched.
    TIntegerArr inc1;
    if (!GetIntVecOfLenFromPHarData(hd, "INC1", err, 3, inc1)) return false;
    if (inc1[1] < 0) return Sl4fileFail(err, "Negative number of individual columns at header INC1");
    sl4.NIndivCols = inc1[1];
    if (inc1[3] != sl4.TotIndivEndog)
      return Sl4fileFail(err, "TotIndivRetEndogComp problems at header INC1");
  }
  return true;
}

}  // namespace

// Any trouble, such as an unreadable file or an absent header, counts as no; the message in the
// local err is dropped. The header list is searched first, so the header is read only when it is
// there.
bool IsXXWTha(const std::string& fileName) {
  std::vector<std::string> names;
  std::int32_t count = 0;
  std::string err;
  if (!ListHeads(fileName, names, count, err) || !IsHeaderInList("XXWT", names, count))
    return false;
  PHeadRec h;
  if (!ReadHeaderFromHarFile(fileName, "XXWT", false, h, err) || !h) return false;
  return h->Type == "1C" && h->NStrings == 1 && h->StringLength == 2 &&
         h->StringRec.High() >= 1 && h->StringRec[1] == "ha";
}

// Compares the first string of header XXPG without regard to case or trailing blanks. A file that
// lacks the header or cannot be read gives false and no message.
bool IsTembraSolution(const std::string& fileName) {
  PHeadRec h;
  std::string err;
  if (!ReadHeaderFromHarFile(fileName, "XXPG", false, h, err) || !h) return false;
  return h->Type == "1C" && h->NStrings >= 1 && h->StringRec.High() >= 1 &&
         LowerAscii(TrimRight(h->StringRec[1])) == "tembra";
}

// Wraps ReadInfoBody so that its many failure exits get the routine's name added to err in one
// place.
template <class Rec>
bool GetInfoImpl(const std::string& fileName, std::int32_t extra, std::int32_t maxSets,
                 std::string& err, TSl4FileInfoRec& sl4, bool readClosureLists, Rec& rec,
                 bool lowerCase, bool closureIntoRecord) {
  if (ReadInfoBody(fileName, extra, maxSets, err, sl4, readClosureLists, rec, lowerCase,
                   closureIntoRecord))
    return true;
  err += " [GetSlInfoAndSl4FileRecFromHAFile]";
  return false;
}

// Writes up to three text files out of the headers TBFL, STFL and CMDF. A header that is not there
// is no error: its flag just stays false. After a failure, flags already set tell which files had
// been written before it.
bool ExtractVLDCommandEtcFilesFromSL4CVLFile(const std::string& fileName,
                                             const std::string& vldOut,
                                             const std::string& stiOut, std::string& err,
                                             bool& cmdFound, bool& stiFound, bool& vldFound,
                                             const std::string& cmdOut) {
  cmdFound = stiFound = vldFound = false;
  PHarData h;
  bool skipped = false;
  if (!ReadHarFile(fileName, h, false, false, skipped, err)) {
    err += "[ExtractVLDCommandEtcFilesFromSL4CVLFile]";
    return false;
  }
  // Ties each header to its output path and its found flag; the loop works through them in this
  // order.
  const struct {
    const char* head;
    const std::string* out;
    bool* flag;
  } items[] = {{"TBFL", &vldOut, &vldFound}, {"STFL", &stiOut, &stiFound}, {"CMDF", &cmdOut, &cmdFound}};
  for (const auto& it : items) {
    if (FindHeaderNo(h.get(), it.head) <= 0) continue;
    if (!ExtractTextFileFromHeader(h.get(), it.head, *it.out, err)) {
      err += "[ExtractVLDCommandEtcFilesFromSL4CVLFile]";
      return false;
    }
    *it.flag = true;
  }
  return true;
}

// Walks the record's variables beside the closure vectors of the file, with p as the number of the
// current file variable and skip as the last entry used in the component list. Variables before a
// mismatch have already been changed when false is returned.
template <class Rec>
bool AddClosureImpl(THarData* harData, Rec& rec, std::string& err) {
  const char* tag = " [AddClosureInfoFromHAFileToSolInfo]";
  TIntegerArr sizes, counts, list;
  std::int32_t nOnFile = 0, listLen = 0;
  if (!GetIntVecFromPHarData(harData, "VNCP", err, nOnFile, sizes) ||
      !GetCompsAndList(harData, "OREX", "OREL", err, listLen, list, counts, nOnFile, sizes)) {
    err += tag;
    return false;
  }
  std::int32_t p = 0;
  std::int32_t skip = 0;
  const std::int32_t n = std::min(rec.NKalVar, rec.NSVarData);
  for (std::int32_t i = 1; i <= n; ++i) {
    auto& v = rec.SVarData[static_cast<std::size_t>(i)];
    if (v.VCStat == 'C') continue;  // a coefficient
    // A variable that is not on the file has no entry in the vectors, so p must not move. Its
    // ExoStat is taken straight from VCStat.
    if (!OnFile(v)) {
      v.ExoStat = v.VCStat;
      continue;
    }
    if (++p > nOnFile) return Sl4fileFail(err, std::string("Expect kbvc=NumBVCOnFile") + tag);
    // This check must come before the list is used: GetCompsAndList held every component number
    // within sizes[p], and only when v.Size equals it are those numbers valid indexes into IsExog.
    if (v.Size != sizes[static_cast<std::size_t>(p)])
      return Sl4fileFail(err, std::string("Size match problem") + tag);
    v.IsExog.Reset();
    // Nothing below writes false, so the code depends on AllocBoolArr handing out cleared flags.
    if (!AllocBoolArr(v.IsExog, v.Size, err)) {
      err += tag;
      return false;
    }
    const std::int32_t ox = counts[static_cast<std::size_t>(p)];
    // A wholly exogenous variable has no entries in the list, so its flags are set directly and
    // skip stays put. A variable of size 0 also lands here, with 0 equal to 0, and gets 'X' with
    // no flags to set.
    if (ox == v.Size) {
      v.ExoStat = 'X';
      for (std::int32_t k = 1; k <= v.Size; ++k) v.IsExog[static_cast<std::size_t>(k)] = true;
    } else if (ox > 0) {
      v.ExoStat = 'x';
      for (std::int32_t c = 1; c <= ox; ++c) {
        if (++skip > listLen) return Sl4fileFail(err, std::string("Expect ExogListSkip=TotExogListHere") + tag);
        v.IsExog[static_cast<std::size_t>(list[static_cast<std::size_t>(skip)])] = true;
      }
    } else {
      v.ExoStat = 'N';
    }
    v.NExog = ox;
  }
  // Both walks must end exactly at the end of their data. A remainder means that the record and
  // the file do not describe the same variables, even if every size met so far agreed.
  if (p != nOnFile) return Sl4fileFail(err, std::string("Expect kbvc=NumBVCOnFile") + tag);
  if (skip != listLen) return Sl4fileFail(err, std::string("Expect ExogListSkip=TotExogListHere") + tag);
  return true;
}

// Entries outside the vector count as nothing, and a range whose last lies before its first gives
// 0; AddOneImpl relies on that for the first subtotal of a group. The 64-bit index and sum cannot
// wrap at the 32-bit limit.
std::int64_t SumRange(const TIntegerArr& vec, std::int32_t first, std::int32_t last) {
  std::int64_t s = 0;
  for (std::int64_t i = std::max(first, 0); i <= last && i <= vec.High(); ++i)
    s += vec[static_cast<std::size_t>(i)];
  return s;
}

// Length of the component list that belongs to these counts. A variable whose count equals its
// size is left out, since the file lists components only for partly covered variables. Sizes 3, 5,
// 4 with counts 3, 2, 0 give 2.
std::int64_t CountListed(const TIntegerArr& counts, const TIntegerArr& sizes, std::int32_t n) {
  std::int64_t s = 0;
  for (std::int64_t i = 1; i <= n && i <= counts.High() && i <= sizes.High(); ++i)
    if (counts[static_cast<std::size_t>(i)] < sizes[static_cast<std::size_t>(i)])
      s += counts[static_cast<std::size_t>(i)];
  return s;
}

// Reads the counts first, because the length that the list must have follows from them. On success
// each count lies between 0 and the variable's size and each listed component between 1 and that
// size, so callers may index with them unchecked. On failure the outputs may be partly filled.
bool GetCompsAndList(THarData* harData, const std::string& countsHeader,
                     const std::string& listHeader, std::string& err, std::int32_t& listLen,
                     TIntegerArr& list, TIntegerArr& counts, std::int32_t nVars,
                     const TIntegerArr& sizes) {
  // An empty msg means that the called reader has already put its text in err; just the routine's
  // name is then added.
  auto fail = [&](const std::string& msg) {
    if (!msg.empty()) err = msg;
    err += "[GetCompsAndList]";
    return false;
  };
  counts.Reset();
  list.Reset();
  listLen = 0;
  if (!Covers(sizes, nVars)) return fail("Sizes missing for " + Sl4fileS(nVars) + " variables");
  if (!GetIntVecOfLenFromPHarData(harData, countsHeader, err, nVars, counts)) return fail("");
  for (std::int32_t i = 1; i <= nVars; ++i) {
    const std::int32_t c = counts[static_cast<std::size_t>(i)];
    if (c < 0 || c > sizes[static_cast<std::size_t>(i)])
      return fail("Count " + Sl4fileS(c) + " of variable " + Sl4fileS(i) + " out of range at header " +
                  countsHeader);
  }
  const std::int64_t len = CountListed(counts, sizes, nVars);
  if (len > INT32_MAX) return fail("Component list too long at header " + listHeader);
  listLen = static_cast<std::int32_t>(len);
  if (!GetIntVecOfLenFromPHarData(harData, listHeader, err, listLen, list)) return fail("");
  std::int32_t at = 0;
  // Steps through the list just as CountListed counted it, passing over the variables with a full
  // count. The two conditions must stay alike, or at would run past listLen or pair components
  // with the wrong variable.
  for (std::int32_t i = 1; i <= nVars; ++i) {
    const std::int32_t c = counts[static_cast<std::size_t>(i)];
    const std::int32_t size = sizes[static_cast<std::size_t>(i)];
    if (c >= size) continue;
    for (std::int32_t k = 1; k <= c; ++k) {
      const std::int32_t comp = list[static_cast<std::size_t>(++at)];
      if (comp < 1 || comp > size)
        return fail("Component number " + Sl4fileS(comp) + " of variable " + Sl4fileS(i) +
                    " out of range at header " + listHeader);
    }
  }
  return true;
}

// Percentage change from pre to post: 4 to 5 gives 1 / 0.04, about 25. From a zero base, a change
// has no percentage and gives kNoResultValue, while zero to zero gives 0.
float PercentChangeOf(float post, float pre) {
  if (pre == 0.0f) return post != 0.0f ? kNoResultValue : 0.0f;
  // Catches a result too large to be of use, when post is at least 1.0E31 times pre: pre 1.0E-10
  // and post 1.0E22 give no result. The test for a base below 1 comes first, so the product stays
  // within the range of a float.
  if (std::fabs(pre) < 1.0f && std::fabs(pre) * 1.0E31f <= std::fabs(post)) return kNoResultValue;
  // Dividing the base by 100, not multiplying the difference by it, keeps large levels from
  // overflowing on the way.
  const float m = pre / 100.0f;
  if (m != 0.0f) return (post - pre) / m;
  // pre / 100 underflowed: scale the difference instead of the base.
  return (100.0f * (post - pre)) / pre;
}

// pre and post hold values only for variables marked "y" in LevelsOK, packed in file order, and
// result gets the same packing. AddThisImpl can therefore read it like a levels vector from the
// file.
template <class Rec>
bool CalcChangeImpl(const TSingleArr& pre, const TSingleArr& post, std::string& err,
                    TSingleArr& result, bool changeKind, Rec& rec, TSl4FileInfoRec& sl4) {
  const char* tag = " [CalculateChangeLevelsResults]";
  const std::int32_t n = sl4.TotLevelsComps;
  if (n < 0 || pre.High() < n || post.High() < n)
    return Sl4fileFail(err, std::string("Levels vectors shorter than ") + Sl4fileS(n) + tag);
  result.Reset();
  if (!AllocSingleArr(result, n, err)) {
    err += tag;
    return false;
  }
  auto at = [](const TSingleArr& a, std::int32_t i) { return a[static_cast<std::size_t>(i)]; };
  // Plain differences do not depend on the kind of variable, so the walk over the variables, and
  // the check of the data it needs, is left out.
  if (!changeKind) {
    for (std::int32_t i = 1; i <= n; ++i) result[static_cast<std::size_t>(i)] = at(post, i) - at(pre, i);
    return true;
  }
  if (!Covers(sl4.VarSizes, sl4.NVarOnFile) || sl4.LevelsOK.High() < sl4.NVarOnFile)
    return Sl4fileFail(err, std::string("Levels information missing") + tag);
  std::int32_t p = 0;
  std::int32_t idx = 0;
  const std::int32_t nv = std::min(rec.NKalVar, rec.NSVarData);
  for (std::int32_t i = 1; i <= nv && p < sl4.NVarOnFile; ++i) {
    const auto& v = rec.SVarData[static_cast<std::size_t>(i)];
    if (!OnFile(v)) continue;
    ++p;
    // p has already moved on but idx has not, because a variable without levels takes up no room
    // in the packed vectors.
    if (sl4.LevelsOK[static_cast<std::size_t>(p)] != "y") continue;
    for (std::int32_t k = 1; k <= sl4.VarSizes[static_cast<std::size_t>(p)]; ++k) {
      if (++idx > n) return Sl4fileFail(err, std::string("More levels components than ") + Sl4fileS(n) + tag);
      // Ordinary differences for "p" variables, percentage changes for the others.
      result[static_cast<std::size_t>(idx)] =
          v.VCType == 'p' ? at(post, idx) - at(pre, idx) : PercentChangeOf(at(post, idx), at(pre, idx));
    }
  }
  if (idx != n) return Sl4fileFail(err, "Found " + Sl4fileS(idx) + " levels components, expected " + Sl4fileS(n) + tag);
  return true;
}

// Builds the result headers for one solution. The branches take the four flags as exclusive:
// levels is tested first, then cumulative or subtotal, and the rest is an individual column.
// solution is emptied on success and on failure alike. New headers are added to whatever out
// already holds, and a failure midway leaves those added so far in it.
template <class Rec>
bool AddThisImpl(TSingleArr& solution, std::int32_t len, bool cumulative, bool subtotal,
                 bool levels, bool indivCol, const TSolutionExtras& extras, float& colShock,
                 PHarData& out, Rec& rec, TSl4FileInfoRec& sl4, std::string& err,
                 std::vector<TSolResultInfo>* info) {
  auto fail = [&]() {
    solution.Reset();
    err += " [AddThisSolutionToHarData]";
    return false;
  };
  auto failMsg = [&](const std::string& msg) {
    err = msg;
    return fail();
  };
  auto statusFail = [&](const std::string& msg) {
    err = msg + "[GetComponentStatus]";
    return fail();
  };
  // The bound given to AllocBoolArr is the highest index, so 3 makes room for the four flags in
  // slots 0 to 3.
  TBoolArr kinds;
  if (!AllocBoolArr(kinds, 3, err)) return fail();
  kinds[0] = cumulative;
  kinds[1] = subtotal;
  kinds[2] = levels;
  kinds[3] = indivCol;
  if (!CheckBools(kinds, 3, 1, 1, "at start of AddThisSolutionToHarData", err)) return fail();
  if (!out && !NewHarFile(out, "", "", false, false, err)) return fail();

  const std::int32_t nf = sl4.NVarOnFile;
  if (len < 0 || (len > 0 && solution.High() < len))
    return failMsg("Solution vector holds fewer than " + Sl4fileS(len) + " values");
  // Each per-variable vector that the chosen kind will index is checked for length before the
  // walk, so the loops below can use ps without testing each time.
  bool complete = Covers(sl4.VarSizes, nf);
  if (levels) {
    complete = complete && sl4.LevelsOK.High() >= nf;
  } else {
    complete = complete && Covers(sl4.ExogCounts, nf) && Covers(sl4.ShockCounts, nf) &&
               sl4.ShockValues.High() >= sl4.TotShocked;
    if (cumulative || subtotal) complete = complete && Covers(sl4.CumEndogCounts, nf);
    if (subtotal) complete = complete && Covers(extras.SubShockCounts, nf);
    if (indivCol) complete = complete && Covers(sl4.IndivEndogCounts, nf);
  }
  if (!complete) return failMsg("Solution-file information is incomplete");

  // Positions of the last entry used in each packed list. They run on from variable to variable
  // and are not set back, so the variables must be visited in file order and each must use up
  // exactly its own entries.
  std::int32_t solSkip = 0, shockSkip = 0, exogSkip = 0, shockListSkip = 0, cumSkip = 0,
               subSkip = 0, indivSkip = 0;
  bool indivShockFound = false;
  std::vector<float> vals;
  std::string status;
  // Sets whose stored flag disagrees with the names they hold are passed on as
  // copies that agree.
  std::map<std::int32_t, TSetRec> fixedSets;
  std::int32_t p = 0;
  const std::int32_t nv = std::min(rec.NKalVar, rec.NSVarData);
  for (std::int32_t i = 1; i <= nv; ++i) {
    const auto& v = rec.SVarData[static_cast<std::size_t>(i)];
    if (!OnFile(v)) continue;
    if (++p > nf) return failMsg("Expect kbvc=NumBVCOnFile");
    const auto ps = static_cast<std::size_t>(p);
    if (v.Size != sl4.VarSizes[ps]) return failMsg("Size match problem");
    // A variable gets a header only if the solution says something about it. A skipped one moves
    // none of the positions; had it owned entries after all, the checks after the loop would find
    // the lists not used up.
    bool gets = false;
    if (levels) {
      gets = sl4.LevelsOK[ps] == "y";
    } else if (cumulative || subtotal) {
      gets = sl4.ExogCounts[ps] + sl4.CumEndogCounts[ps] > 0;
    } else {
      gets = sl4.ExogCounts[ps] + sl4.IndivEndogCounts[ps] > 0;
    }
    if (!gets) continue;
    const std::int32_t size = v.Size;
    if (v.NArgs < 0 || v.NArgs > 7) return failMsg("Unexpected number of arguments of " + v.Name);
    // The sizes are checked against the argument sets before any value is built.
    TInt7 dims = TInt7::Filled(1);
    std::array<const TSetRec*, 7> sets{};
    std::int64_t product = 1;
    for (std::int32_t k = 1; k <= v.NArgs; ++k) {
      const std::int32_t s = v.ArgSets[static_cast<std::size_t>(k)];
      if (s < 1 || s > rec.NKalSet || static_cast<std::size_t>(s) >= rec.SetData.size() ||
          !rec.SetData[static_cast<std::size_t>(s)])
        return failMsg("Argument set number " + Sl4fileS(s) + " out of range for var " + v.Name);
      const TSetRec* set = rec.SetData[static_cast<std::size_t>(s)].get();
      // True when the flag says known but there are no names, or unknown although names are there.
      // The copy counts as known only if its names cover all elements. rec itself is not changed,
      // and map entries keep their address, so pointers taken earlier stay valid as sets are
      // added.
      if (set->ElmsKnown == set->SetElms.IsNil()) {
        auto it = fixedSets.find(s);
        if (it == fixedSets.end()) {
          TSetRec copy;
          copy.Name = set->Name;
          copy.NumElements = set->NumElements;
          copy.ElmsKnown = !set->SetElms.IsNil() && set->SetElms.High() >= set->NumElements;
          if (copy.ElmsKnown) copy.SetElms = set->SetElms;
          it = fixedSets.emplace(s, std::move(copy)).first;
        }
        set = &it->second;
      }
      sets[static_cast<std::size_t>(k - 1)] = set;
      // The first argument goes to position 7 and later ones to the positions before it; unused
      // ones stay 1. Arguments of 4 and 3 elements give 1,1,1,1,1,3,4.
      dims[8 - k] = set->NumElements;
      product *= set->NumElements;
    }
    // Without arguments the product stays 1, so such a variable must have exactly one component.
    if (product != size)
      return failMsg("The argument sets of " + v.Name + " have " + Sl4fileS(product) +
                     " elements, the variable " + Sl4fileS(size));
    vals.assign(static_cast<std::size_t>(size), 0.0f);
    std::int32_t nExog = 0, nShock = 0;
    if (levels) {
      for (std::int32_t k = 0; k < size; ++k) {
        if (++solSkip > len) return failMsg("SolutionArraySkip problem");
        vals[static_cast<std::size_t>(k)] = solution[static_cast<std::size_t>(solSkip)];
      }
    } else {
      // One letter per component: 'n' no result, 'x' exogenous, 's' shocked, 'S' shocked in this
      // very subtotal or column, 'N' endogenous with a stored result. Later marks overwrite
      // earlier ones, so the order is x, s, S, N. For size 4 with exogenous 1 and 3, shocked 3 and
      // endogenous 2, a cumulative solution gives "xNsn".
      status.assign(static_cast<std::size_t>(size), 'n');
      // Sets one letter for the components that a count and its list name. A count equal to the
      // size covers the whole variable and uses no list entries; otherwise skip moves on by count.
      // It returns the message through msg, so the caller can add the right routine name.
      auto mark = [&](std::int32_t count, const TIntegerArr& list, std::int32_t listLen,
                      std::int32_t& skip, char ch, const char* listMsg, const char* compMsg,
                      std::string& msg) {
        if (count == size) {
          std::fill(status.begin(), status.end(), ch);
          return true;
        }
        for (std::int32_t c = 1; c <= count; ++c) {
          if (++skip > listLen || list.High() < skip) {
            msg = listMsg;
            return false;
          }
          const std::int32_t comp = list[static_cast<std::size_t>(skip)];
          if (comp < 1 || comp > size) {
            msg = compMsg;
            return false;
          }
          status[static_cast<std::size_t>(comp - 1)] = ch;
        }
        return true;
      };
      std::string msg;
      if (!mark(sl4.ExogCounts[ps], sl4.ExogList, sl4.ExogListLen, exogSkip, 'x',
                "ExogList value out of range", "Exog CompNumber out of range", msg) ||
          !mark(sl4.ShockCounts[ps], sl4.ShockList, sl4.ShockListLen, shockListSkip, 's',
                "ShockList value out of range", "Shock CompNumber out of range", msg))
        return statusFail(msg);
      if (subtotal && !mark(extras.SubShockCounts[ps], extras.SubShockList,
                            extras.SubShockListLen, subSkip, 'S',
                            "Subtotal ShockList value out of range",
                            "Subtotal Shock CompNumber out of range", msg))
        return statusFail(msg);
      if ((cumulative || subtotal) &&
          !mark(sl4.CumEndogCounts[ps], sl4.CumEndogList, sl4.CumEndogListLen, cumSkip, 'N',
                "CumRetEndogList value out of range", "CumRetEndog CompNumber out of range", msg))
        return statusFail(msg);
      // A column stems from one shocked component of one variable, given by the variable's number
      // among those on the file, which is why it is compared with p and not with i.
      if (indivCol) {
        if (p == extras.IndivVar) {
          if (extras.IndivComp < 1 || extras.IndivComp > size)
            return statusFail("Shock CompNumber out of range");
          status[static_cast<std::size_t>(extras.IndivComp - 1)] = 'S';
        }
        if (!mark(sl4.IndivEndogCounts[ps], sl4.IndivEndogList, sl4.IndivEndogListLen,
                  indivSkip, 'N', "CumRetEndogList value out of range",
                  "CumRetEndog CompNumber out of range", msg))
          return statusFail(msg);
      }
      // Runs of exogenous components or of components without results (as
      // many as the sets say, whatever the file holds) go a run at a time.
      for (std::int32_t k = 0; k < size;) {
        // The run length comes from strspn, which stops at the first other letter or at the
        // terminating null of the string. In "xNsn" each run is one long, and the 'N' and 's'
        // between them go through the switch below.
        const char c = status[static_cast<std::size_t>(k)];
        if (c == 'x' || c == 'n') {
          const char only[2] = {c, '\0'};
          const auto run = static_cast<std::int32_t>(
              std::min<std::size_t>(std::strspn(status.c_str() + k, only), static_cast<std::size_t>(size - k)));
          if (c == 'x') nExog += run;  // their values are the zeros already there
          else std::fill_n(vals.begin() + k, run, kNoResultValue);
          k += run;
          continue;
        }
        float& x = vals[static_cast<std::size_t>(k)];
        switch (c) {
          // The position moves on even when the value is not used, since SHOC holds one value for
          // each shocked component. In a subtotal or a column this shock belongs to another part
          // of the solution, so the component shows 0.
          case 's':
            if (++shockSkip > sl4.TotShocked) return failMsg("ShockArraySkip problem");
            x = cumulative ? sl4.ShockValues[static_cast<std::size_t>(shockSkip)] : 0.0f;
            ++nExog;
            ++nShock;
            break;
          case 'S':
            if (++shockSkip > sl4.TotShocked) return failMsg("ShockArraySkip problem");
            x = sl4.ShockValues[static_cast<std::size_t>(shockSkip)];
            // There is one shock per column, so a second 'S' is an error. The value goes back to
            // the caller through colShock; if no 'S' turns up, colShock keeps what it held.
            if (indivCol) {
              if (indivShockFound) return failMsg("Indiv col shock found twice");
              indivShockFound = true;
              colShock = x;
            }
            ++nExog;
            ++nShock;
            break;
          case 'N':
            if (++solSkip > len) return failMsg("SolutionArraySkip problem");
            x = solution[static_cast<std::size_t>(solSkip)];
            break;
          default:
            x = kNoResultValue;
            break;
        }
        ++k;
      }
      // Compares what the letters gave with the counts of the file. A component listed twice, or
      // listed as both shocked and endogenous, ends up with a single letter, so a total falls
      // short and is caught here.
      if (cumulative || subtotal) {
        if (nShock != sl4.ShockCounts[ps]) return failMsg("NumShockedComps problem");
        if (nExog != sl4.ExogCounts[ps]) return failMsg("NumExogComps problem");
      }
    }

    // The result header of this variable.
    PHeadRec h = NewHeadRec();
    // The header is named after the variable's number on the file, so variables passed over leave
    // gaps in the numbering.
    IntToHeaderDigits(p, h->Name);
    h->Type = "RE";
    h->OrigType = "RE";
    h->Storage = "FULL";
    // The long name has the form "NAME # label #", or the name and two blanks when there is no
    // label, and is cut to the longest length allowed.
    std::string longName = v.Label.empty() ? v.Name + "  " : v.Name + " # " + v.Label + " #";
    longName = CutUtf8(longName, MaxLongNameLen);
    h->LongName = longName;
    h->NDim = v.NArgs;
    h->Dims = dims;
    // A variable with no components has nothing to fill in, so the fill is passed over and just
    // the empty matrix is made.
    if (!SetREDetailsFromSetRecArr7(sets, v.Name, v.NArgs, h, err) ||
        !AllocMat7(h->HeadMat, h->Dims, err) ||
        (!vals.empty() && !fillvalue7(h->HeadMat, vals, err)))
      return fail();
    bool allZero = true;
    for (float x : vals) allZero = allZero && x == 0.0f;
    h->ShortLabel = v.Name.substr(0, 15);
    h->AllZero = allZero;
    // VarNumber is the position in the record, not the file number used for the header name. Value
    // is filled for single-component variables only, and NExogCounted stays 0 for levels, where no
    // status letters are made.
    if (info != nullptr) {
      TSolResultInfo r;
      r.HeadName = h->Name;
      r.VarName = v.Name;
      r.VarNumber = i;
      r.Value = size == 1 ? vals[0] : 0.0f;
      r.AllZero = allZero;
      r.NArgs = v.NArgs;
      r.ArgSets = v.ArgSets;
      r.NExogCounted = nExog;
      r.ExoStat = v.ExoStat;
      r.VCType = v.VCType;
      info->push_back(std::move(r));
    }
    if (!AddHeaderNil(out.get(), h, err)) return fail();
    // Completing the record trims the long name; the blanks after a bare name stay.
    out->Headers[static_cast<std::size_t>(out->NHeaders)]->LongName = longName;
  }

  // Gathers all mismatches into one message instead of stopping at the first. Every list must be
  // used up exactly: an entry left over would mean that values may have been given to the wrong
  // components.
  std::string probs;
  auto check = [&](bool bad, const char* msg) {
    if (bad) probs += std::string("\n") + msg;
  };
  check(solSkip != len, "SolutionArraySkip problem");
  if (!levels) {
    check(shockSkip != sl4.TotShocked, "ShockArraySkip problem");
    check(shockListSkip != sl4.ShockListLen, "ShockListSkip problem");
    check(exogSkip != sl4.ExogListLen, "ExogListSkip problem");
  }
  if (cumulative || subtotal) check(cumSkip != sl4.CumEndogListLen, "CumRetEndogListSkip problem");
  if (subtotal) check(subSkip != extras.SubShockListLen, "SubtotalShockListSkip problem");
  if (indivCol) check(indivSkip != sl4.IndivEndogListLen, "IndivRetEndogListSkip problem");
  if (!probs.empty()) return failMsg(probs);
  solution.Reset();
  return true;
}

// Fetches the packed values of one solution with the lists that its kind needs, then passes them
// to AddThisSolutionToHarData. solNumber counts from 1 and is not looked at for a cumulative
// solution; changeKind matters only for levels solution 3.
template <class Rec>
bool AddOneImpl(const std::string& fileName, const std::string& kind, std::int32_t solNumber,
                std::string& err, float& colShock, std::int32_t& colComponent,
                std::int32_t& colVariable, PHarData& out, bool changeKind, Rec& rec,
                TSl4FileInfoRec& sl4, std::vector<TSolResultInfo>* info) {
  auto fail = [&]() {
    err += " [AddOneSolutionDataToHarData]";
    return false;
  };
  auto failMsg = [&](const std::string& msg) {
    err = msg;
    return fail();
  };
  if (rec.NKalVar <= 0 || rec.NSVarData <= 0 || sl4.NVarOnFile <= 0 || sl4.VarSizes.IsNil())
    return failMsg("The solution information records hold no data");
  const std::int32_t s = solNumber;
  TSingleArr sol;
  std::int32_t len = 0;
  TSolutionExtras ex;
  bool cum = false, sub = false, lev = false, ind = false;
  if (kind == "cumulative") {
    cum = true;
    len = sl4.TotCumEndog;
    if (!ReadRealsFromFile(fileName, "CUMS", len, sol, err)) return fail();
  } else if (kind == "subtotal") {
    sub = true;
    if (s < 1 || s > sl4.NSubtotals)
      return failMsg("SubtotalOrLevelsOrIndivSolNumber out of range - subtotal case");
    TIntegerArr ns1a, stnl;
    if (!ReadIntsFromFile(fileName, "NS1A", 1, ns1a, err)) return fail();
    const std::int32_t g = ns1a[1];
    if (g < 1) return failMsg("Unexpected number of subtotals per header " + Sl4fileS(g) + " at header NS1A");
    // The list lengths are needed only to find a subtotal's part in a header shared by several. A
    // single subtotal has its headers to itself, so stnl may stay empty then.
    if (sl4.NSubtotals > 1) {
      if (!ReadIntsFromFile(fileName, "STNL", sl4.NSubtotals, stnl, err)) return fail();
      for (std::int32_t k = 1; k <= sl4.NSubtotals; ++k)
        if (stnl[static_cast<std::size_t>(k)] < 0) return failMsg("Negative shock list length at header STNL");
    }
    // Subtotals are stored g to a header group. With 7 subtotals, g 3 and s 5: group t is 2, b is
    // 3 subtotals before it, w is 3 in the group and c is column 2. For s 7, t is 3, b is 6 and w
    // is only 1.
    const std::int32_t t = (s - 1) / g + 1;
    const std::string d = GroupDigits(t);
    const std::string hS = d + "S", hC = d + "C", hL = d + "L";
    const std::int32_t b = (t - 1) * g;
    const std::int32_t w = std::min(sl4.NSubtotals - b, g);
    const std::int32_t c = s - b;
    PHarData grp;
    std::int32_t numRead = 0;
    bool allFound = false;
    if (!NewHarFile(grp, "", "", false, false, err) ||
        !ReadListofHeadersFromHarFile(fileName, {hS, hC, hL}, 2, false, numRead, allFound,
                                      grp.get(), err))
      return fail();
    if (!allFound) return failMsg("Did not find all headers associated with subtotal");
    len = sl4.TotCumEndog;
    // A group of one subtotal is stored as plain vectors and not as matrices with one column. This
    // holds for a short last group too, so the choice rests on w and not on g.
    if (w == 1) {
      if (!GetRealVecOfLenFromPHarData(grp.get(), hS, err, len, sol) ||
          !GetCompsAndList(grp.get(), hC, hL, err, ex.SubShockListLen, ex.SubShockList,
                           ex.SubShockCounts, sl4.NVarOnFile, sl4.VarSizes))
        return fail();
    } else {
      THeadRec* hs = nullptr;
      THeadRec* hc = nullptr;
      if (!SeekHeader(grp.get(), hS, "RE", hs, err) || !SeekHeader(grp.get(), hC, "2I", hc, err))
        return fail();
      // The matrix size is checked together with the length of the value store, because the copy
      // below computes its index into Root directly.
      if (hs->NRows != len || hs->NCols != w ||
          static_cast<std::int64_t>(hs->HeadMat.Root.size()) <
              static_cast<std::int64_t>(len) * w)
        return failMsg("Unexpected number of rows or columns at subtotal header " + hS);
      if (hc->NRows != sl4.NVarOnFile || hc->NCols != w ||
          hc->IntData.High() < sl4.NVarOnFile)
        return failMsg("Unexpected number of rows or columns at subtotal header " + hC);
      if (!AllocSingleArr(sol, len, err) || !AllocIntegerArr(ex.SubShockCounts, sl4.NVarOnFile, err))
        return fail();
      // Values lie column by column, so column c starts after c - 1 full columns of len values.
      for (std::int32_t r = 1; r <= len; ++r)
        sol[static_cast<std::size_t>(r)] =
            hs->HeadMat.Root[static_cast<std::size_t>(r - 1) +
                             static_cast<std::size_t>(len) * static_cast<std::size_t>(c - 1)];
      // One row for each file variable and one column for each subtotal of the group. Each count
      // is held to the variable's size here, as GetCompsAndList does in the single case.
      for (std::int32_t r = 1; r <= sl4.NVarOnFile; ++r) {
        const auto& row = hc->IntData[static_cast<std::size_t>(r)];
        if (row.High() < c) return failMsg("Unexpected number of rows or columns at subtotal header " + hC);
        const std::int32_t cnt = row[static_cast<std::size_t>(c)];
        if (cnt < 0 || cnt > sl4.VarSizes[static_cast<std::size_t>(r)])
          return failMsg("Count " + Sl4fileS(cnt) + " of variable " + Sl4fileS(r) + " out of range at header " + hC);
        ex.SubShockCounts[static_cast<std::size_t>(r)] = cnt;
      }
      // The component lists of the group stand end to end in one header, and start is the number
      // of entries before this subtotal's. With lengths 2, 4 and 1 for subtotals 4 to 6 and s 5,
      // total is 7, start is 2 and entries 3 to 6 are copied.
      const std::int64_t total = SumRange(stnl, b + 1, b + w);
      const std::int64_t start = SumRange(stnl, b + 1, s - 1);
      // A sum past 32 bits would wrap round to the length of a shorter list.
      if (total > INT32_MAX) return failMsg("Subtotal shock list lengths too large at header STNL");
      TIntegerArr lvec;
      if (!GetIntVecOfLenFromPHarData(grp.get(), hL, err, static_cast<std::int32_t>(total), lvec))
        return fail();
      ex.SubShockListLen = stnl[static_cast<std::size_t>(s)];
      if (!AllocIntegerArr(ex.SubShockList, ex.SubShockListLen, err)) return fail();
      for (std::int32_t k = 1; k <= ex.SubShockListLen; ++k)
        ex.SubShockList[static_cast<std::size_t>(k)] = lvec[static_cast<std::size_t>(start + k)];
      // The length from STNL must agree with the one that follows from the counts, since
      // AddThisImpl takes entries from the list by the counts.
      if (CountListed(ex.SubShockCounts, sl4.VarSizes, sl4.NVarOnFile) != ex.SubShockListLen)
        return failMsg("TotThisSubtotalShockList problem");
    }
  } else if (kind == "levels") {
    lev = true;
    len = sl4.TotLevelsComps;
    // Solution 1 is read from LEVB and 2 from LEVA. Solution 3 is not stored: it is worked out
    // from both, as differences or, with changeKind, as percentage changes for variables other
    // than type 'p'.
    if (s == 1) {
      if (!ReadRealsFromFile(fileName, "LEVB", len, sol, err)) return fail();
    } else if (s == 2) {
      if (!ReadRealsFromFile(fileName, "LEVA", len, sol, err)) return fail();
    } else if (s == 3) {
      TSingleArr pre, post;
      if (!ReadRealsFromFile(fileName, "LEVB", len, pre, err) ||
          !ReadRealsFromFile(fileName, "LEVA", len, post, err) ||
          !CalculateChangeLevelsResults(pre, post, err, sol, changeKind, rec, sl4))
        return fail();
    } else {
      return failMsg("Unexpected levels solution number");
    }
  } else if (kind == "indiv col") {
    ind = true;
    TIntegerArr inc1;
    if (!ReadIntsFromFile(fileName, "INC1", 3, inc1, err)) return fail();
    // g is the divisor further down, so a value below 1 has to be refused before the header number
    // is worked out.
    const std::int32_t g = inc1[2];
    if (g < 1) return failMsg("Unexpected number of columns per header " + Sl4fileS(g) + " at header INC1");
    PHeadRec inc2;
    if (!ReadHeaderFromHarFile(fileName, "INC2", false, inc2, err)) return fail();
    if (!inc2) return failMsg("Did not find header " + Sl4fileQ("INC2"));
    if (inc2->Type != "2I") return failMsg("Expect 2I data at header " + Sl4fileQ("INC2"));
    if (inc2->NRows != sl4.NIndivCols || inc2->NCols != 2 || inc2->IntData.High() < sl4.NIndivCols)
      return failMsg("Unexpected amount of data at header " + Sl4fileQ("INC2"));
    if (s < 1 || s > sl4.NIndivCols)
      return failMsg("SubtotalOrLevelsOrIndivSolNumber out of range - indiv col case");
    const auto& row = inc2->IntData[static_cast<std::size_t>(s)];
    if (row.High() < 2) return failMsg("Unexpected amount of data at header " + Sl4fileQ("INC2"));
    // Row s names the shocked variable, by its number on the file, and the component within it.
    // Both are checked against the sizes before they are handed to the caller and used to index
    // status.
    ex.IndivVar = row[1];
    ex.IndivComp = row[2];
    if (ex.IndivVar < 1 || ex.IndivVar > sl4.NVarOnFile || sl4.VarSizes.High() < ex.IndivVar ||
        ex.IndivComp < 1 || ex.IndivComp > sl4.VarSizes[static_cast<std::size_t>(ex.IndivVar)])
      return failMsg("Shocked variable or component out of range at header " + Sl4fileQ("INC2"));
    colVariable = ex.IndivVar;
    colComponent = ex.IndivComp;
    // Works as for subtotals: with g 10 and s 23, t is 3 and c is 3. Only c columns are demanded
    // of the header, not g, because the last header may be partly filled.
    const std::int32_t t = (s - 1) / g + 1;
    const std::string hI = GroupDigits(t) + "I";
    const std::int32_t c = s - (t - 1) * g;
    len = sl4.TotIndivEndog;
    PHeadRec hi;
    if (!GetHeaderFromHarFile(fileName, hI, "RE", err, hi)) return fail();
    if (hi->NRows != len || hi->NCols < c ||
        static_cast<std::int64_t>(hi->HeadMat.Root.size()) < static_cast<std::int64_t>(len) * c)
      return failMsg("Unexpected number of rows or columns at individual column header " + hI);
    if (!AllocSingleArr(sol, len, err)) return fail();
    for (std::int32_t r = 1; r <= len; ++r)
      sol[static_cast<std::size_t>(r)] =
          hi->HeadMat.Root[static_cast<std::size_t>(r - 1) +
                           static_cast<std::size_t>(len) * static_cast<std::size_t>(c - 1)];
  } else {
    // An unknown kind is not an error: true is returned and nothing is added to out.
    return true;
  }
  if (!AddThisSolutionToHarData(sol, len, cum, sub, lev, ind, ex, colShock, out, rec, sl4, err,
                                info))
    return fail();
  return true;
}

// Puts every field back to its default by assigning a fresh record. It cannot report a failure;
// the result and the unused err just let it be called like the other steps.
bool FreeSl4FileInfoRec(TSl4FileInfoRec& sl4, std::string&) {
  sl4 = TSl4FileInfoRec{};
  return true;
}

// Splits a component number, counted from 1, into seven positions, with the last argument running
// fastest. For sizes 1,1,1,1,1,3,4 and k 6, r is 5: position 6 is 5 / 4 + 1 = 2, the rest is 1,
// and position 7 is 2. A k below 1 or beyond the product of the sizes is refused, and so is any
// size of 0.
bool GetArgumentNumbersFromComponentNumber(std::int32_t k, const std::array<std::int32_t, 7>& sizes,
                                           std::array<std::int32_t, 7>& positions,
                                           std::string& err) {
  std::int64_t r = static_cast<std::int64_t>(k) - 1;
  for (int i = 0; i < 7; ++i) {
    std::int64_t prod = 1;
    for (int j = i + 1; j < 7; ++j) prod *= sizes[static_cast<std::size_t>(j)];
    if (prod <= 0) return Sl4fileFail(err, "DIV should not be zero[GetArgumentNumbersFromComponentNumber]");
    const std::int64_t pos = (r >= 0 ? r / prod : -1) + 1;
    r = r >= 0 ? r % prod : r;
    if (pos < 1 || pos > sizes[static_cast<std::size_t>(i)])
      return Sl4fileFail(err, "Argument out of range[GetArgumentNumbersFromComponentNumber]");
    positions[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(pos);
  }
  return true;
}

// --- the two records -------------------------------------------------------------

bool GetSlInfoAndSl4FileRecFromHAFile(const std::string& fileName, std::int32_t extra,
                                      std::int32_t maxSets, std::string& err,
                                      TSl4FileInfoRec& sl4, bool readClosureLists,
                                      TSlInfoRec& rec, bool lowerCase, bool closureIntoRecord) {
  // The record type picks the template's branches: a TSlInfoRec also gets its subset maps closed,
  // its set details read and its description held to a fixed number of lines.
  return GetInfoImpl(fileName, extra, maxSets, err, sl4, readClosureLists, rec, lowerCase,
                     closureIntoRecord);
}

bool AddClosureInfoFromHAFileToSolInfo(THarData* harData, TSlInfoRec& rec, std::string& err) {
  return AddClosureImpl(harData, rec, err);
}

bool CalculateChangeLevelsResults(const TSingleArr& pre, const TSingleArr& post,
                                  std::string& err, TSingleArr& result, bool changeKind,
                                  TSlInfoRec& rec, TSl4FileInfoRec& sl4) {
  return CalcChangeImpl(pre, post, err, result, changeKind, rec, sl4);
}

bool AddThisSolutionToHarData(TSingleArr& solution, std::int32_t len, bool cumulative,
                              bool subtotal, bool levels, bool indivCol,
                              const TSolutionExtras& extras, float& colShock,
                              PHarData& out, TSlInfoRec& rec, TSl4FileInfoRec& sl4,
                              std::string& err, std::vector<TSolResultInfo>* info) {
  // solution is used up by this call, whatever the outcome; a caller that needs the values
  // afterwards must keep a copy.
  return AddThisImpl(solution, len, cumulative, subtotal, levels, indivCol, extras,
                     colShock, out, rec, sl4, err, info);
}

bool AddOneSolutionDataToHarData(const std::string& fileName, const std::string& kind,
                                 std::int32_t solNumber, std::string& err, float& colShock,
                                 std::int32_t& colComponent, std::int32_t& colVariable,
                                 PHarData& out, bool changeKind, TSlInfoRec& rec,
                                 TSl4FileInfoRec& sl4, std::vector<TSolResultInfo>* info) {
  return AddOneImpl(fileName, kind, solNumber, err, colShock, colComponent, colVariable,
                    out, changeKind, rec, sl4, info);
}

bool GetSlInfoAndSl4FileRecFromHAFile(const std::string& fileName, std::int32_t extra,
                                      std::int32_t maxSets, std::string& err,
                                      TSl4FileInfoRec& sl4, bool readClosureLists,
                                      SolInfoRec& rec, bool lowerCase, bool closureIntoRecord) {
  // For a SolInfoRec the extra set details are not read, and the description takes all lines of
  // the file.
  return GetInfoImpl(fileName, extra, maxSets, err, sl4, readClosureLists, rec, lowerCase,
                     closureIntoRecord);
}

bool AddClosureInfoFromHAFileToSolInfo(THarData* harData, SolInfoRec& rec, std::string& err) {
  return AddClosureImpl(harData, rec, err);
}

bool CalculateChangeLevelsResults(const TSingleArr& pre, const TSingleArr& post,
                                  std::string& err, TSingleArr& result, bool changeKind,
                                  SolInfoRec& rec, TSl4FileInfoRec& sl4) {
  return CalcChangeImpl(pre, post, err, result, changeKind, rec, sl4);
}

bool AddThisSolutionToHarData(TSingleArr& solution, std::int32_t len, bool cumulative,
                              bool subtotal, bool levels, bool indivCol,
                              const TSolutionExtras& extras, float& colShock,
                              PHarData& out, SolInfoRec& rec, TSl4FileInfoRec& sl4,
                              std::string& err, std::vector<TSolResultInfo>* info) {
  return AddThisImpl(solution, len, cumulative, subtotal, levels, indivCol, extras,
                     colShock, out, rec, sl4, err, info);
}

bool AddOneSolutionDataToHarData(const std::string& fileName, const std::string& kind,
                                 std::int32_t solNumber, std::string& err, float& colShock,
                                 std::int32_t& colComponent, std::int32_t& colVariable,
                                 PHarData& out, bool changeKind, SolInfoRec& rec,
                                 TSl4FileInfoRec& sl4, std::vector<TSolResultInfo>* info) {
  // The template calls AddThisSolutionToHarData and CalculateChangeLevelsResults by name with this
  // rec, so overload resolution leads back to the SolInfoRec versions above.
  return AddOneImpl(fileName, kind, solNumber, err, colShock, colComponent, colVariable,
                    out, changeKind, rec, sl4, info);
}

}  // namespace kx
