// Verbal description of a simulation: reading its lines from the user and
// completing them with the solution method and the command file's name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The description VBDSC leaves for its caller: lines of 79 characters, the
// capacity NUMDES and the number of lines in use. Each VBDSC call replaces it.
struct ZkDescription {
  std::vector<std::string> lines;
  int numdes = 0;
  int inUse = 0;
};
ZkDescription& ZKVBDS();

void VBDSC(std::string_view method, int nsol, std::span<const int> steps, int nsubint,
           bool autoAccuracy, std::string& st);
// lines holds numdes lines of lineLen characters.
void VBDSCE(int numdes, int& inUse, std::vector<std::string>& lines, int lineLen,
            std::string_view method, int nsol, std::span<const int> steps, int nsubint,
            bool autoAccuracy, std::string& st);

}  // namespace kx
