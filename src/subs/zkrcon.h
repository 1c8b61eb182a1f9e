// Run-control string ZKRCON, run storage ZKRUNC and the other run-wide values of a
// console program, with their setters, getters and the installation parameters.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Status texts: blank for success, "E..." an error, "W..." a warning.
inline bool ZkIsErr(const std::string& st) { return !st.empty() && st[0] == 'E'; }
// Text without trailing blanks (blank texts give "").
inline std::string ZkTrim(std::string_view s) {
  std::size_t n = s.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string() : std::string(s.substr(0, n + 1));
}
// s blank-padded or cut to n characters.
inline std::string ZkPad(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  r.resize(n, ' ');
  return r;
}

// Values of the run beside ZKRCON and ZKRUNC.
struct ZkRunValues {
  std::string rcon = std::string(128, '?');
  std::array<int, 50> runc{};
  bool internalError = false;
  int startYear = -1, startDay = -1, startSecs = -1;
  std::string dfroOkName, dfroErrName;  // delete-if-ok / delete-if-error files
  std::string dupFirstFile;             // first file with a duplicate header
  std::string currentDir, programPath;
  bool currentDirKnown = false, programPathKnown = false;
  // Input-line bookkeeping: slot 0 terminal, slot 1 stored-input file.
  struct Slot {
    char ch = ' ';
    int i1 = 0, i2 = 0, count = 0;
  };
  std::array<Slot, 2> stil{};
  bool writeSparse = false, echoSparse = false;
  // Command-line state (ZKPCML).
  struct CommandLine {
    bool sti = false, cmf = false, log = false, logOnly = false;
    std::string stiName, cmfName, logName;
    std::vector<std::string> inNames, outNames, extraWords;
    int inCount = 0, outCount = 0, extraCount = 0;
    int inMax = 0, outMax = 0, extraMax = 0;
  } cml;
  std::vector<std::string> args;  // the program's arguments (after its name)
  std::string argv0;
  // The unit of the temporary log while it is the run's log and is not to be
  // kept (option KLG): a run that ends before its own log replaced it takes
  // it away, having said on the terminal what it holds (-1: none).
  int startLogUnit = -1;
  // The last error status the trace showed on the terminal: a failed run's
  // stop tells its reason there only when this is not it.
  std::string statusShown;
};

ZkRunValues& ZKRUN();
std::string& ZKRCON();  // positions 1..128 are ZKRCON()[pos - 1]
int& ZKRUNC(int element);  // element 1..50

// Step 1 of start-up: every position "?", every element -1, flags cleared.
void ZkClearRun();

// Setters (8.101).
void ZKSREC(bool on);
void ZKSAPN(char code);
void ZKSSCC(bool on);
void ZKSFPR(bool full);
void ZKSCMF(bool on);
void ZKSSTI(std::string_view state, int unit, std::string& st);
void ZKSTLF(bool on);
void ZKSSIF(bool on, int unit);
void ZKSCLF(bool f1, bool f2);
void ZKSEHA(std::string_view text, std::string& st);
void ZKSEFO(bool on);
void ZKSECI(bool on);
void ZKSLOG(bool on, int unit, char dest, std::string& st);
void ZKSSTP(bool on);
void ZKSRPT(bool on, int unit);
void ZKSWER(bool on);
void ZKSPRN(std::string_view name, std::string& st);
void ZKSCMP(std::string& st);
void ZKSPVI(int version);
void ZKSSIL(bool silent);
// A run that writes to its log alone writes to the terminal too from now on
// (as its stop does), so that the reason it gives for refusing to go on is
// seen where it was started, not only in the log; a silent run stays silent.
// What the terminal is told from now on is said again on standard error when
// the run fails and its standard output goes elsewhere (a script that sends
// it away still shows why).
void ZkTellTerminalToo();
// "st" set, "in" add, "hm" return the warning count; other actions do nothing.
void ZKWRN(std::string_view action, int& count);

// Getters.
void ZKFPRT(bool& full, std::string& st);
void ZKCMDF(bool& flag, std::string& st);
void ZKRPT(bool& open, int& unit, std::string& st);
void ZKPRN(std::string& name);
void ZKCCMP(std::string& code, std::string& st, std::size_t room = 6);
void ZKREC(bool& recovery, std::string& st);
char ZKAPN();
void ZKSTI(char& state, int& unit, std::string& st);
void ZKSIF(bool& inUse, int& unit, std::string& st);
void ZKLOG(char& dest, int& unit, std::string& st);
void ZKSIL(bool& silent, std::string& st);
void ZKTLF(bool& flag, std::string& st);
void ZKCLF(bool& convert, bool& report, std::string& st);
// text must be given with its declared length of 5.
void ZKEHA(std::string& text, std::string& st);
void ZKEFO(bool& echo, std::string& st);
void ZKECI(bool& echo, std::string& st);
bool ZKISTP();
int ZKPVI();

// Installation parameters.
void ZKBNF1(std::string_view key, int& value, std::string& st);
void ZKBNFC(std::string_view key, std::string& text, int& len, std::string& st);

// Library release text (sets ZKRUNC(14) to 100010).
std::string RELINF();

// Input-line bookkeeping ("b", "s", "i", "?", "L").
void ZKSTIL(std::string_view action, char state, char& ch, int& i1, int& i2, int& count,
            std::string& st);

}  // namespace kx
