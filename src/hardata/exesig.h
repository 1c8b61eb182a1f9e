// Which Fortran compiler built a package program, and so which record layout
// (Old Lahey or New Fujitsu) its binary files have.
#pragma once

#include <string>

namespace kx {

// The compiler names by number 0 to 5.
const char* ExeCompilerName(int compiler);
// "Old Lahey" for 1 and 2, "New Fujitsu" for 3 and 4, "" otherwise.
std::string ExeFlavourOf(int compiler);

// Scans the file for the known signatures in blocks of 2048 bytes. A file
// that cannot be read gives "Unknown", no flavour, no signatures, false and
// an error text.
bool ScanExeSignatures(const std::string& file, std::string& flavour, std::string& signatures,
                       std::string& compilerName, std::string& err);
bool GetExeFlavour(const std::string& file, std::string& flavour, std::string& compilerName,
                   std::string& err);

}  // namespace kx
