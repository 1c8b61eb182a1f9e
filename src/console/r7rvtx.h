// Reading the values of a real array of a text data file (or from the terminal)
// into a vector in storage order, value lines with repeats and marked faults,
// and the text of an array section such as (2, 1-4).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "subs/harin.h"

namespace kx {

// Reads the values of ndim dimensions of sizes fsize from txunit (0 the
// terminal) in the order dftopt ("row", "col", "sso") into vec from position
// vecst (1-based; vec.size() must be at least vecsiz). The capacity is checked
// before anything is read. rwok false: a value could not be read (messages
// written, status blank in recovery mode).
void R7RVTX(int txunit, std::string_view dftopt, const ZkDims7& fsize, int ndim,
            std::span<float> vec, int vecsiz, int vecst, bool& rwok, std::string& st);

// Reads nval reals into vec(stpos), vec(stpos + stride), ... (1-based).
void ZKINRA(int txunit, std::string_view style, int vecsiz, std::span<float> vec, int stpos,
            int nval, int stride, bool& rdok, std::string& st);

// One value word: a real or n*x; fltpos is the fault's position in the word.
void ZKCTMR(std::string_view token, bool& tokok, int& rpcnt, float& rval, int& fltpos,
            std::string& st);

// Section text; sectxt.size() is the room (the rest is left blank).
void ZKCPSZ(int acdim, const ZkDims7& ipos, const ZkDims7& isiz, std::string& sectxt,
            int& seclen, std::string& st);

}  // namespace kx
