#include "hardata/tbfilter.h"

#include <gtest/gtest.h>

#include <climits>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// An extension holding the item separators of the saved text would make the next
// load stop there and lose every later slot.
TEST(ExtFilterReview, SeparatorsInAnExtensionAreIgnored) {
    for (const char* ext : {"a:b", "a;b", ".x;1", ":", ";"}) {
        LoadExtCounts("VLD:12;CMF:3;");
        NoteExtUse(ext, 50);
        std::string saved = SaveExtCounts();
        EXPECT_EQ(saved, "VLD:11;CMF:2;") << ext;
        LoadExtCounts(saved);
        EXPECT_EQ(GetExtFilter(), "*.VLD;*.CMF") << ext;
    }
}

TEST(ExtFilterReview, HugeWeightsStayWithinTheCountRange) {
    ClearExtCounts();
    NoteExtUse("HAR", 20);
    NoteExtUse("HAR", INT32_MAX);
    EXPECT_EQ(ExtCounts()[0].Count, MaxExtCount);
    NoteExtUse("HAR", INT32_MIN);
    EXPECT_EQ(ExtCounts()[0].Count, 0);
    EXPECT_EQ(ExtCounts()[0].Ext, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
