/*
 * Moves the editor's settings between an ini file and TEditorSettings, and works out the sizes and
 * rectangles that depend on them or on the window. ReadEditorIni and WriteEditorIni open the file,
 * pass it to ReadEditorSettings or WriteEditorSettings, and then let an optional callback handle
 * further entries in the same file. The parser schemes travel beside the settings in an array
 * indexed like ParserKeys. The extension counts are not part of TEditorSettings: they are loaded
 * and saved through calls of their own.
 */
#include "editor/edsettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/edfile.h"
#include "foundations/vyutil.h"
#include "foundations/settingsfile.h"
#include "hardata/tbfilter.h"

namespace kx {

// The position is the parser index that ParserForKind returns and that schemes uses, so reordering
// these keys means changing both.
const std::array<const char*, kNumParsers> ParserKeys{"VELDO_Parser", "PlainText_Parser",
                                                      "CMF_Parser", "HTML_Parser", "FOR_Parser"};

// Any kind without a case of its own falls to 1, the plain text parser.
int ParserForKind(int32_t kind) {
  switch (kind) {
    case fkModel: return 0;
    case fkCmf: return 2;
    case fkHtml: return 3;
    case fkFortran: return 4;
    default: return 1;
  }
}

std::string DefaultDefPath() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

// The sign is dropped before the limits apply: -12 gives 12, 3 gives 5 and 40 gives 30.
int ClampFontSize(int size) { return std::clamp(std::abs(size), 5, 30); }

// Integer division rounds down: 12 at 80 percent is 9, not 9.6. The result is at least 1.
int GlossFontSize(const TEditorSettings& s) { return std::max(1, s.FontSize * s.GlossFontSizePercent / 100); }

// Turns a size back into a percentage of FontSize: 9 against 12 stores 75, from which
// GlossFontSize gives 9 again. A FontSize of 0 or less leaves the percentage alone and avoids
// dividing by zero. The 50 to 120 limit is applied on reading, not here.
void KeepGlossFontSize(TEditorSettings& s, int finalSize) {
  if (s.FontSize > 0) s.GlossFontSizePercent = static_cast<int>(std::lround(std::abs(finalSize * 100.0 / s.FontSize)));
}

TLayoutRect CrossRefRect(const TLayoutRect& window, int lineHeight, int lines) {
  // A window of 1000 by 800 at 0, 0 with 10 lines of 20 gives 50, 80, 900, 200; from 32 lines on,
  // the height stays at 640.
  return {window.Left + window.Width / 20, window.Top + window.Height / 10, window.Width * 9 / 10,
          std::min(window.Height * 8 / 10, lineHeight * lines)};
}

// A width of 1000 with characters 10 wide gives 900 / 10 - 7 = 83. A character width of 0 counts
// as 1, so the division holds.
int GlossWidth(int windowWidth, int charWidth) { return (windowWidth * 9 / 10) / std::max(1, charWidth) - 7; }

void ReadEditorSettings(const IniFile& ini, TEditorSettings& s,
                        std::array<std::string, kNumParsers>& schemes) {
  s.Language = ini.ReadBool("Options", "Language", false);
  s.ShowUserBtns = ini.ReadBool("Options", "ShowUserBtns", false);
  s.PrintMono = ini.ReadBool("Options", "PrintMono", true);
  s.PrintSyntax = ini.ReadBool("Options", "PrintSyntax", true);
  s.LoopSearch = ini.ReadBool("Options", "LoopSearch", false);
  s.DefPath = ini.ReadString("Prefs", "DefPath", DefaultDefPath());
  // The stored folder may have gone since it was saved, so it is checked on each read.
  if (!SafeDirExists(s.DefPath)) s.DefPath = DefaultDefPath();
  s.FontName = ini.ReadString("Options", "FontName", "Courier New");
  s.FontSize = ClampFontSize(ini.ReadInteger("Options", "FontSize", 12));
  s.GlossFontSizePercent =
      std::clamp(ini.ReadInteger("Options", "GlossFontSizePercent", 80), 50, 120);
  s.Hubricopt = ini.ReadInteger("Options", "Hubricopt", 2);
  LoadExtCounts(ini.ReadString("Prefs", "FavExt", ""));
  for (const char* ext : {"VLD", "TXT", "STI", "CMF", "LOG", "INF", "BAT"})
    NoteExtUse(ext, ExtWeightDefault);
  s.HintNum = ini.ReadInteger("Options", "HintNum", 1);
  s.PrintFontSize = ini.ReadInteger("Options", "PrintFontSize", 9);
  // The value already in s is the default, so a missing entry keeps it; the result is cut to 255
  // bytes.
  s.VldExe = ini.ReadString("Prefs", "VldExe", s.VldExe).substr(0, 255);
  // Schemes also serve as their own defaults: the caller fills them beforehand, and entries
  // missing from the file leave them unchanged.
  for (int i = 0; i < kNumParsers; ++i)
    schemes[static_cast<std::size_t>(i)] =
        ini.ReadString("Options", ParserKeys[static_cast<std::size_t>(i)],
                       schemes[static_cast<std::size_t>(i)]);
}

void WriteEditorSettings(IniFile& ini, const TEditorSettings& s,
                         const std::array<std::string, kNumParsers>& schemes) {
  for (int i = 0; i < kNumParsers; ++i)
    ini.WriteString("Options", ParserKeys[static_cast<std::size_t>(i)],
                    schemes[static_cast<std::size_t>(i)]);
  ini.WriteString("Prefs", "DefPath", s.DefPath);
  ini.WriteString("Prefs", "VldExe", s.VldExe);
  ini.WriteString("Prefs", "FavExt", SaveExtCounts());
  ini.WriteInteger("Options", "QuilVersion", kQuilVersion);
  ini.WriteString("Options", "FontName", s.FontName);
  ini.WriteInteger("Options", "FontSize", s.FontSize);
  ini.WriteInteger("Options", "GlossFontSizePercent", s.GlossFontSizePercent);
  ini.WriteInteger("Options", "HintNum", s.HintNum);
  ini.WriteInteger("Options", "PrintFontSize", s.PrintFontSize);
  ini.WriteInteger("Options", "Hubricopt", s.Hubricopt);
  ini.WriteBool("Options", "Language", s.Language);
  ini.WriteBool("Options", "ShowUserBtns", s.ShowUserBtns);
  ini.WriteBool("Options", "PrintMono", s.PrintMono);
  ini.WriteBool("Options", "PrintSyntax", s.PrintSyntax);
  ini.WriteBool("Options", "LoopSearch", s.LoopSearch);
}

void ReadEditorIni(const std::string& name, TEditorSettings& s, std::array<std::string, kNumParsers>& schemes,
                   const TIniExtra& extra) {
  if (name.empty()) return;
  IniFile ini(name);
  ReadEditorSettings(ini, s, schemes);
  // The flag tells the callback the direction: false while reading, true while writing.
  if (extra) extra(ini, false);
}

bool WriteEditorIni(const std::string& name, const TEditorSettings& s,
                    const std::array<std::string, kNumParsers>& schemes, const TIniExtra& extra) {
  // With no file name there is nothing to write, and that counts as success.
  if (name.empty()) return true;
  IniFile ini(name);
  WriteEditorSettings(ini, s, schemes);
  // Runs before WriteSettingsFile, so that what the callback adds goes out in the same write.
  if (extra) extra(ini, true);
  return WriteSettingsFile(ini);
}

TStatusTiming StatusTimingFor(const std::string& text, int normalHeight) {
  // The length is in bytes, so accented text in UTF-8 reaches the limit sooner. A text of 81 bytes
  // gets the longer time and a taller height, 32 for a normal 19.
  if (text.size() <= 80) return {4000, normalHeight};
  return {10000, static_cast<int>(std::lround(normalHeight * 1.6842105263157894736))};
}

// Layouts 0 to 3 are the left, right, top and bottom halves of wa, and 4 is a centred two thirds:
// 1200 by 900 at 0, 0 gives 200, 150, 800, 600. Any other number gives an all-zero rectangle.
TLayoutRect EditorLayoutRect(const TLayoutRect& wa, int layout) {
  const int W = wa.Width, H = wa.Height;
  switch (layout) {
    case 0: return {wa.Left, wa.Top, W / 2, H};
    case 1: return {wa.Left + W / 2, wa.Top, W / 2, H};
    case 2: return {wa.Left, wa.Top, W, H / 2};
    case 3: return {wa.Left, wa.Top + H / 2, W, H / 2};
    case 4: return {wa.Left + W / 6, wa.Top + H / 6, 2 * W / 3, 2 * H / 3};
    default: return {0, 0, 0, 0};
  }
}

}  // namespace kx
