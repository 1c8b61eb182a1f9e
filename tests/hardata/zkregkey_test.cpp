/*
 * Checks boolean settings kept as numbers in a registry that is an ini file on disk. The fixture
 * names a file in a new temporary folder through KALDREX_REGISTRY, so each test starts with no
 * key. Tests then compare the switch functions with the raw Reg calls to pin both the stored form
 * and the fallback to defaults.
 */
#include "hardata/zkregkey.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class ZKRegKey : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "zkregkeyXXXXXX";
        ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
        dir_ = tmpl;
        file_ = dir_ + "/registry.ini";
        setenv("KALDREX_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KALDREX_REGISTRY"); }
    std::string dir_, file_;
};

TEST_F(ZKRegKey, MissingKeyGivesDefaultsAndIsCreatedEmpty) {
    // Must come before GetFlashTaskBar, because that read creates the key, though without any
    // values.
    EXPECT_FALSE(RegKeyExists(ZKRegKeyPath));
    EXPECT_FALSE(GetFlashTaskBar());
    EXPECT_TRUE(RegKeyExists("\\Software\\Kaldrex"));
    EXPECT_TRUE(RegValueNames(ZKRegKeyPath).empty());
    EXPECT_EQ(ZKRegKeyText("UseSparse"), "There is no ZKRegKey setting for \"UseSparse\".");
    // Starts out true so that the check below proves the call cleared it; the returned true is the
    // default passed in.
    bool exists = true;
    EXPECT_TRUE(ReadRegSwitch("UseSparse", exists, true));
    EXPECT_FALSE(exists);
}

TEST_F(ZKRegKey, SwitchesAreStoredAsNumbers) {
    SetFlashTaskBar(true);
    SetRegSwitch("UseSparse", false);
    // -1 is neither stored form, so a read that left v untouched would be noticed.
    int32_t v = -1;
    ASSERT_TRUE(RegReadInt("\\Software\\Kaldrex", "FlashTaskBar", v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(RegReadInt("\\Software\\Kaldrex", "UseSparse", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(GetFlashTaskBar());
    // The default is the opposite of the stored value, so false can come only from the registry.
    EXPECT_FALSE(GetRegSwitch("UseSparse", true));
    EXPECT_EQ(ZKRegKeyText("FlashTaskBar"), "ZKRegKey setting for \"FlashTaskBar\" is true.");
    EXPECT_EQ(ZKRegKeyText("UseSparse"), "ZKRegKey setting for \"UseSparse\" is false.");
    SetFlashTaskBar(false);
    EXPECT_FALSE(GetFlashTaskBar());
}

TEST_F(ZKRegKey, AnyNonzeroNumberIsTrueAndTextIsMissing) {
    ASSERT_TRUE(RegWriteInt(ZKRegKeyPath, "A", 7));
    ASSERT_TRUE(RegWriteInt(ZKRegKeyPath, "B", -1));
    ASSERT_TRUE(RegWriteString(ZKRegKeyPath, "C", "true"));
    bool exists = false;
    EXPECT_TRUE(ReadRegSwitch("A", exists, false));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(ReadRegSwitch("B", exists, false));
    // The text "true" is not converted: the default comes back, and exists, left true by "B",
    // turns false.
    EXPECT_FALSE(ReadRegSwitch("C", exists, false));
    EXPECT_FALSE(exists);
    EXPECT_EQ(ZKRegKeyText("C"), "There is no ZKRegKey setting for \"C\".");
}

TEST_F(ZKRegKey, UnopenableRegistryGivesDefaultsAndLosesWrites) {
    // A plain file stands where the path needs a folder, so registry.ini can be neither read nor
    // created beneath it.
    std::string blocker = dir_ + "/plainfile";
    std::ofstream(blocker) << "x";
    setenv("KALDREX_REGISTRY", (blocker + "/registry.ini").c_str(), 1);
    bool exists = true;
    EXPECT_TRUE(ReadRegSwitch("FlashTaskBar", exists, true));
    EXPECT_FALSE(exists);
    SetFlashTaskBar(true);  // no message, nothing written
    EXPECT_FALSE(GetFlashTaskBar());
}

}  // namespace

}  // namespace KX_TEST_FILE
