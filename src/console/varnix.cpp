/*
 * Makes a new Solution file from an old one, with the cumulative values, and if wanted the shocks,
 * taken from a text Values file. VNXCOP settles the options first; VARNIX then opens both Solution
 * files, reads the sets, variables and component lists, and lets CHSSL4 choose the components,
 * which fixes how many values the Values file must hold. Nothing is written to the new file until
 * the Values file has been read and checked. Writing then follows the layout of the old file:
 * header by header, copying what does not change, or as a full sequence of records. The status
 * text st runs through nearly all calls, and a step is taken only while it holds no error.
 */
#include "console/varnix.h"

#include <cfloat>
#include <cmath>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <vector>

#include "console/filerun.h"
#include "console/safiles.h"
#include "subs/chss.h"
#include "subs/compsel.h"
#include "subs/harcre.h"
#include "subs/harin.h"
#include "subs/harrec.h"
#include "subs/hartyp.h"
#include "subs/runtime.h"
#include "subs/solhead.h"
#include "subs/solread.h"
#include "subs/solval.h"
#include "subs/solwrite.h"
#include "subs/vbdsc.h"
#include "subs/zkbop.h"
#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstr.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {
namespace {

bool Err(const std::string& st) { return ZkIsErr(st); }

// The arrow in front of ZSH shows the present state of that option. The line stands between the
// top and the bottom part of the menu that ZKDBOP draws, so the three calls must keep this order.
void ShowMenu(const ZkOptions& o, bool zsh, std::string& st) {
  ZKDBOP("VARNIX", "top", o.batch, o.brief, o.sti, o.sif, o.log, st);
  if (!Err(st)) {
    std::string line = " " + std::string(zsh ? "-->" : "   ") + " ZSH Set shocks to zero";
    ZKTO1("%t", ZkPad(line, 79), 0, st);
  }
  if (!Err(st)) ZKDBOP("VARNIX", "bot", o.batch, o.brief, o.sti, o.sif, o.log, st);
  if (Err(st)) PERET("VNXDOP");
}

// List-directed items of one read: the read starts on a new line and takes as
// many lines as its items need; the rest of its last line is passed over.
bool ReadItems(int unit, int count, std::vector<std::string>& items, std::string& st) {
  items.clear();
  // A blank line adds no items, so the loop simply goes on to the next line. An end of file before
  // count items are held is an error, even when some items were found.
  while (static_cast<int>(items.size()) < count) {
    std::string line;
    const int rc = RtReadLine(unit, line);
    if (rc == kRtEof) {
      ZKEOFE(unit, st);
      return false;
    }
    if (rc != 0) {
      ZKRERR(unit, rc, st);
      return false;
    }
    std::size_t p = 0;
    // Commas count as blanks here, so "1,,2" gives two items and not an empty one between them.
    // Items beyond count on the last line are dropped, which leaves room for remarks after the
    // numbers.
    while (p < line.size() && static_cast<int>(items.size()) < count) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == ',' || line[p] == '\r')) ++p;
      if (p >= line.size()) break;
      std::size_t e = p;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != ',' && line[e] != '\r') ++e;
      items.push_back(line.substr(p, e - p));
      p = e;
    }
  }
  return true;
}

// The whole text must be a number: "12x" is refused because the scan stops before the end. A
// leading plus is refused too, since from_chars does not take one, and so is a value outside the
// range of int.
bool ToInt(const std::string& s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Takes its own copy of the text because Fortran exponents are rewritten: "1.5D3" becomes "1.5E3"
// and gives 1500. On a false return v must not be used.
bool ToReal(std::string s, float& v) {
  for (char& c : s)
    if (c == 'd' || c == 'D') c = 'E';
  const char* b = s.data();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over.
  if (!s.empty() && s[0] == '+') ++b;
  // With the plus stepped over, "+-5" would otherwise be read as -5. The first test is true only
  // when a plus was skipped.
  if (b != s.data() && s.size() > 1 && (s[1] == '+' || s[1] == '-')) return false;
  // Rounded once, straight to single precision; by way of a double a value
  // just off a midpoint between two singles can round the wrong way.
  auto f = std::from_chars(b, s.data() + s.size(), v);
  // from_chars also reads words such as "inf" and "nan"; the finite test turns them down.
  if (f.ec == std::errc() && f.ptr == s.data() + s.size()) return std::isfinite(v);
  // Beyond the range of singles only a value too small for one is taken (as zero).
  double d = 0;
  // The second scan, in double precision, tells the two ends of the range apart: "1e-50" fits a
  // double and becomes 0 as a single, while "1e40" is above FLT_MAX and is refused.
  auto r = std::from_chars(b, s.data() + s.size(), d);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return false;
  v = static_cast<float>(d);
  return true;
}

}  // namespace

// Answers a "?" request; text is what followed the question mark. ZKIBOP sorts it into a basic
// option, a request for all help, or neither. ZSH is the one option explained here, and the others
// go to ZKBHOP. When all help is wanted the ZSH text comes first, and the basic help follows
// unless ZKBBM sets stop.
void VNXHOP(std::string_view text, std::string& st) {
  std::string t(text), code;
  bool basic = false, all = false;
  ZKIBOP(t, 70, code, basic, all, st);
  if (Err(st)) return PERET("VNXHOP");
  code = ZkTrim(code);
  if (!basic && !all && code != "zsh") {
    ZKTO1(" Either '%t' is not an option or help is not available yet.", code, 0, st);
  } else if (code == "zsh" || all) {
    std::vector<std::string> lines(6, std::string(79, ' '));
    ZKBHM("ZSH", "Set shocks to zero", 79, lines, st);
    lines[3] = ZkPad(std::string(10, ' ') + " If you select option ZSH, all shocks will be", 79);
    lines[4] = ZkPad(std::string(10, ' ') + "  put equal to zero on the output Solution file.", 79);
    lines[5] = std::string(79, ' ');
    // The bounds 1 to 6 count from one, so they cover the whole vector, whose texts for ZSH sit at
    // indexes 3 and 4.
    if (!Err(st)) ZKTOAC('t', 0, 6, lines, 1, 6, st);
    if (!Err(st) && all) {
      bool stop = false;
      ZKBBM(stop, st);
      if (!Err(st) && !stop) ZKBHOP(code, true, st);
    }
  } else {
    ZKBHOP(code, false, st);
  }
  if (!Err(st)) ZKTO(" ", st);
  if (Err(st)) PERET("VNXHOP");
}

// Asks for options until a blank answer. zsh starts false whatever the caller passed, and on an
// error return it may hold a half-made choice, so st must be looked at first.
void VNXCOP(bool& zsh, std::string_view banner, std::string& st) {
  const auto& cml = ZKRUN().cml;
  ZkOptions o;
  o.sti = cml.sti ? 'u' : 'n';
  o.log = cml.log || cml.logOnly;
  o.tempLog = !o.log;
  zsh = false;
  bool show = true;
  // The menu is shown on the first turn and again only after "/", so an ordinary answer costs one
  // prompt line.
  for (;;) {
    if (show) {
      ShowMenu(o, zsh, st);
      if (Err(st)) return PERET("VNXCOP");
      show = false;
    }
    ZKTO(" Your selection >", st);
    std::string answer;
    if (!Err(st)) ZKINCS(answer, st, 70);
    if (Err(st)) return PERET("VNXCOP");
    // Lower case comes before any comparison, because the codes below are compared in lower case.
    TBTRCS(answer, "LOWER", static_cast<int>(answer.size()), st);
    if (Err(st)) return PERET("VNXCOP");
    // This test also guards the looks at answer[0] that follow: past it the answer has at least
    // one character.
    if (ZkTrim(answer).empty()) break;
    if (answer[0] == '/') {
      show = true;
      continue;
    }
    if (answer[0] == '?') {
      VNXHOP(answer.substr(1), st);
      if (Err(st)) return PERET("VNXCOP");
      continue;
    }
    char sign = '+';
    // Three characters after an optional minus make the code, so "-zsh" gives sign '-' and code
    // "zsh", and "zshock" also counts as "zsh". A plus is not stripped: "+zsh" gives the code
    // "+zs".
    std::string code = answer[0] == '-' ? answer.substr(1, 3) : answer.substr(0, 3);
    if (answer[0] == '-') sign = '-';
    code = ZkPad(code, 3);
    if (ZKBOP(code)) {
      ZKPBOP(sign, code, o, banner, st);
      if (Err(st)) return PERET("VNXCOP");
    } else if (code == "zsh") {
      // A later answer overrides an earlier one, so "-zsh" takes back "zsh".
      zsh = sign == '+';
      o.message = zsh ? "Will set shocks to zero" : "Not setting shocks to zero";
    } else {
      RtNoteRefused();
      ZKTO("\n Invalid option code", st);
      if (Err(st)) return PERET("VNXCOP");
      // Only a run that is not batch and has sti 'n' gets another try. Otherwise a wrong code ends
      // the program, since going on would take the following input lines for answers to the wrong
      // questions.
      if (!o.batch && o.sti == 'n') continue;
      st = "E-Unexpected input in non-recovery mode";
      return PERETM("VNXCOP", st);
    }
    ZKTO1("%t", o.message.empty() ? std::string(" ") : o.message, 0, st);
    if (Err(st)) return PERET("VNXCOP");
  }
  // These settings are handed over after the loop, so they are the final ones, whatever was
  // switched on and off on the way.
  ZKSBOP(o.batch, o.brief, st);
  if (!Err(st)) ZKTLG(o.tempLog, o.keepTempLog, st);
  if (Err(st)) PERET("VNXCOP");
}

// The whole run. It never returns: success and failure both end in ZKSTOP, with st telling which.
// Later steps rely on sizes and checks of earlier ones, so blocks cannot be moved freely.
[[noreturn]] void VARNIX() {
  const std::string banner = ZkPad("<VARNIX    Version 2.31      August 2008>", 70);
  std::string st;
  int solUnit = 0, newUnit = 0, valUnit = 0;
  bool solOpen = false, newOpen = false;
  // The closes use a status text of their own, so the error in st reaches ZKSTOP unchanged.
  // Clearing s in between keeps a failed first close from affecting the second.
  auto stop = [&]() {
    std::string s;
    if (solOpen) CLSEQ(solUnit, "keep", s);
    s.clear();
    // No incomplete new solution file is left behind.
    if (newOpen) CLSEQ(newUnit, "delete", s);
    ZKSTOP(st);
  };
  // Returns true when st holds an error and false when all is well, which is why the calls read
  // "if (passed()) stop();".
  auto passed = [&]() {
    if (!Err(st)) return false;
    PERET("VARNIX");
    return true;
  };
  // For errors found by this program itself: whatever st held is replaced by the given status, and
  // the run ends.
  auto own = [&](std::string_view status, bool banner2 = false) {
    if (banner2) ZKPGER();
    st = std::string(status);
    PERETM("VARNIX", st);
    stop();
  };

  ZKSTRT(banner, "1995-2008", true, false, "VARNIX", 23100, st);
  if (Err(st)) ZKSTOP(st);
  bool zerosh = false;
  VNXCOP(zerosh, banner, st);
  if (passed()) stop();
  ZKUNIT("new", solUnit, st);
  // The "if (!Err(st))" chains keep the first error: once one call fails the rest are passed over,
  // and a single passed() after the chain is enough.
  if (!Err(st)) ZKUNIT("new", newUnit, st);
  if (!Err(st)) ZKUNIT("new", valUnit, st);
  std::string suffix;
  int suflen = 0, mmrlr = 0, mmrli = 0, mmrlch = 0;
  if (!Err(st)) ZKSUF("sln", suffix, suflen, st);
  if (!Err(st)) ZKBNF1("mmrlr", mmrlr, st);
  if (!Err(st)) ZKBNF1("mmrli", mmrli, st);
  if (!Err(st)) ZKBNF1("mmrlch", mmrlch, st);
  if (passed()) stop();
  suffix = suffix.substr(0, static_cast<std::size_t>(std::max(suflen, 0)));

  std::string name;
  bool opened = false;
  ZKTO1("\n ORIGINAL SOLUTION FILE\n%s", " ----------------------", 0, st);
  if (!Err(st)) OPAPPS(solUnit, "old", "unformatted", suffix, name, opened, st);
  if (passed()) stop();
  // A file may fail to open without an error in st, so opened is tested separately. solOpen is set
  // only after this, so that stop closes nothing that was not opened.
  if (!opened) own("E-Unable to open Solution file");
  solOpen = true;
  ZKTO1("\n NEW SOLUTION FILE\n%s", " ----------------", 0, st);
  opened = false;
  if (!Err(st)) OPAPPS(newUnit, "new", "unformatted", suffix, name, opened, st);
  if (passed()) stop();
  if (!opened) own("E-Unable to open new Solution file");
  newOpen = true;

  // --- the source file ---------------------------------------------------------
  std::string layout;
  int nblank = 0;
  ZKFLWT("rd", solUnit, layout, st);
  if (!Err(st)) ZKFLNB("rd", solUnit, nblank, st);
  ZkSolSizes sz;
  ZkSolKinds kinds;
  if (!Err(st)) RDNEQSL(solUnit, true, layout, sz, st);
  if (!Err(st)) AVSL(solUnit, layout, kinds, st);
  if (passed()) stop();
  const bool ha = layout == "ha";

  int numst = sz.stnmFound ? sz.numst : 0;
  // Here and below sizes are at least one, so that a file without sets, elements or variables
  // still gives vectors with a first entry. The true counts stay in numst, nvar and the like.
  const std::size_t nst1 = static_cast<std::size_t>(std::max(numst, 1));
  std::vector<std::string> setnam(nst1), setlab(nst1), stelst(nst1);
  std::vector<std::int32_t> setsiz(nst1, 0), elad(nst1, 0);
  int stsFound = 0;
  RDSTS(solUnit, true, layout, "MMNST", stsFound, numst, setnam, setsiz, setlab, st);
  if (passed()) stop();
  const int mmel = sz.elstFound ? sz.nElements : 0;
  std::vector<std::string> stel(static_cast<std::size_t>(std::max(mmel, 1)));
  ZKTO2("NUMST=%i, MMEL=%i", "\\x", "", "", numst, std::max(mmel, 1), st);
  int eladFound = 0, elementsRead = 0, nel = 0;
  if (!Err(st))
    RDSTE2(solUnit, true, layout, "MMNST", numst, setsiz, elad, eladFound, elementsRead, stelst,
           "MMEL", stel, nel, st);
  if (passed()) stop();
  // Sets are of use only when both their list and their elements were found; without this flag the
  // file is refused further on.
  const bool setsFlag = stsFound != 0 && elementsRead != 0;

  int ndesc = 0;
  {
    std::int64_t total = 0;
    RHMDV2(solUnit, layout, "VDSC", false, ndesc, total, st);
    if (passed()) stop();
    // The lines are sized by the count before they are read: each needs its
    // bytes on the file.
    if (ndesc && !ZkFileHolds(solUnit, total, 1)) {
      SolReadFail(solUnit, kRtErrBadRecord, st);
      PERETM("VARNIX", st);
      stop();
    }
    // Up to here ndesc only said whether the description was found; from here on it is the number
    // of its lines, zero when there is none.
    ndesc = ndesc ? static_cast<int>(std::max<std::int64_t>(total, 0)) : 0;
  }
  const int nvar0 = std::max(sz.nvar, 1);
  std::vector<std::string> varnam(static_cast<std::size_t>(nvar0));
  std::vector<std::int32_t> varncp(static_cast<std::size_t>(nvar0), 0);
  int maxComp = 0, nvar = 0;
  RDVARS(solUnit, true, layout, "MMNVC", maxComp, nvar, varnam, varncp, st);
  if (passed()) stop();
  std::vector<std::int32_t> vcnind(static_cast<std::size_t>(nvar0), 0),
      vcstn(static_cast<std::size_t>(std::max(sz.totArgs, 1)), 0);
  std::vector<std::string> vclb(static_cast<std::size_t>(nvar0));
  // RDVCAL works on a copy of the count, so nvar stays what RDVARS gave.
  int vcalFound = 0, nvarArgs = nvar;
  RDVCAL(solUnit, true, layout, "MMTVEC", nvarArgs, vcalFound, vcnind, "DVCSTN", vcstn, vclb, st);
  if (passed()) stop();
  const std::size_t nss1 = static_cast<std::size_t>(std::max(sz.numss, 1));
  std::vector<std::int32_t> ssl(nss1, 0), ssb(nss1, 0), ssio(nss1, 0), ssms(nss1, 0),
      ssmp(static_cast<std::size_t>(std::max(sz.nssmp, 1)), 0);
  std::vector<std::string> sttp(nst1, " ");
  int subFound = 0, numss = 0, nssmp = 0;
  RDSSMP(solUnit, subFound, true, layout, "MMNSS", numss, ssl, ssb, ssio, ssms, "MMNST", numst, sttp,
         "DSSMP", nssmp, ssmp, st);
  if (passed()) stop();
  // The component counts come from the file: with the variables' argument
  // sets on it, each must be what its sets hold.
  if (sz.totArgs >= 0) {
    const auto n = [](int k) { return static_cast<std::size_t>(std::max(k, 0)); };
    // Each span is cut to the smaller of the count and the vector length. The vectors have a spare
    // entry when the count is zero, and that entry must not be tested as data.
    TSTVCP(nvar, std::span<const std::int32_t>(varncp), std::span<const std::int32_t>(vcnind),
           std::span<const std::int32_t>(vcstn.data(), std::min(vcstn.size(), n(sz.totArgs))),
           std::span<const std::int32_t>(setsiz.data(), std::min(setsiz.size(), n(numst))), st);
    if (passed()) stop();
  }
  int totcmp = 0;
  INTTOT(varncp, nvar, totcmp, st);
  if (passed()) stop();

  // The arrays sized by the total of components (some forty bytes a component,
  // and a flag for each subtotal) are refused before they are filled when
  // memory cannot hold them.
  const double nsubs = std::max(kinds.nsubt, 0) + 1.0;
  // With 1000 components, 2 subtotals, 10 variables and 20 arguments, nsubs is 3 and the need is
  // 55 * 1000 + 16 * 30 = 55480 bytes.
  if (!ZkMemoryFits((40.0 + 5.0 * nsubs) * std::max(totcmp, 1) + 16.0 * (nvar0 + sz.totArgs))) {
    ZKAERR(1, st);
    PERETM("VARNIX", st);
    stop();
  }
  ZkTsl4 t;
  const std::size_t ncomp1 = static_cast<std::size_t>(std::max(totcmp, 1));
  t.names.assign(static_cast<std::size_t>(nvar0), "");
  t.ncp.assign(static_cast<std::size_t>(nvar0), 0);
  t.desc.assign(static_cast<std::size_t>(std::max(ndesc, 1)), "");
  // In a pair, ptr has an entry for each variable and list has room for all components, the most a
  // selection can name.
  for (auto& p : t.pairs) {
    p.ptr.assign(static_cast<std::size_t>(nvar0), 0);
    p.list.assign(ncomp1, 0);
  }
  t.shocks.assign(ncomp1, 0.0f);
  t.mmlvec = static_cast<int>(ncomp1);
  RDTSL4(solUnit, layout, t, st);
  if (passed()) stop();
  INTTOT(varncp, nvar, totcmp, st);
  // The arrays handed to RDTSL4 were sized by ncomp1, so the total is held against that size
  // before it is used further.
  if (!Err(st)) INCPAR(totcmp, static_cast<int>(ncomp1), "?MMTCOL", st);
  if (passed()) stop();

  // --- the choice of solutions ---------------------------------------------------
  ZkSolArgs args;
  args.argInf = stsFound != 0 && vcalFound != 0;
  args.numst = numst;
  for (auto& n : setnam) args.setnam.push_back(ZkPad(n, 12));
  // setnam has one spare entry when there are no sets; the resize drops it so that the list has
  // exactly numst names.
  args.setnam.resize(static_cast<std::size_t>(std::max(numst, 0)));
  args.vcnind.assign(vcnind.begin(), vcnind.begin() + nvar);
  args.vcstn = vcstn;
  args.subInf = subFound != 0 && setsFlag;
  args.setsiz = setsiz;
  // One letter for each set, at the same position as the set. A blank stands in for an empty type,
  // as leaving it out would shift the letters of all later sets.
  for (int s = 0; s < numst; ++s)
    args.settyp += sttp[static_cast<std::size_t>(s)].empty() ? ' ' : sttp[static_cast<std::size_t>(s)][0];
  args.eladr = elad;
  for (auto& e : stel) args.elnam.push_back(ZkPad(e, 12));
  args.numss = numss;
  args.sslsv = ssl;
  args.ssbsv = ssb;
  args.ssiov = ssio;
  args.ssmsv = ssms;
  args.ssmpv = ssmp;
  ZkChoiceVars v;
  v.nvar = nvar;
  for (int i = 0; i < nvar; ++i) v.varnam.push_back(ZkPad(varnam[static_cast<std::size_t>(i)], 15));
  v.varncp.assign(varncp.begin(), varncp.begin() + nvar);
  v.mmaxli = nvar + totcmp + 1;
  v.llinew = 80;
  v.args = &args;
  ZkSolChoiceIn in;
  in.itbchoice = "it";
  in.indaut = 'n';
  in.cumans = t.cumAns;
  in.indavl = t.indAns;
  char solknd = ' ', indcho = ' ';
  ZkSelection exc, enc, cuc;
  for (auto* s : {&exc, &enc, &cuc}) {
    s->ptr.assign(static_cast<std::size_t>(nvar0), 0);
    s->list.assign(static_cast<std::size_t>(v.mmaxli), 0);
  }
  std::string clsflg(ncomp1, 'n'), chflg(ncomp1, 'n');
  int nexcto = 0, nencto = 0, m = 0;
  // The choice decides what the rest works on: solknd is tested below, cuc names the chosen
  // cumulative components, and m is the number of values the Values file has to supply.
  CHSSL4(in, solknd, indcho, v, t.pairs[kINEX], t.pairs[kINND], t.pairs[kCMND], exc, enc, cuc, clsflg,
         chflg, nexcto, nencto, m, st);
  if (passed()) stop();
  int totCum = 0;
  // Counts all cumulatively retained components; when m differs from it, only a part was chosen
  // and the component list must be rewritten.
  INTTOT(t.pairs[kCMND].ptr, nvar, totCum, st);
  if (passed()) stop();

  ZkSsl4 a;
  a.unit = solUnit;
  a.indaut = 'n';
  a.readType = layout;
  a.nvar = nvar;
  a.varncp = v.varncp;
  a.eni = t.pairs[kINND];
  a.cum = t.pairs[kCMND];
  a.cumans = t.cumAns;
  a.solknd = solknd;
  a.exc = exc;
  a.enc = enc;
  a.cuc = cuc;
  a.nsubha = kinds.nsubt;
  a.ncmpto = totcmp;
  a.nexcto = nexcto;
  a.nencto = nencto;
  a.ncucto = m;
  const std::size_t nsub1 = static_cast<std::size_t>(kinds.nsubt + 1);
  // One block for the solution itself and one for each subtotal. With totCum 500, m 20 and 2
  // subtotals the size is 501 * 3 = 1503.
  a.solval.assign(std::max<std::size_t>(static_cast<std::size_t>(std::max(totCum, m) + 1) * nsub1, 1), 0.0f);
  a.subdsc.assign(nsub1, "");
  a.subflg.assign(nsub1 * ncomp1, ' ');
  a.sbc.ptr.assign(static_cast<std::size_t>(nvar0), 0);
  a.sbc.list.assign(ncomp1, 0);
  a.keepfl.assign(ncomp1, 0);
  a.wrkcmp.assign(ncomp1 + static_cast<std::size_t>(nvar0), 0);
  if (solknd == 't') {
    RDSSL4(a, st);
    if (passed()) stop();
  }
  ZKIEFN(solUnit, "The original Solution file is", st);
  if (passed()) stop();
  const bool cumOk = t.cumAns == 'y' || t.cumAns == 'b';
  // The writing below depends on this test: it puts "y" and "n" into CINA, which suits only a file
  // with cumulative and without individual results. ZKIEFN has run before it, so the refusal comes
  // after the message about the file.
  if (solknd != 't' || !setsFlag || subFound == 0 || !cumOk || t.indAns != 'n')
    own("E-VARNIX cannot handle this Solution file");

  // --- the Values file -------------------------------------------------------------
  ZKTO1("\n FILE CONTAINING NEW SOLUTION VALUES\n%s", " -----------------------------------", 0, st);
  std::string vname;
  opened = false;
  if (!Err(st)) OPFILE(valUnit, "old", "formatted", vname, opened, st);
  if (passed()) stop();
  if (!opened) own("E-Unable to open Values file");
  // A Values file of the analysis goes on only as far as its record speaks
  // for it: Tolva's moments end their shocks otherwise, and read as values
  // they would look like a broken file, not like a step left out. A file with
  // no record is a Values file of the user's own.
  if (opened) {
    const SaRecordCheck record = SaCheckRecord({vname}, false);
    const SaRecordSays says = record.says;
    // Must come before the messages of the branches below. The Missing case is left out because it
    // is an error only if the layout test finds moments, and that branch makes the call itself.
    if (says != SaRecordSays::Means && says != SaRecordSays::Missing) ZkTellTerminalToo();
    if (says == SaRecordSays::Counted || says == SaRecordSays::MeansToBe) {
      ZKTO1("\n The file %t holds moments, not means: run Mursen first.", vname, 0, st);
      own("E-Values file holds moments");
    } else if (says == SaRecordSays::Busy) {
      own(SayOtherRunAtWork(record.record, st));
    } else if (says == SaRecordSays::Missing && SaMomentsLayout(valUnit)) {
      // No record, but Tolva's layout: moments read as values would stop at
      // their zero triplet as if the program were at fault.
      ZkTellTerminalToo();
      ZKTO1("\n The file %t is laid out as Tolva's moments files are (its shock list ends with 0 0 0; a Values file"
            " gives the number of shocks first): it holds moments, not means. Run Mursen first.", vname, 0, st);
      own("E-Values file holds moments");
    } else if (says == SaRecordSays::Changed) {
      ZKTO1("\n The file %t has changed since the record that goes with it was written:", vname, 0, st);
      if (!Err(st))
        ZKTO1(" whether it holds the means of the analysis cannot be known (the record is %t).", record.record, 0, st);
      if (!Err(st)) ZKTO(" Nothing has been written. If it holds the values you want, delete that record and run again.", st);
      own("E-Values file not known");
    }
  }
  bool aresh = false;
  std::vector<std::string> items;
  int first = 0;
  // The first number decides the form of the file. -1 means that a shock count and its triplets
  // come before the values; any other number is already the count of values.
  if (!ReadItems(valUnit, 1, items, st)) {
    PERETM("VARNIX", st);
    stop();
  }
  auto badItem = [&]() {
    ZKRERR(valUnit, kRtErrListItem, st);
    PERETM("VARNIX", st);
    stop();
  };
  if (!ToInt(items[0], first)) badItem();
  // Copies of the old shocks, which stay in force unless the Values file brings its own.
  ZkSelection shk = t.pairs[kSHCK];
  int nshock = t.nshock;
  std::vector<float> shocks = t.shocks;
  if (first == -1) {
    std::string flags(ncomp1, 'n');
    std::fill(shk.ptr.begin(), shk.ptr.end(), 0);
    int n = 0;
    if (!ReadItems(valUnit, 1, items, st)) {
      PERETM("VARNIX", st);
      stop();
    }
    // Example of this form: -1, then 2, then the lines "1 3 0.5" and "2 1 4.0" for two shocks,
    // then the count of values and the values.
    if (!ToInt(items[0], n)) badItem();
    // The count bounds the triplets that follow and the rows of SHOC.
    if (n < 0 || n > totcmp) own("E-Unexpected number of shocks on Values file");
    nshock = n;
    shocks.assign(std::max<std::size_t>(static_cast<std::size_t>(n), ncomp1), 0.0f);
    std::vector<std::int32_t> offs(static_cast<std::size_t>(nvar0), 0);
    // Start of each variable in the run of all components: counts 3, 2, 4 give 0, 3, 5.
    for (int i = 1; i < nvar; ++i) offs[static_cast<std::size_t>(i)] = offs[static_cast<std::size_t>(i - 1)] + varncp[static_cast<std::size_t>(i - 1)];
    int lastVar = 0, lastComp = 0;
    for (int k = 1; k <= n; ++k) {
      if (!ReadItems(valUnit, 3, items, st)) {
        PERETM("VARNIX", st);
        stop();
      }
      int var1 = 0, comp1 = 0;
      float value = 0;
      if (!ToInt(items[0], var1) || !ToInt(items[1], comp1) || !ToReal(items[2], value)) badItem();
      // Both range checks must come before the indexing below, as var1 and comp1 go straight into
      // offs, shk.ptr and flags.
      if (var1 < 1 || var1 > nvar) own("E-Unexpected VAR1", true);
      if (comp1 < 1 || comp1 > varncp[static_cast<std::size_t>(var1 - 1)]) own("E-Unexpected COMP1", true);
      // SHOC holds the values in the order of SHCK/SHCL: variable, then component.
      if (var1 < lastVar || (var1 == lastVar && comp1 < lastComp))
        own("E-Shocks on Values file not in variable and component order");
      lastVar = var1;
      lastComp = comp1;
      shocks[static_cast<std::size_t>(k - 1)] = value;
      ++shk.ptr[static_cast<std::size_t>(var1 - 1)];
      // With the starts 0, 3, 5, component 1 of variable 2 sets flag 3 + 1 - 1 = 3.
      flags[static_cast<std::size_t>(offs[static_cast<std::size_t>(var1 - 1)] + comp1 - 1)] = 'y';
    }
    shk.list.assign(ncomp1, 0);
    // Turns the flags into the component list of SHCL, guided by the counts gathered in shk.ptr;
    // shk.nl receives its length.
    SSCTL('y', flags, 1, nvar, varncp, 0, shk.ptr, static_cast<int>(ncomp1), "MMAXLI", 0, shk.list,
          shk.nl, st);
    if (passed()) stop();
    aresh = true;
  } else {
    // The number just read was the count of values, so the file goes back to its start and the
    // count is read again below, in the same place in the code as for the other form.
    ZKREW(valUnit, st);
    if (passed()) stop();
  }
  // Comes after both forms have been dealt with, so shocks from the old file and from the Values
  // file are zeroed alike. Which components are shocked does not change.
  if (zerosh)
    for (int k = 0; k < nshock; ++k) shocks[static_cast<std::size_t>(k)] = 0.0f;
  int mfile = 0;
  if (!ReadItems(valUnit, 1, items, st)) {
    PERETM("VARNIX", st);
    stop();
  }
  if (!ToInt(items[0], mfile)) badItem();
  // The values carry no names, so their count is the one sign that the file belongs to this choice
  // of components. Their order cannot be checked.
  if (mfile != m) own("E-Unexpected number of values on Values file");
  std::vector<float> cums(static_cast<std::size_t>(std::max(m, 1)), 0.0f);
  if (m > 0) {
    // All m values are one read: they may run over many lines, but must start on the line after
    // the count.
    if (!ReadItems(valUnit, m, items, st)) {
      PERETM("VARNIX", st);
      stop();
    }
    for (int k = 0; k < m; ++k)
      if (!ToReal(items[static_cast<std::size_t>(k)], cums[static_cast<std::size_t>(k)])) badItem();
  }
  CLSEQ(valUnit, "keep", st);
  if (passed()) stop();

  // When the choice keeps only some of the cumulatively-retained components, the
  // list written with CUMS names exactly those.
  const bool partial = m != totCum;
  const ZkSelection& cmnd = partial ? cuc : t.pairs[kCMND];
  std::vector<std::int32_t> pshk;
  std::int64_t pshkTotal = 0;
  // The positions are worked out from the counts for each variable, so they agree with SHCK
  // whichever source the shocks came from.
  SolShockPositions(std::span<const std::int32_t>(shk.ptr.data(), static_cast<std::size_t>(nvar)), pshk,
                    pshkTotal);
  // shocks has room for all components; only the first nshock entries are data. The filler added
  // when there are none is not counted, as nshock stays zero.
  std::vector<float> shoc(shocks.begin(), shocks.begin() + nshock);
  if (shoc.empty()) shoc.push_back(0.0f);

  if (ha) {
    WRCREF(newUnit, banner, "header", st);
    if (passed()) stop();
    // Headers on this list are not copied from the old file. CINA and CUMS are written anew below;
    // others listed here are simply left off. The shock and component headers join the list only
    // when they are rewritten, since otherwise the old ones must be copied or they would be lost.
    std::vector<std::string> replaced = {"NS1A", "STLS", "STDS", "STNL", "LINA", "LV61", "LVOK",
                                         "LEVB", "LEVA", "INC1", "PINC", "INC2", "INEX", "INEL",
                                         "INND", "INNL", "CINA", "CUMS", "XXCP"};
    if (aresh) {
      ZKTO("ARESH is true", st);
    } else if (zerosh) {
      ZKTO("ZEROSH is true", st);
    } else {
      ZKTO("Neither ARESH nor ZEROSH is true", st);
    }
    if (aresh || zerosh)
      for (const char* h : {"SHCK", "SHCL", "PSHK", "SHOC"}) replaced.push_back(h);
    replaced.push_back("XXCR");
    replaced.push_back("XXCD");
    if (partial) {
      replaced.push_back("CMND");
      replaced.push_back("CMNL");
    }
    // Written first below, so that readers find the layout among the first headers.
    replaced.push_back("XXWT");
    if (passed()) stop();
    int nhead = 0;
    HAHMA(solUnit, nhead, st);
    if (!Err(st)) ZKTO1("NHEAD=%i", "", nhead, st);
    if (passed()) stop();
    std::vector<std::string> heads(static_cast<std::size_t>(std::max(nhead, 1)));
    int nhead2 = 0;
    LSTHD2(solUnit, false, std::max(nhead, 1), "MMHEAD", heads, nhead2, st);
    if (passed()) stop();
    // heads was sized by the first count, and the loops below run to nhead, so the two counts must
    // agree.
    if (nhead2 != nhead) own("E-Unexpected NHEAD2", true);
    for (int h = 1; h <= nhead; ++h) {
      ZKTO2("Header number %i is %t", "\\x", heads[static_cast<std::size_t>(h - 1)], "", h, 0, st);
      if (passed()) stop();
    }
    bool hasWt = false;
    for (auto& h : heads)
      if (ZkPad(h, 4) == "XXWT") hasWt = true;
    if (hasWt) {
      ZKTRHD("XXWT", solUnit, newUnit, st);
      if (passed()) stop();
    }
    std::vector<std::string> rep4;
    // GICFD compares names of equal width, so both sides are padded to four characters, which also
    // makes head[3] below a valid index.
    for (auto& r : replaced) rep4.push_back(ZkPad(r, 4));
    for (int h = 1; h <= nhead; ++h) {
      const std::string head = ZkPad(heads[static_cast<std::size_t>(h - 1)], 4);
      bool found = false;
      int idx = 0;
      GICFD(head, static_cast<int>(rep4.size()), rep4, 1, static_cast<int>(rep4.size()), found, idx, st);
      if (passed()) stop();
      if (found) continue;
      bool digits = false;
      ZKALLDG(head.substr(0, 3), digits, st);
      if (passed()) stop();
      const char last = static_cast<char>(head[3] >= 'a' && head[3] <= 'z' ? head[3] - 'a' + 'A' : head[3]);
      // Headers of three digits and one of these letters, in either case, are left off: "012c" is
      // skipped, while "012A" is copied.
      if (digits && (last == 'C' || last == 'L' || last == 'S' || last == 'I')) continue;
      ZKTRHD(head, solUnit, newUnit, st);
      if (passed()) stop();
    }
    if (aresh || zerosh) {
      // Not reached when the shocks are unchanged: their headers then came over in the copying
      // loop, and writing them here would put them on the file twice.
      WRPTR(newUnit, "SHCK", "ha", "SHCL", nvar, shk.ptr, shk.nl, shk.list, st);
      if (!Err(st))
        PUTIM(newUnit, "PSHK", pshk, nvar, 1, nvar, 1, std::string(kLnPSHK), st);
      if (!Err(st))
        PUTRM(newUnit, "SHOC", shoc, std::max(nshock, 1), 1, nshock, 1, std::string(kLnSHOC), st);
      if (passed()) stop();
    }
    if (partial) {
      WRPTR(newUnit, "CMND", "ha", "CMNL", nvar, cmnd.ptr, cmnd.nl, cmnd.list, st);
      if (passed()) stop();
    }
    std::vector<std::string> cina = {"y", "n"};
    PUTCV(newUnit, "CINA", cina, 1, 1, 2, 1, std::string(kLnCINA), st);
    if (!Err(st))
      PUTRM(newUnit, "CUMS", cums, std::max(m, 1), 1, m, 1, std::string(kLnCUMS), st);
    if (passed()) stop();
  } else {
    WRCREF(newUnit, banner, "unformatted", st);
    if (passed()) stop();
    // One call writes one record. It stops the run itself on failure, so its callers have nothing
    // to test.
    auto rec = [&](const std::vector<unsigned char>& bytes) {
      const int rc = RtWriteRecord(newUnit, bytes.data(), bytes.size());
      if (rc != 0) {
        ZKWERR(newUnit, rc, st);
        PERET("VARNIX");
        stop();
      }
    };
    auto chars = [](std::vector<unsigned char>& b, std::string_view s, std::size_t n) {
      std::string p = ZkPad(s, n);
      b.insert(b.end(), p.begin(), p.end());
    };
    // Puts the four bytes of the number in as they lie in memory, so the file has the byte order
    // of the machine.
    auto i32 = [](std::vector<unsigned char>& b, std::int32_t x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&x);
      b.insert(b.end(), p, p + 4);
    };
    auto r32 = [](std::vector<unsigned char>& b, float x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&x);
      b.insert(b.end(), p, p + 4);
    };
    std::vector<unsigned char> b;
    // In this layout nothing is copied: all contents are written again from what was read. A block
    // starts with a record of its four-letter name, and the data records built here begin with
    // four blanks. The second MODL record has 4 + 8 + 4 + 60 = 76 bytes.
    chars(b, "MODL", 4);
    rec(b);
    b.clear();
    chars(b, "    ", 4);
    chars(b, t.modnam, 8);
    i32(b, t.modver);
    chars(b, t.modidt, 60);
    rec(b);
    VBDSC("unknown", 0, {}, 0, false, st);
    if (passed()) stop();
    ZkDescription& d = ZKVBDS();
    // The last line counted by numdes is left out: 4 gives 3 lines, and both 1 and 0 give none.
    const int typed = std::max(d.numdes - 1, 0);
    b.clear();
    chars(b, "VDSC", 4);
    rec(b);
    std::vector<std::string> lines(d.lines.begin(), d.lines.begin() + typed);
    for (auto& l : lines) l = ZkPad(l, 79);
    std::vector<std::string> l1 = lines;
    // WR1C1B gets at least one line to point at, while the count typed stays zero and says that
    // there is no data.
    if (l1.empty()) l1.push_back(std::string(79, ' '));
    WR1C1B(newUnit, l1, 79, 1, typed, mmrlch, "    ", st);
    if (!Err(st)) WRVARS(newUnit, "4b", 'b', nvar, v.varnam, v.varncp, st);
    const ZkSelection& orex = t.pairs[kOREX];
    const ZkSelection& ornd = t.pairs[kORND];
    if (!Err(st)) WRPTR(newUnit, "OREX", "4b", "OREL", nvar, orex.ptr, orex.nl, orex.list, st);
    if (!Err(st)) WRPTR(newUnit, "ORND", "4b", "ORNL", nvar, ornd.ptr, ornd.nl, ornd.list, st);
    if (passed()) stop();
    b.clear();
    chars(b, "UVAL", 4);
    rec(b);
    b.clear();
    chars(b, "    ", 4);
    r32(b, t.u);
    rec(b);
    // Written whether or not the shocks changed, as this layout has no copying step; shk and shoc
    // then hold the old ones.
    WRPTR(newUnit, "SHCK", "4b", "SHCL", nvar, shk.ptr, shk.nl, shk.list, st);
    if (!Err(st)) WR1R1B(newUnit, shoc, 1, nshock, mmrlr, "    ", st);
    if (passed()) stop();
    b.clear();
    chars(b, "CINA", 4);
    rec(b);
    b.clear();
    chars(b, "    ", 4);
    chars(b, "y", 1);
    chars(b, std::string(1, t.indAns), 1);
    rec(b);
    WRPTR(newUnit, "CMND", "4b", "CMNL", nvar, cmnd.ptr, cmnd.nl, cmnd.list, st);
    std::vector<std::string> none;
    std::vector<std::string> stel12;
    // Bounded by the size of stel as well as by nel, because nel comes from the reading of the
    // file.
    for (int k = 0; k < nel && k < static_cast<int>(stel.size()); ++k) stel12.push_back(stel[static_cast<std::size_t>(k)]);
    if (stel12.empty()) stel12.push_back(std::string(12, ' '));
    if (!Err(st)) WRSTS(newUnit, "4b", numst, setnam, setsiz, setlab, false, false, none, st);
    if (!Err(st))
      WRSTEL(newUnit, "4b", numst, setsiz, stelst, stel12, false, false, none, true, elad, st);
    if (!Err(st) && vcalFound) WRVCAL(newUnit, "4b", 'b', nvar, vcnind, vcstn, vclb, st);
    if (!Err(st))
      WRSSMP(newUnit, "4b", numss, ssl, ssb, ssio, ssms, numst, sttp, setsiz, nssmp, ssmp, false,
             false, none, none, st);
    if (passed()) stop();
    // The order is name, count of values, a record of two zeros, then the values, the last split
    // into records with mmrlr as the limit given to WR1R1B.
    b.clear();
    chars(b, "CUMS", 4);
    rec(b);
    b.clear();
    chars(b, "    ", 4);
    i32(b, m);
    rec(b);
    b.clear();
    chars(b, "    ", 4);
    i32(b, 0);
    i32(b, 0);
    rec(b);
    WR1R1B(newUnit, cums, 1, m, mmrlr, "    ", st);
    if (passed()) stop();
  }

  // The old file is needed up to here, since headers are copied from it during the writing. Once
  // solOpen is cleared, stop has only the new file to deal with.
  CLSEQ(solUnit, "keep", st);
  if (passed()) stop();
  solOpen = false;
  // A new file that cannot be kept is not announced: its close fails.
  if (!RtKeepsTarget(newUnit)) ZKIEFN(newUnit, "The new Solution file is", st);
  if (passed()) stop();
  if (ha)
    CLNWHF(newUnit, "keep", st);
  else
    CLSEQ(newUnit, "keep", st);
  // Asks the runtime and does not assume that the close worked: if it failed and the unit is still
  // connected, stop deletes the new file; if the unit is gone, stop leaves it alone.
  newOpen = RtIsConnected(newUnit);
  if (passed()) stop();
  ZKSTOP(st);
}

}  // namespace kx
