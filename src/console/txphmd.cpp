/*
 * Settles the sizes and layout of one text array, then either writes its how-much-data statement
 * with explanatory comments or reads that statement and checks it. TXPHMD follows this main path,
 * using TXHMDF to read and ZKCHMD, a front for ZKCHMD2, to compare sizes. Refused data comes back
 * as rwok false, while failures travel in st, so a caller has to look at both. TXORTR stands apart
 * and asks at the terminal for the order of the values.
 */
#include "console/txphmd.h"

#include <vector>

#include "console/txhmdf.h"
#include "subs/harout.h"
#include "subs/zkans.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// Size text "3x4" of n sizes in room characters.
bool SizeText(int n, const ZkDims7& s, std::size_t room, std::string& out, std::string& st) {
  std::string t(room, ' ');
  int used = 0;
  ZKCXSZ(n, std::span<const std::int32_t>(s.data(), 7), t, used, st);
  if (ZkIsErr(st)) return false;
  out = t.substr(0, static_cast<std::size_t>(used));
  return true;
}

void ToUnit(int unit, std::string_view fmt, const std::string& text, std::string& st) {
  ZKTOG('u', unit, fmt, "\\x", "\\x", text, " ", " ", 0, 0, 0, 0, st);
}

}  // namespace

// With knowsz the layout comes from the caller's sizes. A read from a file then replaces fsize and
// ndim with those of the statement, while dimord keeps what the caller's sizes gave. dftopt is an
// input when writing and is overwritten from the statement when reading a file.
void TXPHMD(char acttp, int txunit, char rqdtp, bool knowsz, bool alldim, std::string& dftopt,
            char sepch, bool soltab, bool sizeOne, const ZkDims7& sizes, TxLayout& lay,
            bool labels, bool& rwok, bool wrhead, std::string_view header, std::string_view lname,
            std::string& st) {
  rwok = true;
  lay = TxLayout();
  lay.read = acttp == 'r';
  lay.write = acttp == 'w';
  lay.terminal = txunit == 0;
  // A read from a file can learn its sizes from the statement. A write or terminal input has no
  // such source, so the sizes must be known beforehand.
  if (!knowsz && (lay.write || lay.terminal)) {
    ZkStopWith("TXPHMD", "E-Unexpected KNOWSZ", true, st);
    return;
  }
  if (knowsz) {
    lay.fsize = {1, 1, 1, 1, 1, 1, 1};
    lay.dimord = {0, 0, 0, 0, 0, 0, 0};
    lay.ndim = 0;
    if (!alldim) {
      for (int j = 0; j < 7; ++j) {
        const int s = sizes[static_cast<std::size_t>(j)];
        // Sizes of 1 are squeezed out, but 0 is kept so that an empty dimension stays visible.
        // Sizes 3,1,4,1,1,1,1 give fsize 3,4, dimord 1,3 and ndim 2.
        if (s >= 2 || s == 0) {
          lay.fsize[static_cast<std::size_t>(lay.ndim)] = s;
          lay.dimord[static_cast<std::size_t>(lay.ndim)] = j + 1;
          ++lay.ndim;
        }
      }
      if (lay.ndim == 0) lay.ndim = 1;
    } else {
      // With alldim the dimensions keep their places, and ndim is the last one whose size is 0 or
      // at least 2. Sizes 3,1,4,1,1,1,1 now give ndim 3.
      lay.ndim = 1;
      for (int j = 0; j < 7; ++j) {
        const int s = sizes[static_cast<std::size_t>(j)];
        lay.fsize[static_cast<std::size_t>(j)] = s;
        lay.dimord[static_cast<std::size_t>(j)] = j + 1;
        if (j >= 1 && (s >= 2 || s == 0)) lay.ndim = j + 1;
      }
    }
  }
  if ((lay.write && sizeOne) || (lay.read && lay.terminal)) {
    std::string sz;
    if (!SizeText(lay.ndim, lay.fsize, 40, sz, st)) return (void)PERET("TXPHMD");
    if (lay.write) ToUnit(txunit, "\n%s", " ! Showing this as an array of size " + sz, st);
    else ZKTOG('t', 0, "\n%s", "\\x", "\\x", " Expecting input of an array of size " + sz, " ", " ", 0, 0, 0, 0, st);
    if (ZkPassed("TXPHMD", st)) return;
  }
  if (lay.read && !lay.terminal) {
    TxHowMuch hm;
    char type = rqdtp;
    TXHMDF(txunit, true, type, hm, st);
    if (ZkPassed("TXPHMD", st)) return;
    // hmdok is true at the end of the file as well, so this case needs a test of its own.
    if (hm.eofnod) {
      ZKTO("\n There is no \"how much data\" information on the file.", st);
      if (ZkPassed("TXPHMD", st)) return;
      rwok = false;
      return;
    }
    if (!hm.hmdok) {
      rwok = false;
      return;
    }
    lay.fsize = hm.fsize;
    lay.ndim = hm.ndim;
    dftopt = hm.dftopt;
    if (knowsz) {
      bool same = false;
      ZKCHMD(sizes, lay.ndim, lay.fsize, same, lay.exact, st);
      if (ZkPassed("TXPHMD", st)) return;
      // same can be true with lay.exact false, when the sizes differ just by dimensions of 1; such
      // a read goes on.
      if (!same) {
        rwok = false;
        return;
      }
    }
  }
  // Agrees with ZKOARE, which puts 4 values on a line when it writes label lines and 5 otherwise.
  const std::string n = (labels && rqdtp == 'r') ? "4" : "5";
  if (lay.write && lay.ndim > 1) {
    std::string c;
    if (dftopt == "col" && !soltab) c = " ! (Entries are written one \"column\" at a time - maximum of " + n + " per line.)";
    else if (dftopt == "row" && !soltab) c = " ! (Entries are written one \"row\" at a time - maximum of " + n + " per line.)";
    else if (dftopt == "col") c = " ! Solutions in rows, each column is a different component (max of " + n + "/line),";
    else if (dftopt == "row") c = " ! Solutions in columns (max of " + n + "/line) - each row is a different component";
    else if (dftopt == "sso" && soltab) c = " ! Solutions in columns - each row is a different component";
    if (!c.empty()) {
      ToUnit(txunit, "\n%t", c, st);
      if (ZkPassed("TXPHMD", st)) return;
    }
  }
  if (lay.write && (dftopt == "sso" || (dftopt == "sse" && !labels)) && lay.ndim > 2 && !soltab) {
    // The first two dimensions form one matrix and the product of the rest counts the matrices:
    // 3x4x2x5 is announced as 10 matrices of size 3x4.
    long long cnt = 1;
    for (int k = 2; k < lay.ndim; ++k) cnt *= lay.fsize[static_cast<std::size_t>(k)];
    std::string sz;
    if (!SizeText(2, lay.fsize, 40, sz, st)) return (void)PERET("TXPHMD");
    ToUnit(txunit, "\n%t",
           " ! (The next array is shown as " + ZkIntText(static_cast<int>(cnt)) + " matrices - each of size " + sz + ".)", st);
    if (ZkPassed("TXPHMD", st)) return;
  }
  // A read is finished here, and an "sse" write gets its comments but no statement.
  if (lay.read || dftopt == "sse") return;
  std::string text = " ";
  // For "sso" the separator follows the last size too: 3 by 4 with a comma becomes " 3,4, real
  // spreadsheet".
  for (int k = 0; k < lay.ndim; ++k) {
    text += ZkIntText(lay.fsize[static_cast<std::size_t>(k)]);
    text += dftopt == "sso" ? sepch : ' ';
  }
  text += " real ";
  if (dftopt == "sso") text += "spreadsheet";
  else if (lay.ndim > 1) text += dftopt == "row" ? "row_order" : "col_order";
  if (!wrhead) {
    text += ";";
    ZKTOG('u', txunit, "\n", "\\x", "\\x", " ", " ", " ", 0, 0, 0, 0, st);
    if (!ZkIsErr(st)) ToUnit(txunit, "%t\n", text, st);
  } else {
    // With a header the statement takes two lines, and the closing semicolon moves to the second,
    // after the long name.
    text += " header \"" + ZkPad(header, 4) + "\" longname";
    ToUnit(txunit, "\n%t", text, st);
    int l = TBSLL(lname);
    // The bound at 0 matters because a negative length cast to size_t would become huge and take
    // in the whole name.
    std::string ln = ZkTrim(lname.substr(0, static_cast<std::size_t>(std::max(l, 0))));
    if (!ZkIsErr(st)) ToUnit(txunit, "%t\n", " \"" + ln + "\" ;", st);
  }
  ZkPassed("TXPHMD", st);
}

// One dimension has no order to choose, so it becomes "col" without a question. A blank answer
// counts as "row", the default named in the prompt. On an error dftopt keeps its old value.
void TXORTR(int ndim, std::string& dftopt, std::string& st) {
  if (ndim <= 1) {
    dftopt = "col";
    return;
  }
  ZKTO2("\n Are you going to input the data in row order [R] %s", "                       or in column order     [c] ?",
        "  (the default)", " ", 0, 0, st);
  char a = ' ';
  if (!ZkIsErr(st)) ANSCK(a, "rc ", st);
  if (ZkPassed("TXORTR", st)) return;
  dftopt = (a == 'r' || a == ' ') ? "row" : "col";
}

// Gives two grades of agreement: exact when the sizes match place by place, same when they match
// in order once sizes below 2 are dropped. Expected 3,1,4 against found 3,4 is same but not exact;
// 3,4 against 4,3 is neither, and a message is written.
void ZKCHMD2(const ZkDims7& expected, int nfound, ZkDims7& found, std::string_view noun, bool& same,
             bool& exact, std::string& st) {
  // Entries past nfound are set to 1 in the caller's own array, so it can be used as seven full
  // sizes afterwards.
  for (int j = std::max(nfound, 0); j < 7; ++j) found[static_cast<std::size_t>(j)] = 1;
  exact = true;
  for (int j = 0; j < 7; ++j) {
    if (j < nfound ? expected[static_cast<std::size_t>(j)] != found[static_cast<std::size_t>(j)]
                   : expected[static_cast<std::size_t>(j)] != 1)
      exact = false;
  }
  if (exact) {
    same = true;
    return;
  }
  std::vector<int> e, f;
  for (int j = 0; j < 7; ++j)
    if (expected[static_cast<std::size_t>(j)] >= 2) e.push_back(expected[static_cast<std::size_t>(j)]);
  for (int j = 0; j < nfound && j < 7; ++j)
    if (found[static_cast<std::size_t>(j)] >= 2) f.push_back(found[static_cast<std::size_t>(j)]);
  same = e == f;
  if (same) return;
  // The message shows the expected sizes without their 1s, but the found sizes as they stood in
  // the file.
  ZkDims7 es{1, 1, 1, 1, 1, 1, 1};
  for (std::size_t k = 0; k < e.size(); ++k) es[k] = e[k];
  std::string te, tf;
  if (!SizeText(static_cast<int>(e.size()), es, 20, te, st) || !SizeText(nfound, found, 20, tf, st)) {
    PERET("ZKCHMD2");
    return;
  }
  ZKTO2("\n Expecting %t of size %s but found", "\\x", noun, te, 0, 0, st);
  if (!ZkIsErr(st)) ZKTO2("     %t of size %s on the file.", "\\x", noun, tf, 0, 0, st);
  if (ZkIsErr(st)) PERET("ZKCHMD2");
}

void ZKCHMD(const ZkDims7& expected, int nfound, ZkDims7& found, bool& same, bool& exact,
            std::string& st) {
  ZKCHMD2(expected, nfound, found, "data", same, exact, st);
  if (ZkIsErr(st)) PERET("ZKCHMD");
}

}  // namespace kx
