// The console library's readers: header-array files through the opening path
// (layout test and conversion of the foreign layout included), solution files
// (descriptive part, closure and shocks, results), stored-input answers, and
// the Values and moments files of the sensitivity-analysis programs, and text
// data files as Kembir takes them.
#include "fuzz/fuzzkit.h"

#include <algorithm>
#include <numeric>

#include "console/freeread.h"
#include "console/rwr7tx.h"
#include "console/txhmdf.h"
#include "console/safiles.h"
#include "subs/harin.h"
#include "subs/hartyp.h"
#include "subs/runtime.h"
#include "subs/solread.h"
#include "subs/solval.h"
#include "subs/zkans.h"
#include "subs/zkinc.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zkunit.h"

namespace kx::fuzz {

namespace {

// Largest array a console program of the fuzz run declares.
constexpr std::int64_t kMaxConsoleArray = 1 << 20;

// Opens the input as an existing header-array file the way the programs do.
int OpenHeader(const std::string& path) {
  // A unit number is asked for first, then the file is opened on it. Zero means failure at either
  // step, and the callers test it as a truth value.
  int u = 0;
  std::string st;
  ZKUNIT("new", u, st);
  if (ZkIsErr(st)) return 0;
  bool opened = false;
  int recl = 0;
  OPSFPN(u, path, "old", "header", 0, recl, opened, st);
  return opened && !ZkIsErr(st) ? u : 0;
}

// Finds the header by name, reads its description record and lets the type and storage found there
// choose the reader. An error status just ends the reading: refusing a bad header is a proper
// outcome, and the target looks for crashes, not for results.
void ReadOneHeader(int u, const std::string& name) {
  std::string st;
  int found = 0;
  PS4BFS(u, name, found, st);
  if (found != 1 || ZkIsErr(st)) return;
  std::string type, storage, longName;
  int nd = 0;
  std::vector<std::int32_t> dv;
  RDR2HA(u, type, storage, 7, nd, dv, longName, st);
  if (ZkIsErr(st)) return;
  if (type == "1C") {
    // The room is fixed at 256 texts of 16 characters whatever the header claims, so a header with
    // more must be held back by the reader itself.
    std::vector<std::string> arr(256, std::string(16, ' '));
    int n = 0, len = 0;
    std::string ln;
    GETCVN(u, name, arr, 16, 1, n, len, ln, st);
    return;
  }
  if (type == "2I") {
    std::vector<std::int32_t> arr(4096);
    int rows = 0, cols = 0;
    std::string ln;
    GETIVN(u, name, arr, 1, rows, cols, ln, st);
    return;
  }
  // Sizes not given stay 1, so the product is the number of values: a 3 by 2 header gives
  // 3*2*1*1*1*1*1 = 6. The loop stops at seven however large nd is, and a negative nd copies
  // nothing.
  ZkDims7 dims{1, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < std::min(nd, 7); ++k) dims[static_cast<std::size_t>(k)] = dv[static_cast<std::size_t>(k)];
  if (type == "RE") {
    ZkSetInfo si;
    RDHSET(u, dims, true, si, st);
    if (ZkIsErr(st)) return;
    // The count comes from the input and sizes the vector below, so it is bounded first; a
    // negative one would turn into a huge size in the cast. The extra entry keeps the vector from
    // being empty when the count is 0.
    if (si.tpstel < 0 || si.tpstel > kMaxConsoleArray) return;
    std::vector<std::string> names(static_cast<std::size_t>(si.tpstel + 1), std::string(12, ' '));
    RDHSEB(u, dims, true, si, "MMEL", names, st);
    if (ZkIsErr(st)) return;
  }
  const std::int64_t total = ZkDimsProduct(dims);
  // Checked before the allocation: at the limit of 1 << 20 values the floats take 4 MiB, and
  // anything above is passed over.
  if (total < 0 || total > kMaxConsoleArray) return;
  std::vector<float> values(static_cast<std::size_t>(total), 0.0f);
  ZkDims7 got{};
  if (storage == "SPSE") RD7RS1(u, values, dims, 1, got, st);
  else RD7RB1(u, "    ", values, 1, got, st);
}

}  // namespace

// Goes through the file as a program would: count the headers, list their names, read each one
// listed, then rewind and skip. The status is cleared between steps so that an error in one does
// not count against the next.
void FuzzConsoleHar(const std::uint8_t* data, std::size_t size) {
  ConsoleReset();
  const std::string path = ScratchPath("console.har");
  WriteFile(path, data, size);
  if (int u = OpenHeader(path)) {
    std::string st;
    int count = 0;
    HAHMA(u, count, st);
    // Only 64 names have room, while count may come back larger; the loop below therefore stops at
    // the smaller of the two.
    std::vector<std::string> names(64, std::string(4, ' '));
    st.clear();
    LSTHD2(u, false, 64, "MMHEAD", names, count, st);
    if (!ZkIsErr(st))
      for (int i = 0; i < std::min(count, 64); ++i) ReadOneHeader(u, names[static_cast<std::size_t>(i)]);
    st.clear();
    ZKREW(u, st);
    st.clear();
    SKAR(u, 3, st);
  }
  ConsoleEnd();
}

// --- solution files ------------------------------------------------------------------

void FuzzConsoleSol(const std::uint8_t* data, std::size_t size) {
  // The reading goes in stages, sizes first, then the descriptive part, then closure and shocks,
  // then results. Each stage sizes its arrays from what an earlier one read, so the order cannot
  // be changed.
  ConsoleReset();
  const std::string path = ScratchPath("console.sl4");
  WriteFile(path, data, size);
  const int u = OpenHeader(path);
  // Early ways out go through ConsoleEnd as well, so that no unit stays open for the next input.
  if (!u) return ConsoleEnd();
  // Counts from the file are brought into 1..4096 before they size an array: 0 gives 1, 100000
  // gives 4096. No array is empty, and a false count cannot ask for much memory.
  auto cap = [](int n) { return static_cast<std::size_t>(std::clamp(n, 1, 4096)); };
  std::string st, layout = "??";
  ZkSolSizes sz;
  RDNEQSL(u, false, layout, sz, st);
  if (ZkIsErr(st) || (layout != "ha" && layout != "4b")) return ConsoleEnd();
  ZkSolKinds kinds;
  st.clear();
  AVSL(u, layout, kinds, st);

  const std::size_t nst = cap(sz.numst), nel = cap(sz.nElements), nvc = cap(sz.nvar);
  int found = 0, numst = 0;
  std::vector<std::string> setNames(nst), labels(nst), stelst(nst), stel(nel);
  std::vector<std::int32_t> sizes(nst), elad(nst);
  st.clear();
  RDSTS(u, true, layout, "MMNST", found, numst, setNames, sizes, labels, st);
  int eladFound = 0, read = 0, nelRead = 0;
  // RDSTS reports its own numst, which need not agree with the sz.numst that sized the arrays.
  // RDSTE2 runs only when the new count fits them.
  if (!ZkIsErr(st) && numst >= 0 && static_cast<std::size_t>(numst) <= nst) {
    st.clear();
    RDSTE2(u, true, layout, "MMNST", numst, sizes, elad, eladFound, read, stelst, "MMEL", stel,
           nelRead, st);
  }
  int maxc = 0, nvar = 0;
  std::vector<std::string> varNames(nvc);
  std::vector<std::int32_t> ncp(nvc);
  st.clear();
  RDVARS(u, true, layout, "MMNVC", maxc, nvar, varNames, ncp, st);
  std::vector<std::int32_t> vcnind(nvc), vcstn(cap(sz.totArgs));
  std::vector<std::string> vclb(nvc);
  st.clear();
  RDVCAL(u, true, layout, "MMNVC", nvar, found, vcnind, "MMARG", vcstn, vclb, st);
  const std::size_t nss = cap(sz.numss);
  std::vector<std::int32_t> ssl(nss), ssb(nss), ssio(nss), ssms(nss), ssmp(cap(sz.nssmp));
  std::vector<std::string> sttp(nst);
  int numss = 0, nssmp = 0;
  st.clear();
  RDSSMP(u, found, true, layout, "MMNSS", numss, ssl, ssb, ssio, ssms, "MMNST",
         std::clamp(numst, 0, static_cast<int>(nst)), sttp, "MMSSMP", nssmp, ssmp, st);

  // Closure, shocks and cumulative pointers, then the results they describe.
  ZkTsl4 t;
  t.desc.resize(40);
  t.names.resize(nvc);
  t.ncp.resize(nvc);
  // One length serves all the component lists: the sum of ncp, taken in 64 bits so that large
  // counts cannot overflow, and held to 1..65536. Components 3, 1 and 0 give 4; a zero or negative
  // sum gives 1.
  const int lists = static_cast<int>(std::min<std::int64_t>(
      std::max<std::int64_t>(std::accumulate(ncp.begin(), ncp.end(), std::int64_t{0}), 1), 1 << 16));
  t.mmlvec = static_cast<int>(nvc);
  for (auto& p : t.pairs) {
    p.ptr.assign(nvc, 0);
    p.list.assign(static_cast<std::size_t>(lists), 0);
  }
  t.shocks.resize(static_cast<std::size_t>(lists));
  st.clear();
  RDTSL4(u, layout, t, st);
  // The upper bound matters as much as the error: t.ncp was made with nvc entries, and both the
  // assign and the component sum below run over the first t.nvar of them.
  if (ZkIsErr(st) || t.nvar < 1 || static_cast<std::size_t>(t.nvar) > nvc) return ConsoleEnd();

  // The argument block for RDSSL4 joins what RDTSL4 read with work arrays sized here. Its counts
  // and its arrays have to agree, so a change to one needs a look at the other.
  ZkSsl4 a;
  a.unit = u;
  a.readType = layout;
  a.nvar = t.nvar;
  a.varncp.assign(t.ncp.begin(), t.ncp.begin() + t.nvar);
  a.vctype.assign(static_cast<std::size_t>(t.nvar), "c");
  // Two of the pairs serve twice: kINND fills both eni and enc, and kCMND both cum and cuc.
  a.eni = t.pairs[kINND];
  a.cum = t.pairs[kCMND];
  a.exc = t.pairs[kINEX];
  a.enc = t.pairs[kINND];
  a.cuc = t.pairs[kCMND];
  a.cumans = t.cumAns;
  a.solknd = 'b';
  // Any character other than 'y' becomes 'n', so a stray byte from the file does not get into the
  // block.
  a.indaut = t.indAns == 'y' ? 'y' : 'n';
  a.nsubha = std::clamp(kinds.nsubt, 0, 64);
  // Negative counts add nothing here, though they did lower the sum behind lists. If both readings
  // give 3, -1 and 2, comps is 5 but lists is 4, and the smaller keeps ncmpto within the arrays.
  std::int64_t comps = 0;
  for (int i = 0; i < t.nvar; ++i) comps += std::max(t.ncp[static_cast<std::size_t>(i)], 0);
  a.ncmpto = static_cast<int>(std::min<std::int64_t>(comps, lists));
  a.nexcto = t.pairs[kINEX].nl;
  a.nencto = t.pairs[kINND].nl;
  a.ncucto = t.pairs[kCMND].nl;
  a.nendin = t.pairs[kINND].nl;
  a.solval.assign(static_cast<std::size_t>(4 * lists + 64), 0.0f);
  a.subdsc.assign(static_cast<std::size_t>(a.nsubha + 1), "");
  a.subflg.assign(static_cast<std::size_t>(lists + 64), ' ');
  a.sbc.ptr.assign(static_cast<std::size_t>(t.nvar), 0);
  a.sbc.list.assign(static_cast<std::size_t>(lists), 0);
  a.keepfl.assign(static_cast<std::size_t>(lists + 8), 0);
  a.wrkcmp.assign(static_cast<std::size_t>(lists + 8), 0);
  st.clear();
  RDSSL4(a, st);
  ConsoleEnd();
}

// --- stored-input answers -----------------------------------------------------------------

void FuzzAnswers(const std::uint8_t* data, std::size_t size) {
  // The input is used twice, first as the answers to a dialogue and then as a data file. Nothing
  // is compared; the readers only have to come through any text.
  ConsoleReset();
  const std::string path = ScratchPath("answers.sti");
  WriteFile(path, data, size);
  std::string st;
  int u = 0;
  ZKUNIT("new", u, st);
  if (RtOpen(u, path, RtStatus::Old, false, true) != 0) return ConsoleEnd();
  ZKSSTI("u", u, st);
  // A program's dialogue: a letter, a number in a range, a number, lists.
  for (int round = 0; round < 4 && !ZkIsErr(st); ++round) {
    char c = ' ';
    ANSCK(c, "abcyn", st);
    // A refused answer ends the whole dialogue, since the loop's own condition tests the same
    // status.
    if (ZkIsErr(st)) break;
    int v = 0;
    ZKBET(-5, 500, v, st);
    if (ZkIsErr(st)) break;
    ZKINNT(v, st);
    if (ZkIsErr(st)) break;
    std::vector<int> arr;
    ZKINIA(20, arr, 2, 6, 3, st);
    if (ZkIsErr(st)) break;
    std::string line;
    ZKINCS(line, st);
  }
  // The same lines as a list-directed data file.
  st.clear();
  // A second unit on the same path starts at the first line, however far the dialogue got.
  int v2 = 0;
  ZKUNIT("new", v2, st);
  if (!ZkIsErr(st) && RtOpen(v2, path, RtStatus::Old, false, true) == 0) {
    std::vector<int> arr;
    bool done = false;
    for (const char* style : {"list", "free", "line"}) {
      // There is no rewind between the styles, so each goes on where the one before stopped;
      // clearing the status lets it run even after an error.
      st.clear();
      ZKINI2(v2, style, 30, arr, 1, 10, 2, done, st);
    }
    std::vector<int> ints;
    RtRewind(v2);
    RtReadListInts(v2, 12, ints);
  }
  ConsoleEnd();
}

// --- Values and moments files -----------------------------------------------------------------

void FuzzSaFiles(const std::uint8_t* data, std::size_t size) {
  // The same bytes are read in several layouts in turn, with a rewind before each, and at last as
  // a record file.
  ConsoleReset();
  const std::string path = ScratchPath("moments.txt");
  WriteFile(path, data, size);
  const int u = 91;
  if (RtOpen(u, path, RtStatus::Old, false, true) != 0) return ConsoleEnd();
  // The moments layout as the sensitivity programs read it.
  SaShocks sh;
  int first = 0, rc = 0;
  if ((rc = SaReadInt(u, first)) == 0) {
    // A leading -1 says that shocks come before the count. Otherwise the first number is the count
    // itself: for a file that starts with 5, the rewind below lets 5 be read again as count, and
    // five reals follow.
    sh.present = first == -1;
    bool ok = true;
    if (sh.present) {
      // The order of the chain matters: s is counted and bounded before it sizes the triplets, and
      // the rewind with the second SaReadInt brings the unit back to just after the -1.
      ok = SaCountShocks(u, sh.s) == 0 && sh.s >= 0 && sh.s < (1 << 16) && RtRewind(u) == 0 &&
           SaReadInt(u, first) == 0 && SaReadTriplets(u, 0, sh.s + 1, sh) == 0;
      if (ok) {
        SaIsZeroTriplet(sh, sh.s);
        SaAscending(sh);
      }
    } else {
      ok = RtRewind(u) == 0;
    }
    int count = 0;
    if (ok && SaReadInt(u, count) == 0 && count > 0 && count <= (1 << 16)) {
      std::vector<double> v;
      FreeReadReals(u, count, v);
    }
  }
  // The Values layout: [-1, s, triplets], n, values; and fixed fields.
  RtRewind(u);
  std::vector<std::string> items;
  if (FreeReadItems(u, 1, items) == 0 && !items.empty()) {
    int n = 0;
    if (FreeItemInt(items[0], n) && n == -1 && FreeReadItems(u, 1, items) == 0 &&
        FreeItemInt(items[0], n) && n >= 0 && n < (1 << 16)) {
      // n is now the number of triplets, not the -1. A short file ends the loop, and the results
      // of the conversions are dropped because only their handling of odd text is on trial.
      for (int k = 0; k < n; ++k) {
        if (FreeReadItems(u, 3, items) != 0) break;
        int var = 0, comp = 0;
        double val = 0;
        FreeItemInt(items[0], var);
        FreeItemInt(items[1], comp);
        FreeItemReal(items[2], val);
      }
    }
    if (FreeReadItems(u, 1, items) == 0 && FreeItemInt(items[0], n) && n > 0 && n < (1 << 16)) {
      std::vector<float> vals(static_cast<std::size_t>(n));
      FreeReadFloats(u, n, vals.data(), 1);
    }
  }
  RtRewind(u);
  std::vector<double> fixed;
  SaReadFixedValues(u, 64, fixed);
  RtRewind(u);
  std::vector<int> ints;
  FreeReadInts(u, 8, ints);
  // The same bytes as the record kept beside a first moments file.
  const std::string other = ScratchPath("moments2.txt");
  // This moments file is well formed, a count of 2 and two values, so what the check meets here
  // that is odd comes from the record beside it.
  WriteFile(other, "2\n1.0 2.0\n");
  WriteFile(SaRecordName(other), data, size);
  for (const bool exact : {true, false}) {
    SaCheckRecord({other}, exact);
    // The pair adds the raw input as a second moments file.
    SaCheckRecord({other, path}, exact);
  }
  ConsoleEnd();
}

// --- Text data files ---------------------------------------------------------------------------

void FuzzTextData(const std::uint8_t* data, std::size_t size) {
  // The count of values taken a window at a time, from a cut the input
  // chooses on, must be the count taken a character at a time.
  const auto* text = reinterpret_cast<const char*>(data);
  // The cut runs from 0 to size, both included, so either window may be empty. A first byte of 200
  // with size 10 gives 200 % 11 = 2, windows of 2 and 8 characters. An empty input has no first
  // byte to read.
  const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
  // A value may be split between two calls of Feed, so the counter has to carry its state over:
  // "12" fed as "1" and "2" is still one value.
  ListValueCounter windows, single;
  windows.Feed(text, cut);
  windows.Feed(text + cut, size - cut);
  for (std::size_t i = 0; i < size; ++i) single.Feed(text + i, 1);
  if (windows.Count() != single.Count())
    Fail("textdata", "value counts differ: " + std::to_string(windows.Count()) + " and " +
                         std::to_string(single.Count()));
  // Kembir's reading: the how-much-data statement, then the values it announces.
  ConsoleReset();
  const std::string path = ScratchPath("values.dat");
  WriteFile(path, data, size);
  std::string st;
  int u = 0;
  ZKUNIT("new", u, st);
  if (ZkIsErr(st) || RtOpen(u, path, RtStatus::Old, false, true) != 0) return ConsoleEnd();
  TxHowMuch hm;
  char type = 'r';
  TXHMDF(u, true, type, hm, st);
  // The product is clamped at each step, so it stays small along the way, and one above the limit
  // shows as kMaxConsoleArray + 1. Sizes 2048 and 1024 give 2097152, held at 1048577 and refused
  // below.
  std::int64_t total = 1;
  for (int d = 0; d < hm.ndim && d < 7; ++d)
    total = std::clamp<std::int64_t>(total * hm.fsize[static_cast<std::size_t>(d)], -1, kMaxConsoleArray + 1);
  if (ZkIsErr(st) || !hm.hmdok || hm.eofnod || total < 0 || total > kMaxConsoleArray ||
      total > single.Count())
    return ConsoleEnd();
  st.clear();
  // TXHMDF has already read into the file, and RWR7TX is to start from its top.
  ZKREW(u, st);
  std::vector<float> values(static_cast<std::size_t>(total));
  Rwr7txArgs a;
  a.acttp = 'r';
  a.txunit = u;
  // The cast loses nothing, as total is at most 1 << 20 here.
  a.vecsiz = static_cast<int>(total);
  a.vsznam = "MMVAL";
  a.vec = values;
  a.echorw = false;
  if (!ZkIsErr(st)) RWR7TX(a, st);
  ConsoleEnd();
}

}  // namespace kx::fuzz
