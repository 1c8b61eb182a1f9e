// Times two analysis statements from text to a filled results header against
// hand-written loops over the same single-precision arrays (double sums,
// single stores). COM has 100 elements, REG 300: V(COM,REG,REG) holds
// 9 000 000 values.
#include "analysis/anengine.h"
#include "foundations/msgsink.h"
#include "hardata/harfile.h"
#include "hardata/haslinf.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The value count 100 * 300 * 300 = 9 000 000 is also formed in plain int below, so larger sizes
// must keep that product within int.
constexpr int kCom = 100;
constexpr int kReg = 300;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The data both sides of the comparison read: the loops through v and p, the engine through
// pointers to rec and har. It must therefore outlive the engine's runs.
struct Model {
  kx::TSlInfoRec rec;
  kx::PHarData har;
  // Indexed by variable entry, giving the number of its header in har; -1 marks an entry without
  // one.
  std::vector<std::int32_t> value = std::vector<std::int32_t>(kx::MaxKalVar + 1, -1);
  // Borrowed from har's matrices at the end of Build, so they are null before it and valid only
  // while har keeps those headers.
  const float* v = nullptr;
  const float* p = nullptr;

  bool Build() {
    std::string err;
    rec.NKalSet = 2;
    // Sets are numbered from 1 and slot 0 stays empty, hence three slots for two sets.
    rec.SetData.resize(3);
    const int sizes[3] = {0, kCom, kReg};
    const char* names[3] = {"", "COM", "REG"};
    for (int s = 1; s <= 2; ++s) {
      auto set = std::make_unique<kx::TSetRec>();
      set->Name = names[s];
      set->NumElements = sizes[s];
      set->ElmsKnown = true;
      // One slot more than the set has elements, because they too count from 1: C1 to C100 and R1
      // to R300.
      set->SetElms.TryAllocate(static_cast<std::size_t>(sizes[s]) + 1);
      for (int e = 1; e <= sizes[s]; ++e)
        set->SetElms[static_cast<std::size_t>(e)] = std::string(names[s]).substr(0, 1) + std::to_string(e);
      rec.SetData[static_cast<std::size_t>(s)] = std::move(set);
    }
    // This has to come before add, which takes references to entries 1 and 2 of SVarData.
    if (!kx::AllocIsSubset(rec, 2, err) || !kx::AllocSVarData(rec, 2, err)) return false;
    rec.NKalVar = 2;
    if (!kx::NewHarFile(har, "bench", "now", false, false, err)) return false;
    // Adds one coefficient and its filled header; args holds set numbers, so {1, 2, 2} means
    // (COM,REG,REG).
    auto add = [&](int entry, const char* name, std::initializer_list<int> args) {
      kx::TSlVarRec& e = rec.SVarData[static_cast<std::size_t>(entry)];
      e.Name = name;
      e.VCStat = 'C';
      e.VCType = 'r';
      e.NArgs = static_cast<std::int32_t>(args.size());
      kx::PHeadRec h = kx::NewHeadRec();
      h->Name = "000" + std::to_string(entry);
      h->LongName = std::string(name) + " values";
      h->Type = "RE";
      // Unused dimensions must be 1 so that they do not change the element count.
      h->Dims = kx::TInt7::Filled(1);
      int k = 0;
      for (int a : args) {
        ++k;
        e.ArgSets[static_cast<std::size_t>(k)] = a;
        // Arguments fill Dims from the top down: V gets Dims[7] = 100, Dims[6] = 300 and Dims[5] =
        // 300.
        h->Dims[8 - k] = sizes[a];
      }
      h->NDim = k;
      if (!kx::AllocMat7(h->HeadMat, h->Dims, err)) return false;
      // Deterministic values with about a tenth of them negative.
      std::uint32_t x = 12345u + static_cast<std::uint32_t>(entry);
      for (float& f : h->HeadMat.Flat()) {
        x = x * 1664525u + 1013904223u;
        // The remainder 0 to 1999 becomes -200 to 1799 before the division. The cast to int comes
        // before the subtraction, since unsigned arithmetic would wrap instead of going negative.
        f = static_cast<float>(static_cast<int>((x >> 8) % 2000) - 200) / 7.0f;
      }
      if (!kx::AddHeaderNil(har.get(), h, err)) return false;
      value[static_cast<std::size_t>(entry)] = har->NHeaders;
      return true;
    };
    // The order matters: V becomes header 1 and P header 2, as the two pointers below expect.
    if (!add(1, "V", {1, 2, 2}) || !add(2, "P", {1, 2})) return false;
    v = har->Headers[1]->HeadMat.Flat().data();
    p = har->Headers[2]->HeadMat.Flat().data();
    return true;
  }
  // Header element (dimension 1 fastest).
  float V(int c, int r, int s) const { return v[c + kCom * (r + kReg * s)]; }
  // Indices count from 0: P(4, 2) reads p[4 + 100 * 2] = p[204].
  float P(int c, int r) const { return p[c + kCom * r]; }
};

// Parses and runs one statement into a fresh results header.
double gRunSeconds = 0;  // the run alone, without parsing and the header's allocation

// The quantifiers are parsed before the arithmetic, and their set sizes then shape the results
// header. The caller owns that header, while the engine keeps a bare pointer to it.
bool RunStatement(kx::TAnEngine& eng, const std::string& text, kx::PHeadRec& results) {
  eng.SetParseText(text);
  // One engine serves both statements, so the error and the extra quantifier count are reset for
  // each.
  eng.ClearError();
  eng.NumExtraAlls = 0;
  if (!eng.Parse1Expression()) return false;
  bool done = false;
  // A statement reported as done here counts as a failure, because no calculation would be left to
  // time.
  if (!eng.Parse2Expression(done) || done) return false;
  if (!eng.ParseArith()) return false;
  std::string err;
  results = kx::NewHeadRec();
  results->Name = "R001";
  results->Type = "RE";
  results->Dims = kx::TInt7::Filled(1);
  // Same layout as the input headers: (a) gets Dims[7] = 100 alone, (b) gets 100, 300, 300, which
  // lets main compare raw memory.
  for (std::int32_t k = 1; k <= eng.NumAlls; ++k)
    results->Dims[8 - k] = eng.ActiveAlls[static_cast<std::size_t>(k)].SetSize;
  if (!kx::AllocMat7(results->HeadMat, results->Dims, err)) return false;
  eng.ResultsHeader = results.get();
  const auto a = Clock::now();
  const bool ok = eng.ArithCalcAll();
  gRunSeconds = Seconds(a, Clock::now());
  return ok;
}

}  // namespace

int main() {
  kx::ScopedMessageSink quiet([](const kx::MsgRequest& r) { std::fprintf(stderr, "%s\n", r.text.c_str()); });
  Model m;
  if (!m.Build()) {
    std::fprintf(stderr, "could not build the model\n");
    return 1;
  }
  kx::TAnEngine eng;
  eng.SlInfo = &m.rec;
  eng.ValueHarData = m.har.get();
  eng.NameValueHeader = m.value;

  // (a) two nested sums.
  auto t0 = Clock::now();
  std::vector<float> loopA(kCom);
  for (int c = 0; c < kCom; ++c) {
    double outer = 0;
    for (int r = 0; r < kReg; ++r) {
      // The inner sum is kept apart and added whole, as in the nested SUMs; adding each term
      // straight to outer would round differently and could break the bytewise match.
      double inner = 0;
      for (int s = 0; s < kReg; ++s)
        inner += static_cast<double>(m.V(c, r, s)) * static_cast<double>(m.P(c, s));
      outer += inner;
    }
    loopA[static_cast<std::size_t>(c)] = static_cast<float>(outer);
  }
  auto t1 = Clock::now();
  kx::PHeadRec resA;
  if (!RunStatement(eng, "(all,c,COM) SUM(r,REG, SUM(s,REG, V(c,r,s)*P(c,s)));", resA)) {
    std::fprintf(stderr, "statement (a) failed: %s\n", eng.ParseErrorText.c_str());
    return 1;
  }
  auto t2 = Clock::now();
  const double runA = gRunSeconds;
  // Compares bits, not values: a last-digit difference or a zero of the other sign counts as
  // different.
  bool sameA = std::memcmp(loopA.data(), resA->HeadMat.Flat().data(), loopA.size() * sizeof(float)) == 0;

  // (b) three ALL quantifiers with a condition.
  // The loops' output is allocated inside the timing, as the results header is.
  auto t3 = Clock::now();
  // Elements that fail the condition keep this 0, so the engine's results must hold 0 there too.
  std::vector<float> loopB(static_cast<std::size_t>(kCom) * kReg * kReg, 0.0f);
  auto t3b = Clock::now();
  // In the statement's order: c outermost, s innermost.
  for (int c = 0; c < kCom; ++c)
    for (int r = 0; r < kReg; ++r)
      for (int s = 0; s < kReg; ++s) {
        const float vv = m.V(c, r, s);
        if (static_cast<double>(vv) > 0)
          loopB[static_cast<std::size_t>(c + kCom * (r + kReg * s))] = static_cast<float>(
              static_cast<double>(vv) * static_cast<double>(m.P(c, s)) - static_cast<double>(m.P(c, r)));
      }
  auto t4 = Clock::now();
  kx::PHeadRec resB;
  if (!RunStatement(eng, "(all,c,COM)(all,r,REG)(all,s,REG: V(c,r,s) > 0) V(c,r,s)*P(c,s) - P(c,r);",
                    resB)) {
    std::fprintf(stderr, "statement (b) failed: %s\n", eng.ParseErrorText.c_str());
    return 1;
  }
  auto t5 = Clock::now();
  const double runB = gRunSeconds;
  bool sameB = std::memcmp(loopB.data(), resB->HeadMat.Flat().data(), loopB.size() * sizeof(float)) == 0;

  // The engine times cover parsing, allocation and the run; a ratio above 1 means the engine took
  // longer than the loops.
  const double la = Seconds(t0, t1), ea = Seconds(t1, t2), lb = Seconds(t3, t4), eb = Seconds(t4, t5);
  std::printf("analysis_eval: COM %d, REG %d, V(COM,REG,REG) %d values\n", kCom, kReg, kCom * kReg * kReg);
  std::printf("(a) SUM(r,REG, SUM(s,REG, V*P)):   loops %.4f s  engine %.4f s  ratio %.2f  results %s\n",
              la, ea, ea / la, sameA ? "identical" : "DIFFER");
  std::printf("(b) ALL c,r,s with condition:      loops %.4f s  engine %.4f s  ratio %.2f  results %s\n",
              lb, eb, eb / lb, sameB ? "identical" : "DIFFER");
  // Starts after loopB's allocation, to match runB. For (a) the full loop time is used again, its
  // output being only 100 floats.
  const double lbRun = Seconds(t3b, t4);
  std::printf("    without allocating the outputs: (a) loops %.4f s  engine run %.4f s  ratio %.2f\n", la,
              runA, runA / la);
  std::printf("                                    (b) loops %.4f s  engine run %.4f s  ratio %.2f\n",
              lbRun, runB, runB / lbRun);
  // The exit code depends on matching results alone; a slow ratio does not fail the run.
  return sameA && sameB ? 0 : 1;
}
