/*
 * Leads the user through choosing variables and components out of a class, and returns the choice
 * as counts per variable plus a list of component numbers. CHSS is the centre: it shows the menu,
 * sends the answer to CHFEW, CHSOME, CHSSL or a direct copy, and repeats until the result is
 * acceptable. The interactive routes work on two flag strings, one character per component, which
 * are built from the class and turned back into counts and list at the end. CHSSL4 sits on top and
 * calls CHSS for the exogenous, endogenous and cumulative choices of a solution file. An error
 * status in st ends each routine early.
 */
#include "subs/chss.h"

#include "subs/runtime.h"

#include <algorithm>
#include <climits>

#include "subs/chai1v.h"
#include "subs/chssl.h"
#include "subs/prcmp.h"
#include "subs/rdcmp.h"
#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// Short form of ZKTOG for messages with at most two texts and two integers; the remaining text and
// both reals are passed as empty or zero.
void To(int unit, std::string_view m1, std::string_view m2, std::string_view t1,
        std::string_view t2, int i1, int i2, std::string& st) {
  ZKTOG('u', unit, m1, m2, "\\x", t1, t2, "", i1, i2, 0.f, 0.f, st);
}
std::string Name(const ZkChoiceVars& v, int i) {
  return ZkTrim(v.varnam[static_cast<std::size_t>(i - 1)]);
}
// Entry i is the number of components before that variable, as CHAI1V expects in vcoff. Component
// counts 3, 2, 4 give offsets 0, 3, 5.
std::vector<std::int32_t> Offsets(const ZkChoiceVars& v) {
  std::vector<std::int32_t> o(static_cast<std::size_t>(v.nvar), 0);
  std::int64_t sum = 0;
  for (int i = 0; i < v.nvar; ++i) {
    o[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(sum);
    sum += v.varncp[static_cast<std::size_t>(i)];
  }
  return o;
}
// The returned table only points into the arguments, so they must outlive it and must not be
// resized while it is in use. nchos is ch.ptr itself, which means that CHAI1V updates the chosen
// counts directly. Both flag strings start at offset 0 and use the default marks, 'y' for in the
// class and 'y' for chosen.
ZkChai ChaiOf(ZkChoiceVars& v, std::span<const std::int32_t> voffs, std::string_view clsdsc,
              std::string_view actwrd, const ZkSelection& cls, std::string& clsflg,
              std::string& chflg, ZkSelection& ch) {
  ZkChai t;
  t.nvar = v.nvar;
  t.vncp = v.varncp;
  t.varnam = &v.varnam;
  t.vcoff = voffs;
  t.eldesc = clsdsc;
  t.purpos = actwrd;
  t.mask = &clsflg;
  t.choice = &chflg;
  t.restr = true;
  t.nelig = cls.ptr;
  t.nchos = ch.ptr;
  t.llinew = v.llinew;
  return t;
}
// Appends variable iv to the order record unless it is there.
bool RecordOrder(ZkChoiceVars& v, int iv, std::string_view who, std::string& st) {
  for (int k = 0; k < v.ndvord; ++k)
    if (v.dvord[static_cast<std::size_t>(k)] == iv) return true;
  // Both the declared limit and the real size of dvord are tested, since either may be the smaller
  // one.
  if (v.ndvord + 1 > v.mxdvor || v.ndvord + 1 > static_cast<int>(v.dvord.size())) {
    ZkStopWith(who, "E-DVORD is too small", true, st);
    return false;
  }
  v.dvord[static_cast<std::size_t>(v.ndvord++)] = iv;
  return true;
}

// 'L' gets no label here because CHSS writes that entry itself, ahead of the others. An empty
// result means that the letter is skipped.
const char* BriefLabel(char c) {
  switch (c) {
    case 'a': return "A(ll)";
    case 'm': return "M(acros)";
    case 'n': return "N(one)";
    case '1': return "1(one)";
    case 'f': return "F(ew)";
    case 's': return "S(ome)";
    case 'w': return "W(hich)";
    default: return "";
  }
}

}  // namespace

void ZROPTR(int nvar, ZkSelection& ch) {
  for (int i = 0; i < nvar && i < static_cast<int>(ch.ptr.size()); ++i) ch.ptr[static_cast<std::size_t>(i)] = 0;
  ch.nl = 0;
}

// A macro here is a variable with exactly one component, which must also be in the class. Such a
// variable is chosen whole, so its count alone describes it and the list stays empty. A count of 0
// is left for the caller to deal with.
void MCPTR(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> clsptr,
           ZkSelection& ch, int& count) {
  ch.nl = 0;
  count = 0;
  for (int i = 0; i < nvar; ++i) {
    const bool macro = varncp[static_cast<std::size_t>(i)] == 1 && clsptr[static_cast<std::size_t>(i)] == 1;
    ch.ptr[static_cast<std::size_t>(i)] = macro ? 1 : 0;
    if (macro) ++count;
  }
}

// offset is the number of entries in cls.list that belong to earlier variables. Only a variable
// that is partly in the class has entries there; one that is wholly in it is described by its
// count. A variable with no component in the class is an error here, so callers must leave it out.
void AVLC(std::string_view clsdsc, const ZkChoiceVars& v, int i, const ZkSelection& cls,
          int offset, std::string& st) {
  const int nch = cls.ptr[static_cast<std::size_t>(i - 1)];
  const int nc = v.varncp[static_cast<std::size_t>(i - 1)];
  TSTLEI(1, nch, "E 1 110", st);
  if (!ZkIsErr(st)) TSTLEI(nch, nc, "E 1 120", st);
  if (ZkIsErr(st)) return PERETM("AVLC", st);
  const std::string name = Name(v, i);
  ZKTO(" ", st);
  if (ZkPassed("AVLC", st)) return;
  if (nch == nc) {
    const std::string d = ZkTrim(clsdsc);
    if (d.empty() || d == "original")
      To(0, " Variable '%t' has %i components.", "\\x", name, "", nc, 0, st);
    else
      To(0, " All %i components of variable '%t' are", "\n     %t.", name, clsdsc, nc, 0, st);
    if (ZkPassed("AVLC", st)) return;
  } else {
    To(0, " Just %i of the %i components of variable '%t' are",
       "\n   %t. These are components numbered:", name, clsdsc, nch, nc, st);
    if (!ZkIsErr(st)) PRCMP(0, cls.list, nch, offset, v.llinew, st);
    if (ZkPassed("AVLC", st)) return;
  }
  ZKTO(" ", st);
  ZkPassed("AVLC", st);
}

// offset moves on only past variables that are partly in the class, because the others have no
// entries in the list. With component counts 3, 5, 4 and class counts 2, 5, 1, the numbers for the
// third variable start at offset 2.
void WHICHC(int unit, const ZkChoiceVars& v, const ZkSelection& cls, std::string_view clsdsc,
            std::string& st) {
  TSTLEI(0, unit, "E 1 110", st);
  if (ZkIsErr(st)) return PERETM("WHICHC", st);
  int total = 0;
  INTTOT(cls.ptr, v.nvar, total, st);
  if (ZkPassed("WHICHC", st)) return;
  To(unit, "\n  TOTAL NUMBER OF %t VARIABLES IS %i.", "\n    THEY ARE AS FOLLOWS:\n", clsdsc, "",
     total, 0, st);
  if (ZkPassed("WHICHC", st)) return;
  int offset = 0;
  for (int i = 1; i <= v.nvar; ++i) {
    const int nch = cls.ptr[static_cast<std::size_t>(i - 1)];
    if (nch == 0) continue;
    const int nc = v.varncp[static_cast<std::size_t>(i - 1)];
    TSTLEI(0, nch, "E 1 110", st);
    if (!ZkIsErr(st)) TSTLEI(nch, nc, "E 1 120", st);
    if (ZkIsErr(st)) return PERETM("WHICHC", st);
    if (nch == nc) {
      To(unit, " All %i components of '%t'", "\\x", Name(v, i), "", nch, 0, st);
    } else {
      To(unit, " Just %i of the %i components of '%t'", " -- namely components:", Name(v, i), "",
         nch, nc, st);
      if (!ZkIsErr(st)) PRCMP(unit, cls.list, nch, offset, v.llinew, st);
      offset += nch;
    }
    if (ZkPassed("WHICHC", st)) return;
  }
}

// Asks for a count from 1 to inClass, then for that many component numbers, which go into list
// with base as the starting offset. The numbers are not compared with the class here; CHAI1V does
// that afterwards. The answer "no" gives ok 0 without an error status, and the caller then asks
// again.
void CHGCN(std::string_view name, int inClass, std::string_view actwrd,
           std::span<std::int32_t> list, std::string_view capName, int base, int llinew,
           int& count, int& ok, std::string& st) {
  ok = 0;
  To(0, "\n Type in the NUMBER of components of '%t' you", " wish to set %t.", name, actwrd, 0, 0,
     st);
  if (!ZkIsErr(st)) ZKBET(1, inClass, count, st);
  if (!ZkIsErr(st))
    To(0, "\n Type in the %i ACTUAL COMPONENT(S) of '%t' you", " wish to set %t.", name, actwrd,
       count, 0, st);
  if (ZkPassed("CHGCN", st)) return;
  std::string answer;
  RDCMP(list, capName, count, base, llinew, answer, st);
  if (ZkPassed("CHGCN", st)) return;
  ok = answer == "no" ? 0 : 1;
}

// Chooses whole vectors by name, taking from each the components that are in the class. numcho
// fixes how many names are read, and 0 means that the user is asked. One bad name gives up the
// entire attempt with ok 0, and the names typed before it must be entered again. The caller must
// clear chflg and ch.ptr first.
void CHFEW(ZkChoiceVars& v, std::span<const std::int32_t> voffs, const ZkSelection& cls,
           ZkSelection& ch, std::string& clsflg, std::string& chflg, std::string_view clsdsc,
           std::string_view actwrd, int numcho, int& ok, std::string& st) {
  ok = 0;
  const int nameLen = v.varnam.empty() ? 0 : static_cast<int>(v.varnam[0].size());
  TSTLEI(nameLen, 80, "E 1 110", st);
  if (ZkIsErr(st)) return PERETM("CHFEW", st);
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkPassed("CHFEW", st)) return;
  if (v.kdvord) v.ndvord = 0;
  int n = numcho;
  if (numcho < 0) return ZkStopWith("CHFEW", "E-Unexpected NUMCHO", true, st);
  if (numcho == 0) {
    int avail = 0;
    // Only variables with something in the class count towards the upper limit offered to the
    // user.
    for (int i = 0; i < v.nvar; ++i)
      if (cls.ptr[static_cast<std::size_t>(i)] > 0) ++avail;
    To(0, "\n  Type in the NUMBER of %t vector variables you", "\n   wish to be %t.", clsdsc,
       actwrd, 0, 0, st);
    if (!ZkIsErr(st)) ZKBET(1, avail, n, st);
    if (ZkPassed("CHFEW", st)) return;
  }
  if (n >= 2) {
    To(0, "\n  Type in the %i NAMES of the vectors you want", "\n   to be %t    (one per line).",
       actwrd, "", n, 0, st);
    if (ZkPassed("CHFEW", st)) return;
  }
  ZkChai t = ChaiOf(v, voffs, clsdsc, actwrd, cls, clsflg, chflg, ch);
  auto reject = [&]() {
    ok = 0;
    if (!recovery) ZkStopWith("CHFEW", "E - Error in non-recovery mode", false, st);
  };
  for (int k = 1; k <= n; ++k) {
    const char* word = n == 1 ? " " : k == 1 ? " first " : k == n ? " last " : " next ";
    To(0, " Enter the NAME of the%svector to be %t.", "\\x", word, actwrd, 0, 0, st);
    if (ZkPassed("CHFEW", st)) return;
    std::string answer;
    ZKINCS(answer, st, static_cast<std::size_t>(std::max(nameLen, 1)));
    if (ZkPassed("CHFEW", st)) return;
    int ivar = 0, nnew = 0, nalrdy = 0, chok = 0;
    // With 'a' the list is not read, so a dummy entry is enough.
    const std::int32_t none[1] = {0};
    CHAI1V(t, answer, 'a', ivar, 0, 0, none, nnew, nalrdy, chok, st);
    if (ZkPassed("CHFEW", st)) return;
    if (chok == 0) return reject();
    // CHAI1V already refuses a vector that has components but none in the class. This test catches
    // a vector without any components, which CHAI1V accepts with zero picks.
    if (ch.ptr[static_cast<std::size_t>(ivar - 1)] == 0) {
      To(0, "\n   No components of '%t' are %t.", "\\x", Name(v, ivar), actwrd, 0, 0, st);
      if (ZkPassed("CHFEW", st)) return;
      return reject();
    }
    // Since vectors are chosen whole and the flags start out clear, a component that was already
    // marked means that the same name was typed before.
    if (nalrdy > 0) {
      To(0, "\n   This is a repetition since vector '%t' has\n", "    already been chosen to be %t.",
         Name(v, ivar), actwrd, 0, 0, st);
      if (ZkPassed("CHFEW", st)) return;
      return reject();
    }
    // Names are recorded in the order typed. No search for duplicates is needed, as a repeated
    // name has been rejected above.
    if (v.kdvord) {
      if (v.ndvord + 1 > v.mxdvor || v.ndvord + 1 > static_cast<int>(v.dvord.size()))
        return ZkStopWith("CHFEW", "E-DVORD is too small", true, st);
      v.dvord[static_cast<std::size_t>(v.ndvord++)] = ivar;
    }
  }
  ok = 1;
}

// Goes through the variables in order and asks for each one that has components in the class
// whether all, some or none are wanted. Unlike CHFEW, a refused answer repeats the question for
// that variable only. This works because CHAI1V writes no marks when it refuses a request.
void CHSOME(ZkChoiceVars& v, std::span<const std::int32_t> voffs, std::string_view clsdsc,
            std::string_view actwrd, const ZkSelection& cls, ZkSelection& ch,
            std::string& clsflg, std::string& chflg, int& ok, std::string& st) {
  ok = 0;
  bool recovery = true, full = true;
  ZKREC(recovery, st);
  if (!ZkIsErr(st)) ZKFPRT(full, st);
  if (!ZkIsErr(st)) ZKTO1("\n What follows is a list of all the %t variables.", clsdsc, 0, st);
  if (ZkPassed("CHSOME", st)) return;
  if (!full) {
    To(0, "   In each case enter A(ll)/S(ome)/N(one)/W(hich) to ", "say which \n     are to be %t.",
       actwrd, "", 0, 0, st);
  } else {
    ZKTO1("\n In each case type:     a, s or n     and RETURN\n%s",
          " depending on whether you wish  ALL, SOME or NONE  of the", 0, st);
    if (!ZkIsErr(st))
      To(0, " %t components of this variable to", "\n  be %t.", clsdsc, actwrd, 0, 0, st);
    if (!ZkIsErr(st))
      ZKTO1(" (Alternatively, type:   w   and RETURN  to find out %s", " which are the ", 0, st);
    if (!ZkIsErr(st)) ZKTO1("  %t components of this variable.", clsdsc, 0, st);
  }
  if (!ZkIsErr(st)) ZKTO(" ", st);
  if (ZkPassed("CHSOME", st)) return;
  ZkChai t = ChaiOf(v, voffs, clsdsc, actwrd, cls, clsflg, chflg, ch);
  // The span is held to the smaller of the real size and mmaxli, and a negative mmaxli counts as
  // 0.
  std::span<std::int32_t> list(ch.list.data(), std::min<std::size_t>(ch.list.size(), static_cast<std::size_t>(std::max(v.mmaxli, 0))));
  int partOffset = 0;  // class-list entries of earlier variables only partly in the class
  for (int i = 1; i <= v.nvar; ++i) {
    const std::size_t ix = static_cast<std::size_t>(i - 1);
    const int inClass = cls.ptr[ix];
    const int nc = v.varncp[ix];
    // The offset is saved before this variable's own entries are added, so AVLC starts at its
    // first number. Class counts 2, 5, 1 out of 3, 5, 4 components give offsets 0, 2, 2.
    const int myOffset = partOffset;
    if (inClass > 0 && inClass < nc) partOffset += inClass;
    if (inClass == 0) {
      ch.ptr[ix] = 0;
      continue;
    }
    const std::string name = Name(v, i);
    ZKTO1("%t", name, 0, st);
    if (ZkPassed("CHSOME", st)) return;
    char answer = ' ';
    ANSCK(answer, "asnw", st);
    if (ZkPassed("CHSOME", st)) return;
    for (;;) {
      // Showing the list is not an answer, so the question is put again and the new letter goes
      // round the loop.
      if (answer == 'w') {
        AVLC(clsdsc, v, i, cls, myOffset, st);
        if (!ZkIsErr(st))
          To(0, " Now enter a response  (a/s/n) ", " for variable '%t'.", name, "", 0, 0, st);
        if (!ZkIsErr(st)) ANSCK(answer, "asnw", st);
        if (ZkPassed("CHSOME", st)) return;
        continue;
      }
      if (answer == 'n') {
        ch.ptr[ix] = 0;
        ok = 1;
        break;
      }
      int ivar = 0, nnew = 0, nalrdy = 0, chok = 0;
      if (answer == 'a') {
        const std::int32_t none[1] = {0};
        CHAI1V(t, name, 'a', ivar, 0, 0, none, nnew, nalrdy, chok, st);
      } else {
        int count = 0, gok = 0;
        // The typed numbers are stored after the first nvar entries of the list, which CHSS has
        // filled with the variable offsets. CHAI1V must therefore be given the same v.nvar as its
        // offset.
        CHGCN(name, inClass, actwrd, list, v.mmaxliName, v.nvar, v.llinew, count, gok, st);
        if (!ZkIsErr(st) && gok)
          CHAI1V(t, name, 's', ivar, v.nvar, count, list, nnew, nalrdy, chok, st);
      }
      if (ZkPassed("CHSOME", st)) return;
      if (chok) {
        // CHAI1V finds the variable by name, so this makes sure that the marks went to the
        // variable being asked about.
        TSTEQI(ivar, i, "E 1 200", st);
        if (ZkIsErr(st)) return PERETM("CHSOME", st);
        break;
      }
      if (!recovery) return ZkStopWith("CHSOME", "E - Error in non-recovery mode", false, st);
      RtNoteRefused();
      To(0, " Please enter the information for ", "variable '%t' again.", name, "", 0, 0, st);
      if (!ZkIsErr(st))
        ZKTO1(" Begin by entering again the %s", "response (a/s/n/w) for this variable.", 0, st);
      if (!ZkIsErr(st)) ANSCK(answer, "asnw", st);
      if (ZkPassed("CHSOME", st)) return;
    }
  }
  ok = 1;
}

// anschoice holds the letters the user may pick from. With two or more a menu is shown; a single
// letter is taken as the answer without asking for it. A zero total is accepted only if 'n' is
// among the letters. The result is in ch and nchtot: the direct answers 'a', 'n' and 'm' do not
// write chflg, so callers must not read the choice from there.
void CHSS(ZkChoiceVars& v, std::string_view clsdsc, std::string_view actwrd,
          std::string_view anschoice, const ZkSelection& cls, ZkSelection& ch, int& nchtot,
          std::string& clsflg, std::string& chflg, std::string& st) {
  const std::string_view glob = "amn1fsLw";
  for (char c : anschoice)
    if (glob.find(c) == std::string_view::npos)
      return ZkStopWith("CHSS", "E--UNEXPECTED CHOICE IN GLOBANSCHOICE", false, st);
  auto has = [&](char c) { return anschoice.find(c) != std::string_view::npos; };
  // A single 'a', 'n' or 'm' needs no input, so the heading and the closing total are left out for
  // it.
  const bool heading = anschoice.size() > 1 || (anschoice.size() == 1 && std::string_view("1fs").find(anschoice[0]) != std::string_view::npos);
  bool recovery = true;
  ZKREC(recovery, st);
  if (ZkPassed("CHSS", st)) return;
  if (static_cast<int>(ch.list.size()) < v.mmaxli) ch.list.resize(static_cast<std::size_t>(v.mmaxli), 0);
  int classTotal = 0;
  INTTOT(cls.ptr, v.nvar, classTotal, st);
  if (ZkPassed("CHSS", st)) return;
  const std::vector<std::int32_t> voffs = Offsets(v);

  for (;;) {
    // Each round starts with an empty order record, so names from a rejected attempt do not stay
    // in it.
    if (v.kdvord) v.ndvord = 0;
    if (heading) {
      To(0, "\n   CHOICE OF WHICH %t VARIABLES YOU WANT", "\n                TO BE %t.", clsdsc,
         actwrd, 0, 0, st);
      if (ZkPassed("CHSS", st)) return;
    }
    // An empty anschoice leaves a blank, which matches none of the letters tested below and ends
    // up at CHSSL, as 'L' does.
    char answer = anschoice.empty() ? ' ' : anschoice[0];
    if (anschoice.size() > 1) {
      bool full = true;
      ZKFPRT(full, st);
      if (!ZkIsErr(st)) ZKTO(" Make ONE of the following choices:", st);
      if (ZkPassed("CHSS", st)) return;
      if (!full) {
        // len follows the length of line so that it can be tested against the limits before
        // printing. For the letters "anL" it is 2 + 22 + 6 + 7 = 37.
        std::string line = "  ";
        int len = 2;
        if (has('L')) {
          line += "L(ists - the default) ";
          len += 22;
        }
        for (char c : anschoice) {
          std::string_view lab = BriefLabel(c);
          if (lab.empty()) continue;
          line += std::string(lab) + " ";
          len += static_cast<int>(lab.size()) + 1;
        }
        INCPAR(len, v.llinew, "LLINEW in CHSS", st);
        if (!ZkIsErr(st)) INCPAR(len, 79, "LLTMPL in CHSS", st);
        if (!ZkIsErr(st)) ZKTO1("%t", line, 0, st);
        if (ZkPassed("CHSS", st)) return;
      } else {
        // The lists entry comes first wherever 'L' stands in anschoice; the loop below skips that
        // letter and prints the others in their given order.
        if (has('L'))
          To(0, "  L     LISTS of %s", "\n         components are to be %t.",
             "variables, all or some of whose", actwrd, 0, 0, st);
        for (char c : anschoice) {
          if (ZkIsErr(st)) break;
          switch (c) {
            case 'a': To(0, "  a     ALL components of ALL\b ", "%t \n         variables to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case 'm': To(0, "  m     All %t MACRO", "\n           variables to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case 'n': To(0, "  n     NO %t", "\n           variables to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case '1': To(0, "  1     All components of ONE\b ", "%t \n         variable to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case 'f': To(0, "  f     All components of a FEW\b ", "%t \n         variables to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case 's': To(0, "  s     SOME components of SOME\b ", "%t \n         variables to be %t.", clsdsc, actwrd, 0, 0, st); break;
            case 'w': To(0, "  w     WHICH are the %t variables.", " ", clsdsc, "", 0, 0, st); break;
            default: break;
          }
        }
        if (!ZkIsErr(st))
          ZKTO(has('L') ? " Enter your choice now. ('L' is the default.)" : " Enter your choice now.", st);
        if (ZkPassed("CHSS", st)) return;
      }
      std::string allowed(anschoice);
      // A blank reply is allowed only when lists are on offer, and is turned into 'L' once it has
      // been read.
      if (has('L')) allowed += ' ';
      TSTLEI(static_cast<int>(allowed.size()), 20, "E 1 133", st);
      if (ZkIsErr(st)) return PERETM("CHSS", st);
      ANSCK(answer, allowed, st);
      if (ZkPassed("CHSS", st)) return;
      if (answer == ' ') answer = 'L';
    }

    bool rejected = false;
    if (answer == 'w') {
      WHICHC(0, v, cls, clsdsc, st);
      if (!ZkIsErr(st))
        To(0, "\n You will now be asked again to choose the", "\n      %t variables.", actwrd, "", 0,
           0, st);
      if (ZkPassed("CHSS", st)) return;
      // A one-letter answer text would show the list again without end.
      if (anschoice.size() <= 1) return ZkStopWith("CHSS", "E-No components to choose in this class", false, st);
      continue;
    }
    if (answer == 'a') {
      EQPTR(v.nvar, cls.ptr, cls.nl, cls.list, ch.ptr, ch.nl, ch.list);
    } else if (answer == 'n') {
      ZROPTR(v.nvar, ch);
    } else if (answer == 'm') {
      int count = 0;
      MCPTR(v.nvar, v.varncp, cls.ptr, ch, count);
      if (count == 0) {
        ZKTO1("\n  None of the %t variables are macros.", clsdsc, 0, st);
        if (ZkPassed("CHSS", st)) return;
        // Nothing is read for a one-letter answer text: asking again cannot help.
        if (anschoice.size() <= 1) return ZkStopWith("CHSS", "E-No components to choose in this class", false, st);
        rejected = true;
      }
    } else {
      // The interactive answers need one flag per component. The class is written into clsflg as
      // 'y' and 'n' first, because CHAI1V looks there to see what may be chosen.
      int total = 0;
      INTTOT(v.varncp, v.nvar, total, st);
      if (!ZkIsErr(st)) SSLTC('y', 'n', cls.ptr, cls.list, v.varncp, total, v.nvar, clsflg, 1, st);
      if (ZkPassed("CHSS", st)) return;
      if (total > static_cast<int>(chflg.size())) {
        TSTLEI(total, static_cast<int>(chflg.size()), "E 1 110", st);
        return PERETM("CHSS", st);
      }
      // Flags and counts are cleared in each round. CHAI1V adds to the counts and reports marks it
      // finds as already chosen, so leftovers of a rejected attempt would spoil both.
      std::fill(chflg.begin(), chflg.begin() + total, 'n');
      std::fill(ch.ptr.begin(), ch.ptr.begin() + v.nvar, 0);
      INCPAR(v.nvar, v.mmaxli, v.mmaxliName, st);
      if (ZkPassed("CHSS", st)) return;
      std::copy(voffs.begin(), voffs.end(), ch.list.begin());
      // CHSSL reports giving up through quit and is not passed ok, so ok must start at 1 for that
      // route to be accepted.
      int ok = 1, quit = 0, ntot = 0;
      if (answer == '1' || answer == 'f')
        CHFEW(v, voffs, cls, ch, clsflg, chflg, clsdsc, actwrd, answer == '1' ? 1 : 0, ok, st);
      else if (answer == 's')
        CHSOME(v, voffs, clsdsc, actwrd, cls, ch, clsflg, chflg, ok, st);
      else
        CHSSL(v, cls, clsflg, clsdsc, actwrd, quit, ntot, ch, chflg, st);
      if (ZkPassed("CHSS", st)) return;
      if (ok == 0 || quit == 1) {
        rejected = true;
      } else {
        // Until now ch.list has served as work space for offsets and typed numbers. The final
        // counts and list are made here from the flags.
        SSCTL('y', chflg, 1, v.nvar, v.varncp, 0, ch.ptr, v.mmaxli, v.mmaxliName, 0, ch.list, ch.nl,
              st);
        if (ZkPassed("CHSS", st)) return;
      }
    }

    if (!rejected) {
      INTTOT(ch.ptr, v.nvar, nchtot, st);
      if (ZkPassed("CHSS", st)) return;
      if (heading) {
        To(0, "\n  Total number (of components) chosen to", "\n   be %t is %i.", actwrd, "", nchtot,
           0, st);
        if (ZkPassed("CHSS", st)) return;
      }
      // Answering 'n' for each variable under 's' can also lead to a total of zero, even though
      // 'n' was not on the menu.
      if (!has('n') && nchtot == 0) {
        ZKTO("This is not a valid choice since there must be at least one.", st);
        if (ZkPassed("CHSS", st)) return;
        // Asking again could never succeed: nothing is read, or the class is empty.
        if (anschoice.size() <= 1 || classTotal == 0)
          return ZkStopWith("CHSS", "E-No components to choose in this class", false, st);
        RtNoteRefused();
        ZKTO("   Please choose again. ", st);
        if (ZkPassed("CHSS", st)) return;
        continue;
      }
      ZKTO(" ", st);
      if (ZkPassed("CHSS", st)) return;
      // For 'a', 'm' and 's' the order is simply that of the variables. For '1' and 'f' CHFEW has
      // recorded the names as typed, so the record must not be rebuilt here.
      if (v.kdvord) {
        if (answer == 'n') {
          v.ndvord = 0;
        } else if (answer == 'a' || answer == 'm' || answer == 's') {
          v.ndvord = 0;
          for (int i = 1; i <= v.nvar; ++i)
            if (ch.ptr[static_cast<std::size_t>(i - 1)] > 0 && !RecordOrder(v, i, "CHSS", st)) return;
        }
      }
      return;
    }
    RtNoteRefused();
    ZKTO("\n Please make your choice again.", st);
    if (ZkPassed("CHSS", st)) return;
    if (!recovery) return ZkStopWith("CHSS", "E-Unexpected input in non-recovery mode", false, st);
  }
}

// First settles which kind of solution is wanted (solknd) and what to do with individual columns
// (indcho), then makes the matching choices through CHSS. With contnt 0 the user is asked; any
// other value prints a summary of the contents and takes whatever is available, overwriting
// in.itbchoice. Totals of choices that are not made stay 0. clsflg and chflg are shared work space
// for all the CHSS calls, so they do not describe the three results separately.
void CHSSL4(ZkSolChoiceIn& in, char& solknd, char& indcho, ZkChoiceVars& v,
            const ZkSelection& exo, const ZkSelection& eni, const ZkSelection& cum,
            ZkSelection& exc, ZkSelection& enc, ZkSelection& cuc, std::string& clsflg,
            std::string& chflg, int& nexcto, int& nencto, int& ncucto, std::string& st) {
  std::fill(exc.ptr.begin(), exc.ptr.end(), 0);
  std::fill(enc.ptr.begin(), enc.ptr.end(), 0);
  std::fill(cuc.ptr.begin(), cuc.ptr.end(), 0);
  nexcto = nencto = ncucto = 0;
  const std::string itb = ZkTrim(in.itbchoice);
  if (itb != "it" && itb != "b" && itb != "its" && itb != "i" && itb != "t")
    return ZkStopWith("CHSSL4", "E--UNEXPECTED ITBCHOICE", false, st);
  const bool both = in.indavl == 'y' && in.cumans != 'n';
  const bool indOnly = in.indavl == 'y' && in.cumans == 'n';
  const bool cumOnly = in.indavl != 'y' && in.cumans != 'n';
  const bool none = in.indavl == 'n' && in.cumans == 'n';
  const bool dialogue = in.contnt == 0;
  auto pass = [&]() { return ZkPassed("CHSSL4", st); };
  if (dialogue) {
    if (both) {
      To(0, "\n Both INDIVIDUAL column solutions and", "\\x", "", "", 0, 0, st);
      if (!ZkIsErr(st)) ZKTO1("  cumulative solution(s) (i.e. TOTALS and SUBTOTALS)%s", "  are available", 0, st);
      if (!ZkIsErr(st)) ZKTO("   in this SOLUTION file.", st);
      if (pass()) return;
      // A one-letter itbchoice settles the kind without a question. "it" and "its" bring up the
      // menu, and only "its" offers new subtotals.
      if (itb == "b" || itb == "i" || itb == "t") {
        solknd = itb[0];
      } else {
        ZKTO(" CHOICE           MEANING", st);
        if (!ZkIsErr(st)) ZKTO1("   t       Print TOTAL/SUBTOTALS already stored on the %s", "Solution File", 0, st);
        if (!ZkIsErr(st)) ZKTO1("   i       Print INDIVIDUAL COLUMN solutions already on the %s", "Solution file", 0, st);
        if (!ZkIsErr(st) && itb == "its")
          To(0, "   s       SETUP and print new SUBTOTALS from the individual ",
             "column\n             solutions already on the Solution File", "", "", 0, 0, st);
        if (!ZkIsErr(st)) ZKTO("  Please enter your choice now.", st);
        char a = ' ';
        if (!ZkIsErr(st)) ANSCK(a, itb == "its" ? "tis" : "ti", st);
        if (pass()) return;
        if (a == 'i') {
          solknd = 'i';
          indcho = 'i';
        } else if (a == 's') {
          // New subtotals are made from individual columns, so the kind is 'i' and only indcho
          // tells them apart from plain printing.
          solknd = 'i';
          indcho = 's';
        } else {
          solknd = 't';
          indcho = 'n';
        }
      }
    }
    if (indOnly) {
      ZKTO1("\n Only INDIVIDUAL column solutions are available \n%s", "   in this SOLUTION file.", 0, st);
      if (pass()) return;
      solknd = 'i';
    }
    if (cumOnly) {
      ZKTO1("\n Only cumulative solutions (i.e. TOTALS and SUBTOTALS)%s", " are available", 0, st);
      if (!ZkIsErr(st)) ZKTO("   in this SOLUTION file.", st);
      if (pass()) return;
      solknd = 't';
    }
    if (none) return ZkStopWith("CHSSL4", "E--NO SOLUTIONS AVAILABLE", false, st);
  } else {
    ZKTO1("\n" + std::string(55, '+') + "%s", std::string(10, '+'), 0, st);
    if (!ZkIsErr(st)) ZKTO("  Contents of Solution File :", st);
    if (!ZkIsErr(st)) ZKTO1("%s", std::string(65, '+'), 0, st);
    if (pass()) return;
    if (both) {
      ZKTO("\n Both INDIVIDUAL column solutions and cumulative", st);
      if (!ZkIsErr(st)) ZKTO1("  solutions (i.e. TOTALS and SUBTOTALS) %s", "are available", 0, st);
      solknd = 'b';
      in.itbchoice = "b";
    }
    if (indOnly) {
      ZKTO("\n Only INDIVIDUAL column solutions are available.", st);
      solknd = 'i';
      in.itbchoice = "i";
    }
    if (cumOnly) {
      ZKTO1("\n Only cumulative solutions (i.e. TOTALS %s", "and SUBTOTALS) are available.", 0, st);
      solknd = 't';
      in.itbchoice = "t";
    }
    if (pass()) return;
    if (none) {
      ZKTO("\n No solutions are available.", st);
      if (pass()) return;
      return ZkStopWith("CHSSL4", "E--NO SOLUTIONS AVAILABLE", false, st);
    }
  }

  const int savedKd = v.kdvord;
  if (solknd == 'i' || solknd == 'b') {
    if (in.indaut == 'a') {
      indcho = 'i';
    } else if (dialogue) {
      // indcho is still blank if the menu above was not shown; a value already set by that menu or
      // by the caller is kept.
      if (indcho == ' ') {
        ZKTO(" CHOICE           MEANING", st);
        if (!ZkIsErr(st)) ZKTO1("   i       Print individual column solutions already on the %s", "Solution file", 0, st);
        if (!ZkIsErr(st))
          To(0, "   s       Setup and print new subtotals from the individual ",
             "column\n             solutions already on the Solution File", "", "", 0, 0, st);
        if (!ZkIsErr(st)) ZKTO("  Please enter your choice now.", st);
        if (!ZkIsErr(st)) ANSCK(indcho, "is", st);
        if (pass()) return;
      }
    } else {
      // When only the contents are reported, no individual columns are chosen, and both of their
      // totals remain 0.
      indcho = 'n';
    }
    if (indcho == 'i' || indcho == 's') {
      const bool subt = indcho == 's';
      // Order recording is off during the exogenous choice, so that the record is left for the
      // endogenous variables. The flag is put back before the status is tested, which restores it
      // on an error return too.
      v.kdvord = false;
      // For subtotals the text is "a", so the whole exogenous class is taken without a question.
      CHSS(v, "individually-retained exogenous", subt ? "subtotal variables" : in.exoact,
           subt ? "a" : in.exocho, exo, exc, nexcto, clsflg, chflg, st);
      v.kdvord = savedKd;
      if (pass()) return;
      if (!subt && dialogue && in.exocho == "a") {
        ZKTO("\n All individually-retained exogenous columns kept.", st);
        if (pass()) return;
      }
      CHSS(v, "individually-retained endogenous", subt ? "printed in subtotal columns" : in.eniact,
           in.enicho, eni, enc, nencto, clsflg, chflg, st);
      if (pass()) return;
      if ((subt || dialogue) && in.enicho == "a") {
        ZKTO("\n All individually-retained endogenous variables kept.", st);
        if (pass()) return;
      }
    }
  }
  // With kind 'b' this choice follows the individual ones. If order recording is on, CHSS empties
  // the record again, and it ends up describing the cumulative choice only.
  if (solknd == 't' || solknd == 'b') {
    CHSS(v, "cumulatively-retained endogenous", in.cumact, in.cumcho, cum, cuc, ncucto, clsflg,
         chflg, st);
    if (pass()) return;
    if (dialogue && in.cumcho == "a") {
      ZKTO("\n All cumulatively-retained endogenous variables kept.", st);
      if (pass()) return;
    }
  }
}

}  // namespace kx
