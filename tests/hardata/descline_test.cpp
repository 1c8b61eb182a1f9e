/*
 * Tests reading a block of description lines, which is a count line followed by that many lines of
 * text. Each reading test writes a fixture file, opens it through a small wrapper and lets the
 * reader fill a record whose lines are numbered from 1. Reading one more line afterwards shows
 * where the file was left, which matters to a caller that goes on with the same file. The record
 * holds at most 100 lines, both when reading and when adding.
 */
#include "hardata/descline.h"

#include "foundations/txtfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Binary mode keeps the line ends exactly as the test spells them. The stream is a temporary, so
// it is flushed and closed at the end of its statement, before the path is returned. EXPECT is
// used since ASSERT cannot return from a function with a result.
std::string WriteFixture(const std::string& name, const std::string& text) {
    std::string tmpl = ::testing::TempDir() + "desclineXXXXXX";
    EXPECT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    std::string path = tmpl + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct Opened {
    TextFile f;
    explicit Opened(const std::string& path) {
        std::string err;
        EXPECT_TRUE(TxtOpen(f, path, err)) << err;
    }
};

TEST(DescLines, ReadsTheAnnouncedLines) {
    Opened o(WriteFixture("two.txt", "2\r\nfirst line\r\n  second, with blanks  \r\nafter\r\n"));
    TDesclines d;
    // Old contents are planted to show that a read resets the record: the count becomes 2 and slot
    // 5, beyond the new count, is emptied.
    d.Count = 7;
    d.Lines[5] = "stale";
    std::string err;
    ASSERT_TRUE(ReadDescNLinesUnKnown(o.f, d, err)) << err;
    EXPECT_EQ(d.Count, 2);
    EXPECT_EQ(d.Lines[1], "first line");
    EXPECT_EQ(d.Lines[2], "  second, with blanks  ");
    EXPECT_EQ(d.Lines[5], "");
    std::string next;
    ASSERT_TRUE(o.f.ReadLine(next));
    EXPECT_EQ(next, "after");
}

TEST(DescLines, ZeroLinesReadNothing) {
    Opened o(WriteFixture("zero.txt", "0\nnext\n"));
    TDesclines d;
    std::string err;
    ASSERT_TRUE(ReadDescNLinesUnKnown(o.f, d, err));
    EXPECT_EQ(d.Count, 0);
    std::string next;
    ASSERT_TRUE(o.f.ReadLine(next));
    EXPECT_EQ(next, "next");
}

TEST(DescLines, KeepsAHundredAndLeavesTheRestInTheFile) {
    std::string text = "150\n";
    for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\n";
    Opened o(WriteFixture("many.txt", text));
    TDesclines d;
    std::string err;
    ASSERT_TRUE(ReadDescNLinesUnKnown(o.f, d, err));
    EXPECT_EQ(d.Count, 100);
    EXPECT_EQ(d.Lines[100], "line 100");
    std::string next;
    ASSERT_TRUE(o.f.ReadLine(next));
    EXPECT_EQ(next, "line 101");
}

TEST(DescLines, Failures) {
    struct Case {
        const char* text;
        const char* err;
    } cases[] = {
        {"2\n", "Unexpected end of file[ReadDescNLinesUnKnown]"},
        {"2\nonly one\n", "Unexpected end of file[ReadDescNLinesUnKnown]"},
        {"-1\n", "NumToRead<0[ReadDescNLinesUnKnown]"},
        {"two\nx\ny\n", "cannot read NDescLine[ReadDescNLinesUnKnown]"},
        {"2x\nx\ny\n", "cannot read NDescLine[ReadDescNLinesUnKnown]"},
        {"", "cannot read NDescLine[ReadDescNLinesUnKnown]"},
        {"99999999999\n", "cannot read NDescLine[ReadDescNLinesUnKnown]"},
    };
    // The messages separate a count that cannot be read, a negative count and a file that ends
    // early. "2x" is refused because the number runs straight into a letter, and 99999999999
    // because it exceeds a 32-bit integer.
    for (const Case& c : cases) {
        Opened o(WriteFixture("bad.txt", c.text));
        TDesclines d;
        std::string err;
        EXPECT_FALSE(ReadDescNLinesUnKnown(o.f, d, err)) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
}

TEST(DescLines, CountLineAsTheRunTimeReadsIt) {
    // blank lines before the number are skipped; text after it on its line is dropped
    Opened o(WriteFixture("loose.txt", "\n   \n  1   lines follow\nonly\n"));
    TDesclines d;
    std::string err;
    ASSERT_TRUE(ReadDescNLinesUnKnown(o.f, d, err)) << err;
    ASSERT_EQ(d.Count, 1);
    EXPECT_EQ(d.Lines[1], "only");
}

TEST(DescLines, AddAndFree) {
    TDesclines d;
    // The 101st line is dropped without disturbing the count or the last slot, which still holds
    // "l100".
    for (int i = 1; i <= 101; ++i) AddDescLine(d, "l" + std::to_string(i));
    EXPECT_EQ(d.Count, 100);
    EXPECT_EQ(d.Lines[100], "l100");
    FreeDescLines(d);
    EXPECT_EQ(d.Count, 0);
    for (const std::string& l : d.Lines) EXPECT_TRUE(l.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
