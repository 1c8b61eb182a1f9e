#include "charting/lintropprefs.h"

#include "hardata/inihelp.h"
#include "platform/inifile.h"
#include "platform/textutil.h"

#include <cstdio>
#include <vector>

namespace kx {

namespace {

// The length of the whole UTF-8 sequence at text[i] and its code point; 0
// when no whole, shortest-form sequence starts there.
std::size_t PrefsUtf8Sequence(const std::string& text, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const char32_t least = n == 3 ? 0x800 : n == 4 ? 0x10000 : 0x80;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// UTF-8 throughout, with at least one character beyond ASCII: only such a
// text tells its encoding by itself (Latin-1 letters seldom form UTF-8).
bool PrefsTextIsUtf8(const std::string& text) {
  bool beyondAscii = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = PrefsUtf8Sequence(text, i, cp);
    if (n == 0) return false;
    beyondAscii = true;
    i += n;
  }
  return beyondAscii;
}

bool PrefsFileIsUtf8(const IniFile& ini) {
  const std::string text = ini.ToText();
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 || PrefsTextIsUtf8(text);
}

// A UTF-8 text as the chart's Latin-1 bytes; false when it holds a character
// beyond Latin-1, that character (as its UTF-8 and its number) in beyond. A
// byte of no sequence stands for itself.
bool PrefsLatin1FromUtf8(const std::string& text, std::string& out, std::string& beyond) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 0 : PrefsUtf8Sequence(text, i, cp);
    if (n == 0) {
      out += text[i++];
      continue;
    }
    if (cp > 0xFF) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      beyond = "\"" + text.substr(i, n) + "\" (" + code + ")";
      return false;
    }
    out += static_cast<char>(cp);
    i += n;
  }
  return true;
}

std::string PrefsUtf8FromLatin1(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool ReadWritePrefs(const std::string& iniPath, bool writing, TLintropPrefs& p,
                    const std::string& baseFontName, std::string& err) {
  IniFile ini(iniPath);
  const std::string s = kLintropPrefsSection;
  bool utf8 = PrefsFileIsUtf8(ini);
  auto rwBool = [&](const char* key, bool& v, bool def) {
    v = IniReadWriteBool(writing, ini, s, key, v, def);
  };
  // the texts' keys, written again should the file's encoding change
  struct TextKey {
    const char* key;
    std::string* value;
  };
  std::vector<TextKey> texts;
  if (!writing) p.Refused.clear();
  auto rwStr = [&](const char* key, std::string& v, const std::string& def) {
    if (writing) {
      // A text the chart could not hold stays in the file as it was, unless
      // one was set in its place.
      for (const TRefusedPref& r : p.Refused)
        if (r.Key == key && r.Taken == v) {
          ini.WriteString(s, key, r.Stored);
          return;
        }
      ini.WriteString(s, key, utf8 ? PrefsUtf8FromLatin1(v) : v);
      texts.push_back({key, &v});
      return;
    }
    const std::string stored = ini.ReadString(s, key, def);
    std::string r = stored;
    std::string why;
    if (std::string beyond; utf8 && !PrefsLatin1FromUtf8(stored, r, beyond))
      why = "the character " + beyond + ", which is beyond Latin-1";
    else if (const std::string control = FirstControlCharName(r); !control.empty()) why = "the control character " + control;
    if (!why.empty()) {
      r = def;
      p.Refused.push_back({key, stored, r.substr(0, 255), why});
    }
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
  if (!writing && (p.FontSize < kLeastChartFontSize || p.FontSize > kMostChartFontSize)) p.FontSize = 9;
  // a colour number holds blue, green and red, one byte each
  auto rwColour = [&](const char* key, std::uint32_t& v, std::uint32_t def) {
    const long long stored = writing ? v : ini.ReadInt64(s, key, def);
    if (writing) ini.WriteInteger(s, key, v);
    else v = stored < 0 || stored > 0xFFFFFF ? def : static_cast<std::uint32_t>(stored);
  };
  rwColour("BkColor", p.BkColor, 0xFFFF00);
  rwColour("LineColor", p.LineColor, 0);
  rwStr("FontName3", p.FontName, baseFontName);
  if (!writing && p.FontName.empty()) p.FontName = baseFontName;
  const int stored = p.SeriesType == 3 ? 2 : p.SeriesType;
  const int t = IniReadWriteInt(writing, ini, s, "SeriesType", stored, 2);
  if (!writing) p.SeriesType = (t < 0 || t > 2) ? 2 : t;
  if (!writing) return true;
  // Latin-1 texts that would read as UTF-8 go in UTF-8, which reads back the same
  if (!utf8 && PrefsFileIsUtf8(ini)) {
    utf8 = true;
    for (const TextKey& k : texts) ini.WriteString(s, k.key, PrefsUtf8FromLatin1(*k.value));
  }
  return ini.UpdateFile(err);
}

}  // namespace kx
