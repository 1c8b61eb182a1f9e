// Printing lists of component numbers compactly: runs of consecutive numbers
// joined, lines kept within a width; a whole list at once (PRCMP) or one number
// at a time with the state held by the caller (ZKLSTC).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kx {

// Entries offset + 1 to offset + n of list (its size is the declared size).
void PRCMP(int unit, std::span<const std::int32_t> list, int n, int offset, int width,
           std::string& st);
// text is the line buffer; used and written come back.
void PRCMPC(std::span<const std::int32_t> list, int n, int offset, int width, std::string& text,
            int& used, int& written, std::string& st);
// first and last are 1-based indexes of list.
void PRSEQC(std::span<const std::int32_t> list, int first, int last, int width, int& room,
            std::string& text, int& written, bool& fits, std::string& st);
void PRDSHC(int first, int last, int width, int& room, std::string& text, bool& fits,
            std::string& st);
// kind 1: a number of its own (with its separator), 2: the end of a dashed run.
void PRNUMC(int number, int kind, int width, int& room, std::string& text, bool& fits,
            std::string& st);

// Streaming form: line.size() is the line's declared length.
void ZKLSTC(int unit, int width, std::string& line, bool more, int number, bool& started,
            int& last, int& first, int& used, std::string& st);
void ZKLSPR(int unit, std::string& line, int width, int& used, int first, int last, bool final,
            std::string& st);

}  // namespace kx
