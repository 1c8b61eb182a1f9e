// Validated answers: one letter of a set, an integer between bounds, and lists
// of integers with repeat counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

void ANSCK(char& answer, std::string_view allowed, std::string& st);
void ZKBET(int low, int high, int& value, std::string& st);
void ZKINNT(int& value, std::string& st);
// Positions are 1-based: array[start], array[start + stride], ... (size is the
// declared size; the vector is grown to it when shorter).
void ZKINIA(int size, std::vector<int>& array, int start, int count, int stride, std::string& st);
void ZKINI2(int unit, std::string_view style, int size, std::vector<int>& array, int start,
            int count, int stride, bool& done, std::string& st);

}  // namespace kx
