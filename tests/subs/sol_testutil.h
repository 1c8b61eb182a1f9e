// Small solution files of both layouts for the console solution-file tests,
// written with the library's own writers, and a fixture around them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "subs/compsel.h"
#include "subs/har_testutil.h"
#include "subs/harcre.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/solhead.h"
#include "subs/solwrite.h"
#include "subs/zkrcon.h"

namespace kx::testing {

// Three sets (two with known elements, one unknown), one subset, three
// variables of 3, 2 and 1 components, two shocks, four cumulatively-retained
// endogenous components, two subtotals and optionally two individual columns.
struct SolModel {
  // The defaults agree with one another, so a test that changes one field has to keep the related
  // counts and lists in step.
  std::string name = "MODELONE", ident = "identifier of the model";
  int version = 3;
  std::vector<std::string> desc{"First line of the description", "Second line"};
  std::vector<std::string> setNames{"REG", "COM", "UNK"};
  std::vector<std::int32_t> setSizes{2, 3, 4};
  std::vector<std::string> setLabels{"Regions", "Commodities", "Unknown set"};
  std::vector<std::string> stelst{"k", "k", "u"};
  // The names of the known sets run on in set order: two for REG, then three for COM. UNK has size
  // 4 but no names here.
  std::vector<std::string> stel{"r1", "r2", "c1", "c2", "c3"};
  // One-based start of each set's names in stel: REG at 1, COM at 1 + 2 = 3, and 0 for the set
  // without names.
  std::vector<std::int32_t> elad{1, 3, 0};
  std::vector<std::string> sttp{"n", "n", "i"};
  std::vector<std::int32_t> ssl{1}, ssb{2}, ssio{0}, ssms{1}, ssmp{1, 3};
  std::vector<std::string> varNames{"v1", "v2", "v3"};
  std::vector<std::int32_t> ncp{3, 2, 1};
  // vcna counts the sets each variable ranges over and vcar lists those sets one after another. v1
  // is over set 2 (COM, 3 elements), v2 over set 1 (REG, 2 elements) and v3 over none, which gives
  // the 3, 2 and 1 components in ncp.
  std::vector<std::int32_t> vcna{1, 1, 0}, vcar{2, 1};
  std::vector<std::string> vclb{"first variable", "second variable", "third variable"};
  // A selection holds a count for each variable, the length of the list, and the list. Only partly
  // selected variables are listed: ornd takes 2 of 3 from v1, listed as 1 and 3, and both of v2,
  // which needs no entry. orex holds the remaining components, and shck picks the same ones, one
  // for each value in shocks.
  ZkSelection orex{{1, 0, 1}, 1, {2}}, ornd{{2, 2, 0}, 2, {1, 3}}, shck{{1, 0, 1}, 1, {2}};
  std::vector<float> shocks{0.5f, 1.5f};
  float u = 0.1f;
  // cum chooses the blocks written: 'y' cumulative results, 's' subtotals, 'b' both, 'n' neither.
  // ind 'y' adds the individual columns.
  char cum = 'b', ind = 'n';
  // 2 + 2 + 0 components are retained, so cums and each entry of subVals hold four values.
  ZkSelection cmnd{{2, 2, 0}, 2, {1, 3}};
  std::vector<float> cums{1, 2, 3, 4};
  // The two subtotals divide the shocks of shck between them. The second takes all of v3, so its
  // list is empty and exercises the zero-length case.
  ZkSelection sub[2] = {{{1, 0, 0}, 1, {2}}, {{0, 0, 1}, 0, {}}};
  std::vector<float> subVals[2] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0.8f, 0.7f, 0.6f}};
  std::string subDesc[2] = {"first subtotal", "second subtotal"};
  int ns1a = 1;           // subtotals a numbered group ("ha")
  bool subAsN = false;    // a group of several subtotals under dddN in place of dddS
  bool form2 = false;     // "4b" descriptions without the record name
  // Here v2 gives one component of its two and so is listed too: 1 and 3 belong to v1, the final 2
  // to v2. That makes three values in each of cols, with one column for each of the two components
  // in inex.
  ZkSelection inex{{1, 0, 1}, 1, {2}}, innd{{2, 1, 0}, 3, {1, 3, 2}};
  std::vector<float> cols[2] = {{11, 12, 13}, {21, 22, 23}};
  int ncph = 1;           // individual columns a header ("ha")
};

// Writes a record holding just a four-character name, which announces a block in the "4b" layout.
// Callers may ignore the result and look at st instead.
inline bool Rec4b(int unit, const std::string& head, std::string& st) {
  HaOutRecord r;
  r.Chars(head, 4);
  return r.Write(unit, st);
}

// Writes the whole file; st holds the first failure.
inline void WriteSolution(int unit, const std::string& lay, const SolModel& m, std::string& st) {
  // Any layout other than "ha" takes the "4b" branches below.
  const bool ha = lay == "ha";
  const std::string pre = "    ";
  auto ints = [&](const std::vector<std::int32_t>& v) {
    std::vector<std::int32_t> c = v;
    // An empty vector gets a dummy element so that there is something to pass, while the count
    // still comes from v and stays 0.
    if (c.empty()) c.push_back(0);
    WR1I1B(unit, c, 1, static_cast<int>(v.size()), 8000, pre, st);
  };
  auto reals = [&](const std::vector<float>& v) {
    std::vector<float> c = v;
    if (c.empty()) c.push_back(0);
    WR1R1B(unit, c, 1, static_cast<int>(v.size()), 8000, pre, st);
  };
  // Labels the values that follow: 0 0 for the cumulative results, 0 and the subtotal's number for
  // a subtotal, variable and component for an individual column.
  auto tag = [&](int a, int b) {
    HaOutRecord r;
    r.Chars(pre).I32(a).I32(b);
    r.Write(unit, st);
  };
  if (ha) {
    std::string wt = "ha";
    ZKFLWT("wr", unit, wt, st);
    // "ha" stores the version as text between name and identifier; the "4b" record below stores it
    // as an integer.
    std::vector<std::string> modl{m.name, std::to_string(m.version), m.ident};
    PUTCV(unit, "MODL", modl, 60, 1, 3, 60, "model", st);
    std::vector<std::string> d;
    for (auto& l : m.desc) d.push_back(ZkPad(l, 79));
    PUTCV(unit, "VDSC", d, 79, 1, static_cast<int>(d.size()), 79, "description", st);
  } else {
    Rec4b(unit, "MODL", st);
    HaOutRecord r;
    r.Chars(pre).Chars(m.name, 8).I32(m.version).Chars(m.ident, 60);
    r.Write(unit, st);
    Rec4b(unit, "VDSC", st);
    std::vector<std::string> d;
    for (auto& l : m.desc) d.push_back(ZkPad(l, 79));
    WR1C1B(unit, d, 79, 1, static_cast<int>(d.size()), 30000, pre, st);
  }
  // These two counts govern the writes below, so the other vectors kept by variable or by set must
  // have the same lengths as ncp and setSizes.
  const int nvar = static_cast<int>(m.ncp.size()), numst = static_cast<int>(m.setSizes.size());
  WRVARS(unit, lay, 'b', nvar, m.varNames, m.ncp, st);
  WRPTR(unit, "OREX", lay, "OREL", nvar, m.orex.ptr, m.orex.nl, m.orex.list, st);
  WRPTR(unit, "ORND", lay, "ORNL", nvar, m.ornd.ptr, m.ornd.nl, m.ornd.list, st);
  if (ha) {
    std::vector<float> u{m.u};
    PUTRV(unit, "UVAL", u, 1, 1, 1, "U", st);
  } else {
    Rec4b(unit, "UVAL", st);
    HaOutRecord r;
    r.Chars(pre).Words(&m.u, 1);
    r.Write(unit, st);
  }
  WRPTR(unit, "SHCK", lay, "SHCL", nvar, m.shck.ptr, m.shck.nl, m.shck.list, st);
  if (ha) {
    std::vector<std::int32_t> pshk;
    std::int64_t tot = 0;
    // The shock positions are worked out from the counts in shck and not kept in the model, so
    // they follow when a test changes the selection.
    SolShockPositions(m.shck.ptr, pshk, tot);
    PUTIV(unit, "PSHK", pshk, 1, nvar, 1, std::string(kLnPSHK), st);
    std::vector<float> s = m.shocks;
    if (s.empty()) s.push_back(0);
    PUTRV(unit, "SHOC", s, 1, static_cast<int>(m.shocks.size()), 1, std::string(kLnSHOC), st);
    std::vector<std::string> cina{std::string(1, m.cum), std::string(1, m.ind)};
    PUTCV(unit, "CINA", cina, 1, 1, 2, 1, std::string(kLnCINA), st);
  } else {
    // In this layout the shock values follow their selection directly, without a name record of
    // their own.
    reals(m.shocks);
    Rec4b(unit, "CINA", st);
    HaOutRecord r;
    r.Chars(pre).Chars(std::string(1, m.cum)).Chars(std::string(1, m.ind));
    r.Write(unit, st);
  }
  // The selection is needed for subtotals as well, so it is left out only when cum is 'n'.
  if (m.cum != 'n') WRPTR(unit, "CMND", lay, "CMNL", nvar, m.cmnd.ptr, m.cmnd.nl, m.cmnd.list, st);
  if (m.ind == 'y') {
    WRPTR(unit, "INEX", lay, "INEL", nvar, m.inex.ptr, m.inex.nl, m.inex.list, st);
    WRPTR(unit, "INND", lay, "INNL", nvar, m.innd.ptr, m.innd.nl, m.innd.list, st);
  }
  std::vector<std::string> none;
  WRSTS(unit, lay, numst, m.setNames, m.setSizes, m.setLabels, false, false, none, st);
  WRSTEL(unit, lay, numst, m.setSizes, m.stelst, m.stel, false, false, none, true, m.elad, st);
  WRVCAL(unit, lay, 'b', nvar, m.vcna, m.vcar, m.vclb, st);
  WRSSMP(unit, lay, static_cast<int>(m.ssl.size()), m.ssl, m.ssb, m.ssio, m.ssms, numst, m.sttp,
         m.setSizes, static_cast<int>(m.ssmp.size()), m.ssmp, false, false, none, none, st);
  // This length also sizes the subtotals, so cums must keep its values even with cum 's', when
  // they are not written themselves.
  const int ncum = static_cast<int>(m.cums.size());
  if (m.cum == 'b' || m.cum == 'y') {
    if (ha) {
      PUTRV(unit, "CUMS", m.cums, 1, ncum, 1, std::string(kLnCUMS), st);
    } else {
      Rec4b(unit, "CUMS", st);
      HaOutRecord r;
      r.Chars(pre).I32(ncum);
      r.Write(unit, st);
      tag(0, 0);
      reals(m.cums);
    }
  }
  if (m.cum == 'b' || m.cum == 's') {
    if (ha) {
      std::vector<std::int32_t> stls{2, ncum};
      PUTIV(unit, "STLS", stls, 1, 2, 1, "subtotals", st);
      std::vector<std::int32_t> ns1a{m.ns1a};
      PUTIV(unit, "NS1A", ns1a, 1, 1, 1, "per group", st);
      // Once the lists are joined in one group, these lengths tell where one subtotal's list ends
      // and the next begins.
      std::vector<std::int32_t> stnl{m.sub[0].nl, m.sub[1].nl};
      PUTIV(unit, "STNL", stnl, 1, 2, 1, "list lengths", st);
      std::vector<std::string> ds{ZkPad(m.subDesc[0], 77), ZkPad(m.subDesc[1], 77)};
      PUTCV(unit, "STDS", ds, 77, 1, 2, 77, "descriptions", st);
      std::string h;
      if (m.ns1a == 1) {
        for (int s = 0; s < 2; ++s) {
          std::vector<std::int32_t> l = m.sub[s].list;
          if (l.empty()) l.push_back(0);
          SolNumberedHeader(s + 1, 'C', h);
          PUTIV(unit, h, m.sub[s].ptr, 1, nvar, 1, "counts", st);
          SolNumberedHeader(s + 1, 'L', h);
          PUTIV(unit, h, l, 1, m.sub[s].nl, 1, "list", st);
          SolNumberedHeader(s + 1, 'S', h);
          PUTRV(unit, h, m.subVals[s], 1, ncum, 1, "values", st);
        }
      } else {  // both subtotals in group 001
        // Joined arrays hold the first subtotal whole, then the second: the default counts become
        // 1 0 0 0 0 1, written as nvar rows by 2 columns.
        std::vector<std::int32_t> c = m.sub[0].ptr, l = m.sub[0].list;
        c.insert(c.end(), m.sub[1].ptr.begin(), m.sub[1].ptr.end());
        l.insert(l.end(), m.sub[1].list.begin(), m.sub[1].list.end());
        if (l.empty()) l.push_back(0);
        std::vector<float> v = m.subVals[0];
        v.insert(v.end(), m.subVals[1].begin(), m.subVals[1].end());
        PUTIV(unit, "001C", c, 1, nvar, 2, "counts", st);
        PUTIV(unit, "001L", l, 1, m.sub[0].nl + m.sub[1].nl, 1, "lists", st);
        PUTRV(unit, m.subAsN ? "001N" : "001S", v, 1, ncum, 2, "values", st);
      }
    } else {
      Rec4b(unit, "STLS", st);
      // The two numbers go out as separate records here, where "ha" puts them in a single array.
      for (int v : {2, ncum}) {
        HaOutRecord r;
        r.Chars(pre).I32(v);
        r.Write(unit, st);
      }
      for (int s = 0; s < 2; ++s) {
        tag(0, s + 1);
        HaOutRecord r;
        if (!m.form2) r.Chars(pre);
        r.Chars(m.subDesc[s], 77);
        r.Write(unit, st);
        ints(m.sub[s].ptr);
        ints(m.sub[s].list);
        reals(m.subVals[s]);
      }
    }
  }
  if (m.ind == 'y') {
    // Taken from the first column, so both columns must be equally long.
    const int nend = static_cast<int>(m.cols[0].size());
    if (ha) {
      // inc2 is a 2 by 2 array stored by columns: variables 1 and 3, then components 2 and 1. It
      // names the same shocks as the tags 1 2 and 3 1 of the other layout.
      std::vector<std::int32_t> inc1{2, m.ncph, nend}, inc2{1, 3, 2, 1};
      PUTIV(unit, "INC1", inc1, 1, 3, 1, "indiv", st);
      PUTIV(unit, "INC2", inc2, 1, 2, 2, "indiv columns", st);
      if (m.ncph == 1) {
        PUTRV(unit, "001I", m.cols[0], 1, nend, 1, "col", st);
        PUTRV(unit, "002I", m.cols[1], 1, nend, 1, "col", st);
      } else {
        std::vector<float> v = m.cols[0];
        v.insert(v.end(), m.cols[1].begin(), m.cols[1].end());
        PUTRV(unit, "001I", v, 1, nend, 2, "cols", st);
      }
    } else {
      Rec4b(unit, "INDS", st);
      HaOutRecord r;
      r.Chars(pre).I32(nend);
      r.Write(unit, st);
      tag(1, 2);
      reals(m.cols[0]);
      tag(3, 1);
      reals(m.cols[1]);
    }
  }
}

// Adds to the header-array fixture a way to turn a model into a file that is ready to be read.
class SolTest : public HarTest {
 protected:
  // A new file on unit, closing whatever the unit had.
  void Create(int unit, const std::string& name) {
    // The result is ignored because the unit may well not be connected, which the close reports as
    // an error.
    RtClose(unit, false);
    HarTest::Create(unit, name);
  }
  // Writes the model to name on unit and leaves the file open for reading.
  void Make(int unit, const std::string& name, const std::string& lay, const SolModel& m) {
    Create(unit, name);
    std::string st;
    WriteSolution(unit, lay, m, st);
    // A failure here returns from Make alone, before the reopening; the calling test runs on
    // unless it checks for it.
    ASSERT_EQ(st, "") << Out();
    Reopen(unit, name);
  }
};

}  // namespace kx::testing
