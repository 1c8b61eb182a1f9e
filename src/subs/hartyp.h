// Typed headers of the console library: character vectors ("1C"), integer ("2I")
// and real ("2R") matrices written as whole headers and read back by name with
// their type, size and capacity checks and echo lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Writers. Character arrays: blank-padded texts of the declared length elemLen.
void PUTCV(int unit, std::string_view header, const std::vector<std::string>& arr, int elemLen,
           int start, int n, int len, std::string_view longName, std::string& st);
void PUTIV(int unit, std::string_view header, std::span<const std::int32_t> arr, int start,
           int rows, int cols, std::string_view longName, std::string& st);
void PUTRV(int unit, std::string_view header, std::span<const float> arr, int start, int rows,
           int cols, std::string_view longName, std::string& st);
// Matrices of d1 x d2 elements held by columns.
void PUTIS(int unit, std::string_view header, std::span<const std::int32_t> arr, int d1, int d2,
           int r0, int c0, int rows, int cols, std::string_view longName, std::string& st);
void PUTRS(int unit, std::string_view header, std::span<const float> arr, int d1, int d2, int r0,
           int c0, int rows, int cols, std::string_view longName, std::string& st);
void PUTIM(int unit, std::string_view header, std::span<const std::int32_t> arr, int d1, int d2,
           int rows, int cols, std::string_view longName, std::string& st);
void PUTRM(int unit, std::string_view header, std::span<const float> arr, int d1, int d2,
           int rows, int cols, std::string_view longName, std::string& st);

// Readers.
void GETCVC(int unit, std::string_view header, std::vector<std::string>& arr, int elemLen,
            int start, int n, int len, std::string& longName, std::string& st);
void GETCVN(int unit, std::string_view header, std::vector<std::string>& arr, int elemLen,
            int start, int& n, int& len, std::string& longName, std::string& st);
void GETISC(int unit, std::string_view header, std::span<std::int32_t> arr, int d1, int d2,
            int r0, int c0, int rows, int cols, std::string& longName, std::string& st);
void GETRSC(int unit, std::string_view header, std::span<float> arr, int d1, int d2, int r0,
            int c0, int rows, int cols, std::string& longName, std::string& st);
void GETIMC(int unit, std::string_view header, std::span<std::int32_t> arr, int d1, int d2,
            int rows, int cols, std::string& longName, std::string& st);
void GETRMC(int unit, std::string_view header, std::span<float> arr, int d1, int d2, int rows,
            int cols, std::string& longName, std::string& st);
void GETIVN(int unit, std::string_view header, std::span<std::int32_t> arr, int start, int& rows,
            int& cols, std::string& longName, std::string& st);
void GETRVN(int unit, std::string_view header, std::span<float> arr, int start, int& rows,
            int& cols, std::string& longName, std::string& st);

// Known set elements of a solution file; work holds one status text per set.
void ZKHMEL(int unit, int numSets, std::span<const std::int32_t> sizes, int& found,
            std::vector<std::string>& work, int& nElements, std::string& st);

// The header name record and the descriptor record (shared with the real-array writer).
bool ZkWriteHeaderStart(int unit, std::string_view header, std::string_view type,
                        std::string_view storage, std::string_view longName70,
                        std::span<const std::int32_t> dims, std::string& st);

}  // namespace kx
