// Reading header-array files in the console library: header search with one wrap,
// header descriptors, sizes, counting, listing and skipping headers, name checks,
// and the data and set information of real arrays of up to seven dimensions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

using ZkDims7 = std::array<std::int32_t, 7>;

// Number of elements of an array of these sizes (negative sizes count as 0).
// Sizes come from files, so the product saturates at 2**62 instead of wrapping
// round to a small number that would pass a capacity check.
std::int64_t ZkDimsProduct(const ZkDims7& d);

// False when n items of bytesEach bytes each cannot lie in the rest of the file
// open on unit (a count from a damaged file), before anything is sized by it.
// True when the file's length cannot be told.
bool ZkFileHolds(int unit, std::int64_t n, std::int64_t bytesEach);

// --- header search (found: 1 after the header record, 0 rewound) ---------------
void PS4BFS(int unit, std::string_view header, int& found, std::string& st);
void PSFILS(int unit, std::string_view name, int& found, std::string& st);
void POSFIL(int unit, std::string_view name, std::string& st);
// nameFound: the header record's text as read (blank when absent).
void PSFIL2(int unit, std::string_view name, bool ignoreCase, bool required, int& found,
            std::string& nameFound, std::string& st);

// The descriptor at the current position; dims receives min(ndim, limit) values.
void RDR2HA(int unit, std::string& type, std::string& storage, int limit, int& ndim,
            std::vector<std::int32_t>& dims, std::string& longName, std::string& st);
void HAHMD7(int unit, std::string_view header, bool search, bool stepBack, bool checkType,
            char expected, char& typeFound, ZkDims7& dims, std::int64_t& total, std::string& st);
void HAHMD1(int unit, std::string_view header, std::int64_t& total, std::string& st);
void HAHMD0(int unit, std::int64_t& total, std::string& st);
void RHMDV2(int unit, std::string_view readStyle, std::string_view header, bool required,
            int& found, std::int64_t& total, std::string& st);
void RHMD1V2(int unit, bool blankPrefix, bool stepBack, std::int64_t& total, std::string& st);
void RHMD1(int unit, bool blankPrefix, std::int64_t& total, std::string& st);
void FNDARR(int unit, std::string_view header, std::string& type, int& dim1, int& dim2,
            std::string& longName, int& found, std::string& st);
void HAHMA(int unit, int& count, std::string& st);
// headers must have room for capacity names unless countOnly.
void LSTHD2(int unit, bool countOnly, int capacity, std::string_view capName,
            std::vector<std::string>& headers, int& count, std::string& st);
void SKARB(int unit, int arrays, std::string_view prefix, std::string& st);
void SKAR(int unit, int arrays, std::string& st);
void ZKCDT(char expected, char found, int& same, std::string& st);
// declaredLen: the long-name argument's declared length (its size when -1).
void CKHLN(std::string_view header, std::string_view longName, std::string& longName70,
           std::string& st, int declaredLen = -1);

// --- real arrays -----------------------------------------------------------------
// Values go to arr[start - 1 + offset], first index fastest. A dimensions record
// of 1 to 6 dimensions is read like one of 7 with the rest 1.
void RD7RB1(int unit, std::string_view prefix, std::span<float> arr, int start, ZkDims7& d,
            std::string& st);
void RD7RS1(int unit, std::span<float> arr, const ZkDims7& dimsIn, int start, ZkDims7& d,
            std::string& st);

// Set information of an "RE" header, by dimension (index 0 is dimension 1).
struct ZkSetInfo {
  bool argsKnown = false;
  int acdim = 0;
  std::string coeffName;  // 12 characters
  int k = 0;              // distinct known sets (element-name arrays on file)
  int neltrd = 0;
  std::array<std::string, 7> named;     // named single elements
  bool setsKnown = false;
  std::array<std::string, 7> setNames;  // 12 characters
  std::array<int, 7> firstApp{};
  std::array<char, 7> status{};         // 'k', 'e', 'u'
  std::array<int, 7> sizes{};
  std::array<int, 7> startPos{};
  int arraysRead = 0;
  std::array<int, 7> namesPerArray{};
  int tpstel = 0;
};

// Mode 'T' (read true) or 't'; reads the set-information record.
void RDHSET(int unit, const ZkDims7& dims, bool read, ZkSetInfo& si, std::string& st);
// Mode 'B' (read true) or 'b'; reads the element-name arrays into list (names of
// 12 characters from position 1; its size is the capacity).
void RDHSEB(int unit, const ZkDims7& dims, bool read, ZkSetInfo& si, std::string_view capName,
            std::vector<std::string>& list, std::string& st);
void RDHSE(int unit, const ZkDims7& dims, char mode, ZkSetInfo& si, std::string_view capName,
           std::vector<std::string>* list, std::string& st);

}  // namespace kx
