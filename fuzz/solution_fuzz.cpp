// The windowed readers of solution, coefficient-values and model-information
// files (header-array layout).
#include "fuzz/fuzzkit.h"

#include "foundations/solinfo.h"
#include "hardata/harfile.h"
#include "hardata/haslinf.h"
#include "hardata/sl4file.h"
#include "hardata/solinfan.h"

namespace kx::fuzz {

// The two blocks take the same file through different record types and opposite flags. A refusal
// by one reader does not keep the next from running.
void FuzzSl4File(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("run.sl4");
  WriteFile(path, data, size);
  IsXXWTha(path);
  IsTembraSolution(path);
  std::string err;
  {
    TSlInfoRec rec;
    TSl4FileInfoRec sl4;
    if (GetSlInfoAndSl4FileRecFromHAFile(path, 4, 10, err, sl4, true, rec, true, true)) {
      // Four kinds times two numbers make eight requests on one loaded record. out is new for each
      // of them, so a request never adds to what an earlier one left.
      for (const char* kind : {"cumulative", "subtotal", "levels", "indiv col"}) {
        for (std::int32_t n : {1, 2}) {
          PHarData out;
          float shock = 0;
          std::int32_t comp = 0, var = 0;
          std::vector<TSolResultInfo> info;
          AddOneSolutionDataToHarData(path, kind, n, err, shock, comp, var, out, n == 1, rec, sl4,
                                      &info);
        }
      }
    }
    // Stands outside the if, so a record that a refused read filled in part is freed as well.
    FreeSl4FileInfoRec(sl4, err);
  }
  {
    SolInfoRec rec;
    TSl4FileInfoRec sl4;
    if (GetSlInfoAndSl4FileRecFromHAFile(path, 0, 10, err, sl4, false, rec, false, false)) {
      PHarData out;
      float shock = 0;
      std::int32_t comp = 0, var = 0;
      AddOneSolutionDataToHarData(path, "cumulative", 1, err, shock, comp, var, out, false, rec, sl4);
    }
  }
  bool cmd = false, sti = false, vld = false;
  ExtractVLDCommandEtcFilesFromSL4CVLFile(path, ScratchPath("x.vld"), ScratchPath("x.sti"), err,
                                          cmd, sti, vld, ScratchPath("x.cmf"));
}

// The count and version readers take the path and run first, as they need no loaded arrays.
// Everything after ReadHarFile works on h and is skipped when the file as a whole is refused.
void FuzzModelInfo(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("model.axt");
  WriteFile(path, data, size);
  std::string err;
  std::int32_t count = 0, version = 0;
  ReadCoeffCountHeader(path, count, err);
  ReadVarCountHeader(path, count, err);
  ReadSetCountHeader(path, count, err);
  ReadSLCVersion(path, version, err);
  ReadUDCAVCVersion(path, version, err);
  std::string vldFile, stiFile, cmfFile;
  ReadVLDandSTIFromAXTGSTFile(path, vldFile, stiFile, err);
  ReadCMFNameFromAXTGSTFile(path, cmfFile, err);

  PHarData h;
  bool skipped = false;
  if (!ReadHarFile(path, h, false, true, skipped, err)) return;
  // The suffix is handed over apart from the path, so the same arrays are taken once as an .axt
  // file and once as a .cvl file, each with a new record.
  for (const char* suffix : {".axt", ".cvl"}) {
    TSlInfoRec rec;
    // A refusal under one suffix still leaves the other to be tried.
    if (!GetSetSubsetDataFromPHarData(h.get(), suffix, 10, err, rec)) continue;
    CloseSubsetMaps(rec, err);
    std::int32_t nVars = 0;
    if (ReadVarCountFromPHarData(h.get(), true, false, err, nVars))
      AddVarsToSolInfo(h.get(), nVars, 4, err, rec, false, suffix, true);
    std::int32_t nCoeffs = 0;
    // The coefficient count comes from the file by its path, while the coefficients themselves
    // come from the arrays in h.
    if (ReadCoeffCountHeader(path, nCoeffs, err)) AddCoeffsToSolInfo(true, nCoeffs, h.get(), err, rec);
  }
  // The older record type goes through its own overloads of the same calls, without closing the
  // subset maps or adding coefficients.
  SolInfoRec rec;
  if (GetSetSubsetDataFromPHarData(h.get(), ".axt", 10, err, rec)) {
    std::int32_t nVars = 0;
    if (ReadVarCountFromPHarData(h.get(), true, false, err, nVars))
      AddVarsToSolInfo(h.get(), nVars, 4, err, rec, false, ".axt", true);
  }
}

}  // namespace kx::fuzz
