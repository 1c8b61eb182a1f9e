// Lintrop's chart preferences, kept in Lintrop.ini (section "Prefs") in its
// KEEP folder. Colours are Windows colour numbers (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <string>

namespace kx {

inline constexpr const char* kLintropIniName = "Lintrop.ini";
inline constexpr const char* kLintropPrefsSection = "Prefs";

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
};

// Reading fills prefs from the file (defaults for what is missing, FontName
// defaulting to baseFontName); writing stores every key in order, an X-Y
// type as 2. A SeriesType outside 0..3 reads as 2 and a FontSize of 0 as 9.
// Only writing can fail (the file cannot be written).
bool ReadWritePrefs(const std::string& iniPath, bool writing, TLintropPrefs& prefs,
                    const std::string& baseFontName, std::string& err);

}  // namespace kx
