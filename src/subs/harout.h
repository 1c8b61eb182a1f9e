// Writing real arrays of up to seven dimensions to header-array files in the
// console library: set information, full and sparse storage records, the echo
// line of array reads and writes and the dimension text it shows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/harin.h"

namespace kx {

// The array is held by columns with declared extents d[0..5] (d[6] unused); the
// box starts at l[k] and has n[k] elements in dimension k+1.
struct ZkBox7 {
  std::span<const float> arr;
  ZkDims7 d{1, 1, 1, 1, 1, 1, 1};
  ZkDims7 l{1, 1, 1, 1, 1, 1, 1};
  ZkDims7 n{1, 1, 1, 1, 1, 1, 1};
};

// Set information of a real header as its writer is given it; per-argument
// arrays are indexed 0..acdim-1 (status one character each).
struct ZkSetArgs {
  bool argsKnown = false;
  int acdim = 0;
  std::string coeffName;
  bool setsKnown = false;
  std::vector<std::string> setNames;
  std::string stelst;
  std::vector<std::int32_t> sizes;
  std::vector<std::int32_t> elad;  // 1-based positions in list
  std::vector<std::string> list;   // element names of 12 characters
};

// The whole header is checked before its first record is written, so a refused
// array leaves nothing on the file.
void PUT7RE(int unit, std::string_view header, const ZkBox7& box, bool setInfo,
            const ZkSetArgs& sets, std::string_view longName, int recl, bool echo,
            std::string& st);
void PUT7R(int unit, std::string_view header, const ZkBox7& box, std::string_view longName,
           int recl, bool echo, std::string& st);
void WR7RM(int unit, std::string_view access, std::string_view prefix, int recNo,
           const ZkBox7& box, int recl, std::string& st);
void WR7RSP(int unit, const ZkBox7& box, int numNZ, std::string& st);

// Echo line "(Read real array, size 3x1x4, header 'ABCD'.)".
void RPRWHS(std::string_view action, std::string_view kind, int ndim, const ZkDims7& dims,
            bool hasHeader, std::string_view header, int maxLine, std::string& st);

// Dimension texts; text.size() is the room, the rest is left blank.
void ZKCXSZ2(int& acdim, const ZkDims7& n, std::string& text, int& used, std::string& st);
void ZKCXSZ(int acdim, std::span<const std::int32_t> sizes, std::string& text, int& used,
            std::string& st);

}  // namespace kx
