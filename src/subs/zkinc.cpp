/*
 * Reads one line at a time, either the next answer of the program or a line of an open text file,
 * and returns it without its comment. ZKINCS calls ZKINC2 with unit 0, which asks ZKSTI on each
 * pass whether the answer comes from stored input or the terminal. An answer then has its control
 * characters checked, is echoed to the log and any SIF, and only after that loses its comment.
 * When an incomplete stored-input file ends, SwitchOver moves to the terminal and has ENDSEQ place
 * that file for adding. Refused input goes round the loop again, while fatal input sets an E
 * status and leaves done false.
 */
#include "subs/zkinc.h"

#include <vector>

#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"
#include "subs/zkunit.h"

namespace kx {

void ZKCPMT(std::string& st) {
  ZKTO("\n ", st);
  if (ZkIsErr(st)) PERET("ZKCPMT");
}

// Keeps the string's size and blanks what it removes; nchar tells how much counts. "5 ! five"
// gives nchar 2, the blank before the mark included.
void ZKISEX(std::string& line, int& nchar) {
  int len = static_cast<int>(line.size());
  nchar = len;
  std::size_t sp = 0;
  for (;;) {
    std::size_t p = line.find('!', sp);
    if (p == std::string::npos || static_cast<int>(p) >= len) return;
    int ip = static_cast<int>(p);
    // A lone "!" at the very end opens an empty comment: "a!" gives nchar 1.
    if (ip == len - 1) {
      line[p] = ' ';
      nchar = len - 1;
      return;
    }
    if (line[p + 1] != '!') {
      for (std::size_t i = p; i < line.size(); ++i) line[i] = ' ';
      nchar = ip;
      return;
    }
    // A doubled mark at the end stands for one, so "a!!" becomes "a! " with nchar 2. It is handled
    // here because nothing is left to search after it.
    if (ip + 1 == len - 1) {
      line[p + 1] = ' ';
      nchar = len - 1;
      return;
    }
    // Drops the second mark and pads at the end: "a!!b" becomes "a!b " with nchar 3.
    line.erase(p + 1, 1);
    line.push_back(' ');
    --len;
    nchar = len;
    // The search resumes after the mark just kept, so it cannot pair with a following one: in
    // "!!!x" the first two give "!" and the third opens a comment.
    sp = p + 1;
  }
}

void ZKRMCC(std::string_view in, std::string_view replace, std::string_view keep, std::string& out,
            bool& found, int& pos, std::string& /*st*/) {
  found = false;
  pos = 0;
  out.assign(in.size(), ' ');
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    auto u = static_cast<unsigned char>(c);
    // Characters in replace become blanks without being reported, even if keep lists them too.
    // Other control characters, codes 0 to 31 and 127, are blanked unless kept, and the first one
    // sets found and its position, counted from 1.
    if (replace.find(c) != std::string_view::npos) {
      c = ' ';
    } else if ((u == 127 || u <= 31) && keep.find(c) == std::string_view::npos) {
      if (!found) {
        found = true;
        pos = static_cast<int>(i) + 1;
      }
      c = ' ';
    }
    out[i] = c;
  }
}

// Leaves the unit just after its last record, with the end of file not yet read, so that writing
// can go on there. The first pass counts the records and the second reads exactly that many: for 3
// records, 4 reads and then 3. done is true only when both passes succeed.
void ENDSEQ(int unit, std::string_view filetype, bool& done, std::string& st) {
  done = false;
  bool formatted = false, eq = false;
  ICCHEQ(ZkTrim(filetype), "formatted", eq, st);
  if (eq) formatted = true;
  else {
    bool h = false, u = false;
    ICCHEQ(ZkTrim(filetype), "header", h, st);
    ICCHEQ(ZkTrim(filetype), "unformatted", u, st);
    if (!h && !u) {
      st = "E-UNEXPECTED FILE TYPE";
      PERETM("ENDSEQ", st);
      return;
    }
  }
  auto readOne = [&](int& rc) {
    if (formatted) {
      std::string line;
      rc = RtReadLine(unit, line);
    } else {
      std::vector<unsigned char> rec;
      rc = RtReadRecord(unit, rec);
    }
  };
  ZKREW(unit, st);
  if (ZkPassed("ENDSEQ", st)) return;
  int count = 0, rc = 0;
  for (;;) {
    readOne(rc);
    if (rc != 0) break;
    ++count;
  }
  // A positive code is a read error; any other nonzero code just ends the count.
  if (rc > 0) {
    std::string s;
    ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)", "",
          "", unit, rc, s);
    st = "E-Read error";
    PERETM("ENDSEQ", st);
    return;
  }
  ZKREW(unit, st);
  if (ZkPassed("ENDSEQ", st)) return;
  for (int i = 0; i < count; ++i) {
    readOne(rc);
    // These records were read a moment ago, so even an end of file is a failure on this pass.
    if (rc != 0) {
      std::string s;
      if (rc == kRtEof) {
        ZKTO2("\n Premature end-of-file on second pass", "  (Unit number is %i, IOSTAT value is %i.)",
              "", "", unit, rc, s);
        st = "E-Premature EOF";
      } else {
        ZKTO2("\n  **STOP since error during read from unit number %i.", "\n     (IOSTAT value is %i.)",
              "", "", unit, rc, s);
        st = "E-Read error";
      }
      PERETM("ENDSEQ", st);
      return;
    }
  }
  done = true;
}

namespace {

void ZkincFail(std::string msg, std::string& st) {
  st = std::move(msg);
  PERETM("ZKINC2", st);
}

// The end of an incomplete stored-input file: the rest comes from the terminal
// and is added to that file.
bool SwitchOver(int stiUnit, std::string& st) {
  ZKSSTI("n", stiUnit, st);
  ZKSSIF(true, stiUnit);
  char dest = 'n';
  int logUnit = -1;
  ZKLOG(dest, logUnit, st);
  if (!ZkIsErr(st) && dest != 'n') ZKSLOG(true, logUnit, 'b', st);
  bool done = false;
  // Reading has run past the last record, so the file is placed again before the answers to come
  // are added to it.
  if (!ZkIsErr(st)) ENDSEQ(stiUnit, "formatted", done, st);
  if (ZkPassed("ZKINC2", st)) return false;
  if (!done) {
    ZkincFail("E-ENDSEQ failed", st);
    return false;
  }
  ZKIEFN(stiUnit, "Finished reading incomplete Stored-input file", st);
  if (!ZkIsErr(st))
    ZKTO2("\n  Please respond to the previous prompt ", "and to all that follow.\n%s",
          "  Your answers will be added to this Stored-input file.", " ", 0, 0, st);
  if (!ZkIsErr(st)) ZKCPMT(st);
  if (ZkPassed("ZKINC2", st)) return false;
  return true;
}

}  // namespace

// One call may read several lines, since comment lines and refused answers start the loop again.
// done becomes true only when a line is accepted.
void ZKINC2(int unit, std::string& answer, std::size_t maxLen, bool& done, std::string& st) {
  done = false;
  const bool input = unit == 0;
  // Tabs and Control-Z are looked for in answers only.
  int tab = 9, ctrlz = 26, maxRead = 512;
  if (input) {
    ZKBNF1("tab", tab, st);
    if (!ZkIsErr(st)) ZKBNF1("ctrlz", ctrlz, st);
  } else {
    ZKBNF1("max read length", maxRead, st);
  }
  if (ZkPassed("ZKINC2", st)) return;
  bool recovery = false;
  ZKREC(recovery, st);
  if (ZkPassed("ZKINC2", st)) return;
  // Tabs are handed to ZKRMCC as characters to replace, so they turn into blanks and are not
  // reported as control characters.
  const std::string tabs(1, static_cast<char>(tab));
  bool prompt = true;
  // A file's line is read into the caller's string, which keeps its room
  // from line to line; an answer only once it is taken.
  std::string typed;
  std::string& line = input ? typed : answer;
  for (;;) {
    int lineNo = 0;
    char state = 'n';
    if (input && prompt) {
      ZKCPMT(st);
      if (ZkPassed("ZKINC2", st)) return;
    }
    // Skipping the prompt holds for one pass only, the one after SwitchOver.
    prompt = true;
    if (!input) {
      int rc = RtReadLine(unit, line);
      if (rc != 0) {
        std::string s;
        ZKTO("\n Error reading from file.", s);
        // In recovery mode any failed read of the file, its end included, returns with st
        // unchanged, so a caller has to look at done as well.
        if (recovery) return;
        ZkincFail("E-Unexpected input in non-recovery mode", st);
        return;
      }
      if (line.size() > static_cast<std::size_t>(std::min(maxRead, 512)))
        line.resize(static_cast<std::size_t>(std::min(maxRead, 512)));
    } else {
      int stiUnit = -1;
      ZKSTI(state, stiUnit, st);
      char ch = ' ';
      int i1 = 0, i2 = 0;
      if (!ZkIsErr(st)) ZKSTIL("i", state, ch, i1, i2, lineNo, st);
      if (ZkPassed("ZKINC2", st)) return;
      int rc = 0;
      if (state == 'u' || state == 'a') {
        rc = RtReadLine(stiUnit, line);
        // The end of the file is fatal in state 'u'; in state 'a' it leads to SwitchOver and the
        // same question is then read from the terminal.
        if (rc == kRtEof && state == 'u') {
          std::string s;
          ZKTO2("\n  ** END OF FILE reached during a read from",
                "\n    the Stored-input file on unit number %i.", "", "", stiUnit, 0, s);
          ZkincFail("E--END OF FILE DURING READ", st);
          return;
        }
        if (rc == kRtEof) {
          if (!SwitchOver(stiUnit, st)) return;
          // SwitchOver has already printed the prompt through ZKCPMT, so the next pass must not
          // repeat it.
          prompt = false;
          continue;
        }
      } else if (state == 'n') {
        rc = RtTermReadLine(line, static_cast<std::size_t>(kAnswerRecord));
        if (rc == kRtErrEndless) {
          // Whatever it holds, a line this long is no answer; reading on would
          // never end on an endless input.
          std::string s;
          ZKTOG('t', 0, "\n \\%\\% Problem reading input from terminal (or STI file).",
                "\n  Maximum number of characters accepted is %i but",
                "\n   input line has more than %i characters.\n", " ", " ", " ", kAnswerMax,
                static_cast<int>(kRtTermLineMax), 0, 0, s);
          ZkincFail("E-Terminal input too long", st);
          return;
        }
        if (rc == kRtEof) {
          std::string s;
          ZKTO1("\n  **STOP since end of file reached during\n%s",
                "    a read statement from default input unit *.", 0, s);
          ZkincFail("E--END OF FILE DURING READ", st);
          return;
        }
        // Answers that come from a file or a pipe will not get better when
        // asked for again: an endless supply of them would never end the run.
        if (rc == 0 && RtTermRepeats() >= kMaxRepeats && !RtTermIsInteractive()) {
          std::string s;
          // The repeats count the reads after the first one, hence 101 in the message when the
          // limit of 100 is reached.
          ZKTOG('t', 0, "\n \\%\\% The same question has been asked %i times in a row,",
                "\n  and the input does not come from a terminal:", "\n  the run stops.\n", " ", " ", " ",
                kMaxRepeats + 1, 0, 0, 0, s);
          ZkincFail("E-Too many wrong answers from input that is not a terminal", st);
          return;
        }
      } else {
        ZKPGER();
        ZkincFail("E-Unexpected ISSTI", st);
        return;
      }
      if (rc != 0) {
        std::string s;
        ZKTO("\n Error reading your input.", s);
        if (!recovery) {
          ZkincFail("E-Unexpected input in non-recovery mode", st);
          return;
        }
        // Noting the refusal before the next read lets the limit on repeated questions take effect
        // for input that is not a terminal.
        RtNoteRefused();
        ZKTO("\n Please input it again.", s);
        continue;
      }
      if (line.size() > static_cast<std::size_t>(kAnswerRecord)) line.resize(kAnswerRecord);
    }
    // A record is blank-filled to its length: an empty line reads as one blank.
    int L = line.empty() ? 1 : TBSLL(line);
    if (line.empty()) line = " ";
    // Makes L the length of the line, so that a position equal to L below means the last
    // character.
    line.resize(static_cast<std::size_t>(L));
    if (input) {
      const std::string source = (state == 'u' || state == 'a') ? "Stored-input file"
                                                                 : "terminal data (or input file)";
      char remembered = ' ';
      int rLine = 0, rPos = 0, count = 0;
      ZKSTIL("?", state, remembered, rLine, rPos, count, st);
      if (ZkPassed("ZKINC2", st)) return;
      const bool blank = ZkTrim(line).empty();
      std::string s;
      if (remembered == static_cast<char>(ctrlz) && !blank) {
        ZKTO2("\n \\%\\% Found a Control-Z character in the %t", "\n   at character position %i in line %i.",
              source, " ", rPos, rLine, s);
        ZKTO("\n   Please remove this character and try again.\n", s);
        ZKTO2("[Having such a character before the end of the file will",
              "  confuse some compilers and editors.]\n", " ", " ", 0, 0, s);
        ZkincFail("E-Control character in Stored-input file/terminal input", st);
        return;
      }
      std::string cleaned;
      bool found = false;
      int pos = 0;
      ZKRMCC(line, tabs, " ", cleaned, found, pos, st);
      if (!found) {
        line = cleaned;
      } else if (line[static_cast<std::size_t>(pos - 1)] == static_cast<char>(ctrlz) && pos == L) {
        char z = static_cast<char>(ctrlz);
        int ln = lineNo, p = L, c = 0;
        ZKSTIL("s", state, z, ln, p, c, st);
        line = cleaned;
      } else {
        const auto code = static_cast<unsigned char>(line[static_cast<std::size_t>(pos - 1)]);
        if (code == static_cast<unsigned char>(ctrlz)) {
          ZKTO2("\n \\%\\% Found a Control-Z character in the %t", "\n   at character position %i in line %i \n%t",
                source, cleaned, pos, lineNo, s);
          ZKTO("\n   Please remove this character and try again.\n", s);
          ZKTO2("[Having such a character before the end of the file will",
                "  confuse some compilers and editors.]\n", " ", " ", 0, 0, s);
        } else {
          ZKTO2("\n \\%\\% Found a Control Character in the %t", "\n   at character position %i in line %i\n%t",
                source, cleaned, pos, lineNo, s);
          ZKTO("\n   Please remove this character and try again.\n", s);
          ZKTO1("   [The offending character has ICHAR value %i.]\n", " ", code, s);
        }
        ZkincFail("E-Control character in Stored-input file/terminal input", st);
        return;
      }
      // Echo, and the SIF copy of the line with its comment.
      ZKTO1("%t", line, 0, st);
      bool sif = false;
      int sifUnit = -1;
      if (!ZkIsErr(st)) ZKSIF(sif, sifUnit, st);
      if (!ZkIsErr(st) && sif) ZKTOG('f', sifUnit, "%t", "\\x", "\\x", line, " ", " ", 0, 0, 0, 0, st);
      if (ZkPassed("ZKINC2", st)) return;
    }
    int n = 0;
    // An empty line was turned into one blank, so it gives n = 1 and counts as an answer, while "!
    // note" gives 0. In a text file such a comment line is passed over and the next one read.
    ZKISEX(line, n);
    if (n == 0) {
      // A line of comment alone answers nothing: the question stands, as
      // for an answer refused.
      if (input) RtNoteRefused();
      continue;
    }
    if (input) answer.assign(line, 0, std::min(static_cast<std::size_t>(n), maxLen));
    else answer.resize(std::min(static_cast<std::size_t>(n), maxLen));
    // The limit applies to what is left after the comment is cut: 505 characters of answer are
    // refused, but 100 followed by a long comment pass. Lines of a text file are not held to it.
    if (input && n > kAnswerMax) {
      std::string s;
      ZKTOG('t', 0, "\n \\%\\% Problem reading input from terminal (or STI file).",
            "\n  Maximum number of characters accepted is %i but",
            "\n   input line has at least %i non-comment characters.\n", " ", " ", " ", kAnswerMax, n, 0,
            0, s);
      ZkincFail("E-Terminal input too long", st);
      return;
    }
    done = true;
    return;
  }
}

void ZKINCS(std::string& answer, std::string& st, std::size_t maxLen) {
  bool done = false;
  ZKINC2(0, answer, maxLen, done, st);
  if (ZkPassed("ZKINCS", st)) return;
  // Guards the agreement with ZKINC2 that a return without an error brings an answer; a breach is
  // treated as an internal error, with the banner.
  if (!done) {
    ZkStopWith("ZKINCS", "E-DONEOK problem", true, st);
  }
}

}  // namespace kx
