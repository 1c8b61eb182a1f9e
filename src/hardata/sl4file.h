// Direct reading of solution and coefficient-values files that have the
// header-array layout: model and closure information, stored texts, and one
// result header per variable for a chosen solution.
#pragma once

#include "hardata/harfile.h"
#include "hardata/haslinf.h"
#include "hardata/mystrucs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct SolInfoRec;

// Marks a component for which the file holds no result (bits 501502F9).
inline constexpr float kNoResultValue = 1.0E10f;

struct TSl4FileInfoRec {
  bool MadeByTembra = false;
  std::int32_t NVar = 0;
  std::int32_t NVarOnFile = 0;
  TIntegerArr VarSizes;  // [1..NVarOnFile]
  std::int32_t TotComps = 0;
  std::int32_t NSubtotals = 0;
  std::int32_t LevelsAvail = 0;
  std::int32_t NIndivCols = 0;
  char CumFlag = '\0';
  char IndivFlag = '\0';
  std::int32_t TotShocked = 0;
  TIntegerArr ExogCounts;
  TIntegerArr ExogList;
  std::int32_t ExogListLen = 0;
  TIntegerArr ShockCounts;
  TIntegerArr ShockList;
  std::int32_t ShockListLen = 0;
  TSingleArr ShockValues;  // [1..TotShocked]
  std::int32_t TotCumEndog = 0;
  TIntegerArr CumEndogCounts;
  TIntegerArr CumEndogList;
  std::int32_t CumEndogListLen = 0;
  TPStrVec SubtotalDescs;  // [1..NSubtotals]
  TPStrVec LevelsOK;       // [1..NVarOnFile], "y" or not
  std::int32_t TotLevelsComps = 0;
  std::int32_t TotIndivEndog = 0;
  TIntegerArr IndivEndogCounts;
  TIntegerArr IndivEndogList;
  std::int32_t IndivEndogListLen = 0;
  std::int32_t TotIndivExog = 0;
  TIntegerArr IndivExogCounts;
  TIntegerArr IndivExogList;
  std::int32_t IndivExogListLen = 0;
};

// What the analysis window keeps beside each result header.
struct TSolResultInfo {
  std::string HeadName;  // "0001", ...
  std::string VarName;
  std::int32_t VarNumber = 0;  // entry in the information record
  float Value = 0;             // the value itself when the variable has one component
  bool AllZero = false;
  std::int32_t NArgs = 0;
  std::array<std::int32_t, 8> ArgSets{};  // [1..7]
  std::int32_t NExogCounted = 0;
  char ExoStat = '\0';
  char VCType = '\0';
};

// Read errors count as false.
bool IsXXWTha(const std::string& fileName);
bool IsTembraSolution(const std::string& fileName);

bool GetSlInfoAndSl4FileRecFromHAFile(const std::string& fileName, std::int32_t extra,
                                      std::int32_t maxSets, std::string& err,
                                      TSl4FileInfoRec& sl4, bool readClosureLists,
                                      TSlInfoRec& rec, bool lowerCase, bool closureIntoRecord);
bool ExtractVLDCommandEtcFilesFromSL4CVLFile(const std::string& fileName,
                                             const std::string& vldOut,
                                             const std::string& stiOut, std::string& err,
                                             bool& cmdFound, bool& stiFound, bool& vldFound,
                                             const std::string& cmdOut);
bool AddClosureInfoFromHAFileToSolInfo(THarData* harData, TSlInfoRec& rec, std::string& err);
// Counts [1..nVars] (each 0..size), the list [1..listLen]; every list entry
// is checked against its variable's size.
bool GetCompsAndList(THarData* harData, const std::string& countsHeader,
                     const std::string& listHeader, std::string& err, std::int32_t& listLen,
                     TIntegerArr& list, TIntegerArr& counts, std::int32_t nVars,
                     const TIntegerArr& sizes);
std::int64_t SumRange(const TIntegerArr& vec, std::int32_t first, std::int32_t last);
std::int64_t CountListed(const TIntegerArr& counts, const TIntegerArr& sizes, std::int32_t n);

// kind: "cumulative", "subtotal", "levels" or "indiv col". The output file is
// created when nil. info, when given, gets one entry per header added.
bool AddOneSolutionDataToHarData(const std::string& fileName, const std::string& kind,
                                 std::int32_t solNumber, std::string& err, float& colShock,
                                 std::int32_t& colComponent, std::int32_t& colVariable,
                                 PHarData& out, bool changeKind, TSlInfoRec& rec,
                                 TSl4FileInfoRec& sl4,
                                 std::vector<TSolResultInfo>* info = nullptr);

// The shocked components of one subtotal, or the shocked variable (position on
// file) and component of one individual column.
struct TSolutionExtras {
  TIntegerArr SubShockCounts;  // [1..NVarOnFile]
  TIntegerArr SubShockList;
  std::int32_t SubShockListLen = 0;
  std::int32_t IndivVar = 0;
  std::int32_t IndivComp = 0;
};

// The solution vector holds elements 1..len and is released in every case.
bool AddThisSolutionToHarData(TSingleArr& solution, std::int32_t len, bool cumulative,
                              bool subtotal, bool levels, bool indivCol,
                              const TSolutionExtras& extras, float& colShock, PHarData& out,
                              TSlInfoRec& rec, TSl4FileInfoRec& sl4, std::string& err,
                              std::vector<TSolResultInfo>* info = nullptr);
bool CalculateChangeLevelsResults(const TSingleArr& pre, const TSingleArr& post,
                                  std::string& err, TSingleArr& result, bool changeKind,
                                  TSlInfoRec& rec, TSl4FileInfoRec& sl4);
// 100 (post - pre) / pre in single precision, 1.0E10 where it is not defined.
float PercentChangeOf(float post, float pre);
// Morlane's built-in solution viewer works on its own record: the same
// readers over SolInfoRec (sets and subset relation only, no element maps).
bool GetSlInfoAndSl4FileRecFromHAFile(const std::string& fileName, std::int32_t extra,
                                      std::int32_t maxSets, std::string& err,
                                      TSl4FileInfoRec& sl4, bool readClosureLists,
                                      SolInfoRec& rec, bool lowerCase, bool closureIntoRecord);
bool AddClosureInfoFromHAFileToSolInfo(THarData* harData, SolInfoRec& rec, std::string& err);
bool AddOneSolutionDataToHarData(const std::string& fileName, const std::string& kind,
                                 std::int32_t solNumber, std::string& err, float& colShock,
                                 std::int32_t& colComponent, std::int32_t& colVariable,
                                 PHarData& out, bool changeKind, SolInfoRec& rec,
                                 TSl4FileInfoRec& sl4,
                                 std::vector<TSolResultInfo>* info = nullptr);
bool AddThisSolutionToHarData(TSingleArr& solution, std::int32_t len, bool cumulative,
                              bool subtotal, bool levels, bool indivCol,
                              const TSolutionExtras& extras, float& colShock, PHarData& out,
                              SolInfoRec& rec, TSl4FileInfoRec& sl4, std::string& err,
                              std::vector<TSolResultInfo>* info = nullptr);
bool CalculateChangeLevelsResults(const TSingleArr& pre, const TSingleArr& post,
                                  std::string& err, TSingleArr& result, bool changeKind,
                                  SolInfoRec& rec, TSl4FileInfoRec& sl4);

bool FreeSl4FileInfoRec(TSl4FileInfoRec& sl4, std::string& err);
bool GetArgumentNumbersFromComponentNumber(std::int32_t k, const std::array<std::int32_t, 7>& sizes,
                                           std::array<std::int32_t, 7>& positions,
                                           std::string& err);

}  // namespace kx
