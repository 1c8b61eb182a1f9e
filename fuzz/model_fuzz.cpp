// Model texts from outside: the statements the analysis window evaluates over a
// model, and the translator's files the editor reads beside a model text.
#include "fuzz/fuzzkit.h"

#include <vector>

#include "analysis/anmodel.h"
#include "editor/infread.h"
#include "editor/stmtindex.h"
#include "editor/vldinfo.h"

namespace kx::fuzz {

void FuzzAnStatements(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // One engine serves every input, as one serves every statement run of the
  // analysis window; making its tables anew would cost most of each run.
  static kxtest::AnRun r;
  r.eng.SetParseText(text);
  // Each statement is parsed and, when it parses, evaluated over the model.
  for (int k = 0; k < 32; ++k) {
    bool done = false;
    if (!r.Next(&done) || done) break;
    std::vector<float> out;
    if (r.eng.NumAlls <= 7) r.Eval(out);
  }
}

void SeedAnStatements(const std::string& dir) {
  Seed(dir, "plain.txt", "x(c) * 2 ;\nz + SC ;\n");
  Seed(dir, "quant.txt",
       "(all,c,COM: x(c) > 0) SUM(r,REG, y(c,r)) ;\n(all,r,REG) V(\"food\",r) ;\n");
  Seed(dir, "fn.txt", "MAX(z, SC, 1) ; IF(z > 0, SC) ; (choose,c,COM=mfg) x(c) ;\n");
  Seed(dir, "bad.txt", "SUM(c,COM x(c)) ; (all,q,NOSET) z ; \"open ;\n");
}

void FuzzModelText(const std::uint8_t* data, std::size_t size) {
  const std::string inf = ScratchPath("m.inf");
  const std::string vld = ScratchPath("m.vld");
  const std::string mnc = ScratchPath("m.mnc");
  for (const auto& p : {inf, vld, mnc}) WriteFile(p, data, size);
  {
    TVldInfoRec info;
    bool errorExit = false;
    ReadInfFile(inf, info, errorExit);
  }
  {
    TVldInfoRec info;
    ReadModelStatements(vld, info);
  }
  TStatementIndex index;
  std::int32_t count = 0;
  std::string err;
  if (ReadStatementInfo(mnc, count, index, err)) {
    if (count < 0 || count > index.StatementCount) Fail("modeltext", "statement count beyond the index");
    TLineTable table;
    BuildLineToStatementTable(1000, count, index, err, table);
  }
}

void SeedModelText(const std::string& dir) {
  Seed(dir, "model.vld",
       "Set COM (food, mfg) ;\nCoefficient (all,c,COM) P(c) ;\nVariable (all,c,COM) x(c) ;\n"
       "Equation E_x (all,c,COM) x(c) = P(c) ;\n");
  Seed(dir, "empty.txt", "");
}

}  // namespace kx::fuzz
