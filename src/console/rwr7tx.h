// Reading and writing one real array of up to seven dimensions (or a section of
// one) in a text data file or at the terminal: row, column and the two
// spreadsheet layouts.
#pragma once

#include <span>
#include <string>

#include "console/txsmhd.h"
#include "subs/harin.h"

namespace kx {

struct Rwr7txArgs {
  char acttp = 'r';     // "r" read, "w" write
  int txunit = 0;       // 0: the terminal
  char avch = 'v';      // "a": values in arr7, "v": in vec
  bool knowsz = false;  // read: the file must show orsz
  bool alldim = false;  // keep dimensions of size 1 in the written layout
  int arrdim = 0;       // dimensions that carry set information
  ZkDims7 dim{1, 1, 1, 1, 1, 1, 1};  // declared dimensions of arr7
  std::span<float> arr7;
  ZkDims7 orst{1, 1, 1, 1, 1, 1, 1};
  int vecsiz = 0;
  std::string vsznam;
  std::span<float> vec;
  int vecst = 1;
  ZkDims7 orsz{1, 1, 1, 1, 1, 1, 1};
  std::string dftopt = "row";  // row, col, sso, sse
  char sepch = ' ';
  bool soltab = false;
  int ssrecl = 0;
  bool nolab = false;
  bool labels = false;
  std::string coefnm;
  ZkDims7 setno{};
  ZkDims7 elpos{};
  const TxSets* sets = nullptr;  // with labels
  bool echorw = true;
  bool rwok = true;  // out
  bool wrhead = false;
  std::string header = "    ";
  std::string lname;
};

// rwok false with a blank status: storage too small, no or a faulty statement,
// sizes not as expected, values that could not be read, a failed spreadsheet
// line. An "E" status means the run must stop.
void RWR7TX(Rwr7txArgs& a, std::string& st);

}  // namespace kx
