// Typed lookups of small headers (vectors of integers, reals, strings or
// characters) in an in-memory header-array file or directly in a file on disk.
#pragma once

#include "hardata/harfile.h"
#include "hardata/mystrucs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

enum class THarVecKind { Reals, Integers, Strings, Chars };

// The result of GetHarVector: exactly the member of the asked kind is filled
// (elements 1..count).
struct THarVector {
  TSingleArr Reals;
  TIntegerArr Ints;
  TPStrVec Strs;
  TCharArr Chars;
};

// The header type that goes with a kind: "RE", "2I" or "1C".
std::string HarVecKindType(THarVecKind kind);

bool LocateHeaderNo(const std::string& headName, const THarData* harData, std::int32_t& number,
                    std::string& err);
bool CheckHeaderType(const std::string& headName, const std::string& actual,
                     const std::string& expected, std::string& err);
// type "??" accepts any type. True with head set; an absent header fails.
bool GetHeaderFromHarFile(const std::string& fileName, const std::string& headName,
                          const std::string& type, std::string& err, PHeadRec& head);
bool CheckSizeMatch(std::int64_t expected, std::int64_t found, const std::string& what,
                    std::string& err, const std::string& headName);
// In memory (fileName "?", fromFile false): head points into harData, holder
// stays nil. From file (harData nil): holder owns the record and head points to it.
bool LocateTypedHeader(const std::string& fileName, THarData* harData,
                       const std::string& headName, std::string& err, THeadRec*& head,
                       PHeadRec& holder, const std::string& type, bool fromFile);
bool GetHarVector(const std::string& fileName, THarData* harData, const std::string& headName,
                  std::string& err, std::int32_t& secondSize, std::int32_t& count,
                  THarVector& vec, THarVecKind kind, bool checkSecondSize, bool sizesGiven,
                  bool fromFile);
bool FindDimsVecInt(const std::string& fileName, THarData* harData, const std::string& headName,
                    std::string& err, std::int32_t& cols, std::int32_t& rows, bool sizesGiven,
                    bool fromFile);
bool GetLenIntVecAtHead(const std::string& fileName, THarData* harData,
                        const std::string& headName, std::string& err, std::int32_t& length,
                        bool fromFile);
// Writes the texts of a "1C" header of harData as the lines of a new text file.
bool ExtractTextFileFromHeader(THarData* harData, const std::string& headName,
                               const std::string& outFile, std::string& err);
bool IsHeaderInList(const std::string& headName, const std::vector<std::string>& list,
                    std::int32_t count);
bool IsAllDigits(const std::string& text);

// --- wrappers ------------------------------------------------------------------

bool GetIntVecFromPHarData(THarData* harData, const std::string& headName, std::string& err,
                           std::int32_t& count, TIntegerArr& vec);
bool GetIntVecOfLenFromPHarData(THarData* harData, const std::string& headName,
                                std::string& err, std::int32_t count, TIntegerArr& vec);
bool GetRealVecOfLenFromPHarData(THarData* harData, const std::string& headName,
                                 std::string& err, std::int32_t count, TSingleArr& vec);
bool GetStringsFromPHarData(THarData* harData, const std::string& headName, std::string& err,
                            std::int32_t& count, std::int32_t& stringLength, TPStrVec& vec);
bool GetStringsOfSizeFromPHarData(THarData* harData, const std::string& headName,
                                  std::string& err, std::int32_t count,
                                  std::int32_t stringLength, TPStrVec& vec);
bool GetStringsOfCountFromPHarData(THarData* harData, const std::string& headName,
                                   std::string& err, std::int32_t count, TPStrVec& vec);
bool GetCharsOfCountFromPHarData(THarData* harData, const std::string& headName,
                                 std::string& err, std::int32_t count, TCharArr& vec);
bool GetIntVecOfLenFromFile(const std::string& fileName, const std::string& headName,
                            std::string& err, std::int32_t count, TIntegerArr& vec);
bool GetRealVecOfLenFromFile(const std::string& fileName, const std::string& headName,
                             std::string& err, std::int32_t count, TSingleArr& vec);
bool GetStringsFromFile(const std::string& fileName, const std::string& headName,
                        std::string& err, std::int32_t& count, std::int32_t& stringLength,
                        TPStrVec& vec);
bool GetStringsOfSizeFromFile(const std::string& fileName, const std::string& headName,
                              std::string& err, std::int32_t count, std::int32_t stringLength,
                              TPStrVec& vec);
bool GetStringsOfCountFromFile(const std::string& fileName, const std::string& headName,
                               std::string& err, std::int32_t count, TPStrVec& vec);
bool GetLenIntVecFromPHarData(THarData* harData, const std::string& headName,
                              std::string& err, std::int32_t& length);
bool GetLenIntVecFromFile(const std::string& fileName, const std::string& headName,
                          std::string& err, std::int32_t& length);

}  // namespace kx
