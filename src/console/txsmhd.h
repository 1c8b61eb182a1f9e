// Writing the matrices of a real array into a text data file: the heading
// comment and label of each matrix, its rows or columns with position labels,
// argument lists of sets and elements, fixed-width fields and the 1PG15.8E2
// value field.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/harin.h"

namespace kx {

// Set information of an array: set s (1-based) has name setnam[s-1], kind letter
// setknd[s-1] ("k": its elements have names) and its first element name at
// elnams[setoff[s-1] - 1]. A set number outside 1..nsets, or an element whose
// name is not held, is shown by number.
struct TxSets {
  int nsets = 0;
  std::vector<std::string> setnam;
  std::vector<char> setknd;
  std::vector<int> setoff;
  int nelnam = 0;
  std::vector<std::string> elnams;

  bool Named(int s) const;  // a known set of kind "k"
  std::string SetName(int s) const;
  // The name of element p of set s, or "" when not held.
  std::string ElementName(int s, int p) const;
};

// Lists indexed 0..7 by array dimension (entry 0 unused).
using TxPos8 = std::array<int, 8>;

// The value field of 1PG15.8E2.
std::string ZkG158(float v);
// The same text into out (room for kZkG158Room characters); its length.
inline constexpr std::size_t kZkG158Room = 64;
std::size_t ZkG158To(char* out, float v);

// Places text into field (its size is the width W): "c", "l" or "r"; a longer
// text keeps its first W-2 characters and "..".
void ZKPTCS(char place, std::string_view text, std::string& field, std::string& st);
// trunc "r" as ZKPTCS, "l" ".." and the last W-2 characters, "c" and "d" keep
// the middle and the start (".." at both ends, at the end); others leave the field.
void ZKPTCS2(char place, std::string_view text, std::string& field, char trunc, std::string& st);

// Argument list "(%1,"mnfcs",SRC)" of the first n dimensions; room is the
// declared length of the text.
void ZKSES2(int n, char sep, const TxPos8& setno, const TxPos8& pos, const TxSets& sets,
            std::size_t room, std::string& text, int& len, std::string& st);

// Heading comment (mode not 0) and, with labels, the matrix label (room 128).
void TXSMHD(int mode, int txunit, int arrdim, bool labels, std::string_view coefnm, char sep,
            const TxPos8& setno, TxPos8& curpos, const ZkDims7& dimord, const ZkDims7& fsize,
            const TxSets& sets, std::string& label, int& labLen, std::string& st);

// One matrix row (or column) of count values vec(first), vec(first + stride), ...
void ZKOARE(char dest, int txunit, int vecsiz, std::span<const float> vec, int first, int count,
            int stride, bool labLines, bool labels, bool firstLine, char dirch, char posch,
            int fixedSet, int fixedPos, int runSet, const TxSets& sets, std::string& st);

}  // namespace kx
