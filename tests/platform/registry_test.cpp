/*
 * Exercises the registry calls against a text file in ini form, where a key is a bracketed section
 * and a value a name=value line. The path tests look only at how the file's name and a key's
 * section are worked out. The others go through a fixture that points KALDREX_REGISTRY at a fresh
 * temporary folder. Several append lines to the file by hand between calls, so a call must work
 * from what the file holds now, not from what an earlier call wrote.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "registryXXXXXX";
        ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
        dir_ = tmpl;
        // Neither folder under dir_ exists yet, so the first write has to make both.
        file_ = dir_ + "/nested/kaldrex/registry.ini";
        setenv("KALDREX_REGISTRY", file_.c_str(), 1);
    }
    // The variable belongs to the whole process and would otherwise reach later tests.
    void TearDown() override { unsetenv("KALDREX_REGISTRY"); }
    std::string dir_, file_;
};

TEST(RegistryPath, FollowsTheEnvironment) {
    // The value is copied into a string before the first setenv, which may invalidate the pointer;
    // the pointer then only tells whether the variable was set.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    std::string xdg = savedXdg ? savedXdg : "";
    setenv("KALDREX_REGISTRY", "/x/reg.ini", 1);
    EXPECT_EQ(RegistryFileName(), "/x/reg.ini");
    unsetenv("KALDREX_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryFileName(), "/cfg/kaldrex/registry.ini");
    // An empty XDG_CONFIG_HOME counts as unset, so the name falls back to HOME, which must be set
    // for this test.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(RegistryFileName(), std::string(std::getenv("HOME")) + "/.config/kaldrex/registry.ini");
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// Slashes of either kind separate the parts of a key, a run of them counts as one, and those at
// the ends are dropped, so a bare separator gives the empty section.
TEST(RegistryPath, KeySections) {
    struct Case {
        const char* key;
        const char* section;
    } cases[] = {{"\\Software\\Kaldrex", "Software\\Kaldrex"},
                 {"Software\\Kaldrex\\", "Software\\Kaldrex"},
                 {"\\\\Software\\\\Kaldrex", "Software\\Kaldrex"},
                 {"/Software/Kaldrex", "Software\\Kaldrex"},
                 {"\\", ""}};
    for (const Case& c : cases) EXPECT_EQ(RegKeySection(c.key), c.section) << c.key;
}

// A failed read leaves the caller's variable alone, and deleting a value that is not there
// succeeds without making the file or its folder.
TEST_F(Registry, ReadingNeverCreates) {
    std::string s = "keep";
    int32_t v = 5;
    EXPECT_FALSE(RegKeyExists("\\Software\\Kaldrex"));
    EXPECT_FALSE(RegReadString("\\Software\\Kaldrex", "X", s));
    EXPECT_FALSE(RegReadInt("\\Software\\Kaldrex", "X", v));
    EXPECT_FALSE(RegValueExists("\\Software\\Kaldrex", "X"));
    EXPECT_TRUE(RegValueNames("\\Software\\Kaldrex").empty());
    EXPECT_TRUE(RegDeleteValue("\\Software\\Kaldrex", "X"));
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(v, 5);
    EXPECT_NE(access(file_.c_str(), F_OK), 0);
    EXPECT_NE(access((dir_ + "/nested").c_str(), F_OK), 0);
}

TEST_F(Registry, ValuesRoundTripIgnoringCaseOfKeysAndNames) {
    ASSERT_TRUE(RegWriteString("\\Software\\Kaldrex\\Paths", "ZKDIR", "/opt/zk"));
    ASSERT_TRUE(RegWriteInt("\\Software\\Kaldrex", "UseSparse", 1));
    ASSERT_TRUE(RegWriteInt("\\Software\\Kaldrex", "Neg", -2));
    ASSERT_TRUE(RegWriteString("\\Software\\Kaldrex", "Blanks", " a b "));

    std::string s;
    int32_t v = 0;
    EXPECT_TRUE(RegReadString("\\SOFTWARE\\kaldrex\\paths", "zkdir", s));
    EXPECT_EQ(s, "/opt/zk");
    EXPECT_TRUE(RegReadInt("software\\KALDREX", "USESPARSE", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(RegReadInt("\\Software\\Kaldrex", "Neg", v));
    EXPECT_EQ(v, -2);
    EXPECT_TRUE(RegReadString("\\Software\\Kaldrex", "Blanks", s));
    EXPECT_EQ(s, " a b ");
    EXPECT_FALSE(RegReadInt("\\Software\\Kaldrex", "Blanks", v));  // not a number
    // Still the -2 of the read before: text that is no number does not touch the result.
    EXPECT_EQ(v, -2);

    EXPECT_TRUE(RegKeyExists("\\Software"));  // a key above a stored key exists
    EXPECT_TRUE(RegKeyExists("\\software\\kaldrex\\PATHS"));
    // Keys match by whole parts, so the beginning of a part is no key.
    EXPECT_FALSE(RegKeyExists("\\Soft"));
    // Names come back in the order written, in the spelling of their first write.
    EXPECT_EQ(RegValueNames("\\Software\\Kaldrex"),
              (std::vector<std::string>{"UseSparse", "Neg", "Blanks"}));

    // overwriting keeps one value
    ASSERT_TRUE(RegWriteInt("\\Software\\Kaldrex", "usesparse", 0));
    EXPECT_TRUE(RegReadInt("\\Software\\Kaldrex", "UseSparse", v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(RegValueNames("\\Software\\Kaldrex").size(), 3u);
}

// Unsigned 32-bit values wrap to signed ones: 4294967295 is 2^32 - 1 and reads as -1, while
// 4294967296 needs a 33rd bit and is refused. The lines end in CR LF, which must not spoil the
// number.
TEST_F(Registry, DwordsWrittenByHandReadAsSignedNumbers) {
    // Makes the folder and the section heading; the stream below creates no folders.
    ASSERT_TRUE(RegCreateKey("\\K"));
    std::ofstream(file_, std::ios::app) << "Big=4294967295\r\nHex=0x10\r\nOver=4294967296\r\nText=yes\r\n";
    struct Case {
        const char* name;
        bool ok;
        int32_t value;
    } cases[] = {{"Big", true, -1}, {"Hex", true, 16}, {"Over", false, 0}, {"Text", false, 0}};
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(RegReadInt("\\K", c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST_F(Registry, DeletingValuesAndKeys) {
    ASSERT_TRUE(RegWriteInt("\\A", "x", 1));
    ASSERT_TRUE(RegWriteInt("\\A", "y", 2));
    ASSERT_TRUE(RegWriteInt("\\A\\B", "z", 3));
    ASSERT_TRUE(RegWriteInt("\\AB", "w", 4));
    EXPECT_TRUE(RegDeleteValue("\\a", "X"));
    EXPECT_FALSE(RegValueExists("\\A", "x"));
    EXPECT_TRUE(RegValueExists("\\A", "y"));
    // Takes the keys below it too, here \A\B.
    EXPECT_TRUE(RegDeleteKey("\\A"));
    EXPECT_FALSE(RegKeyExists("\\A"));
    EXPECT_FALSE(RegKeyExists("\\A\\B"));
    EXPECT_TRUE(RegValueExists("\\AB", "w"));  // a sibling with the same start stays
}

TEST_F(Registry, CreateKeyAndKeepOtherContent) {
    ASSERT_TRUE(RegCreateKey("\\Software\\Kaldrex"));
    EXPECT_TRUE(RegKeyExists("\\Software\\Kaldrex"));
    EXPECT_EQ(ReadAll(file_), "[Software\\Kaldrex]\n");
    std::ofstream(file_, std::ios::app) << "; user note\nOdd line\n";
    ASSERT_TRUE(RegWriteInt("\\Software\\Kaldrex", "FlashTaskBar", 1));
    // Lines that are no values stay in place, and the new value goes after them at the section's
    // end.
    EXPECT_EQ(ReadAll(file_), "[Software\\Kaldrex]\n; user note\nOdd line\nFlashTaskBar=1\n");
}

TEST_F(Registry, KeySpelledAnotherWayInTheFile) {
    ASSERT_TRUE(RegCreateKey("\\Other"));
    std::ofstream(file_, std::ios::app) << "[\\SOFTWARE\\Kaldrex\\]\nUseSparse=1\n";
    int32_t v = 0;
    EXPECT_TRUE(RegReadInt("\\Software\\Kaldrex", "UseSparse", v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(RegWriteInt("\\Software\\Kaldrex", "ForceDecimalPoint", 1));
    // The write finds the section despite its case and outer backslashes, leaves the heading as
    // spelled and adds no second one.
    EXPECT_EQ(ReadAll(file_), "[Other]\n[\\SOFTWARE\\Kaldrex\\]\nUseSparse=1\nForceDecimalPoint=1\n");
    EXPECT_TRUE(RegDeleteValue("\\Software\\Kaldrex", "UseSparse"));
    EXPECT_FALSE(RegValueExists("\\Software\\Kaldrex", "UseSparse"));
}

// A regular file stands where the folder should be, so making it fails whatever the user's rights.
TEST_F(Registry, WritesFailWhenTheFolderCannotBeMade) {
    std::string blocker = dir_ + "/file";
    std::ofstream(blocker) << "x";
    setenv("KALDREX_REGISTRY", (blocker + "/registry.ini").c_str(), 1);
    EXPECT_FALSE(RegWriteInt("\\K", "x", 1));
    EXPECT_FALSE(RegCreateKey("\\K"));
    EXPECT_FALSE(RegKeyExists("\\K"));
}

}  // namespace

}  // namespace KX_TEST_FILE
