#include "charting/lintropprefs.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace kx {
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

}  // namespace
}  // namespace kx
