// File units of the console library: the unit pool, suffixes of file kinds, the
// low-level open with its retries, closing, rewinding, backspacing, inquiry texts
// and the report-file lines that name a unit's file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

inline constexpr int kFirstPoolUnit = 51;
inline constexpr int kPoolUnits = 240;

// The pool (actions "begin", "new", "end", "width", "w<digits>", "desc",
// "tempcopy", "nottempc", "tempc?").
void ZKUNI2(std::string_view action, int& unit, std::string& desc, std::string& st);
// The pool with a blank description; refuses the description actions.
void ZKUNIT(std::string_view action, int& unit, std::string& st);
// The width ZKUNIT("width") gives for unit, asked before every line a unit
// is written: false, width as it was, when unit is none of the pool's.
bool ZkPoolWidth(int unit, int& width);
void ZKSUF(std::string_view codeword, std::string& suffix, int& len, std::string& st);

// Open-failure record left by OPSEQ2.
struct ZkOpenFailure {
  int omess = 0;
  int iostat = 0;
  bool rtError = false;
  bool inquiry = false;
};
ZkOpenFailure& ZKOPFAIL();

// Why name cannot be opened with statusword in this run (the OMESS code), or 0:
// 5 a file the run reads named as an output, 6 a file an output of the run is
// to replace named as an input, 7 an existing file that is not a regular file,
// 8 the name of an output still open (or its file) named as another output,
// 9 a folder, 10 a file this user may not read, 11 a file to be rewritten
// ("wro") that belongs to another user who has not let this user write it.
int ZkOpenRefusal(std::string_view name, std::string_view statusword);

void OPSEQ2(int unit, std::string_view name, std::string_view statusword,
            std::string_view formword, int reclIn, int& reclOut, bool& opened, std::string& st);

void CLSEQ(int unit, std::string_view disposition, std::string& st);
void CLFILE(int unit, std::string_view disposal, std::string& st);
// The files whose replacement by this run's outputs waits for the commit at
// its end ("(Existing file ... has been deleted.)" is said only once it is
// made); taking them forgets them.
std::vector<std::string> ZkTakeReplacedNotices();
void ZKREW(int unit, std::string& st);
void ZKBSP(int unit, int count, std::string& st);
void ZKFLATUN(int unit, bool report, std::string_view kind, bool& connected, std::string& st);
void ZKTUN(int unit);
// "(LABEL 'full name'.)" on the terminal and log.
void ZKIEFN(int unit, std::string_view label, std::string& st);
void ZKFNRP(std::string_view label, int unit, std::string& st);
void ZKLFRP(std::string& st);
int NLFNAM(std::string_view name);

}  // namespace kx
