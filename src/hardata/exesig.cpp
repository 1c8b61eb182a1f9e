/*
 * Guesses which compiler built a program file by searching its bytes for known texts.
 * ScanExeSignatures reads the file in blocks, notes which texts occur, adds up their scores per
 * compiler and names the one with the highest total. GetExeFlavour is the same scan without the
 * list of texts found.
 */
#include "hardata/exesig.h"

#include <algorithm>
#include <array>

#include "hardata/isdelphi.h"
#include "platform/readfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

constexpr std::size_t kBlock = 2048;

// One text can score for two compilers; number 0 with score 0 means no vote. The scan refers to
// entries 0 and 2 by position, so reordering the table means changing those tests as well.
struct Signature {
  const char* text;
  int compilerA, scoreA;
  int compilerB, scoreB;
};

// In search order; the scores go to the compilers numbered as in ExeCompilerName.
constexpr std::array<Signature, 10> kSignatures = {{
    {"BORLAND\\DELPHI", 5, 1, 0, 0},
    {"LAHEY COMPUTER SYSTEMS INC.", 1, 1, 2, 2},
    {"KALDREX", 0, 0, 0, 0},
    {"LF95V", 3, 1, 0, 0},
    {"_ILLIGAL_", 3, 1, 0, 0},
    {"PHAR LAP", 0, 0, 0, 0},
    {"386|VMM", 1, 1, 0, 0},
    {"32-bit power", 1, 1, 0, 0},
    {"DEADLOCK ERROR", 3, 1, 0, 0},
    {"Intel Fortran", 4, 1, 0, 0},
}};

}  // namespace

const char* ExeCompilerName(int compiler) {
  static const char* kNames[] = {"Unknown", "Lahey F77", "Lahey LF90",
                                 "Lahey LF95", "Intel Fortran", "Delphi"};
  return compiler >= 0 && compiler <= 5 ? kNames[compiler] : kNames[0];
}

std::string ExeFlavourOf(int compiler) {
  if (compiler == 1 || compiler == 2) return "Old Lahey";
  if (compiler == 3 || compiler == 4) return "New Fujitsu";
  return {};
}

bool ScanExeSignatures(const std::string& file, std::string& flavour, std::string& signatures,
                       std::string& compilerName, std::string& err) {
  flavour.clear();
  signatures.clear();
  compilerName = ExeCompilerName(0);
  const ReadStream in(OpenStreamToRead(file));
  if (!in) {
    err = "Cannot open " + file + " [ScanExeSignatures]";
    return false;
  }
  std::array<std::string, kSignatures.size()> upper;
  for (std::size_t i = 0; i < kSignatures.size(); ++i) upper[i] = UpperAscii(kSignatures[i].text);
  // Counts the blocks that contain a text, not its occurrences; later only zero or nonzero
  // matters.
  std::array<int, kSignatures.size()> counts{};
  std::string block(kBlock, '\0');
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, kBlock, in.get());
    if (got == 0) break;
    std::string text = block.substr(0, got);
    // Zero bytes become blanks, so words separated by them can match a signature written with
    // spaces.
    std::replace(text.begin(), text.end(), '\0', ' ');
    text = UpperAscii(text);
    for (std::size_t i = 0; i < upper.size(); ++i)
      if (text.find(upper[i]) != std::string::npos) ++counts[i];
  }
  // fread returns 0 at the end of the file and on an error alike, so the two are told apart here.
  if (std::ferror(in.get()) != 0) {
    err = "Cannot read " + file + " [ScanExeSignatures]";
    return false;
  }
  std::array<int, 6> scores{};
  for (std::size_t i = 0; i < kSignatures.size(); ++i) {
    if (counts[i] == 0) continue;
    const Signature& s = kSignatures[i];
    signatures += "\"" + upper[i] + "\" ";
    scores[s.compilerA] += s.scoreA;
    scores[s.compilerB] += s.scoreB;
    if (i == 0 && IsDelphiExe(file)) {
      signatures += "\"DVCLAL resource\" ";
      // The other compilers can reach 3 points at most, so 20 settles the result.
      scores[5] += 20;
    }
  }
  int best = 0;
  for (int c = 1; c <= 5; ++c)
    if (scores[c] > scores[best]) best = c;
  flavour = ExeFlavourOf(best);
  compilerName = ExeCompilerName(best);
  if (counts[2] > 0) compilerName += "(Kaldrex)";
  return true;
}

bool GetExeFlavour(const std::string& file, std::string& flavour, std::string& compilerName,
                   std::string& err) {
  std::string signatures;
  return ScanExeSignatures(file, flavour, signatures, compilerName, err);
}

}  // namespace kx
