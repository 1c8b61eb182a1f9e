// Runs Varnix, Kembir, Tolva and Mursen on randomly damaged copies of valid
// inputs, as a hostile user would, and checks every run's end: one of the stop's exit codes
// (never a signal or a hang), the report's status, bounded memory, the old
// output untouched by a failed run and no temporary left behind.
// KX_MUTATION_RUNS sets the number of runs (a short run by default).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "subs/sol_testutil.h"
#include "support/counted.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;

namespace {

namespace fs = std::filesystem;

constexpr bool kAsan = kx::testutil::kAddressSanitizer;

const std::string kMutationBin = std::string(KX_BINARY_DIR) + "/apps/";

using kx::testutil::ReadAll;
using kx::testutil::WriteAll;

// One kind of run: the files it reads (name and valid content), the stored input
// and the output that a failed run must leave as it was.
struct MutationJob {
  std::string program;
  std::vector<std::pair<std::string, std::string>> inputs;
  std::string sti;
  std::string output;
};

// Damages text or bytes in one of the ways a hostile user would try.
std::string Mutate(const std::string& in, bool binary, std::mt19937& rng) {
  std::string s = in;
  auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  static const char* kWords[] = {"2147483647", "1000000000", "-2147483648", "1.0E+39", "1.0D+300", "+-1",
                                 "1e40",       "-0",         "0",           "65536",   "nan",      "*",
                                 ";",          "!",          "999999999*1", "3*",      "\"",       ","};
  const int kinds = binary ? 5 : 6;
  const int rounds = 1 + static_cast<int>(pick(3));
  for (int r = 0; r < rounds && !s.empty(); ++r) {
    switch (pick(static_cast<std::size_t>(kinds))) {
      case 0: s[pick(s.size())] = static_cast<char>(pick(256)); break;
      case 1: s.erase(pick(s.size()), 1 + pick(16)); break;
      case 2: {  // a span repeated (a record or a line twice)
        std::size_t a = pick(s.size()), n = 1 + pick(std::min<std::size_t>(200, s.size() - a));
        s.insert(a, s.substr(a, n));
        break;
      }
      case 3: s.resize(pick(s.size())); break;
      case 4:
        if (binary) {  // a four-byte count set to an extreme
          static const std::int32_t kInts[] = {1073741824, INT32_MIN, INT32_MAX, -1, 0, 1 << 20};
          std::int32_t v = kInts[pick(6)];
          if (s.size() >= 4) std::memcpy(s.data() + pick(s.size() - 3), &v, 4);
        } else {
          s.insert(pick(s.size()), std::string(" ") + kWords[pick(std::size(kWords))] + " ");
        }
        break;
      default: {  // a number replaced by an extreme one
        std::size_t d = s.find_first_of("0123456789", pick(s.size()));
        if (d == std::string::npos) break;
        std::size_t e = s.find_first_not_of("0123456789.+-EeDd", d);
        s.replace(d, (e == std::string::npos ? s.size() : e) - d, kWords[pick(8)]);
      }
    }
  }
  return s;
}

struct Figures {
  long runs = 0, ok = 0, refused = 0, faults = 0, peakKb = 0;
};

class MutationTest : public SolTest {
 protected:
  std::string SolutionFile(const std::string& lay) {
    Create(60, "seed.sl4");
    std::string st;
    WriteSolution(60, lay, SolModel{}, st);
    EXPECT_EQ(st, "");
    RtClose(60, false);
    return ReadAll(Path("seed.sl4"));
  }

  std::vector<MutationJob> Jobs() {
    std::vector<MutationJob> jobs;
    for (const std::string lay : {"ha", "4b"}) {
      MutationJob v;
      v.program = "varnix/varnix";
      v.inputs = {{"src.sl4", SolutionFile(lay)}, {"vals.txt", "-1\n1\n1 1 2.5\n4\n4 3 2 1\n"}};
      v.sti = "rpt\nrun.rpt\n \nsrc\nnew\na\nvals.txt\n" + std::string(lay == "4b" ? "A description\n**end\n" : "");
      v.output = "new.sl4";
      jobs.push_back(v);
    }
    MutationJob k;
    k.program = "kembir/kembir";
    k.inputs = {{"or1.dat", "! dependent\n2 3 real ;\n2 3 4\n5 6 7\n"},
                {"or2.dat", "2 3 ;\n4 -0.0 2\n1 2 3\n"},
                {"new2.dat", "2 3 real row_order ;\n8 5 1\n2*3 1.5\n"}};
    k.sti = "rpt\nrun.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n";
    k.output = "new1.dat";
    jobs.push_back(k);
    MutationJob t;
    t.program = "tolva/tolva";
    t.inputs = {{"saclc.clc", "2\n3\n"},
                {"sawgt.wgt", "0.25\n0.5\n"},
                {"saend.end", " \n"},
                {"ssasim.slf", "-1\n 2 1 1.5\n 0 0 0.0\n 6 1\n 1.000000000E+00 2.000000000E+00 3.500000000E+00"
                               "-4.000000000E+00 5.000000000E+00\n 6.000000000E+00\n"},
                {"ssasim.m1", "-1\n 2 1 0.5\n 0 0 0.0\n 6\n 1.0 2.0 3.0\n 4.0 5.0 6.0\n"}};
    t.sti = "rpt\nrun.rpt\n\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n1\nssasim.m1\n";
    t.output = "ssasim.m1";
    jobs.push_back(t);
    MutationJob m;
    m.program = "mursen/mursen";
    m.inputs = {{"sawgt.wgt", "0.5\n1.0\n"},
                {"ssasim.m1", "-1\n 2 1 0.5\n 0 0 0.0\n 3\n 1.0 2.0 3.0\n"},
                {"ssasim.m2", "-1\n 2 1 0.5\n 0 0 0.0\n 3\n 2.0 5.0 10.0\n"}};
    m.sti = "rpt\nrun.rpt\n\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n";
    m.output = "ssasim.sd";
    jobs.push_back(m);
    return jobs;
  }

  // One run in a fresh folder; false (with what went wrong) when its end is not orderly.
  bool RunOnce(const MutationJob& job, bool damage, std::mt19937& rng, Figures& f, std::string& what, int* exitCode = nullptr) {
    const std::string dir = Path("run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, job.inputs.size() - 1)(rng);
    std::string mutated;
    for (std::size_t i = 0; i < job.inputs.size(); ++i) {
      const auto& [name, text] = job.inputs[i];
      const bool binary = name.size() > 4 && name.substr(name.size() - 4) == ".sl4";
      std::string content = damage && i == victim ? Mutate(text, binary, rng) : text;
      if (i == victim) mutated = name;
      // The moments file is both read and replaced: its old content is the one to keep.
      WriteAll(dir + "/" + name, content);
    }
    const std::string oldOut = job.output == "ssasim.m1" ? ReadAll(dir + "/ssasim.m1") : "old output\n";
    WriteAll(dir + "/" + job.output, oldOut);
    WriteAll(dir + "/run.sti", job.sti);
    // Tolva's moments as its last run left them, damaged or not, with their
    // record: Tolva's next calculation and Mursen go on from them.
    if (job.program == "tolva/tolva") kx::testutil::CountedAs({dir + "/ssasim.m1"}, 1, 2);
    if (job.program == "mursen/mursen") kx::testutil::CountedAs({dir + "/ssasim.m1", dir + "/ssasim.m2"}, 1, 1);
    const std::string exe = kMutationBin + job.program;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (!kAsan) {
        struct rlimit r{rlim_t{2} << 30, rlim_t{2} << 30};
        setrlimit(RLIMIT_AS, &r);
      }
      execl(exe.c_str(), exe.c_str(), "-sti", "run.sti", "-lon", "run.log", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage use{};
    bool ended = false;
    // A hang is a run that has not ended within the long bound of a run;
    // looked at often at first, as most runs end at once.
    const auto look = [&] { return ended = wait4(pid, &status, WNOHANG, &use) == pid; };
    if (!kx::testutil::PollUntil(look, 100, std::chrono::milliseconds(1)))
      kx::testutil::PollUntil(look, kx::testutil::kRunWaitMs);
    ++f.runs;
    if (!ended) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &use);
      what = "hang";
    }
    f.peakKb = std::max(f.peakKb, static_cast<long>(use.ru_maxrss));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // The stop's codes: 0 ok, 1 error, 2 an "E2" error, 4 a failed consistency test.
    if (what.empty() && code != 0 && code != 1 && code != 2 && code != 4) what = "exit " + std::to_string(code);
    const std::string rpt = ReadAll(dir + "/run.rpt");
    if (what.empty() && rpt.find(code == 0 ? "Status = ok" : "Status = error") == std::string::npos)
      what = "report without its status";
    if (what.empty() && code != 0 && ReadAll(dir + "/" + job.output) != oldOut) what = "old output changed";
    for (const auto& e : fs::directory_iterator(dir))
      if (what.empty() && e.path().filename().string().find(".kxnew~") != std::string::npos) what = "temporary left";
    if (exitCode) *exitCode = code;
    if (code == 0) ++f.ok;
    else if (code > 0) ++f.refused;
    if (!what.empty()) {
      ++f.faults;
      const std::string log = ReadAll(dir + "/run.log");
      what = job.program + " on damaged " + mutated + ": " + what + " (exit " + std::to_string(code) + ")\n" +
             log.substr(log.size() > 600 ? log.size() - 600 : 0) + "\n--- output:\n" +
             ReadAll(dir + "/" + job.output).substr(0, 300) + "\n--- damaged input:\n" + ReadAll(dir + "/" + mutated).substr(0, 300);
      // Kept for a look at the damaged input.
      static int kept = 0;
      std::error_code ec;
      fs::rename(dir, Path("fault" + std::to_string(++kept)), ec);
      return false;
    }
    return true;
  }
};

TEST_F(MutationTest, DamagedInputsEndInAnOrderlyWay) {
  long runs = 60;
  if (const char* n = std::getenv("KX_MUTATION_RUNS")) runs = std::max(1L, std::atol(n));
  std::mt19937 rng(20261213);
  const std::vector<MutationJob> jobs = Jobs();
  // The undamaged inputs run through.
  for (const MutationJob& job : jobs) {
    Figures seed;
    std::string what;
    int code = -1;
    EXPECT_TRUE(RunOnce(job, false, rng, seed, what, &code)) << what;
    EXPECT_EQ(code, 0) << job.program << "\n" << ReadAll(Path("run/run.log"));
  }
  Figures f;
  for (long r = 0; r < runs; ++r) {
    std::string what;
    if (!RunOnce(jobs[static_cast<std::size_t>(r) % jobs.size()], true, rng, f, what)) ADD_FAILURE() << what;
    if (f.faults > 5) break;
  }
  std::cout << "mutation runs " << f.runs << ", completed " << f.ok << ", refused " << f.refused << ", faults "
            << f.faults << ", peak memory " << f.peakKb << " kB" << std::endl;
  // Every run ends; memory stays far below what a count read as a size could take.
  EXPECT_LT(f.peakKb, 1L << 20);
}

}  // namespace

}  // namespace KX_TEST_FILE
