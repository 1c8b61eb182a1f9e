// Answers of a console program: the terminal or a stored-input file, comments,
// control characters, the SIF echo and the end of an incomplete stored-input file.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Longest record of an answer line and longest accepted answer.
inline constexpr int kAnswerRecord = 512;
inline constexpr int kAnswerMax = 500;
// Reads in a row after the very same question that input which is not a
// terminal may take before the run stops.
inline constexpr int kMaxRepeats = 100;

// One line: unit 0 reads the next answer of the program's input; another unit
// reads one line of that open text file. answer receives at most maxLen characters.
void ZKINC2(int unit, std::string& answer, std::size_t maxLen, bool& done, std::string& st);
// The program's next answer.
void ZKINCS(std::string& answer, std::string& st, std::size_t maxLen = kAnswerRecord);
// Cuts the comment after "!" ("!!" stands for "!"); nchar = characters before it.
void ZKISEX(std::string& line, int& nchar);
void ZKRMCC(std::string_view in, std::string_view replace, std::string_view keep, std::string& out,
            bool& found, int& pos, std::string& st);
void ENDSEQ(int unit, std::string_view filetype, bool& done, std::string& st);
void ZKCPMT(std::string& st);

}  // namespace kx
