/*
 * Drives a shared table of file extensions and their use counts through loading from text, saving
 * back, noting a use and building a wildcard filter. The table outlives a test, so each test first
 * loads or clears it. Saving also changes the counts, so the order of calls inside a test matters.
 */
#include "hardata/tbfilter.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::string Slots() {
    std::string out;
    for (const TExtSlot& s : ExtCounts()) out += s.Ext + "=" + std::to_string(s.Count) + " ";
    return out;
}

TEST(ExtFilter, LoadStopsAtTheFirstBadItem) {
    struct Case {
        const char* saved;
        const char* filter;
    } cases[] = {
        {"VLD:12;CMF:3;X.Y:4;HAR:5;", "*.VLD;*.CMF"},
        {"vld:1;cmf:2;", "*.VLD;*.CMF"},
        {"VLD:12;CMF:x;HAR:5;", "*.VLD"},
        {"VLD:12;CMF:3", "*.VLD"},  // last item without ";"
        {"VLD;CMF:3;", ""},         // ";" before ":"
        {"VLD:0;HAR:-4;CMF:1;", "*.CMF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        LoadExtCounts(c.saved);
        EXPECT_EQ(GetExtFilter(), c.filter) << c.saved;
    }
    LoadExtCounts("TXT:250;");
    // The lower-case input matters elsewhere; here only the count is cut, from 250 to the cap of
    // 99.
    EXPECT_EQ(ExtCounts()[0].Ext, "TXT");
    EXPECT_EQ(ExtCounts()[0].Count, 99);
}

TEST(ExtFilter, LoadTakesAtMostTwentyItems) {
    std::string saved;
    // Builds E0:1 up to E24:25, so slot 19 holds E19 and E20 is the first item to be dropped.
    for (int i = 0; i < 25; ++i) saved += "E" + std::to_string(i) + ":" + std::to_string(i + 1) + ";";
    LoadExtCounts(saved);
    EXPECT_EQ(ExtCounts()[19].Ext, "E19");
    EXPECT_EQ(GetExtFilter().find("E20"), std::string::npos);
}

TEST(ExtFilter, SaveAgesTheTable) {
    // A save takes one off each count and leaves out what reaches zero: VLD goes from 1 to 0 and
    // vanishes, while CMF gives 2, then 1, then nothing.
    LoadExtCounts("VLD:1;CMF:3;");
    EXPECT_EQ(SaveExtCounts(), "CMF:2;");
    EXPECT_EQ(SaveExtCounts(), "CMF:1;");
    EXPECT_EQ(SaveExtCounts(), "");
}

TEST(ExtFilter, NoteExtUse) {
    ClearExtCounts();
    EXPECT_EQ(GetExtFilter(), "");
    NoteExtUse(".har", 20);
    EXPECT_EQ(ExtCounts()[0].Ext, "HAR");
    EXPECT_EQ(ExtCounts()[0].Count, 20);
    // An inner dot, six letters, blanks alone, a lone dot or a second leading dot leave the table
    // as it was.
    for (const char* ignored : {"tar.gz", "abcdef", "", "  ", ".", "..x"}) NoteExtUse(ignored, 20);
    EXPECT_EQ(GetExtFilter(), "*.HAR");
    // Blanks are trimmed and case is ignored, so this adds to the HAR slot: 20 + 5 = 25.
    NoteExtUse(" HaR ", 5);
    EXPECT_EQ(ExtCounts()[0].Count, 25);
    NoteExtUse("vld", 50);
    NoteExtUse("har", 90);  // capped at 99
    EXPECT_EQ(ExtCounts()[0].Count, 99);
    EXPECT_EQ(GetExtFilter(), "*.HAR;*.VLD");
}

TEST(ExtFilter, FullTableReplacesTheFirstSlotOfLeastCount) {
    std::string saved;
    // The least count, 3, stands in slots 3 and 5. The lower slot is replaced, and its new count
    // is the weight 5, not 3 + 5.
    const int counts[20] = {9, 5, 7, 3, 8, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (int i = 0; i < 20; ++i) saved += "E" + std::to_string(i) + ":" + std::to_string(counts[i]) + ";";
    LoadExtCounts(saved);
    NoteExtUse("NEW", 5);
    EXPECT_EQ(ExtCounts()[3].Ext, "NEW") << Slots();
    EXPECT_EQ(ExtCounts()[3].Count, 5);
    EXPECT_EQ(ExtCounts()[5].Ext, "E5");
}

TEST(ExtFilter, Normalise) {
    LoadExtCounts("abc:3;");
    EXPECT_EQ(ExtCounts()[0].Ext, "ABC");
    ClearExtCounts();
    for (const TExtSlot& s : ExtCounts()) {
        EXPECT_TRUE(s.Ext.empty());
        EXPECT_EQ(s.Count, 0);
    }
}

}  // namespace

}  // namespace KX_TEST_FILE
