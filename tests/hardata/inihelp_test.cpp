/*
 * Checks that one routine naming each key once can both save settings to an INI file and load them
 * back, as a flag decides. The first test sends a Settings value through DoIni to a file on disk
 * and reads it back into a second one; the other loads from text in memory, where keys are absent
 * or unreadable.
 */
#include "hardata/inihelp.h"

#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

struct Settings {
    bool wrap = true;
    int fontSize = 10;
    std::string favExt = "VLD:1;";
};

// One list of keys for both directions, as the windows' settings routines use it.
void DoIni(bool save, IniFile& ini, Settings& s) {
    // On saving, the helper returns the value it saved, so assigning the result back leaves the
    // setting as it was.
    s.wrap = IniReadWriteBool(save, ini, "Prefs", "WordWrap", s.wrap, true);
    s.fontSize = IniReadWriteInt(save, ini, "Prefs", "FontSize", s.fontSize, 10);
    IniReadWriteStr(save, ini, "Prefs", "FavExt", s.favExt, "", s.favExt);
}

TEST(IniHelp, OneListOfKeysSavesAndLoads) {
    std::string tmpl = ::testing::TempDir() + "inihelpXXXXXX";
    ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    std::string path = tmpl + "/quillet.ini";

    Settings out{false, 14, "HAR:20;CMF:3;"};
    IniFile w(path);
    DoIni(true, w, out);
    EXPECT_FALSE(out.wrap);  // saving hands back the value saved
    EXPECT_EQ(out.fontSize, 14);
    EXPECT_EQ(out.favExt, "HAR:20;CMF:3;");
    std::string err;
    ASSERT_TRUE(w.UpdateFile(err)) << err;
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "[Prefs]\nWordWrap=0\nFontSize=14\nFavExt=HAR:20;CMF:3;\n");

    // These start values differ from the saved ones, so a load that changed nothing would be
    // noticed.
    Settings in{true, 0, "x"};
    IniFile r(path);
    DoIni(false, r, in);
    EXPECT_FALSE(in.wrap);
    EXPECT_EQ(in.fontSize, 14);
    EXPECT_EQ(in.favExt, "HAR:20;CMF:3;");
}

TEST(IniHelp, MissingKeysGiveDefaults) {
    IniFile ini;
    ini.LoadFromText("[Prefs]\nFontSize=big\n");
    EXPECT_TRUE(IniReadWriteBool(false, ini, "Prefs", "WordWrap", false, true));
    // "big" is not a number, so the default 12 comes back, not the current value 3.
    EXPECT_EQ(IniReadWriteInt(false, ini, "Prefs", "FontSize", 3, 12), 12);
    std::string r = "old";
    IniReadWriteStr(false, ini, "Other", "FavExt", "value", "dflt", r);
    EXPECT_EQ(r, "dflt");
    EXPECT_FALSE(ini.Modified());
}

}  // namespace

}  // namespace KX_TEST_FILE
