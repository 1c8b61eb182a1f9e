// Component number lists typed by the user: single numbers, ranges "M - N" and
// commas over one or more lines, with duplicates and reversed ranges refused and
// a marker under the word where a line went wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kx {

// Appends one number / a range after the first offset entries of the list
// (list.size() is its capacity). result: 0 appended, 1 appended but duplicated
// (erval the earlier entry), 2 reversed range, 3 no room (erval the needed length).
void PONE(std::span<std::int32_t> list, int offset, int ival, int& nfound, int& sorted,
          int& result, int& erval);
void PRANGE(std::span<std::int32_t> list, int offset, int ifrom, int ito, int& nfound,
            int& sorted, int& result, int& erval);

// Output of one parsed line.
struct ZkCmpLine {
  int lineok = 1, fndend = 0, endpos = 0;
};

// Parses one line of a list. action "s" new list, "c" continue, "e" continue and
// end, "w" whole list. Exactly one of ntot > 0, endni, endsco says how the list
// ends. The parser state carries from one call to the next (one list at a time).
// Errors in the line are reported to the user (lineok 0) with a blank status.
void CLCMP2(char action, std::string_view line, bool chksiz, std::string_view vname, int ncomp,
            std::span<std::int32_t> list, std::string_view parnam, int offset, int ntot,
            int& nfound, int& sorted, bool endni, bool endsco, bool dupok, ZkCmpLine& out,
            std::string& st);
void CLCMP(char action, std::string_view line, std::span<std::int32_t> list,
           std::string_view parnam, int offset, int ntot, int& nfound, int& sorted, bool endni,
           bool endsco, bool dupok, ZkCmpLine& out, std::string& st);

// Reads answer lines until ntot numbers stand in list after offset. answer "ok",
// or "no" when a line was wrong. A linlen above 200 warns and reads 200.
void RDCMP(std::span<std::int32_t> list, std::string_view parnam, int ntot, int offset,
           int linlen, std::string& answer, std::string& st);

}  // namespace kx
