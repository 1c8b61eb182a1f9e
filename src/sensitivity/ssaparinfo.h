// What a parameter sensitivity analysis needs to know of the model: which
// coefficients the simulation reads whole from which file under which header
// (the MIN file's "#READS" and "#COEFFICIENTS"), and which parameters the
// model's author tied to others (the sensitivity information file, carried to
// the other steps in parsai1.lis).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/baltree.h"

namespace kx {

// Bounds of the tables; a model beyond them ends in an orderly error.
inline constexpr int kMaxSSAReads = 700;
inline constexpr int kMaxSSAParams = 100;
inline constexpr int kMaxCoeffArgs = 7;

struct TReadRec {
  std::string CoeffName;    // 12 characters
  std::string LogicalFile;  // 20 characters, blank-padded
  char Kind = ' ';          // 'h' header-array file, 't' text file
  std::string Header;       // 4 characters
  char Extent = ' ';        // 'a' when the whole coefficient is read
};

struct TReadsTable {
  int Count = 0;
  std::vector<TReadRec> Reads;  // [0..Count-1]
};

struct TParRec {
  std::string Name;  // trimmed, at most 12 characters
  std::string Description;
  int NArgs = 0;
  std::array<int, kMaxCoeffArgs + 1> ArgSets{};  // [1..7]
  std::string LogicalFile;  // 20 characters
  char ReadKind = ' ';
  std::string Header;  // 4 characters; for a text file the array's number
  bool Eligible = false;
};

struct TParTable {
  int Count = 0;
  std::vector<TParRec> Pars;  // [1..Count]; slot 0 unused
  RBTree Tree;                // lower-case name -> record number
};

// One line of parsai1.lis.
struct TParsaiLine {
  std::string HeaderA, NameA, HeaderB, NameB;
  char Kind = ' ';  // 'r', 'd', 's' or 'n'
  std::string LogicalFile;
};

// "#READS" into the table; false with err ending "[GetReadInfo]".
bool GetReadInfo(const std::string& minFile, TReadsTable& reads, std::string& err);

// Whether the coefficient has the flags "r", "y", "r" (an unknown name: no).
// False with err when the MIN file has no "#COEFFICIENTS".
bool IsParameterCoeff(const std::string& minFile, const std::string& name, bool& answer,
                      std::string& err);
// Whether A and B range over the same sets; false when either is unknown.
bool SameCoeffSets(const std::string& minFile, const std::string& a, const std::string& b,
                   bool& answer);

struct TCoeffReadInfo {
  int Count = 0;  // reads of the coefficient
  std::string LogicalFile;
  char Extent = ' ';
  char Kind = ' ';
  std::string Header;
  bool Eligible = false;
};
void GetCoeffReadInfo(const TReadsTable& reads, const std::string& name, TCoeffReadInfo& info);

// Splits one statement of the sensitivity information file. False after the
// message box that names what does not fit.
bool ParseSinLine(const std::string& line, std::string& a, std::string& b, char& kind);
// False when the line has no "*" or "=" where the layout needs them.
bool ParseParsaiLine(const std::string& line, TParsaiLine& out);
// The parsai1.lis line for one tie.
std::string FormatParsaiLine(const TParsaiLine& p);

// Whether the name stands first on a line of parsai1.lis in workDir. False
// after a message when it stands first on two lines (the second not "n").
bool IsListedDependent(const std::string& workDir, const std::string& name, bool& answer);

// Writes workDir/parsai1.lis from the sensitivity information file (empty
// when that file does not exist). False after a message or a file failure.
bool WriteParsaiList(const std::string& minFile, const std::string& sinFile,
                     const std::string& workDir, std::string& err);

// The parameters read from "ULVOPARM" that may vary; "[GetParInfo]" ends err
// on failure.
bool GetParInfo(const std::string& minFile, const std::string& workDir, std::string& err,
                const TReadsTable& reads, TParTable& pars);

}  // namespace kx
