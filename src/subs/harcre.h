// File kind and creation information of console files, closing new header-array
// files with the duplicate-header check, and copying whole headers between files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Write type "ha" or "4b" (header XXWT): action "wr" writes it, "rd" finds it.
void ZKFLWT(std::string_view action, int unit, std::string& writeType, std::string& st);
// Blanks before each non-header record (header XXNB); 4 when the file has none.
void ZKFLNB(std::string_view action, int unit, int& blanks, std::string& st);
// kind: "header", "formatted", "unformatted" or "print" (any case).
void WRCREF(int unit, std::string_view programText, std::string_view kind, std::string& st);
// Reads (and with print set shows on printUnit, 0 the terminal and log) the
// creation information; leaves the file after it, or rewound.
void RCREPW(int unit, std::string_view kind, bool print, int printUnit, std::string& st);
void RHMD1H(int unit, std::string_view header, std::int64_t& total, std::string& st);

// What opening an existing file does after the opening itself: reads (and, when
// openings and creation information are both echoed, shows) its creation
// information; a failure becomes the warning "W-Problem reading Creation
// Information" with its lines, and a header-array file is rewound.
void ZkReadCreationOnOpen(int unit, std::string_view typeword, std::string& st);

// closeStatus "keep" or "delete".
void CLNWHF(int unit, std::string_view closeStatus, std::string& st);
// noDup: 1 when no two names are equal apart from case.
void DUPHD(int n, const std::vector<std::string>& names, int& noDup, std::string& st);
// Copies the header (any type and storage) from the input file to the output
// file's current position.
void ZKTRHD(std::string_view header, int inUnit, int outUnit, std::string& st);

}  // namespace kx
