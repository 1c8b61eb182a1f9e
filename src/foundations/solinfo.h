// What a model-information (MIN) or solution-information (SLI) text says about
// a model and a solution, read section by section on request.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundations/baltree.h"
#include "hardata/descline.h"
#include "hardata/kaltypes.h"
#include "hardata/mystrucs.h"

namespace kx {

class TextFile;

// Item numbers of the section keys; requests name items by these numbers.
enum SolInfoItem : int {
  siFILES = 0,
  siVLDFILE = 1,
  siTMDATE = 2,
  siSTIFILE = 3,
  siSETS = 4,
  siVARIABLES = 5,
  siVCSTAT = 6,
  siVCTP = 7,
  siSUBSETS = 8,
  siCOEFFICIENTS = 9,
  siEQUATIONS = 10,
  siREADS = 11,
  siREADEXTRA = 12,
  siNCVARIABLES = 13,
  siSTATEMENTS = 14,
  siAVAIL = 15,
  siLEVN = 16,
  siNSOL = 17,
  siVBDSC = 18,
  siZKVER = 19,
  siPRVER = 20,
  siFINAL_LEVEL = 21,
};
inline constexpr int kNumSolInfoItems = 22;
// The key line of each item, "#FILES" ... "#FINAL_LEVEL".
extern const std::array<const char*, kNumSolInfoItems> SolInfoKeys;

// Option bits of a request.
inline constexpr int kSolInfoLowerCaseNames = 1;  // names enter the trees in lower case
inline constexpr int kSolInfoKeepIsExog = 2;      // keep per-component IsExog arrays

inline constexpr int32_t kMaxSolInfoSets = 1000;
inline constexpr int32_t kMaxSolInfoVars = 19884107;
inline constexpr int32_t kMaxSolInfoEqus = 26843545;
inline constexpr int32_t kMaxSolInfoCoeffs = 5000;
inline constexpr int32_t kMaxSolInfoFiles = 50;

struct TVarRec {
  int32_t Size = 0;  // -1 when the size of an argument set is not given
  std::string Name;  // at most 15 characters, trimmed
  std::string Label;
  int32_t NExog = 0;
  int32_t NArgs = 0;
  std::string ArgSetsText;  // argument set names joined by "*"
  std::string UpName;
  std::array<int32_t, 8> ArgSets{};  // [1..7]
  char ExoStat = '\0';
  char VCStat = '\0';
  char VCType = '\0';
  bool IsNC = false;
  TBoolArr IsExog;  // [0..Size] when kept, else nil
  std::string LevelsName;      // at most 16 characters
  std::string FinalLevelKind;  // 2 characters
  int32_t LevelsCoeff = 0;
};

struct TEquRec {
  int32_t Size = 0;
  std::string ArgSetsText;
  std::string UpName;
  std::string Name;  // at most 20 characters
  std::string Label;
  int32_t NArgs = 0;
  std::array<int32_t, 8> ArgSets{};  // [1..7]
};

struct TCoeffRec {
  std::string Name;  // at most 12 characters
  std::string Label;
  int32_t NArgs = 0;
  std::array<int32_t, 8> ArgSets{};  // [1..7]
  char CSTP = '\0';       // 'i' or 'r'
  char TypeChar3 = '\0';  // second further type character
  char TypeChar2 = '\0';  // first further type character
  char MapChar = '\0';    // 'c' or 'm' for an integer coefficient of one argument
  int32_t MapInt1 = 0;
  int32_t MapInt2 = 0;
  int32_t LinearVar = 0;
};

struct TFileRec {
  std::string LogicalName;  // at most 20 characters
  std::string FileType;     // 3 characters, lower case
  bool Flag = false;
  std::string Code;  // 3 characters, lower case
  std::string Text;
  std::string ActualName;  // empty when the logical name begins with "("
};

// Every table is 1-based: slot 0 of SetData, SVarData, EquData, CoeffData and
// FileData is unused. A freshly made record is the zero record.
struct SolInfoRec {
  int32_t NKalSet = 0;
  TSetRecArr SetData;  // [1..NKalSet]
  TBoolArr2 IsSubSet;  // [0..n][0..n]: IsSubSet[i][j] set i is a subset of set j
  int32_t NIsSubSet = 0;
  int32_t NKalVar = 0;
  int32_t NSVarData = 0;
  std::vector<TVarRec> SVarData;  // [1..NSVarData]
  int32_t NKalEqu = 0;
  int32_t NEquData = 0;
  std::vector<TEquRec> EquData;  // [1..NEquData]
  int32_t NKalCoeff = 0;
  int32_t NCoeffData = 0;
  std::vector<TCoeffRec> CoeffData;  // [1..NCoeffData]
  int32_t NFiles = 0;
  std::vector<std::unique_ptr<TFileRec>> FileData;  // [1..50] once "#FILES" is read
  int32_t NLevelsVars = 0;
  RBTree VarTree;
  RBTree CoeffTree;
  TDesclines Description;
  std::array<bool, kNumSolInfoItems> ItemRead{};
  int32_t ZKVER = 0;
  int32_t PRVER = 0;
  std::string TMDATE;
  std::string STIFILE;
  std::string VLDFILE;
};

// Readers. Every one returns false with a trace of bracketed routine names.

// FreeSolInfo, then AddSolInfo; failures add "[RequestSolInfo:<file>]".
bool RequestSolInfo(const std::string& fileName, const std::vector<int>& items, int options,
                    std::string& err, SolInfoRec& rec);
// Reads the requested items of fileName into rec; the error text is emptied on
// success, else "[AddSolInfo:<file>]" ends it.
bool AddSolInfo(const std::string& fileName, const std::vector<int>& items, int options,
                std::string& err, SolInfoRec& rec);
// The section reader over an open file; flags [0..21] name the wanted items.
bool GetModelInfo(TextFile& f, const std::array<bool, kNumSolInfoItems>& flags, int options,
                  std::string& err, SolInfoRec& rec);
// Sets, variables, "#VCSTAT", "#VCTP" and "#VBDSC".
bool RequestStdSolInfo(const std::string& fileName, bool lowerCase, bool keepIsExog,
                       std::string& err, SolInfoRec& rec);
// "#COEFFICIENTS" with lower-case names.
bool AddCoeffInfoFromMin(const std::string& fileName, SolInfoRec& rec, std::string& err);
// Checks the set and variable counts against rec and reads "#SUBSETS" into
// IsSubSet, closed transitively.
bool AddMinInfoToSolInfo(const std::string& fileName, SolInfoRec& rec, std::string& err);

// Frees everything and returns rec to the zero record.
bool FreeSolInfo(SolInfoRec& rec, std::string& err);
bool AllocIsSubset(SolInfoRec& rec, int32_t n, std::string& err);
bool FreeIsSubset(SolInfoRec& rec, int32_t n, std::string& err);
bool AllocSVarData(SolInfoRec& rec, int32_t n, std::string& err);
bool FreeSVarData(SolInfoRec& rec, int32_t n, std::string& err);
// Grows SVarData from oldN to newN entries keeping the old ones.
bool ExpandVarInfo(SolInfoRec& rec, int32_t oldN, int32_t newN, std::string& err);
// Transitive closure of IsSubSet over sets 1..n.
bool MakeTransitiveClosure(SolInfoRec& rec, int32_t n, std::string& err);
bool CloseSolInfoSubsets(SolInfoRec& rec, std::string& err);
// Enters name (lower case when lowerCase) with the value number.
bool AddKeyToRBTree(RBTree& tree, const std::string& name, int32_t number, bool lowerCase,
                    std::string& err);

// Number of the variable/coefficient (the name is looked up in lower case); 0
// when absent.
int32_t GetSolInfoVarNum(const std::string& name, SolInfoRec& rec);
int32_t GetSolInfoCoeffNum(const std::string& name, SolInfoRec& rec);
// Argument set names of entry k joined by "*"; false (text empty) for an
// entry or a set number that the record does not hold.
bool GetVarSetsStr(int32_t k, const SolInfoRec& rec, std::string& text);
bool GetCoeffSetsStr(int32_t k, const SolInfoRec& rec, std::string& text);

}  // namespace kx
