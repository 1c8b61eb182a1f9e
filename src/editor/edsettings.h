// The editor's own settings file ("quillet.ini"), its status-area timing and
// the window layouts of the window strip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/inifile.h"

namespace kx {

inline constexpr int kNumParsers = 5;
// Ini keys of the five parsers, in their fixed order: model language, plain
// text, command file, HTML, Fortran source.
extern const std::array<const char*, kNumParsers> ParserKeys;
// The parser (0..kNumParsers-1) that shows a page of file kind (TFileKind);
// any kind without its own, plain text.
int ParserForKind(int32_t kind);
inline constexpr int kQuilVersion = 131;

struct TEditorSettings {
  bool Language = false;
  bool ShowUserBtns = false;
  bool PrintMono = true;
  bool PrintSyntax = true;
  bool LoopSearch = false;
  std::string DefPath;
  std::string VldExe;
  std::string FontName = "Courier New";
  int FontSize = 12;
  int GlossFontSizePercent = 80;
  int Hubricopt = 2;
  int HintNum = 1;
  int PrintFontSize = 9;
};

// The folder DefPath falls back to: the user's home folder.
std::string DefaultDefPath();
int ClampFontSize(int size);
// The glosses' font size, their share of the editor's (at least 1); a gloss
// view closed at another size keeps that size's share.
int GlossFontSize(const TEditorSettings& s);
void KeepGlossFontSize(TEditorSettings& s, int finalSize);

// Reads the settings; schemes come in as the parsers' current schemes (the
// defaults) and go out as read. The favourite-extension table is loaded and
// the standard extensions get their weight.
void ReadEditorSettings(const IniFile& ini, TEditorSettings& s,
                        std::array<std::string, kNumParsers>& schemes);
void WriteEditorSettings(IniFile& ini, const TEditorSettings& s,
                         const std::array<std::string, kNumParsers>& schemes);

// The settings file itself, named name: nothing is read or written without a
// name. extra reads or writes the settings kept with the editor's (the user
// buttons) in the same file.
using TIniExtra = std::function<void(IniFile& ini, bool write)>;
void ReadEditorIni(const std::string& name, TEditorSettings& s, std::array<std::string, kNumParsers>& schemes,
                   const TIniExtra& extra);
// False, once told, when the file could not be written.
bool WriteEditorIni(const std::string& name, const TEditorSettings& s,
                    const std::array<std::string, kNumParsers>& schemes, const TIniExtra& extra);

// Status message: how long it stays and the height of the area while shown.
struct TStatusTiming {
  int Milliseconds;
  int Height;
};
TStatusTiming StatusTimingFor(const std::string& text, int normalHeight);

struct TLayoutRect {
  int Left, Top, Width, Height;
  bool operator==(const TLayoutRect&) const = default;
};
// Layout 0..4 over a work area (left, top, W, H).
TLayoutRect EditorLayoutRect(const TLayoutRect& workArea, int layout);
// A cross-reference view over the window: nine tenths of its width from a
// twentieth in, from a tenth down, as high as its lines up to eight tenths.
TLayoutRect CrossRefRect(const TLayoutRect& window, int lineHeight, int lines);
// The characters a gloss line holds in that view.
int GlossWidth(int windowWidth, int charWidth);

}  // namespace kx
