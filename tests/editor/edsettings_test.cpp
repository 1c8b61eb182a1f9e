/*
 * Checks how the editor's settings travel between an ini text or file and TEditorSettings, and the
 * small calculations that use them. The settings tests load an IniFile, read it into the struct
 * and the array of parser schemes, and in part write both back to see what survives. The rest feed
 * tables of inputs to the functions for status timing, window layout, gloss size and parser
 * choice, where rounding and limits matter.
 */
#include "editor/edsettings.h"
#include "editor/edfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "hardata/tbfilter.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(EditorSettings, DefaultsClampsAndFallbackFolder) {
  IniFile ini;
  ini.LoadFromText(
      "[Options]\nFontSize=40\nGlossFontSizePercent=10\nVELDO_Parser=scheme-x\n"
      "[Prefs]\nDefPath=/no/such/folder\n");
  TEditorSettings s;
  // The array goes in holding the defaults: a parser key found in the ini replaces its entry, a
  // missing one leaves it, so "p" survives below.
  std::array<std::string, kNumParsers> schemes = {"v", "p", "c", "h", "f"};
  ReadEditorSettings(ini, s, schemes);
  // Values outside the range are pulled to its nearest end rather than refused: 40 becomes 30, the
  // 10 percent becomes 50, and further down -3 becomes 5.
  EXPECT_EQ(s.FontSize, 30);
  EXPECT_EQ(s.GlossFontSizePercent, 50);
  EXPECT_EQ(s.DefPath, DefaultDefPath());
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_TRUE(s.PrintMono);
  EXPECT_EQ(s.PrintFontSize, 9);
  EXPECT_EQ(schemes[0], "scheme-x");
  EXPECT_EQ(schemes[1], "p");
  ini.LoadFromText("[Options]\nFontSize=-3\n");
  ReadEditorSettings(ini, s, schemes);
  EXPECT_EQ(s.FontSize, 5);
}

TEST(EditorSettings, RoundTripKeepsUnusedValuesAndWritesVersion) {
  testutil::TempFolder dir;
  IniFile ini;
  // DefPath has to name a folder that exists here, or reading would put the default folder in its
  // place.
  ini.LoadFromText("[Options]\nLanguage=1\nHubricopt=7\nUserBtn1=keep me\n[Prefs]\nDefPath=" +
                   dir.Path() + "\nFavExt=\n");
  TEditorSettings s;
  std::array<std::string, kNumParsers> schemes = {"a", "b", "c", "d", "e"};
  ReadEditorSettings(ini, s, schemes);
  EXPECT_EQ(s.DefPath, dir.Path());
  // Writing goes into the same IniFile that was read, so keys with no use in the settings, such as
  // Hubricopt and UserBtn1, must come through unchanged.
  WriteEditorSettings(ini, s, schemes);
  EXPECT_TRUE(ini.ReadBool("Options", "Language", false));
  EXPECT_EQ(ini.ReadInteger("Options", "Hubricopt", 0), 7);
  EXPECT_EQ(ini.ReadInteger("Options", "QuilVersion", 0), 131);
  EXPECT_EQ(ini.ReadString("Options", "UserBtn1", ""), "keep me");
  EXPECT_EQ(ini.ReadString("Options", "FOR_Parser", ""), "e");
  // The standard extensions were noted with their weight.
  EXPECT_NE(ini.ReadString("Prefs", "FavExt", "").find("VLD"), std::string::npos);
}

// The settings file: written with what goes with the editor's settings,
// read back with it; without a name nothing is read or written.
TEST(EditorSettings, TheFileWithTheSettingsKeptBesideThem) {
  testutil::TempFolder dir;
  const std::string name = dir.File("quillet.ini");
  TEditorSettings s;
  s.FontSize = 17;
  s.DefPath = dir.Path();
  const std::array<std::string, kNumParsers> schemes = {"v1", "p1", "c1", "h1", "f1"};
  std::vector<std::string> extra;
  // The callback runs on both ways and notes what the ini holds at that moment. "read run me" can
  // only appear if its write came before the file was stored and its read after the file was
  // loaded.
  const TIniExtra buttons = [&](IniFile& ini, bool write) {
    if (write) ini.WriteString("Options", "UserBtn1", "run me");
    extra.push_back((write ? "write " : "read ") + ini.ReadString("Options", "UserBtn1", ""));
  };
  ASSERT_TRUE(WriteEditorIni(name, s, schemes, buttons));
  TEditorSettings back;
  // Starts out empty, so a match with schemes shows that the values came from the file.
  std::array<std::string, kNumParsers> read = {"", "", "", "", ""};
  ReadEditorIni(name, back, read, buttons);
  EXPECT_EQ(back.FontSize, 17);
  EXPECT_EQ(back.DefPath, dir.Path());
  EXPECT_EQ(read, schemes);
  EXPECT_EQ(extra, (std::vector<std::string>{"write run me", "read run me"}));

  extra.clear();
  // An empty name counts as success, and the callback is not called either.
  EXPECT_TRUE(WriteEditorIni("", s, schemes, buttons));
  ReadEditorIni("", back, read, buttons);
  EXPECT_TRUE(extra.empty());
  // The one entry is quillet.ini from the first write; nothing else was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// The longer text also gets a taller bar, in proportion to the height passed in: 22 grows to 37,
// but 19 only to 32.
TEST(StatusTiming, EightyCharactersIsTheLimit) {
  EXPECT_EQ(StatusTimingFor(std::string(80, 'x'), 22).Milliseconds, 4000);
  EXPECT_EQ(StatusTimingFor(std::string(80, 'x'), 22).Height, 22);
  EXPECT_EQ(StatusTimingFor(std::string(81, 'x'), 22).Milliseconds, 10000);
  EXPECT_EQ(StatusTimingFor(std::string(81, 'x'), 22).Height, 37);
  EXPECT_EQ(StatusTimingFor(std::string(81, 'x'), 19).Height, 32);
}

// Layouts 0 to 3 are the left, right, top and bottom halves, offset by the work area's origin: the
// right half starts at 10 + 600 = 610. Layout 4 is two thirds of each side, centred: 10 + (1200 -
// 800) / 2 = 210.
TEST(EditorLayoutRect, TableOfLayouts) {
  TLayoutRect wa{10, 20, 1200, 900};
  EXPECT_EQ(EditorLayoutRect(wa, 0), (TLayoutRect{10, 20, 600, 900}));
  EXPECT_EQ(EditorLayoutRect(wa, 1), (TLayoutRect{610, 20, 600, 900}));
  EXPECT_EQ(EditorLayoutRect(wa, 2), (TLayoutRect{10, 20, 1200, 450}));
  EXPECT_EQ(EditorLayoutRect(wa, 3), (TLayoutRect{10, 470, 1200, 450}));
  EXPECT_EQ(EditorLayoutRect(wa, 4), (TLayoutRect{210, 170, 800, 600}));
}

// The glosses' share of the editor's font size, kept from the size a view
// closed at; the view's box over the window and the characters a line holds.
TEST(EditorCrossRefBox, FontShareBoxAndWidth) {
  TEditorSettings s;
  const struct {
    // The share is cut, not rounded (12 at 80 percent is 9.6, giving 9), and never falls below 1;
    // 250 percent passes unclamped here.
    int fontSize, percent, glossSize;
  } sizes[] = {{12, 80, 9}, {10, 100, 10}, {5, 10, 1}, {0, 80, 1}, {30, 250, 75}};
  for (const auto& c : sizes) {
    s.FontSize = c.fontSize;
    s.GlossFontSizePercent = c.percent;
    EXPECT_EQ(GlossFontSize(s), c.glossSize) << c.fontSize << "/" << c.percent;
  }
  s.FontSize = 12;
  KeepGlossFontSize(s, 15);
  EXPECT_EQ(s.GlossFontSizePercent, 125);
  KeepGlossFontSize(s, -7);  // a size the view gave as negative counts as its size
  EXPECT_EQ(s.GlossFontSizePercent, 58);
  // With a font size of 0 there is nothing to take a share of, so the stored percentage stays.
  s.FontSize = 0;
  KeepGlossFontSize(s, 9);
  EXPECT_EQ(s.GlossFontSizePercent, 58);

  const TLayoutRect window{100, 50, 1000, 600};
  // The box is inset by a tenth of the height at the top and a twentieth of the width at the left.
  // Its height is 15 * 10 = 150, capped at four fifths of the window: 100 lines would need 1500
  // and get 480.
  EXPECT_EQ(CrossRefRect(window, 15, 10), (TLayoutRect{150, 110, 900, 150}));
  EXPECT_EQ(CrossRefRect(window, 15, 100), (TLayoutRect{150, 110, 900, 480}));
  EXPECT_EQ(CrossRefRect(window, 15, 0), (TLayoutRect{150, 110, 900, 0}));
  // Nine tenths of the width over the character width, less 7: 900 / 9 - 7 = 93. A character width
  // of 0 counts as 1, which gives 893 instead of a division by zero.
  EXPECT_EQ(GlossWidth(1000, 9), 93);
  EXPECT_EQ(GlossWidth(1000, 0), 893);
}

// Each page's parser by its file's kind: the model language, the command
// file, HTML and Fortran their own, every other kind plain text.
TEST(EditorSettings, ParserOfEachFileKind) {
  const struct {
    int32_t kind;
    const char* parser;
  } cases[] = {{fkModel, "VELDO_Parser"}, {fkSti, "PlainText_Parser"}, {fkInf, "PlainText_Parser"},
               {fkLog, "PlainText_Parser"},  {fkClo, "PlainText_Parser"}, {fkCmf, "CMF_Parser"},
               {fkHtml, "HTML_Parser"},      {fkFortran, "FOR_Parser"}, {fkOther, "PlainText_Parser"}, {-1, "PlainText_Parser"},
               {99, "PlainText_Parser"}};
  // The result indexes ParserKeys, so kinds outside the known ones (-1 and 99) must still give a
  // valid entry. Comparing key names also ties the parser order to the order of that table.
  for (const auto& c : cases)
    EXPECT_EQ(ParserKeys[static_cast<std::size_t>(ParserForKind(c.kind))], std::string(c.parser)) << c.kind;
}

}  // namespace

}  // namespace KX_TEST_FILE
