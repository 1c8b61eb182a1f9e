#include "charting/lintropprefs.h"

#include "hardata/inihelp.h"
#include "platform/inifile.h"

namespace kx {

bool ReadWritePrefs(const std::string& iniPath, bool writing, TLintropPrefs& p,
                    const std::string& baseFontName, std::string& err) {
  IniFile ini(iniPath);
  const std::string s = kLintropPrefsSection;
  auto rwBool = [&](const char* key, bool& v, bool def) {
    v = IniReadWriteBool(writing, ini, s, key, v, def);
  };
  auto rwStr = [&](const char* key, std::string& v, const std::string& def) {
    std::string r;
    IniReadWriteStr(writing, ini, s, key, v, def, r);
    if (r.size() > 255) r.resize(255);
    v = r;
  };
  rwBool("GradBk", p.GradBk, false);
  rwBool("GradBar", p.GradBar, false);
  rwBool("HGrid", p.HGrid, false);
  rwBool("VGrid", p.VGrid, false);
  rwBool("See3D", p.See3D, false);
  rwBool("Mono", p.Mono, false);
  rwBool("RotBotLab", p.RotBotLab, true);
  rwBool("RotLeftLab", p.RotLeftLab, true);
  rwBool("ShowPoints", p.ShowPoints, false);
  rwBool("ShowLegend", p.ShowLegend, false);
  rwStr("CatLabel", p.CatLabel, "");
  rwStr("ValueLabel", p.ValueLabel, "% change");
  p.FontSize = IniReadWriteInt(writing, ini, s, "FontSize", p.FontSize, 9);
  // a size of 0 would give a chart without text and a font dialog without sizes
  if (!writing && p.FontSize == 0) p.FontSize = 9;
  p.BkColor = static_cast<std::uint32_t>(
      IniReadWriteInt(writing, ini, s, "BkColor", static_cast<int>(p.BkColor), 0xFFFF00));
  p.LineColor = static_cast<std::uint32_t>(
      IniReadWriteInt(writing, ini, s, "LineColor", static_cast<int>(p.LineColor), 0));
  rwStr("FontName3", p.FontName, baseFontName);
  const int stored = p.SeriesType == 3 ? 2 : p.SeriesType;
  const int t = IniReadWriteInt(writing, ini, s, "SeriesType", stored, 2);
  if (!writing) p.SeriesType = (t < 0 || t > 2) ? 2 : t;
  if (writing) return ini.UpdateFile(err);
  return true;
}

}  // namespace kx
