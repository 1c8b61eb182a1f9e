/*
 * Parses the free-format "amount of data" heading that precedes an array in a text file, from its
 * sizes to the closing semicolon, which may be spread over several lines. An outer loop fetches
 * lines and an inner one takes words from them; flags declared outside both loops remember what
 * has been seen and what must come next, so a keyword and its value may stand on different lines.
 * A grammar fault ends both loops and has the help text printed before its message, while other
 * failures write their own messages first. Both then meet in one closing section, which marks the
 * result unusable.
 */
#include "console/txhmdf.h"

#include "platform/textutil.h"
#include "subs/clas.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkinc.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

constexpr const char* kTxhmdfMe = "TXHMDF";


// key is in lower case.
bool Keyword(std::string_view word, std::string_view key) { return LowerAscii(word) == key; }

// Shows the part of the syntax that fits the type: 'c' leaves out the numeric form, 'r' and 'i'
// leave out the strings form, and another letter gets both. Each message is sent only while st
// holds no error, so the first failed write silences the rest.
void HelpText(char rqdtp, std::string& st) {
  if (rqdtp != 'c') {
    ZKTO2(" For real or integer data, the expected format is",
          "\n   <sizes>  <type>  <order>  <header>  <longname> ; \n %s",
          " where <sizes> is a list of 1 to 7 positive integers,", " ", 0, 0, st);
    if (!ZkIsErr(st))
      ZKTO2("        <type> is either 'real' or 'integer', and", "\n        <order> is either 'row_order', %s",
            "'col_order' or 'spreadsheet'.", " ", 0, 0, st);
  }
  if (rqdtp != 'r' && rqdtp != 'i') {
    if (!ZkIsErr(st))
      ZKTO2(" For character string data, the expected format is",
            "\n   <n1>  strings length <n2>  <header> <longname> ; \n %s %s",
            "      where <n1> and <n2> are positive integers specifying", "respectively", 0, 0, st);
    if (!ZkIsErr(st)) ZKTO("     the number of strings and the length of each string.", st);
  }
  if (!ZkIsErr(st))
    ZKTO2("  <header> and <longname> are optional.",
          "\n They take the form HEADER \"....\" and %s.", "LONGNAME \".....\" respectively", " ", 0,
          0, st);
  if (!ZkIsErr(st)) ZKTO(" In all cases a semicolon ';' is required at the end.", st);
  if (!ZkIsErr(st)) ZKTO(" Detailed syntax and examples are in ZKD-4, Chapter 6.", st);
}

}  // namespace

// With chktp, rqdtp is the caller's required type and is only compared; without it, rqdtp receives
// the type found, or 'x' on failure. Callers must look at st before hm.hmdok: the early returns
// after an error in st leave hmdok as the reset below set it.
void TXHMDF(int actun, bool chktp, char& rqdtp, TxHowMuch& hm, std::string& st,
            const TxSetSearch* search) {
  if (actun == 0) {
    ZkStopWith("TXHMDF", "E-Unexpected ACTUN", true, st);
    return;
  }
  // Nothing from an earlier call may survive in hm, since ndim is counted up from its reset value
  // and eofnod decides how an end of file is treated.
  hm = TxHowMuch();
  hm.dftopt = "xxx";
  bool typeSeen = false, orderSeen = false, hdrSeen = false, lnSeen = false;
  bool hdrExp = false, lnExp = false, coefExp = false;
  int stringsStage = 0;  // 1: "length" expected, 2: its integer
  char typeFound = 'r';
  std::string line;
  // Setting fault or failed is what stops both loops. Use fault for text still to be printed after
  // the help, and failed when the message is already out.
  std::string fault;   // a grammar fault (help text first)
  bool failed = false; // any failure, its messages written
  // A false result means either an error in st or a mismatch with failed set. Callers therefore
  // test st first and return, and otherwise break so that the closing section runs.
  auto checkType = [&](char t) -> bool {
    typeFound = t;
    if (!chktp) {
      rqdtp = t;
      return true;
    }
    int same = 0;
    ZKCDT(rqdtp, t, same, st);
    if (ZkIsErr(st)) return false;
    if (!same) failed = true;
    return same != 0;
  };
  while (!failed && fault.empty()) {
    int rc = RtReadLine(actun, line);
    if (rc == kRtEof) {
      // eofnod is cleared at the first word, so an end of file met after nothing but blank lines
      // returns quietly with it still set. Once a heading has begun, the same end of file is a
      // failure.
      if (hm.eofnod) return;
      ZKTO1("\n  End of file reached unexpectedly while reading %s", "data from a text file.", 0, st);
      if (ZkPassed(kTxhmdfMe, st)) return;
      failed = true;
      break;
    }
    if (rc != 0) {
      ZKTO1("\n  There was an error reading %s", "data from a text file.", 0, st);
      if (ZkPassed(kTxhmdfMe, st)) return;
      failed = true;
      break;
    }
    if (line.size() > 512) line.resize(512);
    std::string raw = line;
    int len = 0;
    ZKISEX(line, len);
    // Columns 501 to 512 may hold blanks only. A heading with text there is refused instead of
    // being parsed with its tail missing.
    if (len > 500 && !ZkTrim(line.substr(500, 12)).empty()) {
      ZKTO1("\n %s", raw, 0, st);
      if (!ZkIsErr(st))
        ZKTO2("\n \\%\\% Unable to read the file since the \n%s",
              "\n  Please modify the file to break this line %s",
              " above line from the file has more than 500 characters.", "into shorter lines.", 0, 0, st);
      if (ZkPassed(kTxhmdfMe, st)) return;
      failed = true;
      break;
    }
    if (len == 0) continue;
    const std::string text = line.substr(0, static_cast<std::size_t>(len));
    int pos = 1;
    while (!failed && fault.empty()) {
      // The separators follow the state. Commas may divide sizes, as in "2,3 real;". Once a
      // coefficient name is expected, "(" ends a word, so "ABC(X)" gives the name ABC and then "("
      // as a word of its own.
      const char* seps = hm.coeffd ? "(;)" : (coefExp ? "(;" : ";,");
      bool found = false;
      int ws = 0, we = 0;
      ZKGNW2(text, pos, true, seps, found, ws, we, st);
      if (ZkPassed(kTxhmdfMe, st)) return;
      if (!found) break;
      hm.eofnod = false;
      pos = we + 1;
      const std::string word = text.substr(static_cast<std::size_t>(ws - 1), static_cast<std::size_t>(we - ws + 1));
      if (word == ",") continue;
      // Pending items are dealt with before the keywords and ";" are looked at, so a semicolon
      // straight after HEADER or LONGNAME is a fault and not the end of the heading.
      if (hdrExp || lnExp) {
        if (word[0] != '"') {
          fault = "was expecting \"";
          break;
        }
        // ws counts from 1 and find from 0, so ws is already the index just after the opening
        // quote. In HEADER "ABCD" the quote is column 8, close is 12, and the text is 12 - 8 = 4
        // characters from index 8. The search covers this line only, so a quoted text cannot run
        // on to the next.
        std::size_t close = text.find('"', static_cast<std::size_t>(ws));
        if (close == std::string::npos || ws == len) {
          fault = "was expecting closing \"";
          break;
        }
        if (static_cast<int>(close) == ws) {
          fault = "did not expect two adjacent \"";
          break;
        }
        std::string inner = text.substr(static_cast<std::size_t>(ws), close - static_cast<std::size_t>(ws));
        if (hdrExp) {
          if (inner.size() > 4) {
            fault = "found header name with more than 4 characters";
            break;
          }
          hm.header = ZkPad(inner, 4);
          hm.hdfnd = true;
          hdrExp = false;
          hdrSeen = true;
        } else {
          if (inner.size() > 70) {
            fault = "found a long name with more than 70 characters";
            break;
          }
          hm.lname = ZkPad(inner, 70);
          hm.lnfnd = true;
          lnExp = false;
          lnSeen = true;
        }
        // close + 1 is the closing quote's column counted from 1, so close + 2 resumes just after
        // it. Words inside the quotes are thus never taken as keywords.
        pos = static_cast<int>(close) + 2;
        continue;
      }
      if (stringsStage == 1) {
        if (!Keyword(word, "length")) {
          fault = "expecting 'length'";
          break;
        }
        stringsStage = 2;
        continue;
      }
      if (stringsStage == 2) {
        bool ok = false;
        int v = 0;
        ZKCTIP(word, ok, v, st);
        if (ZkPassed(kTxhmdfMe, st)) return;
        if (!ok) {
          fault = "expecting integer to indicate length of each string";
          break;
        }
        // The string length becomes the second size: "10 strings length 12;" ends with fsize 10,
        // 12 and ndim 2. Being handled here, this integer escapes the later rule against sizes
        // after the type.
        hm.fsize[1] = v;
        hm.ndim = 2;
        stringsStage = 0;
        continue;
      }
      // A heading without a type counts as real, and that default still has to pass the caller's
      // required type. Without an order it is "row".
      if (word == ";") {
        if (!typeSeen && !checkType('r')) {
          if (ZkPassed(kTxhmdfMe, st)) return;
          break;
        }
        if (!orderSeen) hm.dftopt = "row";
        if (hm.ndim == 0) fault = "no sizes were specified";
        else if (typeFound == 'i' && hm.ndim > 2) fault = "more than 2 sizes were specified for integer data";
        else if (coefExp) fault = "no coefficient name was specified";
        if (!fault.empty()) break;
        // The one successful way out. The rest of the line after the semicolon is dropped, and the
        // next read of the unit starts on the following line.
        return;
      }
      if (Keyword(word, "strings") || Keyword(word, "string")) {
        if (typeSeen) {
          fault = "Type already specified in character case";
          break;
        }
        if (!checkType('c')) {
          if (ZkPassed(kTxhmdfMe, st)) return;
          break;
        }
        if (hm.ndim == 0) {
          fault = "no sizes were specified";
          break;
        }
        // Exactly one size, the number of strings, may precede the word, which keeps fsize[1] free
        // for the length.
        if (hm.ndim > 1) {
          fault = "more than one size was given before the word 'strings'";
          break;
        }
        typeSeen = true;
        stringsStage = 1;
        continue;
      }
      {
        bool ok = false;
        int v = 0;
        ZKCTIP(word, ok, v, st);
        if (ZkPassed(kTxhmdfMe, st)) return;
        if (ok) {
          // Sizes must come first; an integer after a type, order, header or long name is a fault.
          if (typeSeen || orderSeen || hdrSeen || lnSeen) {
            fault = "found an integer after one of order, type etc was specified";
            break;
          }
          // Tested before the store: seven sizes fill entries 0 to 6, and an eighth is refused
          // before it is written.
          if (hm.ndim >= 7) {
            fault = "found more than 7 sizes";
            break;
          }
          hm.fsize[static_cast<std::size_t>(hm.ndim++)] = v;
          continue;
        }
      }
      if (Keyword(word, "real") || Keyword(word, "integer")) {
        if (typeSeen) {
          fault = "type was specified twice";
          break;
        }
        if (!checkType(Keyword(word, "real") ? 'r' : 'i')) {
          if (ZkPassed(kTxhmdfMe, st)) return;
          break;
        }
        typeSeen = true;
        continue;
      }
      if (Keyword(word, "col_order") || Keyword(word, "row_order") || Keyword(word, "spreadsheet")) {
        if (orderSeen) {
          fault = "order found specified twice";
          break;
        }
        hm.dftopt = Keyword(word, "col_order") ? "col" : (Keyword(word, "row_order") ? "row" : "sso");
        orderSeen = true;
        continue;
      }
      if (Keyword(word, "header")) {
        hdrExp = true;
        continue;
      }
      if (Keyword(word, "longname")) {
        lnExp = true;
        continue;
      }
      if (Keyword(word, "coefficient")) {
        coefExp = true;
        continue;
      }
      if (coefExp) {
        hm.coefnm = ZkPad(word, 12);
        hm.coeffd = true;
        coefExp = false;
        continue;
      }
      // Unknown words are faults only until a coefficient has been named.
      if (!hm.coeffd) {
        fault = "encoutered unexpected word '" + word + "'";
        break;
      }
      if (word == "(") {
        std::size_t close = text.find(')', static_cast<std::size_t>(ws));
        if (close == std::string::npos || ws == len) {
          ZKTO(" Expecting closing )", st);
          if (ZkPassed(kTxhmdfMe, st)) return;
          failed = true;
          break;
        }
        if (static_cast<int>(close) == ws) {
          ZKTO(" Did not expect adjacent brackets ()", st);
          if (ZkPassed(kTxhmdfMe, st)) return;
          failed = true;
          break;
        }
        // The list keeps both brackets: for "(a,b)" starting at column 5, close is 8, giving 8 - 5
        // + 2 = 5 characters from index 4.
        std::string list = text.substr(static_cast<std::size_t>(ws - 1), close - static_cast<std::size_t>(ws) + 2);
        if (list.size() > 100) list.resize(100);
        ZKTO2("\n Coefficient = %t %t.", " ", hm.coefnm, list, 0, 0, st);
        if (ZkPassed(kTxhmdfMe, st)) return;
        pos = static_cast<int>(close) + 2;
        // The list is matched against sets only when search is given and has some. With no search
        // it is just echoed and passed over; with an empty one the coefficient is dropped, and
        // parsing goes on as if none had been named.
        if (search && search->nset != 0) {
          ZkArgList al;
          CLAS('w', list, search->setnam, search->nset, true, 7, al, true, st);
          if (ZkPassed(kTxhmdfMe, st)) return;
          if (!(al.allok && al.fndend)) {
            ZKTO(!al.lineok ? " Error in syntax for coefficient information"
                            : (!al.allok ? " Error in set names for coefficient information"
                                         : " Error in finding closing bracket"),
                 st);
            if (ZkPassed(kTxhmdfMe, st)) return;
            failed = true;
            break;
          }
          for (int i = 0; i < al.narg && i < 7; ++i) {
            hm.argset[static_cast<std::size_t>(i)] = al.argset[static_cast<std::size_t>(i)];
            hm.argel[static_cast<std::size_t>(i)] = ZkPad(al.argel[static_cast<std::size_t>(i)], 12);
          }
        } else if (search) {
          ZKTO(" No sets defined for coefficients.", st);
          if (ZkPassed(kTxhmdfMe, st)) return;
          hm.coeffd = false;
        }
        continue;
      }
      // Further words after a coefficient's name are passed over.
    }
  }
  if (!fault.empty()) {
    HelpText(chktp ? rqdtp : typeFound, st);
    if (!ZkIsErr(st)) {
      // The fault may quote a word from the file, which can be nearly as long as a line, so it is
      // cut to 128 characters.
      std::string f = fault.size() > 128 ? fault.substr(0, 128) : fault;
      ZKTO2("\n  When reading \"amount of data\" information from a ", "text file,\n  %t.", f, " ", 0,
            0, st);
    }
    if (ZkPassed(kTxhmdfMe, st)) return;
  }
  ZKTO1("Line: %t \n", line, 0, st);
  if (ZkPassed(kTxhmdfMe, st)) return;
  hm.hmdok = false;
  // With chktp, rqdtp is the caller's own request and stays untouched.
  if (!chktp) rqdtp = 'x';
  hm.dftopt = "xxx";
  bool recovery = false;
  ZKREC(recovery, st);
  if (ZkPassed(kTxhmdfMe, st)) return;
  // In recovery mode st stays free of error, and hmdok false is the caller's only sign of the
  // failure.
  if (!recovery) {
    st = "E-Unexpected input in non-recovery mode";
    PERETM("TXHMDF", st);
  }
}

}  // namespace kx
