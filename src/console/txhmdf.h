// Reading the "how much data" statement that announces an array in a text data
// file: sizes, type, order, header, long name and coefficient.
#pragma once

#include <array>
#include <string>
#include <vector>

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
  // The coefficient's set list as CLAS reads it (with a set search only).
  std::array<int, 7> argset{};
  std::array<std::string, 7> argel{std::string(12, ' '), std::string(12, ' '), std::string(12, ' '),
                                   std::string(12, ' '), std::string(12, ' '), std::string(12, ' '),
                                   std::string(12, ' ')};
};

// The sets a coefficient's set list is checked against.
struct TxSetSearch {
  int nset = 0;
  std::vector<std::string> setnam;  // 12 characters each
};

// Reads the next statement from actun (0 is refused). With chktp rqdtp is the
// required type ("r", "i", "c"), otherwise it receives the type found ("x" after
// a failure). A file that ends before any word gives eofnod and hmdok true.
// A faulty statement gives hmdok false with its messages written; in batch mode
// the status is "E-Unexpected input in non-recovery mode". With search, the
// coefficient's set list is parsed against its sets into argset and argel.
void TXHMDF(int actun, bool chktp, char& rqdtp, TxHowMuch& hm, std::string& st,
            const TxSetSearch* search = nullptr);

}  // namespace kx
