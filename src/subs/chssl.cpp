/*
 * Runs a typed command dialogue in which a user picks components of the variables in a class, and
 * turns the picks into a selection. CHSSL clears the flags and counts, ties them together in a
 * ZkChoiceRun and reads lines until f or q. Lines beginning with a or s go to CHASL, which splits
 * them into words; an argument list becomes component numbers in CLCMPA, which relies on TBSMIS
 * and ZKPARG, and CHAI1V is handed the result. The yes/no flags in chflg carry the choice
 * throughout, and the final list is built from them after the loop. Errors travel in st, tested
 * after nearly every call.
 */
#include "subs/chssl.h"
#include "platform/textutil.h"

#include <algorithm>
#include <array>
#include <climits>

#include "subs/chai1v.h"
#include "subs/prcmp.h"
#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

void LTo(int unit, std::string_view m1, std::string_view m2, std::string_view t1,
        std::string_view t2, int i1, int i2, std::string& st) {
  ZKTOG('u', unit, m1, m2, "\\x", t1, t2, "", i1, i2, 0.f, 0.f, st);
}
std::string Lower(std::string_view s) { return LowerAscii(s); }

// GICFD gives back a position counted from 1, so callers read entry idx - 1 and take its first
// letter. The 8 passed beside this table in the calls is its length and must change with it.
const std::vector<std::string>& Commands() {
  static const std::vector<std::string> c = {"a", "s", "w", "f", "q", "m", "c", "?"};
  return c;
}
// Gives the number of components that come before each variable, which is also the index of its
// first flag. Counts 2, 1, 3 give offsets 0, 2, 3.
std::vector<std::int32_t> LOffsets(const ZkChoiceVars& v) {
  std::vector<std::int32_t> o(static_cast<std::size_t>(v.nvar), 0);
  std::int64_t sum = 0;
  for (int i = 0; i < v.nvar; ++i) {
    o[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(sum);
    sum += v.varncp[static_cast<std::size_t>(i)];
  }
  return o;
}
// Gathers the state of the run in the form CHAI1V takes, so that CHSVS and CHASL pass it the same
// class, flags and counts.
ZkChai ChsslChaiOf(ZkChoiceRun& r) {
  ZkChai t;
  t.nvar = r.v->nvar;
  t.vncp = r.v->varncp;
  t.varnam = &r.v->varnam;
  t.vcoff = r.voffs;
  t.eldesc = r.clsdsc;
  t.purpos = r.actwrd;
  t.mask = r.clsflg;
  t.choice = r.chflg;
  t.restr = true;
  t.nelig = r.cls->ptr;
  t.nchos = r.chptr;
  t.llinew = r.v->llinew;
  return t;
}
// Appends variable iv, counted from 1, to the order list unless it is there already, so a variable
// keeps the place of its first choice: choosing 3, 1, 3 records 3, 1. Without kdvord nothing is
// recorded and the answer is true. False means that st holds an error and the caller must return
// at once.
bool LRecordOrder(ZkChoiceVars& v, int iv, std::string_view who, std::string& st) {
  if (!v.kdvord) return true;
  for (int k = 0; k < v.ndvord; ++k)
    if (v.dvord[static_cast<std::size_t>(k)] == iv) return true;
  // Two limits apply, the declared capacity and the real length of the vector, because the write
  // below does not extend the vector.
  if (v.ndvord + 1 > v.mxdvor || v.ndvord + 1 > static_cast<int>(v.dvord.size())) {
    ZkStopWith(who, "E-DVORD is too small", true, st);
    return false;
  }
  v.dvord[static_cast<std::size_t>(v.ndvord++)] = iv;
  return true;
}


}  // namespace

// Reports the choice so far: the total, then for each variable with chosen components either a
// single line when they are all chosen or the numbers of the chosen ones. The counts come from
// chptr and the numbers from chflg, so the two must agree.
void CHWCH(int unit, const ZkChoiceVars& v, std::span<const std::int32_t> chptr,
           const std::string& chflg, std::string_view actwrd, int width, std::string& st) {
  int total = 0;
  INTTOT(chptr, v.nvar, total, st);
  if (ZkPassed("CHWCH", st)) return;
  LTo(unit, "\n  TOTAL NUMBER OF %t VARIABLES (SO FAR) IS %i.", "\n    THEY ARE AS FOLLOWS:\n", actwrd,
     "", total, 0, st);
  if (ZkPassed("CHWCH", st)) return;
  std::int64_t pos = 0;
  for (int i = 1; i <= v.nvar; ++i) {
    const int nc = v.varncp[static_cast<std::size_t>(i - 1)];
    const int nch = chptr[static_cast<std::size_t>(i - 1)];
    const std::int64_t base = pos;
    // The position moves on before the test for an empty choice; otherwise a skipped variable
    // would shift the flags read for the variables after it.
    pos += nc;
    if (nch == 0) continue;
    TSTLEI(0, nch, "E 1 110", st);
    if (!ZkIsErr(st)) TSTLEI(nch, nc, "E 1 120", st);
    if (ZkIsErr(st)) return PERETM("CHWCH", st);
    const std::string name = ZkTrim(v.varnam[static_cast<std::size_t>(i - 1)]);
    if (nch == nc) {
      LTo(unit, " All %i components of '%t'", "\\x", name, "", nch, 0, st);
      if (ZkPassed("CHWCH", st)) return;
      continue;
    }
    LTo(unit, " Just %i of the %i components of '%t'", " -- namely components:", name, "", nch, nc,
       st);
    if (ZkPassed("CHWCH", st)) return;
    // This buffer and the four values below carry the state of the printed list from one ZKLSTC
    // call to the next, so they start afresh for each variable.
    std::string line(200, ' ');
    bool started = false;
    int last = 0, firstNo = 0, used = 0;
    for (int k = 1; k <= nc; ++k)
      if (chflg[static_cast<std::size_t>(base + k - 1)] == 'y') {
        ZKLSTC(unit, width, line, true, k, started, last, firstNo, used, st);
        if (ZkPassed("CHWCH", st)) return;
      }
    // The closing call passes no component; it comes once after the loop, whatever the last flag
    // was.
    ZKLSTC(unit, width, line, false, 0, started, last, firstNo, used, st);
    if (ZkPassed("CHWCH", st)) return;
  }
}

// Looks for words in line from column pos, counted from 1. With none it prints the summary of
// commands; otherwise it explains the commands named, in the order typed. CHSSL gets the summary
// by passing "? " with column 2, where there is only a blank.
void CHHLP(std::string_view line, int pos, std::string_view clsdsc, std::string_view actwrd,
           std::string& st) {
  bool found = false;
  int ws = 0, we = 0;
  ZKGNWL(line, pos, found, ws, we, st);
  if (ZkPassed("CHHLP", st)) return;
  if (!found) {
    ZKTO1("\nThe commands are:\n%s", "COMMAND          MEANING", 0, st);
    if (!ZkIsErr(st))
      LTo(0, "a <list>         All  %t components of", "                 the variables in the list.",
         clsdsc, "", 0, 0, st);
    if (!ZkIsErr(st))
      LTo(0, "s <list>         Some %t components of", "                 the variables in the list.",
         clsdsc, "", 0, 0, st);
    if (!ZkIsErr(st)) ZKTO1("m                Choose all %t MACRO variables.", clsdsc, 0, st);
    if (!ZkIsErr(st)) ZKTO1("w                Which are the %t variables?", clsdsc, 0, st);
    if (!ZkIsErr(st)) ZKTO1("c                Which are the %t variables (so far)?", actwrd, 0, st);
    if (!ZkIsErr(st)) ZKTO("f                Finish.", st);
    if (!ZkIsErr(st))
      ZKTO1("q                Quit. (Give up this attempt\n%s",
            "                 to choose a set of variables.)", 0, st);
    if (!ZkIsErr(st))
      LTo(0, "?                Help.\n", "? <list>         Detailed help for the %s",
         "specified commands.", "", 0, 0, st);
    ZkPassed("CHHLP", st);
    return;
  }
  while (found) {
    // Columns ws and we count from 1 and both belong to the word, so ws 3 and we 5 take three
    // characters from index 2.
    const std::string w(line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1)));
    bool f = false;
    int idx = 0;
    GICFD(w, 8, Commands(), 1, 8, f, idx, st);
    if (ZkPassed("CHHLP", st)) return;
    if (!f) {
      // An unknown word does not end the help; the words after it are still explained.
      ZKTO1("\n There is no command called '%t'.", w, 0, st);
    } else {
      switch (Commands()[static_cast<std::size_t>(idx - 1)][0]) {
        case 'a':
          LTo(0, "\n TO CHOOSE ALL %t COMPONENTS OF A VARIABLE", "\n\n Command:  a <list>     %s", clsdsc,
             "(for 'choosing ALL components')", 0, 0, st);
          if (!ZkIsErr(st))
            ZKTO1("\n  <list>  is the variables which %s", "are to have all components selected.", 0, st);
          break;
        case 's':
          LTo(0, "\n TO CHOOSE SOME %t COMPONENTS OF A VARIABLE", "\n\n Command:  s <list>     %s",
             clsdsc, "(for 'choosing SOME components')", 0, 0, st);
          if (!ZkIsErr(st))
            ZKTO1("\n  <list>  is the variables which %s", "are to have some components selected.", 0, st);
          break;
        case 'm':
          LTo(0, "\n TO CHOOSE ALL %t MACRO VARIABLES", "\n\n Command:  m   (for 'MACRO')", clsdsc, "",
             0, 0, st);
          if (!ZkIsErr(st))
            ZKTO1("\n [Here, MACRO just means %s", "variables with exactly 1 component.]", 0, st);
          break;
        case 'w':
          ZKTO("\n TO BE REMINDED OF WHICH COMPONENTS OF", st);
          if (!ZkIsErr(st))
            LTo(0, " THE VARIABLES ARE %t", "\n\n%s", clsdsc, " Command:  w     (for 'WHICH')", 0, 0, st);
          break;
        case 'c':
          ZKTO("\n TO BE REMINDED OF WHICH COMPONENTS OF THE VARIABLES", st);
          if (!ZkIsErr(st))
            LTo(0, " HAVE ALREADY BEEN CHOSEN AS %t", "\n\n%s", clsdsc, " Command:  c     (for 'CHOSEN?')",
               0, 0, st);
          break;
        case 'f':
          ZKTO1("\n TO FINISH SELECTING A SET OF VARIABLES\n\n%s", " Command:  f     (for 'FINISH')", 0, st);
          break;
        case 'q':
          ZKTO1("\n TO QUIT THIS ATTEMPT AT CHOOSING A SET OF VARIABLES\n\n%s",
                " Command  q     (for 'QUIT')", 0, st);
          if (!ZkIsErr(st))
            LTo(0, "\n (Note that if you quit you will %s", "\n and will be able to start %s",
               "lose any changes you have made,", "choosing a set of variables again.)", 0, 0, st);
          break;
        default:
          break;
      }
    }
    if (ZkPassed("CHHLP", st)) return;
    ZKGNWL(line, we + 1, found, ws, we, st);
    if (ZkPassed("CHHLP", st)) return;
  }
}

// Chooses whole variables by the sets they are declared over: the sets must agree in number and
// order, and an empty list asks for variables without arguments. nchosen counts the variables
// matched, including those whose components were chosen before. Finding none gives a message but
// no error in st.
void CHSVS(ZkChoiceRun& r, std::span<const std::int32_t> sets, int& nchosen, std::string& st) {
  ZkChoiceVars& v = *r.v;
  nchosen = 0;
  const ZkSolArgs* a = v.args;
  const bool known = a != nullptr && a->argInf;
  ZkChai t = ChsslChaiOf(r);
  std::int64_t p = 0;
  for (int i = 1; i <= v.nvar; ++i) {
    const std::size_t ix = static_cast<std::size_t>(i - 1);
    const int nind = known ? a->vcnind[ix] : 0;
    // A variable with no component in the class cannot match, whatever its arguments are.
    bool match = r.cls->ptr[ix] != 0;
    if (known) {
      match = match && nind == static_cast<int>(sets.size());
      // The set numbers of all variables lie end to end in vcstn, and p is where those of variable
      // i begin. If the table ends too early the variable counts as no match, and nothing is read
      // past the end.
      for (int k = 0; match && k < nind; ++k)
        if (p + k >= static_cast<std::int64_t>(a->vcstn.size()) ||
            a->vcstn[static_cast<std::size_t>(p + k)] != sets[static_cast<std::size_t>(k)])
          match = false;
    } else {
      // Without argument information a macro is a variable of one component.
      match = match && sets.empty() && v.varncp[ix] == 1;
    }
    // Must happen for variables that do not match as well. With argument counts 2, 0, 1 the set
    // numbers begin at 0, 2 and 2.
    p += nind;
    if (!match) continue;
    ++nchosen;
    int ivar = 0, nnew = 0, nalrdy = 0, chok = 0;
    // Choosing with 'a' needs no component numbers, so the call passes a count of 0 and this
    // one-entry dummy list.
    const std::int32_t none[1] = {0};
    CHAI1V(t, v.varnam[ix], 'a', ivar, 0, 0, none, nnew, nalrdy, chok, st);
    if (ZkPassed("CHSVS", st)) return;
    // The name was taken from the variable table itself and not typed, so a refusal here is an
    // error of the program and stops the run even in recovery mode.
    if (chok == 0) return ZkStopWith("CHSVS", "E-var by set arg choice not done correctly", false, st);
    if (!LRecordOrder(v, i, "CHSVS", st)) return;
  }
  if (nchosen > 0) return;
  if (sets.empty()) {
    ZKTO("\n There are no macro variables available for selection.", st);
  } else {
    std::string text = " '(";
    for (std::size_t k = 0; k < sets.size(); ++k) {
      if (k) text += ",";
      // A set number outside the name table adds no text, so the message shows an empty place
      // between the commas.
      const int s = sets[k];
      if (known && s >= 1 && s <= static_cast<int>(a->setnam.size()))
        text += ZkTrim(a->setnam[static_cast<std::size_t>(s - 1)]);
    }
    text += ")'";
    if (text.size() > 80) return ZkStopWith("CHSVS", "E-LINE not long enough", true, st);
    ZKTO("\n There are no variables of the form", st);
    if (!ZkIsErr(st)) LTo(0, "%t", "\n available for selection.", text, "", 0, 0, st);
  }
  ZkPassed("CHSVS", st);
}

// Turns the positions of the arguments into one component number, counted from 1, with the first
// argument varying fastest. Sizes 3 and 4 with positions 2 and 3 give 1 + 1 + 2 * 3 = 8. Without
// arguments the result is 1. A 0 is returned together with an error in st.
int ZKPARG(char fastin, int maxdim, int narg, std::span<const std::int32_t> sizes,
           std::span<const std::int32_t> posns, std::string& st) {
  if (fastin != 'f') {
    ZkStopWith("ZKPARG", "E-Unexpected FASTIN", true, st);
    return 0;
  }
  if (narg > maxdim) {
    ZkStopWith("ZKPARG", "E-MMARG is not large enough", true, st);
    return 0;
  }
  std::int64_t comp = 1, mult = 1;
  for (int j = 0; j < narg; ++j) {
    comp += (std::int64_t{posns[static_cast<std::size_t>(j)]} - 1) * mult;
    mult *= sizes[static_cast<std::size_t>(j)];
  }
  // The sum is formed in 64 bits and held at INT_MAX, so a large result does not wrap round to a
  // negative component number.
  return static_cast<int>(std::min<std::int64_t>(comp, INT_MAX));
}

// Searches for a chain of subset relations leading from set up to target. The relation numbers,
// counted from 1, go into stack after stkoff, smallest set first, and level is their count. If
// relation 1 puts set 5 in set 4 and relation 2 puts 4 in 2, then going from 5 to 2 stores 1, 2
// with level 2. Equal sets give issub 1 and level 0 and store nothing. Where no chain exists issub
// stays 0, and what was left in stack has no meaning.
void TBSMIS(int set, int target, bool /*skip*/, const ZkSolArgs& s, int& issub, int& level,
            std::span<std::int32_t> stack, std::string_view stkname, int stkoff,
            std::string& st) {
  issub = 0;
  level = 0;
  if (set == target) {
    issub = 1;
    return;
  }
  const int maxstk = static_cast<int>(std::min<std::size_t>(stack.size(), INT_MAX));
  // The search stays within the shorter of the two relation tables even if numss claims more, and
  // a negative numss counts as none.
  const int nrel = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(s.numss, 0)), std::min(s.sslsv.size(), s.ssbsv.size())));
  std::vector<int> chain;
  // Depth first over the relations in table order; the first chain met wins.
  auto extends = [&](int r, int top) {
    const std::size_t ri = static_cast<std::size_t>(r - 1);
    // A relation may extend the chain if it starts at the set reached so far and does not lead
    // back to a set already on the path. Without this, relations that form a circle would keep the
    // search going for ever.
    if (s.sslsv[ri] != top || s.ssbsv[ri] == set) return false;
    for (int c : chain)
      if (s.sslsv[static_cast<std::size_t>(c - 1)] == s.ssbsv[ri]) return false;
    return true;
  };
  // At the top of the loop this holds one entry more than chain: the extra one belongs to the set
  // at the end of the chain, whose relations are still being tried.
  std::vector<int> next;  // per level, the relation to try next
  next.push_back(1);
  while (!next.empty()) {
    const int top = chain.empty() ? set : s.ssbsv[static_cast<std::size_t>(chain.back() - 1)];
    int r = next.back();
    while (r <= nrel && !extends(r, top)) ++r;
    // Dead end: the last relation is dropped and the search goes on one level up. With the chain
    // already empty there is nothing left to try.
    if (r > nrel) {
      next.pop_back();
      if (chain.empty()) break;
      chain.pop_back();
      continue;
    }
    // Remembered before going deeper, so that a return to this level continues with the following
    // relation and does not repeat r.
    next.back() = r + 1;
    // The room in stack is checked before the write below; stkoff counts towards it because the
    // chains of earlier arguments lie in front.
    INCPAR(stkoff + static_cast<int>(chain.size()) + 1, maxstk, stkname, st);
    if (ZkIsErr(st)) return PERET("TBSMNS");
    chain.push_back(r);
    stack[static_cast<std::size_t>(stkoff + static_cast<int>(chain.size()) - 1)] = r;
    if (s.ssbsv[static_cast<std::size_t>(r - 1)] == target) {
      issub = 1;
      level = static_cast<int>(chain.size());
      return;
    }
    next.push_back(1);
  }
}

// Finds the component numbers meant by a variable with arguments, where an argument is one element
// or a whole subset of the declared set. They go into list after offset. With declared sizes 3 and
// 4, a first argument covering positions 1 and 3 and a second fixed at position 2, the result is 4
// and 6. If cmpok is 0 while st holds no error, the input was refused and the user has been told
// why. sorted becomes 0 when a number is not greater than the one before it.
void CLCMPA(std::string_view vname, const ZkArgList& a, const ZkSolArgs& s,
            const std::vector<std::string>& varnam, std::span<std::int32_t> list,
            std::string_view parnam, int offset, int& nfound, int& cmpok, int& sorted,
            std::string& st) {
  nfound = 0;
  cmpok = 0;
  sorted = 1;
  const int narg = a.narg;
  if (narg > 7) return ZkStopWith("CLCMPA", "E-XMMARG too small", true, st);
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkPassed("CLCMPA", st)) return;
  // Leaves cmpok at 0. In recovery mode that is the whole effect; otherwise st also receives an
  // error, as there is no user to try again.
  auto refuse = [&]() {
    if (!recovery) ZkStopWith("CLCMPA", "E-Unexpected input in non-recovery mode", false, st);
  };
  const int nvar = static_cast<int>(varnam.size());
  bool found = false;
  int iv = 0;
  if (nvar > 0) GICFD(vname, nvar, varnam, 1, nvar, found, iv, st);
  if (ZkPassed("CLCMPA", st)) return;
  if (!found) {
    ZKTO1("\n Unknown variable '%t'.", vname, 0, st);
    if (ZkPassed("CLCMPA", st)) return;
    return refuse();
  }
  if (iv > static_cast<int>(s.vcnind.size())) return ZkStopWith("CLCMPA", "E-Unexpected ARG value", true, st);
  const int declared = s.vcnind[static_cast<std::size_t>(iv - 1)];
  if (declared != narg) {
    LTo(0, "\n Expected %i arguments for variable '%t',", " but found %i.", vname, "", declared, narg,
       st);
    if (ZkPassed("CLCMPA", st)) return;
    return refuse();
  }
  // Adds up the argument counts of the earlier variables, which gives the place in vcstn where the
  // sets of this one begin.
  std::int64_t first = 0;
  for (int k = 0; k < iv - 1; ++k) first += s.vcnind[static_cast<std::size_t>(k)];
  // The chains of all the arguments share this array one after another; start holds where the
  // chain of argument j begins and level how long it is.
  std::array<std::int32_t, 200> stack{};
  std::array<int, 8> start{}, level{}, elpos{}, dset{};
  std::array<std::int32_t, 7> dsize{};
  dsize.fill(1);
  int chainTotal = 0;
  auto setName = [&](int n) { return ZkTrim(s.setnam[static_cast<std::size_t>(n - 1)]); };
  for (int j = 0; j < narg; ++j) {
    // Set numbers come from the file; one outside the tables is refused, not followed.
    if (first + j >= static_cast<std::int64_t>(s.vcstn.size()))
      return ZkStopWith("CLCMPA", "E-Unexpected ARG value", true, st);
    const int d = s.vcstn[static_cast<std::size_t>(first + j)];
    if (d < 1 || d > static_cast<int>(s.setsiz.size()) || d > static_cast<int>(s.setnam.size()) ||
        d > static_cast<int>(s.eladr.size()))
      return ZkStopWith("CLCMPA", "E-Unexpected ARG value", true, st);
    dset[static_cast<std::size_t>(j)] = d;
    dsize[static_cast<std::size_t>(j)] = s.setsiz[static_cast<std::size_t>(d - 1)];
    start[static_cast<std::size_t>(j)] = chainTotal;
    const int as = a.argset[static_cast<std::size_t>(j)];
    if (as == 0) {
      // Element names are compared without regard to case and without the padding the table
      // carries.
      const std::string el = Lower(ZkTrim(a.argel[static_cast<std::size_t>(j)]));
      int posn = 0;
      // The address counts from 1 into elnam, so with base 10 the first element is at index 9. An
      // address of 0 or less leaves posn at 0, and the element is refused as unknown.
      const int base = s.eladr[static_cast<std::size_t>(d - 1)];
      for (int k = 1; base > 0 && k <= dsize[static_cast<std::size_t>(j)] &&
                      base + k - 1 <= static_cast<int>(s.elnam.size());
           ++k)
        if (Lower(ZkTrim(s.elnam[static_cast<std::size_t>(base + k - 2)])) == el) {
          posn = k;
          break;
        }
      if (posn == 0) {
        ZKTOG('t', 0, "\n Argument number %i of variable '%t' is '\"%t\"'.",
              "\n  This is not an element of the required set '%t'.", "\\x", vname, el.empty() ? " " : ZkTrim(a.argel[static_cast<std::size_t>(j)]),
              setName(d), j + 1, 0, 0.f, 0.f, st);
        if (ZkPassed("CLCMPA", st)) return;
        return refuse();
      }
      elpos[static_cast<std::size_t>(j)] = posn;
      // The position was looked up in the declared set directly, so level 0 makes mapPos hand it
      // back unchanged.
      level[static_cast<std::size_t>(j)] = 0;
    } else if (as > 0) {
      if (as > static_cast<int>(s.setsiz.size()) || as > static_cast<int>(s.setnam.size()))
        return ZkStopWith("CLCMPA", "E-Unexpected ARG value", true, st);
      int issub = 0, lev = 0;
      TBSMIS(as, d, true, s, issub, lev, stack, "DSMAP declared in subroutine CLCMPA", chainTotal, st);
      if (ZkPassed("CLCMPA", st)) return;
      if (!issub) {
        ZKTOG('t', 0, "\n Argument number %i of variable '%t' is '%t'.",
              "\n  This is not a subset of the required set '%t'.", "\\x", vname, setName(as),
              setName(d), j + 1, 0, 0.f, 0.f, st);
        if (ZkPassed("CLCMPA", st)) return;
        return refuse();
      }
      level[static_cast<std::size_t>(j)] = lev;
      // Moves the start for the next argument past this chain; otherwise the next search would
      // overwrite it.
      chainTotal += lev;
    } else {
      return ZkStopWith("CLCMPA", "E-Unexpected ARG value", true, st);
    }
  }
  // Position of value in argument j's own set, in its declared set.
  auto mapPos = [&](int j, int value, int& out) -> bool {
    const int lev = level[static_cast<std::size_t>(j)];
    if (lev == 0) {
      out = value;
      return true;
    }
    const int own = a.argset[static_cast<std::size_t>(j)];
    const int st0 = start[static_cast<std::size_t>(j)];
    int pos = value;
    // Decided once from the argument's own set and used along the whole chain: an intertemporal
    // set maps by a fixed shift, another set by a table lookup.
    const bool inter = own >= 1 && own <= static_cast<int>(s.settyp.size()) && s.settyp[static_cast<std::size_t>(own - 1)] == 'i';
    // Each relation turns a position in the smaller set into one in the larger, so after lev steps
    // pos refers to the declared set. The relations must be taken in stored order.
    for (int c = 0; c < lev; ++c) {
      const int rel = stack[static_cast<std::size_t>(st0 + c)];
      if (rel < 1 || rel > s.numss || rel > static_cast<int>(std::min(s.ssiov.size(), s.ssmsv.size()))) {
        ZkStopWith("CLCMA1", inter ? "E-Bad SSIOS POS" : "E-Bad POS1", true, st);
        return false;
      }
      if (inter) {
        pos += s.ssiov[static_cast<std::size_t>(rel - 1)];
      } else {
        // ssmsv gives, counted from 1, where the map of this relation begins in ssmpv. Start 11
        // and position 3 lead to entry 13, which is index 12. The sum is checked first because
        // both tables come from outside this function.
        const std::int64_t m = std::int64_t{s.ssmsv[static_cast<std::size_t>(rel - 1)]} + pos - 1;
        if (m < 1 || m > static_cast<std::int64_t>(s.ssmpv.size())) {
          ZkStopWith("CLCMA1", "E-Bad SSMP POS", true, st);
          return false;
        }
        pos = s.ssmpv[static_cast<std::size_t>(m - 1)];
      }
    }
    out = pos;
    return true;
  };
  std::array<int, 7> lo{}, hi{}, cur{};
  std::array<std::int32_t, 7> posns{};
  // Sets up a counter of seven digits. A fixed element has equal lower and upper limits, a set
  // runs from 1 to its size, and digits beyond narg stay at 1, so the loop below needs no special
  // case for fewer arguments.
  for (int j = 0; j < 7; ++j) {
    lo[static_cast<std::size_t>(j)] = hi[static_cast<std::size_t>(j)] = 1;
    if (j < narg) {
      const int as = a.argset[static_cast<std::size_t>(j)];
      if (as == 0) lo[static_cast<std::size_t>(j)] = hi[static_cast<std::size_t>(j)] = elpos[static_cast<std::size_t>(j)];
      else hi[static_cast<std::size_t>(j)] = s.setsiz[static_cast<std::size_t>(as - 1)];
    }
    cur[static_cast<std::size_t>(j)] = lo[static_cast<std::size_t>(j)];
  }
  // Must come before the loop, which stores a component before it tests for the end.
  for (int j = 0; j < 7; ++j)
    if (hi[static_cast<std::size_t>(j)] < lo[static_cast<std::size_t>(j)]) {
      cmpok = 1;  // an empty set denotes no components
      return;
    }
  const int cap = static_cast<int>(std::min<std::size_t>(list.size(), INT_MAX));
  for (;;) {
    for (int j = 0; j < narg; ++j) {
      int p = 0;
      if (!mapPos(j, cur[static_cast<std::size_t>(j)], p)) return PERET("CLCMPA");
      posns[static_cast<std::size_t>(j)] = p;
    }
    // dsize holds the sizes of the declared sets, not of the subsets typed, because component
    // numbers run over the declared sets.
    const int comp = ZKPARG('f', 7, narg, dsize, posns, st);
    if (ZkPassed("CLCMPA", st)) return;
    ++nfound;
    INCPAR(offset + nfound, cap, parnam, st);
    if (ZkPassed("CLCMPA", st)) return;
    list[static_cast<std::size_t>(offset + nfound - 1)] = comp;
    if (nfound > 1 && comp <= list[static_cast<std::size_t>(offset + nfound - 2)]) sorted = 0;
    int j = 0;
    // Steps to the next combination with the first argument fastest: digits at their upper limit
    // go back to the lower one and the next digit goes up by one. When all seven are at the limit,
    // j reaches 7 and the last combination has been stored.
    while (j < 7 && cur[static_cast<std::size_t>(j)] == hi[static_cast<std::size_t>(j)]) {
      cur[static_cast<std::size_t>(j)] = lo[static_cast<std::size_t>(j)];
      ++j;
    }
    if (j == 7) break;
    ++cur[static_cast<std::size_t>(j)];
  }
  cmpok = 1;
}

// Handles the words after an a or s command, starting at column lstart, counted from 1. For a, a
// word that begins with a parenthesis goes to CHSVS, and one with a parenthesis further on to
// CLCMPA and then CHAI1V. Other words go to CHAI1V as names, and for s CHGCN first asks which
// components. In recovery mode a refused word is usually passed over and the next one tried, so
// earlier words on the line keep their effect.
void CHASL(ZkChoiceRun& r, std::string_view line, int lstart, char which, int mmarg,
           std::string& st) {
  ZkChoiceVars& v = *r.v;
  if (mmarg > 15) return ZkStopWith("CHASL ", "E-XMMARG too small", true, st);
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkPassed("CHASL ", st)) return;
  // True means that the run is not in recovery mode and st now holds an error, so the caller must
  // return. In recovery mode it does nothing and answers false.
  auto batchFail = [&]() {
    if (!recovery) ZkStopWith("CHASL ", "E-Unexpected input in non-recovery mode", false, st);
    return !recovery;
  };
  // With no argument tables supplied, these empty ones have argInf false, so words with
  // parentheses are turned down with a message before any table is read.
  static const ZkSolArgs kNone;
  const ZkSolArgs& a = v.args ? *v.args : kNone;
  ZkChai t = ChsslChaiOf(r);
  // The last column used so far, counted from 1. Scanning resumes one column after it, and
  // readList moves it on when an argument list reaches beyond the word.
  int wordEnd = lstart - 1;
  bool first = true;
  for (;; first = false) {
    bool found = false;
    int ws = 0, we = 0;
    ZKGNWL(line, wordEnd + 1, found, ws, we, st);
    if (ZkPassed("CHASL ", st)) return;
    // Running out of words is the normal end; it is a mistake only when the command had no word at
    // all.
    if (!found) {
      if (first) {
        ZKTO("\n No variables specified. (No change made.)", st);
        if (ZkPassed("CHASL ", st)) return;
        batchFail();
      }
      return;
    }
    wordEnd = we;
    const std::string word(line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1)));
    const std::size_t paren = word.find('(');
    // An argument list read from column col of the line; false ends CHASL.
    auto readList = [&](int col, bool elok, ZkArgList& al, bool& skip) -> bool {
      skip = false;
      CLAS('w', line.substr(static_cast<std::size_t>(col - 1)), a.setnam, a.numst, elok, mmarg, al, false, st);
      if (ZkPassed("CHASL ", st)) return false;
      // The end of the list could not be established, so nothing after it can be read reliably. In
      // recovery mode CHASL ends here without an error in st.
      if (al.lineok == 0) {
        if (batchFail()) return false;
        ZKTO("\n Ignoring the rest of this input line.", st);
        ZkPassed("CHASL ", st);
        return false;
      }
      if (al.allok == 0) {
        if (batchFail()) return false;
        skip = true;
        return true;
      }
      if (al.fndend != 1) {
        ZkStopWith("CHASL ", "E-FNDEND should be TRUE", true, st);
        return false;
      }
      // endpos counts from column col, so a list at column 5 with endpos 6 ends at column 10.
      wordEnd = col - 1 + al.endpos;
      return true;
    };
    if (which == 'a' && paren == 0) {
      if (!a.argInf) {
        LTo(0, "Cannot process '%t'.", "\n Set name and/or variable argument info is not available.",
           word, "", 0, 0, st);
        if (ZkPassed("CHASL ", st) || batchFail()) return;
        continue;
      }
      ZkArgList al;
      bool skip = false;
      // elok is false here because a form without a variable name is matched by its sets; a single
      // element would have nothing to match.
      if (!readList(ws, false, al, skip)) return;
      if (skip) continue;
      int nch = 0;
      std::vector<std::int32_t> sets(al.argset.begin(), al.argset.begin() + std::min<int>(al.narg, static_cast<int>(al.argset.size())));
      CHSVS(r, sets, nch, st);
      if (ZkPassed("CHASL ", st)) return;
      continue;
    }
    if (which == 'a' && paren != std::string::npos) {
      if (!a.argInf || !a.subInf) {
        LTo(0, "Cannot process '%t'.", "\n Set,subset and/or variable argument info is not available.",
           word, "", 0, 0, st);
        if (ZkPassed("CHASL ", st) || batchFail()) return;
        continue;
      }
      const std::string name = word.substr(0, paren);
      if (name.size() > 80) return ZkStopWith("CHASL ", "E-VNAME not long enough", true, st);
      ZkArgList al;
      bool skip = false;
      // paren counts from 0 and ws from 1, so their sum is the column of the parenthesis itself: a
      // two-letter name at column 4 has it at column 6.
      if (!readList(ws + static_cast<int>(paren), true, al, skip)) return;
      if (skip) continue;
      int nsel = 0, cmpok = 0, sorted = 0;
      // The first nvar entries of r.list hold the offsets CHSSL put there, so the components are
      // written after them, and CHAI1V is given the same starting point.
      CLCMPA(name, al, a, v.varnam, r.list, v.mmaxliName, v.nvar, nsel, cmpok, sorted, st);
      if (ZkPassed("CHASL ", st)) return;
      if (!cmpok) {
        if (!recovery) return ZkStopWith("CHASL ", "E-CLCMPA error", true, st);
        continue;
      }
      int ivar = 0, nnew = 0, nalrdy = 0, chok = 0;
      CHAI1V(t, name, 's', ivar, v.nvar, nsel, r.list, nnew, nalrdy, chok, st);
      if (ZkPassed("CHASL ", st)) return;
      if (!chok) {
        if (!recovery) return ZkStopWith("CHASL ", "E-CHAI1V error", true, st);
        continue;
      }
      // Naming a component twice is only a warning in recovery mode and the choice stands;
      // otherwise it is an error.
      if (nalrdy > 0) {
        LTo(0, "\n Some components of '%t' have been specified ", "more than once.",
           ZkTrim(v.varnam[static_cast<std::size_t>(ivar - 1)]), "", 0, 0, st);
        if (ZkPassed("CHASL ", st) || batchFail()) return;
      }
      if (!LRecordOrder(v, ivar, "CHASL ", st)) return;
      continue;
    }
    int nsel = 0;
    if (which == 's') {
      bool f = false;
      int iv = 0;
      GICFD(word, v.nvar, v.varnam, 1, v.nvar, f, iv, st);
      if (ZkPassed("CHASL ", st)) return;
      // A name not found is not reported here; it goes on to CHAI1V with a count of 0.
      if (f) {
        int ok = 0;
        CHGCN(ZkTrim(v.varnam[static_cast<std::size_t>(iv - 1)]), r.cls->ptr[static_cast<std::size_t>(iv - 1)],
              r.actwrd, r.list, v.mmaxliName, v.nvar, v.llinew, nsel, ok, st);
        if (ZkPassed("CHASL ", st)) return;
        if (!ok) {
          ZKTO1(" No change made to the variable '%t'.)", word, 0, st);
          if (ZkPassed("CHASL ", st) || batchFail()) return;
          continue;
        }
      }
    }
    int ivar = 0, nnew = 0, nalrdy = 0, chok = 0;
    CHAI1V(t, word, which, ivar, v.nvar, nsel, r.list, nnew, nalrdy, chok, st);
    if (ZkPassed("CHASL ", st)) return;
    if (!chok) continue;
    if (!LRecordOrder(v, ivar, "CHASL ", st)) return;
  }
}

// Conducts the dialogue for one class and leaves the choice in ch, its flags in chflg and its size
// in nchtot. quit is 1 when the user gave up. The caller provides chflg with room for all
// components and ch.ptr with at least nvar entries; ch.list is lengthened here if it is short.
void CHSSL(ZkChoiceVars& v, const ZkSelection& cls, std::string& clsflg, std::string_view clsdsc,
           std::string_view actwrd, int& quit, int& nchtot, ZkSelection& ch, std::string& chflg,
           std::string& st) {
  quit = 0;
  if (v.kdvord) v.ndvord = 0;
  if (v.args && v.args->argInf) {
    // CHSVS reads an argument count for every variable, so the table must cover all nvar of them.
    TSTLEI(v.nvar, static_cast<int>(v.args->vcnind.size()), "E 1 95", st);
    if (ZkIsErr(st)) return PERETM("CHSSL", st);
  }
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkPassed("CHSSL", st)) return;
  if (v.llinew > 200) return ZkStopWith("CHSSL", "E-Variable LINE not long enough", true, st);
  int total = 0;
  INTTOT(v.varncp, v.nvar, total, st);
  if (!ZkIsErr(st)) INCPAR(v.nvar, v.mmaxli, v.mmaxliName, st);
  if (ZkPassed("CHSSL", st)) return;
  if (static_cast<int>(ch.list.size()) < v.mmaxli) ch.list.resize(static_cast<std::size_t>(v.mmaxli), 0);
  const std::vector<std::int32_t> voffs = LOffsets(v);
  // During the dialogue ch.list is working space: offsets in the first nvar entries, component
  // numbers after them. It holds the real choice only after SSCTL at the end.
  std::copy(voffs.begin(), voffs.end(), ch.list.begin());
  SSLTC('y', 'n', cls.ptr, cls.list, v.varncp, total, v.nvar, clsflg, 1, st);
  if (ZkPassed("CHSSL", st)) return;
  TSTLEI(total, static_cast<int>(chflg.size()), "E 1 110", st);
  if (ZkIsErr(st)) return PERETM("CHSSL", st);
  // Flags and counts are cleared together, so the dialogue starts from an empty choice whatever
  // the caller passed in.
  std::fill(chflg.begin(), chflg.begin() + total, 'n');
  std::fill(ch.ptr.begin(), ch.ptr.begin() + v.nvar, 0);

  ZkChoiceRun r;
  r.v = &v;
  r.voffs = voffs;
  r.clsdsc = clsdsc;
  r.actwrd = actwrd;
  r.cls = &cls;
  r.clsflg = &clsflg;
  r.chflg = &chflg;
  r.chptr = std::span<std::int32_t>(ch.ptr.data(), static_cast<std::size_t>(v.nvar));
  // Both spans point into the vectors of ch, so those must not be resized while the loop runs; the
  // lengthening above has to come first.
  r.list = std::span<std::int32_t>(ch.list.data(), static_cast<std::size_t>(v.mmaxli));

  for (;;) {
    ZKTO("\n > Next command (or ? for help)", st);
    if (ZkPassed("CHSSL", st)) return;
    std::string line;
    ZKINCS(line, st, static_cast<std::size_t>(v.llinew));
    if (ZkPassed("CHSSL", st)) return;
    // The commands m, w, c, f and q work only when alone on the line. A line such as "f x" gets
    // past these tests and ends at the message about unexpected commands.
    const std::string whole = Lower(ZkTrim(line));
    if (whole == "m") {
      int n = 0;
      CHSVS(r, {}, n, st);
      if (ZkPassed("CHSSL", st)) return;
      continue;
    }
    if (whole == "w") {
      WHICHC(0, v, cls, clsdsc, st);
      if (ZkPassed("CHSSL", st)) return;
      continue;
    }
    if (whole == "c") {
      CHWCH(0, v, ch.ptr, chflg, actwrd, 79, st);
      if (ZkPassed("CHSSL", st)) return;
      continue;
    }
    if (whole == "f") break;
    if (whole == "q") {
      // Preset to y so that a run without recovery quits without asking.
      char ans = 'y';
      if (recovery) {
        ZKTO("\n Are you sure [y/n] ?   ", st);
        if (!ZkIsErr(st)) ANSCK(ans, "yn", st);
        if (ZkPassed("CHSSL", st)) return;
      }
      if (ans == 'y') {
        quit = 1;
        break;
      }
      continue;
    }
    bool found = false;
    int ws = 0, we = 0;
    ZKGNWL(line, 1, found, ws, we, st);
    if (ZkPassed("CHSSL", st)) return;
    if (!found) continue;
    std::string word = line.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(std::min(we - ws + 1, 200)));
    char cmd = 0;
    // The question mark is recognised by its first character, so "?a" works without a blank: help
    // is then read from the column after the mark.
    if (word[0] == '?') {
      cmd = '?';
    } else {
      bool f = false;
      int idx = 0;
      GICFD(word, 8, Commands(), 1, 8, f, idx, st);
      if (ZkPassed("CHSSL", st)) return;
      if (f) cmd = Commands()[static_cast<std::size_t>(idx - 1)][0];
    }
    if (cmd == 'a' || cmd == 's') {
      CHASL(r, line, we + 1, cmd, 7, st);
      if (ZkPassed("CHSSL", st)) return;
      continue;
    }
    if (cmd == '?') {
      CHHLP(line, ws + 1, clsdsc, actwrd, st);
      if (ZkPassed("CHSSL", st)) return;
      continue;
    }
    ZKTO("\n This is not one of the expected commands.", st);
    if (ZkPassed("CHSSL", st)) return;
    if (!recovery) return ZkStopWith("CHSSL", "E - Error in non-recovery mode", false, st);
    ZKTO(" Do you want a list of the legal commands?   [Y/n]", st);
    char ans = ' ';
    if (!ZkIsErr(st)) ANSCK(ans, " yn", st);
    if (ZkPassed("CHSSL", st)) return;
    // An empty answer counts as yes, as the capital Y in the prompt announces.
    if (ans == 'y' || ans == ' ') {
      CHHLP("? ", 2, clsdsc, actwrd, st);
      if (ZkPassed("CHSSL", st)) return;
    }
  }
  // Reached after q as well as f, so ch and nchtot are filled in both cases and the caller must
  // look at quit before using them. The list is rebuilt from the flags, which replaces the working
  // contents of ch.list.
  SSCTL('y', chflg, 1, v.nvar, v.varncp, 0, ch.ptr, v.mmaxli, v.mmaxliName, 0, ch.list, ch.nl, st);
  if (!ZkIsErr(st)) INTTOT(ch.ptr, v.nvar, nchtot, st);
  ZkPassed("CHSSL", st);
}

}  // namespace kx
