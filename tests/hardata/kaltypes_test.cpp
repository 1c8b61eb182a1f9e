/*
 * Checks the keyword table, the rules for names and the handling of set records. The first two
 * parts run tables of cases through lookups that give both a yes or no and a number or message.
 * The record tests follow ownership: allocation fills a nil pointer, and freeing leaves it nil
 * again.
 */
#include "hardata/kaltypes.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(StatementKeywords, FoundOnlyWhenEqualInCase) {
    struct Case {
        const char* word;
        bool found;
        int32_t number;
    } cases[] = {{"assertion", true, 1},  {"formula & equation", true, 7}, {"formula", true, 6},
                 {"Formula", false, 0},   {"zerodivide", true, 16},        {"not_a_keyword", false, 0},
                 {"", false, 0},          {"set ", false, 0},              {"subset", true, 11}};
    for (const Case& c : cases) {
        // Starting at -1 shows that a search without a match writes 0 itself.
        int32_t n = -1;
        EXPECT_EQ(FindStatementKeyword(c.word, n), c.found) << c.word;
        EXPECT_EQ(n, c.number) << c.word;
    }
    // Entry 0 is a filler that the lookup must not find, because number 0 stands for no match.
    EXPECT_STREQ(StatementKeywords[0], "not_a_keyword");
}

TEST(NameChecks, Messages) {
    struct Case {
        const char* name;
        bool ok;
        const char* err;
    } cases[] = {
        {"a_b@1", true, ""},
        {"ABCDEFGHIJKL", true, ""},
        {"ABCDEFGHIJKLM", false, "Element name must be at most 12 characters long"},
        {"1-bad-and-long", false, "Element name must be at most 12 characters long"},
        {"", false, "Element name must not be blank"},
        {"1abc", false, "Element name must start with a letter A-Z"},
        {"_abc", false, "Element name must start with a letter A-Z"},
        {"ab-c", false, "Illegal character \"-\" in Element name"},
        {"ab c", false, "Illegal character \" \" in Element name"},
    };
    for (const Case& c : cases) {
        // The old text must be replaced even on success, where the message becomes empty.
        std::string err = "old";
        // Length is tested before the characters: "1-bad-and-long" has 14 characters, a digit in
        // front and dashes, yet the length is what gets reported.
        EXPECT_EQ(CheckElementName(c.name, err), c.ok) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
    std::string err;
    EXPECT_FALSE(CheckCoefficientName("x.y", err));
    EXPECT_EQ(err, "Illegal character \".\" in Coefficient name");
    EXPECT_FALSE(CheckNameChars("toolong", 4, "Mapping name", err));
    EXPECT_EQ(err, "Mapping name must be at most 4 characters long");
}

TEST(SetRecords, AllocAndFree) {
    std::string err;
    PSetRec p;
    ASSERT_TRUE(AllocSetRec(p, err)) << err;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->NumElements, 0);
    EXPECT_TRUE(p->Name.empty());
    EXPECT_FALSE(p->ElmsKnown);
    EXPECT_TRUE(p->SetElms.IsNil());
    EXPECT_EQ(p->SetType, '\0');

    // Remembers the address, to show that a refused allocation leaves the record in place.
    TSetRec* held = p.get();
    EXPECT_FALSE(AllocSetRec(p, err));
    EXPECT_EQ(err, "pointer should be nil [SafeGetMem][AllocSetRec]");
    EXPECT_EQ(p.get(), held);  // the caller's record is not lost

    p->NumElements = 2;
    p->ElmsKnown = true;
    // The vector counts from 1 and its size agrees with NumElements, with ElmsKnown set to match.
    ASSERT_TRUE(AllocPStrVec(p->SetElms, 2, err)) << err;
    p->SetElms[1] = "agr";
    p->SetElms[2] = "mnfcs";
    err.clear();
    EXPECT_TRUE(FreeSetRec(p, err)) << err;
    EXPECT_FALSE(p);
    EXPECT_TRUE(FreeSetRec(p, err));  // nil accepted
}

TEST(SetRecords, FreeArray) {
    std::string err;
    TSetRecArr arr;
    int32_t count = 5;
    EXPECT_TRUE(FreeSetRecArr(arr, count, err));  // nil array: count left as it was
    EXPECT_EQ(count, 5);

    count = 3;
    // Four slots for three records, since slot 0 is not used.
    arr.resize(4);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(AllocSetRec(arr[static_cast<size_t>(i)], err));
    // One record owns element names and the other two do not, so freeing meets both kinds.
    arr[2]->ElmsKnown = true;
    arr[2]->NumElements = 1;
    ASSERT_TRUE(AllocPStrVec(arr[2]->SetElms, 1, err));
    EXPECT_TRUE(FreeSetRecArr(arr, count, err)) << err;
    EXPECT_TRUE(arr.empty());
    EXPECT_EQ(count, 0);
}

}  // namespace

}  // namespace KX_TEST_FILE
