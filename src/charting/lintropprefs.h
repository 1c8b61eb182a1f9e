// Lintrop's chart preferences, kept in Lintrop.ini (section "Prefs") in its
// KEEP folder. Colours are Windows colour numbers (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr const char* kLintropIniName = "Lintrop.ini";
inline constexpr const char* kLintropPrefsSection = "Prefs";

// A text of the file that the chart cannot hold, read as its default: told
// to the user, and written back as it was unless the text was set since.
struct TRefusedPref {
  std::string Key;
  std::string Stored;  // the file's bytes of the value
  std::string Taken;   // what was read in its place
  std::string Why;     // "the character \"€\" (U+20AC), which is beyond Latin-1", "the control character NUL (code 0)"
};

struct TLintropPrefs {
  bool GradBk = false;
  bool GradBar = false;
  bool HGrid = false;
  bool VGrid = false;
  bool See3D = false;
  bool Mono = false;
  bool RotBotLab = true;
  bool RotLeftLab = true;
  bool ShowPoints = false;
  bool ShowLegend = false;
  std::string CatLabel;
  std::string ValueLabel = "% change";
  int FontSize = 9;
  std::uint32_t BkColor = 0xFFFF00;  // aqua
  std::uint32_t LineColor = 0;       // black
  std::string FontName;
  int SeriesType = 2;  // Vertical Bars
  // Filled by reading; given back to writing, which keeps those texts.
  std::vector<TRefusedPref> Refused;
};

// The chart's font sizes: smaller draws no text one can read, larger fills
// the chart with a few letters and the font dialog with its sample.
inline constexpr int kLeastChartFontSize = 4;
inline constexpr int kMostChartFontSize = 36;

// Reading fills prefs from the file (defaults for what is missing, FontName
// defaulting to baseFontName); writing stores every key in order, an X-Y
// type as 2. A stored value outside its range is read as the key's default:
// a SeriesType outside 0..3, a FontSize outside the chart's sizes, a colour
// that is no colour number, a text the chart cannot hold (a character beyond
// Latin-1, a control character: listed in Refused and written back as it was
// while the text read in its place is unchanged), an empty font name. Texts are read in the file's encoding: UTF-8
// when the file begins with its mark or is UTF-8 throughout, else Latin-1;
// writing keeps that encoding (a file of Latin-1 texts that would then read
// as UTF-8 is written in UTF-8), so that what is written reads back the same.
// Only writing can fail (the file cannot be written).
bool ReadWritePrefs(const std::string& iniPath, bool writing, TLintropPrefs& prefs,
                    const std::string& baseFontName, std::string& err);

}  // namespace kx
