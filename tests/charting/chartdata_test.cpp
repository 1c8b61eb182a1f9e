#include "charting/chartdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "charting/cliptab.h"
#include "hardata/commapnt.h"
#include "hardata/mystrucs.h"
#include "hardata/simtab.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(AxisIncrement, Steps) {
  struct Case {
    float min, max;
    double step;
  } cases[] = {
      {0, 100, 2.5},         // fifth 20
      {-3, 7, 0.25},         // fifth 2: 2.5 is not below it
      {0, 0.001f, 0.000025}, // fifth 0.0002: 0.00025 is not below it
      {5, 5, 2.5e-6},        // no range: the fifth is held at 0.000025
      {0, 1e9f, 2500},       // the fifth is held at 25000
      {-150000, 150000, 2500},
      {0, 10.5f, 0.25},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AxisIncrement(c.min, c.max), c.step) << c.min << " " << c.max;
}

SimTab Table(const std::string& text) {
  SimTab t;
  std::string err;
  EXPECT_TRUE(PasteSimTab(BytesSource(text), t, err)) << err;
  return t;
}

TEST(ChartCellValue, Separators) {
  struct Case {
    char sep;
    const char* cell;
    float value;
  } cases[] = {
      {'.', "1.5", 1.5f}, {'.', "1,5", 0},      {'.', "-", 0},      {'.', "x1", 0},
      {'.', "", 0},       {'.', "-2.25", -2.25f}, {'.', "+.5", 0.5f}, {'.', "3e2", 300},
      {',', "1,5", 1.5f}, {',', "1,234,5", 0}, {',', "1.5", 1.5f},
      // the viewer's exponent form has a blank for a plus sign
      {'.', " 1.000000E-0010", 1e-10f}, {'.', "-4.000000E+0012", -4e12f}, {'.', " 2.5 ", 2.5f},
      {'.', "   ", 0}, {'.', " 1 2", 0}, {',', " 2,500000E+0012", 2.5e12f},
  };
  for (const auto& c : cases) {
    InitCommaPntWith(c.sep);
    EXPECT_FLOAT_EQ(ChartCellValue(c.cell), c.value) << c.sep << " " << c.cell;
  }
  InitCommaPntWith('.');
}

// The value of every cell is ShortStrToSingle's of its trimmed text (0 where
// it refuses it), bit for bit, whatever path reads it: numbers of few and
// many digits, tiny and huge exponents, the edges of single precision,
// zeros of every spelling, under both decimal marks.
TEST(ChartCellValue, EveryReadingIsShortStrToSingles) {
  std::vector<std::string> cells = {
      "0",         "-0",         "0.000",      "+0e5",        "00012.50",   "-.5",         "1.",
      ".",         "+",          "1e",         "1e+",         "-1E-3",      "9999999",     "99999999",
      "16777217",  "0.1",        "0.3",        "1e10",        "1e11",       "1e-10",       "1e-11",
      "123.4567e-3", "3.4028234e38", "3.4028235e38", "3.40282356e38", "1.17549435e-38", "1e-45",
      "1.4e-45",   "7e-46",      "1e-46",      "1e-50",       "1e39",       "123456789012345678901234567890",
      "0.0000001234567", "1234567.0", "12345678e-5", "1e0000000000000000000001", "1e-99999999999",
      " 1.000000E-0010", "-4.000000E+0012", "1,5", "1,234,5", "x1", "5%", "1 2",
      std::string(300, '1'), "0." + std::string(260, '0') + "1"};
  // the numbers a viewer hands over: two to six decimals of values of any size
  unsigned seed = 7;
  char buf[64];
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double v = (static_cast<double>(seed % 2000001) - 1000000) * std::pow(10.0, static_cast<int>(seed >> 24) % 13 - 8);
    std::snprintf(buf, sizeof buf, i % 2 ? "%.*f" : "%.*E", static_cast<int>(seed >> 8) % 7, v);
    cells.push_back(buf);
  }
  for (const char sep : {'.', ','}) {
    InitCommaPntWith(sep);
    for (std::string cell : cells) {
      if (sep == ',')
        if (const std::size_t dot = cell.find('.'); dot != std::string::npos) cell[dot] = ',';
      std::string text = cell;
      text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
      text.erase(text.find_last_not_of(' ') + 1);
      if (sep == ',')
        if (const std::size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
      float want = 0;
      std::int32_t code = 0;
      ShortStrToSingle(text.substr(0, 255), want, code);
      if (code != 0) want = 0;
      const float got = ChartCellValue(cell);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << sep << " " << cell << ": " << got << " " << want;
    }
  }
  InitCommaPntWith('.');
}

// A test that reads the sources: a cell's text becomes a chart value only
// through ChartCellValue, and a value axis's range and step only through
// ValueScale, called by the painter alone.
TEST(ChartDoors, CellValuesAndAxisRangesHaveOneRoutineEach) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(KX_FIXTURES_DIR).parent_path().parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src / "charting")) << src;
  const std::regex convert(R"(\b(ShortStrToSingle|from_chars|strto[fd]|stof|stod|atof|toDouble|toFloat)\b)");
  const std::regex scale(R"(\bValueScale\s*\()");
  int files = 0;
  for (const auto& e : fs::directory_iterator(src / "charting")) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || (e.path().extension() != ".cpp" && e.path().extension() != ".h")) continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.find("//") != std::string::npos) line.erase(line.find("//"));
      if (name != "chartdata.cpp") {
        EXPECT_FALSE(std::regex_search(line, convert)) << name << ":" << n << ": " << line;
      }
      if (name != "chartgeom.cpp" && name != "chartgeom.h" && name != "chartplot_gui.cpp") {
        EXPECT_FALSE(std::regex_search(line, scale)) << name << ":" << n << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 10);
}

TEST(LoadChartData, CapsLabelsAndRange) {
  InitCommaPntWith('.');
  // 1000 series of 700 categories: 900 and 600 are drawn
  std::string text = "corner";
  for (int k = 1; k <= 700; ++k) text += "\tc" + std::to_string(k);
  text += "\r\n";
  for (int j = 1; j <= 1000; ++j) {
    text += "series number " + std::to_string(j) + " with a long name";
    for (int k = 1; k <= 700; ++k) text += "\t" + std::to_string(j * 1000 + k);
    text += "\r\n";
  }
  SimTab t = Table(text);
  auto d = std::make_unique<TChartData>();
  LoadChartData(t, *d);
  EXPECT_EQ(d->NSeries, 900);
  EXPECT_EQ(d->NCategories, 600);
  EXPECT_EQ(d->SeriesNames[1], "series number 1 with");  // 20 characters
  EXPECT_EQ(d->CategoryLabels[600], "c600");
  EXPECT_FLOAT_EQ(d->Value(900, 600), 900600.0f);
  EXPECT_EQ(d->Values[901 - 1 + 0] != nullptr, true);
  float mn = 0, mx = 0;
  ASSERT_TRUE(ChartValueRange(*d, mn, mx));
  EXPECT_FLOAT_EQ(mn, 1001.0f);
  EXPECT_FLOAT_EQ(mx, 900600.0f);
  EXPECT_DOUBLE_EQ(ChartStep(*d, kLines), 2500);

  // a smaller table leaves the blocks beyond it as they were, undrawn
  SimTab small = Table(" \ta\tb\r\ns\t-3\t7\r\n");
  LoadChartData(small, *d);
  EXPECT_EQ(d->NSeries, 1);
  EXPECT_EQ(d->NCategories, 2);
  EXPECT_FLOAT_EQ(d->Value(2, 1), 2001.0f);
  EXPECT_DOUBLE_EQ(ChartStep(*d, kVertBars), 0.25);
  EXPECT_DOUBLE_EQ(ChartStep(*d, kXYScatter), 0.25);

  // values beyond 99999 get their own step (both ends start at the first value)
  SimTab big = Table(" \ta\tb\r\ns\t200000\t300000\r\n");
  LoadChartData(big, *d);
  EXPECT_DOUBLE_EQ(ChartStep(*d, kLines), 2500);
  SimTab one = Table(" \ta\r\ns\t150000\r\n");
  LoadChartData(one, *d);
  ASSERT_TRUE(ChartValueRange(*d, mn, mx));
  EXPECT_FLOAT_EQ(mn, 150000.0f);

  SimTab empty;
  LoadChartData(empty, *d);
  EXPECT_EQ(d->NSeries, 0);
  EXPECT_FALSE(ChartValueRange(*d, mn, mx));
  EXPECT_DOUBLE_EQ(ChartStep(*d, kLines), 0.25);
}

// Values a chart of singles cannot draw were drawn as 0 without a word (a
// number beyond single precision or so near 0 that it becomes 0, a text that
// is no number): each is named by series and category, with the reason and
// what to do; ordinary cells (blanks, the largest single, the smallest one)
// are not.
TEST(UndrawableValuesText, NamesEachValueTheChartCannotDraw) {
  const struct {
    const char* cell;
    const char* why;  // "" when the value can be drawn
  } cases[] = {
      {"1e39", "beyond single precision"},
      {"-3.5E+38", "beyond single precision"},
      {"1e300", "beyond single precision"},
      {"1e400", "infinite"},
      {"nan", "not a number"},
      {"-NaN", "not a number"},
      {"inf", "infinite"},
      {" -Infinity ", "infinite"},
      {"1e-50", "too near 0 for single precision"},
      {"-1e-46", "too near 0 for single precision"},
      {"1e-400", "too near 0 for single precision"},
      {"abc", "not a number Lintrop can read"},
      {"1,5", "not a number Lintrop can read"},
      {"n/a", "not a number Lintrop can read"},
      {"5%", "not a number Lintrop can read"},
      {"3.4e38", ""},
      {"1.4e-45", ""},
      {"1e-40", ""},
      {"-2.5", ""},
      {" 1.000000E-0010", ""},
      {"0", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    const std::string text = UndrawableValuesText(Table(std::string(" \tfood\tmfg\r\nqo\t1\t") + c.cell + "\r\n"));
    if (*c.why == '\0') {
      EXPECT_EQ(text, "") << c.cell;
      continue;
    }
    EXPECT_EQ(text.rfind("Lintrop cannot draw this value of the table, so the table was not added:", 0), 0u) << text;
    EXPECT_NE(text.find("series \"qo\", category \"mfg\": "), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << c.cell << ": " << text;
    EXPECT_NE(text.find("Change this value (or scale the table) and send it again."), std::string::npos) << text;
    // the hint that fits the reason
    const bool isText = std::string(c.why).rfind("not a number Lintrop", 0) == 0;
    EXPECT_EQ(text.find("A value is a number written with a point as its decimal mark") != std::string::npos, isText)
        << text;
    EXPECT_EQ(text.find("A chart holds numbers of single precision") != std::string::npos, !isText) << text;
  }
  // Many are named a few at a time, with the count of the rest.
  std::string many = " \ta\tb\tc\r\n";
  for (int r = 1; r <= 3; ++r) many += "s" + std::to_string(r) + "\tinf\t1\tnan\r\n";
  const std::string text = UndrawableValuesText(Table(many));
  EXPECT_NE(text.find("these values"), std::string::npos) << text;
  EXPECT_NE(text.find("and 1 more"), std::string::npos) << text;
}

TEST(ChartHelpers, TypeFontsStyles) {
  EXPECT_EQ(ChartTypeAfterLoad(kXYScatter, 2), kXYScatter);
  EXPECT_EQ(ChartTypeAfterLoad(kXYScatter, 3), kLines);
  EXPECT_EQ(ChartTypeAfterLoad(kXYScatter, 1), kLines);
  EXPECT_EQ(ChartTypeAfterLoad(kHorizBars, 1), kHorizBars);

  EXPECT_EQ(ChartFontSize(5, 0.7f), 3);   // 3.4999999 in single precision
  EXPECT_EQ(ChartFontSize(9, 1.1f), 10);  // 9.9
  EXPECT_EQ(ChartFontSize(10, 0.25f), 2); // 2.5: the even neighbour
  EXPECT_EQ(ChartFontSize(14, 0.25f), 4); // 3.5
  EXPECT_EQ(ChartFontSize(9, 0.8f), 7);
  EXPECT_EQ(ChartFontSize(9, 0.9f), 8);

  EXPECT_EQ(BarToLineBreak("a|b||c"), "a\rb\r\rc");

  EXPECT_EQ(PointerStyleOf(1), 0);
  EXPECT_EQ(PointerStyleOf(9), 8);
  EXPECT_EQ(PointerStyleOf(10), 0);
  EXPECT_EQ(BarBrushStyleOf(1), 1);
  EXPECT_EQ(BarBrushStyleOf(7), 0);
  EXPECT_EQ(BarBrushStyleOf(13), 6);
  EXPECT_EQ(BarBrushColourOf(1), 0x808080u);
  EXPECT_EQ(BarBrushColourOf(2), 0xC0C0C0u);
  EXPECT_EQ(BarBrushColourOf(3), 0xFFFFFFu);
}

}  // namespace

}  // namespace KX_TEST_FILE
