// Writes Dravik's shipped sample: a small solution (demo.sl4) of a model of
// two commodities in three regions, its coefficient-values file (demo.slc,
// same stamp, with post-simulation values), the model text (demo.vld) and a
// statements file (demo-stmts.txt), made in the work folder with the stored
// input that has the model check write the model's companions beside the
// text there. With --place, puts each made file into the samples folder
// where it is missing or still holds what the build last put there: a
// sample the user has changed is kept.
// Usage: dravik_gendemo <samples folder> <work folder>
//        dravik_gendemo --place <samples folder> <work folder>
KX_DOOR_FUNCTION("the build's generator of the sample files")
#include "support/solfixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kModel = {
    "! Kaldrex demo model: two commodities produced in three regions. !",
    "file BASEDATA # the base data #;",
    "set COM # commodities # (food, mfg);",
    "set REG # regions # (usa, eu, row);",
    "set DEV # developed regions # (usa, eu);",
    "subset DEV is subset of REG;",
    "coefficient (all,c,COM)(all,r,REG) VOM(c,r) # output values #;",
    "coefficient (all,r,REG) SHR(r) # shares #;",
    "coefficient (integer) (all,d,DEV) MAPD(d) # map of DEV to REG #;",
    "coefficient (integer) NREG # number of regions #;",
    "read VOM from file BASEDATA header \"VOM\";",
    "read SHR from file BASEDATA header \"SHR\";",
    "read MAPD from file BASEDATA header \"MAPD\";",
    "read NREG from file BASEDATA header \"NREG\";",
    "variable (all,c,COM)(all,r,REG) qo(c,r) # output #;",
    "variable (all,c,COM) pm(c) # import prices #;",
    "variable (change) (all,r,REG) tx(r) # tax #;",
    "variable y # income #;",
    "variable (all,c,COM) z(c) # substituted out #;",
    "variable (all,r,REG) gdp(r) # real gdp #;",
    "equation E_qo # output #",
    " (all,c,COM)(all,r,REG) qo(c,r) = pm(c) - tx(r) + y;",
    "equation E_z # the substituted variable #",
    " (all,c,COM) z(c) = pm(c);",
    "equation E_gdp # real gdp #",
    " (all,r,REG) gdp(r) = SHR(r) * y;",
    "update (all,c,COM)(all,r,REG) VOM(c,r) = qo(c,r);",
    "formula (all,r,REG) SHR(r) = SHR(r);",
};

const std::vector<std::string> kStatements = {
    "! Statements for Dravik's sample. Read them in with the Load Statements button, !",
    "! then press Evaluate Presim (or Evaluate Postsim, with updated coefficients). !",
    "(all,c,COM)(all,r,REG) qo(c,r) ;",
    "(all,r,REG) gdp(r) ;",
    "(all,r,REG) SHR(r) * 100 ;",
    "(all,c,COM)(all,r,REG) VOM(c,r) * (1 + qo(c,r)/100) ;",
};

// What a solver writes besides the windowed programs' headers, so that the
// console programs (Varnix) read the sample as well: its creation
// information, the model, the variables
// on the file with their arguments, the endogenous components, the pivoting
// threshold and the shock positions. The sample has cumulative and subtotal
// results and levels solutions, and no individual columns.
void AddSolverHeaders(kxtest::HarSpec& s) {
  // The creation information comes first, where the console readers look.
  kxtest::HarSpec created;
  created.Text("XXCR", {"<KXSOLVE   Version 1.0      December 2026>", "Kaldrex release 1.0"}, 70);
  created.Text("XXCD", {"10:11:12 13-DEC-2026"}, 70);
  created.Text("XXCP", {"GNU"}, 6);
  created.Find("XXCR")->longName = created.Find("XXCD")->longName = "CREATION INFORMATION";
  created.Find("XXCP")->longName = "Fortran compiler used to make EXE which created this file";
  s.heads.insert(s.heads.begin(), created.heads.begin(), created.heads.end());
  s.Text("MODL", {"DEMO", "1", "Kaldrex demo model: two commodities in three regions"}, 60);
  // qo, pm, tx, y and gdp; z is substituted out.
  s.Text("VARS", {"qo", "pm", "tx", "y", "gdp"}, 15);
  s.Find("VARS")->longName = "Names of the variables (condensed+backsolved)";
  s.Find("VNCP")->longName = "Number of components of variables at header VARS";
  s.Ints("VCNA", {2, 1, 1, 0, 1});
  s.Ints("VCAR", {1, 2, 1, 2, 2});
  s.Text("VCLB", {"output", "import prices", "tax", "income", "real gdp"}, 80);
  s.Ints("ORND", {6, 0, 1, 1, 3});
  s.Ints("ORNL", {2});
  s.Reals("UVAL", {0.1f});
  s.Ints("PSHK", {0, 1, 2, 0, 0});
  s.Text("CINA", {"b", "n"}, 1);
  // Positions of each set's first element in STEL, from 1, as solvers write them.
  s.Ints("ELAD", {1, 3, 6});
  for (const char* h : {"INEX", "INEL", "INND", "INNL", "INC1", "INC2", "001I"}) s.Remove(h);
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << "\n";
  return static_cast<bool>(out);
}

// The bytes of the file at path; false when it cannot be read.
bool ReadBytes(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The sample's files, as the work folder's "made" has them after the check.
const char* const kPlaced[] = {"demo.sl4", "demo.slc", "demo.vld", "demo-stmts.txt",
                               "demo.inf", "demo.mnc", "demo.min"};

// Puts each made file into samples where none is, or where the one there
// holds what the build last put there (kept in the work folder's "placed"):
// a sample the user changed stays as the user left it, and is named.
int Place(const std::filesystem::path& samples, const std::filesystem::path& work) {
  namespace fs = std::filesystem;
  const fs::path made = work / "made", placed = work / "placed";
  std::error_code ec;
  fs::create_directories(placed, ec);
  int rc = 0;
  for (const char* name : kPlaced) {
    std::string now, there, last;
    if (!ReadBytes(made / name, now)) {
      std::fprintf(stderr, "dravik_gendemo: the check made no %s\n", (made / name).c_str());
      rc = 1;
      continue;
    }
    const fs::path target = samples / name;
    const bool present = fs::exists(fs::symlink_status(target, ec));
    if (present && ReadBytes(target, there) && there == now) {
      fs::copy_file(made / name, placed / name, fs::copy_options::overwrite_existing, ec);
      continue;
    }
    if (present && !(ReadBytes(placed / name, last) && ReadBytes(target, there) && there == last)) {
      std::printf("dravik_gendemo: %s has been changed since the build wrote it, and is kept as it is "
                  "(delete it to have the build write the sample's own again)\n",
                  target.c_str());
      continue;
    }
    if (!fs::copy_file(made / name, target, fs::copy_options::overwrite_existing, ec) ||
        !fs::copy_file(made / name, placed / name, fs::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "dravik_gendemo: cannot write %s: %s\n", target.c_str(), ec.message().c_str());
      rc = 1;
    }
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--place") return Place(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: dravik_gendemo [--place] <samples folder> <work folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string samples = argv[1], work = argv[2], made = work + "/made";
  std::error_code ec;
  fs::create_directories(samples, ec);
  fs::create_directories(made, ec);
  std::string err;
  kxtest::HarSpec sol = kxtest::MakeSolutionSpec();
  AddSolverHeaders(sol);
  sol.Text("TBFL", kModel, 80);
  // The translator's answers: z is substituted out, as the solution has it.
  sol.Text("STFL", {"! Condensation of the demo model", "demo", "s", "z", "E_z", "e"}, 80);
  sol.Text("CMDF", {"! Demo simulation", "auxiliary files = demo;", "shock pm(\"mfg\") = 5;",
                    "shock tx(\"row\") = -2.5;"},
           80);
  sol.Text("TSFN", {"/home/kx/models/demo.vld", "/home/kx/models/demo.sti"}, 256);
  sol.Text("CMFN", {"/home/kx/models/demo.cmf"}, 256);
  sol.Text("VDSC", {"Demo simulation of the Kaldrex suite", "raising the import price of mfg",
                    "and cutting the tax of row"},
           79);
  if (!sol.Write(made + "/demo.sl4", err)) {
    std::fprintf(stderr, "dravik_gendemo: %s\n", err.c_str());
    return 1;
  }
  kxtest::HarSpec cv = kxtest::MakeCoeffValuesSpec();
  kxtest::AddCoeffValueHeaders(cv);
  if (!cv.Write(made + "/demo.slc", err)) {
    std::fprintf(stderr, "dravik_gendemo: %s\n", err.c_str());
    return 1;
  }
  if (!WriteLines(made + "/demo.vld", kModel) || !WriteLines(made + "/demo-stmts.txt", kStatements) ||
      !WriteLines(work + "/check.sti", {"bat", "mnc", "rpt", work + "/check.rpt", " ", made + "/demo", " ", "e"})) {
    std::fprintf(stderr, "dravik_gendemo: cannot write the sample's texts\n");
    return 1;
  }
  return 0;
}
KX_DOOR_END
