/*
 * Checks how number texts are converted between decimal point and decimal comma under a separator
 * chosen at run time. A test first starts the module with a given locale character, or with the
 * one read from the environment, and then compares the converted strings. The separators are state
 * shared by the conversions, so the start has to come before them. The fixture points the registry
 * at a file in a fresh directory, which keeps the force-point switch of one test away from the
 * next.
 */
#include "hardata/commapnt.h"

#include "hardata/zkregkey.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <unistd.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class CommaPnt : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "commapntXXXXXX";
        ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
        setenv("KALDREX_REGISTRY", (tmpl + "/registry.ini").c_str(), 1);
    }
    void TearDown() override { unsetenv("KALDREX_REGISTRY"); }
};

struct Conv {
    const char* in;
    const char* pointToComma;
    const char* commaToPoint;
    const char* stripCommas;
};

// Applies the three conversions to the same input separately, not one after another. The input is
// streamed into the failure text because it is what identifies the row.
void CheckConversions(const Conv* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Conv& c = cases[i];
        EXPECT_EQ(PointToComma(c.in), c.pointToComma) << c.in;
        EXPECT_EQ(CommaToPoint(c.in), c.commaToPoint) << c.in;
        EXPECT_EQ(StripCommas(c.in), c.stripCommas) << c.in;
    }
}

TEST_F(CommaPnt, DecimalCommaLocale) {
    InitCommaPntWith(',');
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
    EXPECT_EQ(DecimalSeparator(), ',');
    // With a comma as separator only the first match is replaced: "1.2.3" becomes "1,2.3" and
    // "1,2,3" becomes "1.2,3". StripCommas leaves its input alone here, since a comma may be the
    // decimal sign.
    const Conv cases[] = {{"12.50", "12,50", "12.50", "12.50"},
                          {"12,50", "12,50", "12.50", "12,50"},
                          {"1,5", "1,5", "1.5", "1,5"},
                          {"1.2.3", "1,2.3", "1.2.3", "1.2.3"},
                          {"1,2,3", "1,2,3", "1.2,3", "1,2,3"},
                          {"", "", "", ""}};
    CheckConversions(cases, std::size(cases));
    // a pasted number: commas stripped first, then the decimal comma turned into a point
    EXPECT_EQ(CommaToPoint(StripCommas("1,5")), "1.5");
}

TEST_F(CommaPnt, DecimalPointLocale) {
    InitCommaPntWith('.');
    // With a point as separator the first two conversions return their input unchanged, while
    // StripCommas drops every comma as a thousands mark.
    const Conv cases[] = {{"1,234,567.5", "1,234,567.5", "1,234,567.5", "1234567.5"},
                          {"12.50", "12.50", "12.50", "12.50"},
                          {"1.2.3", "1.2.3", "1.2.3", "1.2.3"}};
    CheckConversions(cases, std::size(cases));
    EXPECT_EQ(CommaToPoint(StripCommas("1,234.5")), "1234.5");
}

TEST_F(CommaPnt, ForceDecimalPointAtStartAndSwitchedAtRunTime) {
    // The switch is stored before the start so that InitCommaPntWith finds it: the locale's
    // separator is still reported as a comma, but the active one is a point.
    SetForceDecimalPoint(true);
    EXPECT_TRUE(GetForceDecimalPoint());
    EXPECT_TRUE(GetRegSwitch("ForceDecimalPoint", false));
    InitCommaPntWith(',');
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(PointToComma("12.50"), "12.50");
    EXPECT_EQ(StripCommas("1,234.5"), "1234.5");

    // switching it off, as the viewer's options do, restores the locale's separator
    SetDecimalSeparator(LocaleDecimalSeparator());
    SetForceDecimalPoint(false);
    EXPECT_FALSE(GetForceDecimalPoint());
    EXPECT_EQ(PointToComma("12.50"), "12,50");
    // Starting again shows that the switched-off state was stored too.
    InitCommaPntWith(',');
    EXPECT_EQ(DecimalSeparator(), ',');
}

TEST_F(CommaPnt, LocaleSeparatorIsReadWithoutChangingTheProcessLocale) {
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell set from unset.
    std::string savedAll = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(ReadLocaleDecimalSeparator(), '.');
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);  // unknown locale: the point
    EXPECT_EQ(ReadLocaleDecimalSeparator(), '.');
    if (saved)
        setenv("LC_ALL", savedAll.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);

    setenv("LC_ALL", "C", 1);
    InitCommaPnt();
    EXPECT_EQ(LocaleDecimalSeparator(), '.');
    EXPECT_EQ(DecimalSeparator(), '.');
    if (saved)
        setenv("LC_ALL", savedAll.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace

}  // namespace KX_TEST_FILE
