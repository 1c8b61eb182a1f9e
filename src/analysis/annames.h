// The analysis window's name tables: the model's sets, variables and
// coefficients of a loaded solution, the in-memory values file and the links
// from names to the headers holding their values. Headless: the window shows
// the messages and does the editor and viewer steps after a load.
#pragma once

#include "analysis/anstsing.h"
#include "hardata/harfile.h"
#include "hardata/haslinf.h"
#include "hardata/sl4file.h"
#include "foundations/solinfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr std::int32_t AnMaxSets = 1000;
inline constexpr std::int32_t AnMaxNames = 4000;

// The files of one load; the loading chain fixes them.
struct TAnLoadFiles {
  std::string SolutionFile;
  std::string CoeffValuesFile;
  std::string SliFile;
  std::string SolFile;
  std::string MncFile;
  std::string VldFile;
  std::string InfFile;
  std::string LinVldFile;
  std::string CmfFile;
  std::string StiFile;
  std::string OrigVldFile;
  std::string TempFolder;
};

class TAnNameTables {
 public:
  TAnNameTables();
  TAnNameTables(const TAnNameTables&) = delete;
  TAnNameTables& operator=(const TAnNameTables&) = delete;

  TAnLoadFiles Files;
  std::string SolutionKind;  // "sl4" or "cvl" while loading
  bool ReadHaDirectly = true;
  bool CmdSolGiven = false;
  std::int32_t SubtotalNumber = 0;
  bool DirectRead = false;

  TSlInfoRec SlInfo;
  PHarData ValueHarData;
  std::vector<std::int32_t> NameValueHeader;    // [1..4000], -1 none
  std::vector<std::int32_t> NamePostsimHeader;  // [1..4000], -1 none
  bool PostsimAvailable = false;
  std::int32_t ResultsFirst = 1;
  std::int32_t ResultsLast = 0;
  std::int32_t CoeffValuesFirst = 1;
  std::int32_t CoeffValuesLast = 0;
  std::int32_t CoeffFileVersion = 0;
  std::int32_t NVars = 0;
  std::int32_t NCoeffs = 0;
  std::int32_t NNCVars = 0;
  std::int32_t NSets = 0;

  // Error state of a load: kind "u", "i" or empty.
  std::string ErrorText;
  std::string ErrorKind;
  // A warning the window shows with OK while the load goes on.
  std::vector<std::string> Warnings;

  // The record of calculations and the solution count since the last save.
  std::vector<std::string> SaveMemo;
  std::int32_t SolutionsSinceSave = 0;
  std::int32_t SolutionsLoaded = 0;
  // The header for the viewer made by the last successful load.
  PHeadRec SolutionNameHead;
  // Filled by a load; unreadable information counts as none.
  TStSingInfo StSing;
  // The question the window asks after a load when StSing.StSingFound.
  std::string StSingQuestion() const;

  // Reads sets, variables, coefficients and values and links the names;
  // then notes the solution in the record and makes the viewer's header.
  // On failure the tables are emptied and ErrorText/ErrorKind say why.
  bool ReadSolSliSlcMinInfo();

  bool LinkNamesToHeaders(std::string& err);
  bool ReadSlcSubsetMappings(std::string& err);
  bool StampsAgree();
  // sorvelReports: the reports of the three extraction jobs, used when the
  // files were not read directly.
  void RestoreModelFileNames(const std::string& t1Report, const std::string& t2Report,
                             const std::string& t3Report);
  bool IsCoefficient(std::int32_t entry) const;
  bool IsVariable(std::int32_t entry) const;
  bool IsMapping(std::int32_t entry) const;
  void ClearTables();

 private:
  bool Fail(const std::string& kind, const std::string& text);
  bool ReadCounts();
  bool ReadSetDetails();
  bool subsetClosing_ = false;  // a subset-map failure came from the closing step
};

bool AddNCVarInfoToSolInfo(const std::string& fileName, bool lowerCase, TSlInfoRec& rec,
                           std::string& err);
bool AddCoeffInfoToSolInfo(std::int32_t coeffFileVersion, const std::string& mncFile,
                           THarData* valueFile, std::string& err, TSlInfoRec& rec, bool lowerCase,
                           std::int32_t nCoeffs);
std::string StripToFileName(const std::string& text);
void TrimShortName(std::string& name);
// The sets, variables and coefficients of the name tables in the form the
// sets inspector shows.
void InspectorInfoFromNames(const TSlInfoRec& sl, SolInfoRec& out);
// "S001".."S999"; false beyond 999.
bool SolutionHeaderName(std::int32_t n, std::string& name);
bool MakeSolutionNameHeader(std::int32_t n, const std::string& solutionFile, PHeadRec& head,
                            std::string& err);
// The name part of a path ("/" or "\" separated); empty for "", "." and "..".
std::string SafeFileNamePart(const std::string& path);

}  // namespace kx
