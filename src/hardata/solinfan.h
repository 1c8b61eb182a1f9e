// Model information (sets, subsets with element maps, variables and
// coefficients) read from the headers of model-information, coefficient-values
// and solution files into the analysis record.
#pragma once

#include "hardata/harfile.h"
#include "hardata/haslinf.h"
#include "hardata/kaltypes.h"

#include <cstdint>
#include <string>

namespace kx {

struct SolInfoRec;

// suffix with its dot: ".sl4", ".cvl", ".slc", ".axt", ".gst", ...
// Every set number, size, element address, subset offset and position is
// checked against what was read before it; a bad one fails the read.
bool GetSetSubsetDataFromPHarData(THarData* harData, const std::string& suffix,
                                  std::int32_t maxSets, std::string& err, TSlInfoRec& rec);
// Morlane's form: sets and the subset relation only (no set types, no element maps).
bool GetSetSubsetDataFromPHarData(THarData* harData, const std::string& suffix,
                                  std::int32_t maxSets, std::string& err, SolInfoRec& rec);
bool CloseSubsetMaps(TSlInfoRec& rec, std::string& err);
bool FindTypedHeaderChecked(THarData* harData, const std::string& headName,
                            const std::string& type, std::string& err, THeadRec*& head,
                            std::int32_t number);
bool ReadIntertemporalStems(THarData* harData, std::int32_t nSets, TSetRecArr& sets,
                            std::string& err);
bool InferIntertemporalStems(std::int32_t nSets, TSetRecArr& sets, std::string& err);
bool ReadSetTypes(THarData* harData, std::int32_t nSets, TSetRecArr& sets, std::string& err);
bool ReadSetStistValues(THarData* harData, std::int32_t nSets, TSetRecArr& sets,
                        std::string& err);
// At most MaxKalVar names: more fails the read.
bool AddVarsToSolInfo(THarData* harData, std::int32_t nVars, std::int32_t extra,
                      std::string& err, TSlInfoRec& rec, bool madeByTembra,
                      const std::string& suffix, bool lowerCase);
// Morlane's form; it also fills UpName and ArgSetsText.
bool AddVarsToSolInfo(THarData* harData, std::int32_t nVars, std::int32_t extra,
                      std::string& err, SolInfoRec& rec, bool madeByTembra,
                      const std::string& suffix, bool lowerCase);
// Shows an error message (and fails) when the names would exceed MaxKalVar.
bool AddCoeffsToSolInfo(bool lowerCase, std::int32_t nCoeffs, THarData* harData,
                        std::string& err, TSlInfoRec& rec);
bool ReadVarCountFromPHarData(THarData* harData, bool axtGst, bool madeByTembra,
                              std::string& err, std::int32_t& count);
bool ReadCoeffCountHeader(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadVarCountHeader(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadSetCountHeader(const std::string& fileName, std::int32_t& count, std::string& err);
bool ReadSLCVersion(const std::string& fileName, std::int32_t& version, std::string& err);
// A file without VRNO has version 1.
bool ReadUDCAVCVersion(const std::string& fileName, std::int32_t& version, std::string& err);
bool ReadVLDandSTIFromAXTGSTFile(const std::string& fileName, std::string& vldFile,
                                 std::string& stiFile, std::string& err);
bool ReadCMFNameFromAXTGSTFile(const std::string& fileName, std::string& cmfFile,
                               std::string& err);

}  // namespace kx
