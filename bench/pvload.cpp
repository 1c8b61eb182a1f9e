// Timed loading of a simulation's SOL file set into the results viewer's store.
//
//   bench_pvload [folder]      (default: a new folder under /tmp, deleted after)
//
// Writes a SOL set of about 300 variables and 20,000 values per file: the
// cumulative file, three levels files and 996 subtotal files, and SLI files
// announcing enough subtotals to load 10, 100 and 1000 files. Each load clears
// the store first (ClearSol from the last solution down) and then runs
// GatherSolutionInformation and alfasortvars, as PVLoadSol does; the last run
// loads 1000 files again over a full store. Beside each load, the same files
// are read with ReadHarFile plus one read of the SLI file, once freeing each
// file at once and once keeping them all as a load does: on a machine where
// fresh memory is slow to fault in, holding the files is what a load pays for.
#include "foundations/solinfo.h"
#include "hardata/harfile.h"
#include "sensitivity/solstore.h"
#include "support/solset.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Files a load of n files reads: the cumulative, three levels, n - 4 subtotals.
std::vector<std::string> SetFiles(const std::string& base, int n) {
  std::vector<std::string> f = {base + ".sol"};
  for (int k = 2; k <= 4; ++k) f.push_back(base + kx::LevelsFileSuffix(k));
  for (int i = 1; i <= n - 4; ++i) f.push_back(base + kx::SubtotalFileSuffix(i));
  return f;
}

// keep: the files stay in memory until all are read, as a load keeps them.
bool ReadBaseline(const std::vector<std::string>& files, const std::string& sli, bool keep,
                  double& secs) {
  const double t0 = Now();
  std::string err;
  kx::SolInfoRec si;
  if (!kx::RequestSolInfo(sli, {kx::siSETS, kx::siVARIABLES, kx::siVCSTAT, kx::siVCTP, kx::siVBDSC},
                          kx::kSolInfoKeepIsExog, err, si)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return false;
  }
  std::vector<kx::PHarData> kept;
  for (const auto& f : files) {
    kx::PHarData h;
    bool skipped = false;
    if (!kx::ReadHarFile(f, h, true, false, skipped, err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return false;
    }
    if (keep) kept.push_back(std::move(h));
  }
  secs = Now() - t0;
  return true;
}

bool Load(kx::TSolStore& st, const std::string& sol, const std::string& sli, double& secs) {
  const double t0 = Now();
  std::string err;
  bool subtotals = true, levels = true;
  if (!kx::ClearAllSols(st, err) ||
      !kx::GatherSolutionInformation(st, sol, " ", sli, subtotals, levels, err) ||
      !kx::alfasortvars(st, err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return false;
  }
  secs = Now() - t0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string folder;
  bool own = false;
  if (argc > 1) {
    folder = argv[1];
  } else {
    std::string t = (fs::temp_directory_path() / "pvloadXXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) return 1;
    folder = t;
    own = true;
  }
  const int kMax = 1000;
  kxtest::SolSetSpec spec = kxtest::BigSolSet(300, 20000, kMax - 4);
  std::string err;
  const double w0 = Now();
  if (!kxtest::WriteSolSet(spec, folder, "big", err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::int64_t values = 0;
  for (const auto& v : spec.vars) values += kxtest::SolSetVarSize(spec, v);
  std::printf("SOL set: %zu variables, %lld values per file, %d files written in %.1f s\n",
              spec.vars.size(), static_cast<long long>(values), kMax, Now() - w0);
  const std::string base = folder + "/big";
  std::printf("%8s %14s %14s %8s %16s %8s\n", "files", "load ms/file", "read ms/file", "ratio",
              "read+keep ms/f", "ratio");
  kx::TSolStore st;
  double at100 = 0, at1000 = 0;
  bool ok = kx::InitPlan(st, err);
  for (int n : {10, 100, 1000, 1000}) {
    kxtest::SolSetSpec part = spec;
    part.subtotals.resize(static_cast<std::size_t>(n - 4));
    const std::string sli = folder + "/n" + std::to_string(n) + ".sli";
    std::ofstream(sli) << kxtest::SolSetSliText(part);
    double load = 0, read = 0, readKeep = 0;
    // The reads that keep their files run while the store holds the load, so
    // that they too must find fresh memory for what they keep.
    if (!ok || !ReadBaseline(SetFiles(base, n), sli, false, read) || !Load(st, base + ".sol", sli, load) ||
        !ReadBaseline(SetFiles(base, n), sli, true, readKeep)) {
      ok = false;
      break;
    }
    if (st.Nsol != n) {
      std::fprintf(stderr, "loaded %d solutions, expected %d\n", st.Nsol, n);
      ok = false;
      break;
    }
    const double perLoad = 1000.0 * load / n, perRead = 1000.0 * read / n,
                 perKeep = 1000.0 * readKeep / n;
    std::printf("%8d %14.3f %14.3f %8.2f %16.3f %8.2f%s\n", n, perLoad, perRead, perLoad / perRead,
                perKeep, perLoad / perKeep,
                n == 1000 && at1000 > 0 ? "  (over the full store)" : "");
    if (n == 100) at100 = perLoad;
    if (n == 1000 && at1000 == 0) at1000 = perLoad;
  }
  if (ok && at100 > 0)
    std::printf("time per file at 1000 / at 100: %.2f (target at most 1.25); load / read target at most 2\n",
                at1000 / at100);
  std::string ignored;
  kx::ClearAllSols(st, ignored);
  if (own) fs::remove_all(folder);
  return ok ? 0 : 1;
}
