// The basic options of every console program (batch, brief prompts, stored input,
// SIF, log, report file, ...): the menu, carrying out and settling options, and
// the help pages on them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Option state of one basic-options cycle, owned by the caller of ZKPBOP.
struct ZkOptions {
  bool batch = false;
  bool brief = false;
  char sti = 'n';  // stored-input state: u, a or n
  bool sif = false;
  bool log = false;
  bool rpt = false;
  bool keepTempLog = false;
  bool tempLog = true;  // the temporary log is still the run's log
  std::string message;  // option message to show
};

void ZKCBOP(std::string_view banner, bool commandLineFirst, bool finish, std::string& st);
void ZKDBOP(std::string_view title, std::string_view part, bool batch, bool brief, char sti,
            bool sif, bool log, std::string& st);
bool ZKBOP(std::string_view code);
void ZKPBOP(char sign, std::string_view code, ZkOptions& o, std::string_view banner,
            std::string& st);
void ZKSBOP(bool batch, bool brief, std::string& st);

// Help on basic options.
void ZKHOP(std::string_view text, std::string& st);
// The same with the longest option code and the code found.
void ZKHOP(std::string_view text, int maxLen, std::string& code, std::string& st);
void ZKIBOP(std::string& text, int maxLen, std::string& option, bool& basic, bool& all,
            std::string& st);
void ZKBHOP(std::string_view option, bool all, std::string& st);
void ZKBHM(std::string_view name, std::string_view title, int width,
           std::vector<std::string>& lines, std::string& st);
void ZKTOAC(char dest, int unit, int dim, const std::vector<std::string>& lines, int first,
            int count, std::string& st);
void ZKBBM(bool& stop, std::string& st);

}  // namespace kx
