// The statement side of one read or write of a real array in a text data file:
// layout dimensions, layout comments, the how-much-data statement, the size check
// against what the caller expects, and the order question at the terminal.
#pragma once

#include <string>
#include <string_view>

#include "subs/harin.h"

namespace kx {

struct TxLayout {
  bool read = false, write = false, terminal = false;
  ZkDims7 fsize{1, 1, 1, 1, 1, 1, 1};
  int ndim = 0;
  ZkDims7 dimord{};
  bool exact = false;
};

// rwok false with a blank status: no statement, a faulty one, or unexpected sizes.
void TXPHMD(char acttp, int txunit, char rqdtp, bool knowsz, bool alldim, std::string& dftopt,
            char sepch, bool soltab, bool sizeOne, const ZkDims7& sizes, TxLayout& lay,
            bool labels, bool& rwok, bool wrhead, std::string_view header, std::string_view lname,
            std::string& st);

// Asks the terminal user for the order of the values ("row" or "col").
void TXORTR(int ndim, std::string& dftopt, std::string& st);

// Compares the sizes the caller expects with those found (nfound of them).
void ZKCHMD(const ZkDims7& expected, int nfound, ZkDims7& found, bool& same, bool& exact,
            std::string& st);
void ZKCHMD2(const ZkDims7& expected, int nfound, ZkDims7& found, std::string_view noun, bool& same,
             bool& exact, std::string& st);

}  // namespace kx
