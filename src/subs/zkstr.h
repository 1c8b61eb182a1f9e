// String, number and date utilities of the console library on blank-padded texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Length without trailing blanks; 1 for a blank text, 0 for an empty one.
int TBSLL(std::string_view text);
void ICCHEQ(std::string_view a, std::string_view b, bool& equal, std::string& st);
void TBTRCS(std::string& text, std::string_view type, int count, std::string& st);
void GICFD(std::string_view name, int dim, const std::vector<std::string>& list, int first,
           int count, bool& found, int& index, std::string& st);
void ZKALLDG(std::string_view text, bool& all, std::string& st);
void ZKCTIP(std::string_view text, bool& ok, int& value, std::string& st);
int ZKDNO(int month, int day, int year);

void CHCS1(char c, char& out, std::string& st);
// Case swap of the first count characters (all when count < 0).
void CHCS(std::string_view text, std::string& out, std::string& st, int count = -1);
bool ZKISDG(char c);
bool ZKISLT(char c);
// Digits to a non-negative integer; a value beyond the integer range is refused.
void ZKCHTI(std::string_view text, int& value, std::string& st);
void ZKCTAI(std::string_view text, bool& ok, int& value, std::string& st);
void ZKCHTR(std::string_view text, bool& ok, float& value, std::string& st);

// Words: positions are 1-based; found false when no word is left.
void ZKGNW3(std::string_view line, int start, bool useSep, std::string_view seps, bool quotes,
            bool& found, int& wstart, int& wend, std::string& st);
void ZKGNW2(std::string_view line, int start, bool useSep, std::string_view seps, bool& found,
            int& wstart, int& wend, std::string& st);
void ZKGNWL(std::string_view line, int start, bool& found, int& wstart, int& wend,
            std::string& st);

void ZKRCST(std::string& text, std::string_view inChar, std::string_view outChar,
            std::string& st);
void ZKFPLC(std::string_view text, std::string_view sub, bool& found, int& pos);
void ZKADQN(std::string_view name, std::string& out, std::size_t room, std::string& st);
void ZKOMQ(std::string& text, std::string& st);
// fn with the suffix after the last folder separator replaced by ext.
void ZKCFE(std::string_view fn, std::string_view ext, std::string& newfn, std::size_t room,
           std::string& st);
inline bool ZKCLOG(bool l) { return l; }

void IARFD(int value, int size, const int* array, int start, int count, bool& found, int& pos,
           std::string& st);

}  // namespace kx
