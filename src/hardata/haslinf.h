// The analysis window's record of a loaded solution's sets, subsets, variables
// and coefficients, and its readers of the SLI and MIN texts.
#pragma once

#include "foundations/baltree.h"
#include "hardata/kaltypes.h"
#include "hardata/mystrucs.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TextFile;

// Names the record can hold: variables and coefficients together.
inline constexpr std::int32_t MaxKalVar = 4000;
inline constexpr std::int32_t MaxSlDescLines = 20;

struct TSlVarRec {
  std::int32_t Size = 0;
  std::string Name;  // at most 15 characters, trimmed
  std::string Label;
  std::int32_t NExog = 0;
  std::int32_t NArgs = 0;
  std::array<std::int32_t, 8> ArgSets{};  // [1..7]
  char ExoStat = '\0';  // 'X', 'N', 'B', 'x' or '?'
  char VCStat = '\0';   // 'b' or 'c' for a variable, 'C' for a coefficient
  char VCType = '\0';   // 'p'/'c' for a variable; 'i', 'r' or 'm' for a coefficient
  bool CSPSFlag = false;
  TBoolArr IsExog;  // [0..Size] or nil
  std::int32_t MapInt1 = 0;
  std::int32_t MapInt2 = 0;
  // Coefficients: header CSIU says "y" (read from NameValueHeader even for Postsim).
  bool CSIUMark = false;
};

struct TSlInfoRec {
  std::int32_t NKalSet = 0;
  std::int32_t NKalVar = 0;
  std::int32_t NSVarData = 0;
  // Slots 1..MaxSets (slot 0 unused); slots beyond NKalSet hold empty set
  // records (SLI reader) or nil (header readers).
  TSetRecArr SetData;
  TBoolArr2 IsSubSet;  // [0..n][0..n]
  std::int32_t NIsSubSet = 0;
  // [0..MaxSets][0..MaxSets]; entry [i][j] maps element k of subset i to its
  // position in set j (slots 1..size of i), nil when i is not a subset of j.
  std::vector<std::vector<TIntegerArr>> SubSetMaps;
  std::vector<TSlVarRec> SVarData;  // [1..NSVarData], slot 0 unused
  RBTree VarTree;                   // name to entry number
  std::int32_t NDescription = 0;
  std::array<std::string, MaxSlDescLines + 1> Description;  // [1..NDescription]
};

bool GetSolInfoJX(const std::string& fileName, bool lowerCase, bool justVariables,
                  std::string& err, std::int32_t maxSets, std::int32_t extra1,
                  std::int32_t extra2, TSlInfoRec& rec);
bool AddMinInfoToSolInfoJX(const std::string& fileName, TSlInfoRec& rec, std::int32_t maxSets,
                           std::string& err, bool skipSetCheck);
// The integer on the line after the key line; err is emptied first.
bool ReadCoeffCountLine(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadNCVarCountLine(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadVarCountLine(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadSetCountLine(const std::string& fileName, std::int32_t& count, std::string& err);
// False (text empty) for an entry or a set number the record does not hold.
bool VarDimsText(std::int32_t entry, const TSlInfoRec& rec, std::string& text);
bool ChkLine(const std::string& expected, TextFile& f, std::string& err);
bool FreeSolInfo(TSlInfoRec& rec, std::string& err);
bool AllocIsSubset(TSlInfoRec& rec, std::int32_t n, std::string& err);
bool FreeIsSubset(TSlInfoRec& rec, std::int32_t n, std::string& err);
bool AllocSVarData(TSlInfoRec& rec, std::int32_t n, std::string& err);
bool FreeSVarData(TSlInfoRec& rec, std::int32_t n, std::string& err);
// No set becomes a subset of itself here.
bool MakeTransitiveClosure(TSlInfoRec& rec, std::string& err);

}  // namespace kx
