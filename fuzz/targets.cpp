/*
 * Keeps the one table that joins each fuzz target's name to the function that takes its input and
 * the function that writes its seeds. The functions live in their own sources, so a macro first
 * declares each pair and the table then takes their addresses. mkseeds walks the table, picks
 * targets by name and uses the name as the folder for the seeds, so names must be unique and fit
 * for a path. A new target needs both a declaration and a table entry.
 */
#include "fuzz/fuzzkit.h"

namespace kx::fuzz {

// Both names are declared in kx::fuzz exactly as given. Since the table takes their addresses, a
// name without a matching definition shows up when linking.
#define KX_FUZZ_DECL(body, seeds)                  \
  void body(const std::uint8_t*, std::size_t);     \
  void seeds(const std::string&);

// SeedHarfile is declared by this line and the next, which C++ allows for equal declarations, so
// targets can share seeds.
KX_FUZZ_DECL(FuzzHarfileRead, SeedHarfile)
KX_FUZZ_DECL(FuzzHarfileRoundtrip, SeedHarfile)
KX_FUZZ_DECL(FuzzRecords, SeedRecords)
KX_FUZZ_DECL(FuzzConsoleHar, SeedConsoleHar)
KX_FUZZ_DECL(FuzzConsoleSol, SeedConsoleSol)
KX_FUZZ_DECL(FuzzSl4File, SeedSl4File)
KX_FUZZ_DECL(FuzzModelInfo, SeedModelInfo)
KX_FUZZ_DECL(FuzzSolInfo, SeedSolInfo)
KX_FUZZ_DECL(FuzzKalText, SeedKalText)
KX_FUZZ_DECL(FuzzKalTextRoundtrip, SeedKalText)
KX_FUZZ_DECL(FuzzCmf, SeedCmf)
KX_FUZZ_DECL(FuzzBatch, SeedBatch)
KX_FUZZ_DECL(FuzzAnswers, SeedAnswers)
KX_FUZZ_DECL(FuzzSaFiles, SeedSaFiles)
KX_FUZZ_DECL(FuzzTextData, SeedTextData)
KX_FUZZ_DECL(FuzzIni, SeedIni)
KX_FUZZ_DECL(FuzzPaste, SeedPaste)
KX_FUZZ_DECL(FuzzAnStatements, SeedAnStatements)
KX_FUZZ_DECL(FuzzModelText, SeedModelText)
KX_FUZZ_DECL(FuzzZip, SeedZip)
KX_FUZZ_DECL(FuzzConsoleNames, SeedConsoleNames)
KX_FUZZ_DECL(FuzzViewerOpen, SeedViewerOpen)
KX_FUZZ_DECL(FuzzCommitIntent, SeedCommitIntent)
KX_FUZZ_DECL(FuzzInstanceOwner, SeedInstanceOwner)
KX_FUZZ_DECL(FuzzSliSources, SeedSliSources)
KX_FUZZ_DECL(FuzzBatchSteps, SeedBatchSteps)
KX_FUZZ_DECL(FuzzSaveMark, SeedSaveMark)

#undef KX_FUZZ_DECL

const std::vector<Target>& Targets() {
  // Built once, on the first call, and kept to the end of the program, so the returned reference
  // and pointers into the table stay valid.
  static const std::vector<Target> t = {
      {"harfile_read", FuzzHarfileRead, SeedHarfile},
      {"harfile_roundtrip", FuzzHarfileRoundtrip, SeedHarfile},
      {"records", FuzzRecords, SeedRecords},
      {"console_har", FuzzConsoleHar, SeedConsoleHar},
      {"console_sol", FuzzConsoleSol, SeedConsoleSol},
      {"sl4file", FuzzSl4File, SeedSl4File},
      {"modelinfo", FuzzModelInfo, SeedModelInfo},
      {"solinfo", FuzzSolInfo, SeedSolInfo},
      {"kaltext", FuzzKalText, SeedKalText},
      {"kaltext_roundtrip", FuzzKalTextRoundtrip, SeedKalText},
      {"cmf", FuzzCmf, SeedCmf},
      {"batch", FuzzBatch, SeedBatch},
      {"answers", FuzzAnswers, SeedAnswers},
      {"safiles", FuzzSaFiles, SeedSaFiles},
      {"textdata", FuzzTextData, SeedTextData},
      {"ini", FuzzIni, SeedIni},
      {"paste", FuzzPaste, SeedPaste},
      {"anstmts", FuzzAnStatements, SeedAnStatements},
      {"modeltext", FuzzModelText, SeedModelText},
      {"zip", FuzzZip, SeedZip},
      {"console_names", FuzzConsoleNames, SeedConsoleNames},
      {"viewer_open", FuzzViewerOpen, SeedViewerOpen},
      {"commit_intent", FuzzCommitIntent, SeedCommitIntent},
      {"instance_owner", FuzzInstanceOwner, SeedInstanceOwner},
      {"slisources", FuzzSliSources, SeedSliSources},
      {"batchsteps", FuzzBatchSteps, SeedBatchSteps},
      {"savemark", FuzzSaveMark, SeedSaveMark},
  };
  return t;
}

}  // namespace kx::fuzz
