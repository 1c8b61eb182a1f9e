#include "charting/lintropprefs.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "support/testutil.h"
#include "support/leftalone.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(LintropPrefs, FreshFileHoldsDefaultsInOrder) {
  TempFolder dir;
  const std::string ini = dir.File("Lintrop.ini");
  TLintropPrefs p;
  std::string err;
  ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base Font", err));
  EXPECT_EQ(p.FontName, "Base Font");
  EXPECT_EQ(p.SeriesType, 2);
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base Font", err)) << err;
  EXPECT_EQ(ReadAll(ini),
            "[Prefs]\nGradBk=0\nGradBar=0\nHGrid=0\nVGrid=0\nSee3D=0\nMono=0\nRotBotLab=1\n"
            "RotLeftLab=1\nShowPoints=0\nShowLegend=0\nCatLabel=\nValueLabel=% change\n"
            "FontSize=9\nBkColor=16776960\nLineColor=0\nFontName3=Base Font\nSeriesType=2\n");
  // The next session's close, nothing changed: nothing written.
  TLintropPrefs next;
  ASSERT_TRUE(ReadWritePrefs(ini, false, next, "Base Font", err));
  EXPECT_TRUE(testutil::LeftAlone(ini, [&] { return ReadWritePrefs(ini, true, next, "Base Font", err); }));
}

// The axis labels keep their Latin-1 letters byte for byte, and a second
// save writes the same file.
TEST(LintropPrefs, LabelsKeepTheirLatin1Letters) {
  TempFolder dir;
  const std::string ini = dir.File("Lintrop.ini");
  TLintropPrefs p;
  p.CatLabel = "Zollsenkung f\xfcr K\xe4se \xe0 la carte";
  p.ValueLabel = "% \xe9t\xe9 \xdf \xff";
  p.FontName = "Caf\xe9 Sans";
  std::string err;
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err)) << err;
  const std::string bytes = ReadAll(ini);
  EXPECT_NE(bytes.find("CatLabel=Zollsenkung f\xfcr K\xe4se \xe0 la carte\n"), std::string::npos) << bytes;
  TLintropPrefs back;
  ASSERT_TRUE(ReadWritePrefs(ini, false, back, "Base", err));
  EXPECT_EQ(back.CatLabel, p.CatLabel);
  EXPECT_EQ(back.ValueLabel, p.ValueLabel);
  EXPECT_EQ(back.FontName, p.FontName);
  ASSERT_TRUE(ReadWritePrefs(ini, true, back, "Base", err)) << err;
  EXPECT_EQ(ReadAll(ini), bytes);
}

// A text in a UTF-8 file that the chart's bytes cannot hold is refused
// naming its character, shown as the default, and kept in the file.
TEST(LintropPrefs, ATextBeyondLatin1IsRefusedNamingItsCharacter) {
  TempFolder dir;
  const std::string text = "[Prefs]\nCatLabel=\xe2\x82\xacuro zone\nValueLabel=caf\xc3\xa9\n";
  const std::string ini = WriteAll(dir.File("Lintrop.ini"), text);
  TLintropPrefs p;
  std::string err;
  ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err)) << err;
  ASSERT_EQ(p.Refused.size(), 1u);
  EXPECT_EQ(p.Refused[0].Key, "CatLabel");
  EXPECT_EQ(p.Refused[0].Why, "the character \"\xe2\x82\xac\" (U+20AC), which is beyond Latin-1");
  EXPECT_EQ(p.CatLabel, "");
  EXPECT_EQ(p.ValueLabel, "caf\xe9");
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err)) << err;
  EXPECT_NE(ReadAll(ini).find("CatLabel=\xe2\x82\xacuro zone\n"), std::string::npos) << ReadAll(ini);
}

TEST(LintropPrefs, StoredValuesAndRepairs) {
  TempFolder dir;
  const std::string ini = WriteAll(dir.File("Lintrop.ini"),
                                   "[Prefs]\r\nGradBk=7\r\nMono=1\r\nRotBotLab=0\r\n"
                                   "CatLabel=Sectors\r\nFontSize=0\r\nBkColor=255\r\n"
                                   "FontName3=Serif\r\nSeriesType=3\r\n");
  TLintropPrefs p;
  std::string err;
  ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
  EXPECT_TRUE(p.GradBk);  // any non-zero number
  EXPECT_TRUE(p.Mono);
  EXPECT_FALSE(p.RotBotLab);
  EXPECT_TRUE(p.RotLeftLab);
  EXPECT_EQ(p.CatLabel, "Sectors");
  EXPECT_EQ(p.ValueLabel, "% change");
  EXPECT_EQ(p.FontSize, 9);
  EXPECT_EQ(p.BkColor, 255u);
  EXPECT_EQ(p.FontName, "Serif");
  EXPECT_EQ(p.SeriesType, 2);  // an X-Y chart starts as vertical bars

  for (const char* bad : {"-1", "4", "99"}) {
    WriteAll(ini, std::string("[Prefs]\nSeriesType=") + bad + "\n");
    ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
    EXPECT_EQ(p.SeriesType, 2) << bad;
  }
  WriteAll(ini, "[Prefs]\nSeriesType=1\n");
  ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
  EXPECT_EQ(p.SeriesType, 1);

  p.SeriesType = 3;
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err));
  EXPECT_NE(ReadAll(ini).find("SeriesType=2\n"), std::string::npos);
  p.SeriesType = 0;
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err));
  EXPECT_NE(ReadAll(ini).find("SeriesType=0\n"), std::string::npos);
}

// A value outside its range is read as the key's default, garbage too; in
// range it is taken as it is.
TEST(LintropPrefs, ValuesOutsideTheirRangeReadAsDefaults) {
  TempFolder dir;
  const std::string ini = dir.File("Lintrop.ini");
  const struct {
    const char* line;
    int fontSize;
    std::uint32_t bk, lineColour;
    const char* fontName;
  } cases[] = {
      {"FontSize=-5", 9, 0xFFFF00, 0, "Base"},
      {"FontSize=1000", 9, 0xFFFF00, 0, "Base"},
      {"FontSize=3", 9, 0xFFFF00, 0, "Base"},
      {"FontSize=37", 9, 0xFFFF00, 0, "Base"},
      {"FontSize=4", 4, 0xFFFF00, 0, "Base"},
      {"FontSize=36", 36, 0xFFFF00, 0, "Base"},
      {"FontSize=12pt", 9, 0xFFFF00, 0, "Base"},
      {"FontSize=99999999999", 9, 0xFFFF00, 0, "Base"},
      {"BkColor=-1", 9, 0xFFFF00, 0, "Base"},
      {"BkColor=16777216", 9, 0xFFFF00, 0, "Base"},
      {"BkColor=16777215", 9, 0xFFFFFF, 0, "Base"},
      {"BkColor=aqua", 9, 0xFFFF00, 0, "Base"},
      {"LineColor=4294967295", 9, 0xFFFF00, 0, "Base"},
      {"LineColor=$FF", 9, 0xFFFF00, 0xFF, "Base"},
      {"FontName3=", 9, 0xFFFF00, 0, "Base"},
      {"FontName3=Serif", 9, 0xFFFF00, 0, "Serif"},
  };
  for (const auto& c : cases) {
    WriteAll(ini, std::string("[Prefs]\n") + c.line + "\n");
    TLintropPrefs p;
    std::string err;
    ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
    EXPECT_EQ(p.FontSize, c.fontSize) << c.line;
    EXPECT_EQ(p.BkColor, c.bk) << c.line;
    EXPECT_EQ(p.LineColor, c.lineColour) << c.line;
    EXPECT_EQ(p.FontName, c.fontName) << c.line;
  }
  // booleans: any number other than 0 is true, what is no number the default
  for (const auto& [line, see3D, rot] :
       std::vector<std::tuple<std::string, bool, bool>>{{"See3D=-7\nRotBotLab=0", true, false},
                                                        {"See3D=yes\nRotBotLab=no", false, true}}) {
    WriteAll(ini, "[Prefs]\n" + line + "\n");
    TLintropPrefs p;
    std::string err;
    ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
    EXPECT_EQ(p.See3D, see3D) << line;
    EXPECT_EQ(p.RotBotLab, rot) << line;
  }
}

// Texts are read in the file's encoding: UTF-8 with or without its mark,
// else Latin-1; a text the chart cannot hold reads as the default. What is
// written keeps the file's encoding and reads back the same.
TEST(LintropPrefs, TextsInTheFilesEncoding) {
  TempFolder dir;
  const std::string ini = dir.File("Lintrop.ini");
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string file;
    const char* cat;    // as the chart holds it (Latin-1)
    const char* value;
  } cases[] = {
      // UTF-8 as an editor of today saves it
      {"[Prefs]\nCatLabel=\xC3\x84nderung f\xC3\xBCr K\xC3\xA4se\nValueLabel=% \xC3\xA9t\xC3\xA9\n",
       "\xC4nderung f\xFCr K\xE4se", "% \xE9t\xE9"},
      {bom + "[Prefs]\nCatLabel=\xC3\x84nderung\n", "\xC4nderung", "% change"},
      // Latin-1, as Lintrop has always written it
      {"[Prefs]\nCatLabel=\xC4nderung\nValueLabel=\xC3\n", "\xC4nderung", "\xC3"},
      // Latin-1 in another line tells the file's encoding for all of it
      {"; Z\xFCrich\n[Prefs]\nCatLabel=\xC3\xA9\n", "\xC3\xA9", "% change"},
      // a character the chart cannot hold: the default
      {"[Prefs]\nCatLabel=\xE2\x82\xAC bn\nValueLabel=\xE4\xB8\xAD\n", "", "% change"},
      {bom + "[Prefs]\nValueLabel=\xE2\x80\x93 %\n", "", "% change"},
      {"[Prefs]\nCatLabel=plain\n", "plain", "% change"},
  };
  for (const auto& c : cases) {
    WriteAll(ini, c.file);
    TLintropPrefs p;
    std::string err;
    ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
    EXPECT_EQ(p.CatLabel, c.cat) << c.file;
    EXPECT_EQ(p.ValueLabel, c.value) << c.file;
    // written and read again: the same texts, in the file's encoding
    ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err)) << err;
    const std::string written = ReadAll(ini);
    EXPECT_EQ(written.rfind(bom, 0) == 0, c.file.rfind(bom, 0) == 0) << written;
    TLintropPrefs back;
    ASSERT_TRUE(ReadWritePrefs(ini, false, back, "Base", err));
    EXPECT_EQ(back.CatLabel, p.CatLabel) << written;
    EXPECT_EQ(back.ValueLabel, p.ValueLabel) << written;
  }
  // the UTF-8 file stays UTF-8
  WriteAll(ini, cases[0].file);
  TLintropPrefs p;
  std::string err;
  ASSERT_TRUE(ReadWritePrefs(ini, false, p, "Base", err));
  ASSERT_TRUE(ReadWritePrefs(ini, true, p, "Base", err)) << err;
  EXPECT_NE(ReadAll(ini).find("CatLabel=\xC3\x84nderung f\xC3\xBCr K\xC3\xA4se\n"), std::string::npos) << ReadAll(ini);
  // Latin-1 labels that would read as UTF-8 in a file of no other letters
  // beyond ASCII are written in UTF-8, and read back the same
  for (const char* label : {"\xC3\xA9", "\xC3\xA9 and \xE9", "A\xC2\xA0" "B"}) {
    TempFolder fresh;
    const std::string file = fresh.File("Lintrop.ini");
    TLintropPrefs q;
    q.CatLabel = label;
    ASSERT_TRUE(ReadWritePrefs(file, true, q, "Base", err)) << err;
    TLintropPrefs back;
    ASSERT_TRUE(ReadWritePrefs(file, false, back, "Base", err));
    EXPECT_EQ(back.CatLabel, label) << ReadAll(file);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
