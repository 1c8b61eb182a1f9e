// Reading the "how much data" statement that announces an array in a text data
// file: sizes, type, order, header, long name and coefficient.
#pragma once

#include <string>

#include "subs/harin.h"

namespace kx {

// What one statement says (texts blank-padded: header 4, long name 70,
// coefficient 12).
struct TxHowMuch {
  ZkDims7 fsize{1, 1, 1, 1, 1, 1, 1};
  int ndim = 0;
  std::string dftopt = "xxx";
  bool eofnod = true;
  bool hmdok = true;
  bool hdfnd = false;
  std::string header = std::string(4, ' ');
  bool lnfnd = false;
  std::string lname = std::string(70, ' ');
  bool coeffd = false;
  std::string coefnm = std::string(12, ' ');
};

// Reads the next statement from actun (0 is refused). With chktp rqdtp is the
// required type ("r", "i", "c"), otherwise it receives the type found ("x" after
// a failure). A file that ends before any word gives eofnod and hmdok true.
// A faulty statement gives hmdok false with its messages written; in batch mode
// the status is "E-Unexpected input in non-recovery mode". The coefficient's set
// list is shown but not parsed against a set list.
void TXHMDF(int actun, bool chktp, char& rqdtp, TxHowMuch& hm, std::string& st);

}  // namespace kx
