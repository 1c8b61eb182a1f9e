/*
 * Exercises an ini reader and writer, from text held in memory up to saves by several processes at
 * once. The in-memory tests load text, read or change values and compare what ToText gives back.
 * The others work in a fresh folder from MakeTempDir, and those that save call UpdateFile and then
 * look at the result on the disk: bytes, mode, inode, date or folder entries. Two tests fork
 * writers on one file, because a save has to merge its own changes into what the file holds by
 * then.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The template itself is returned, so its X's have to be filled in place, as mkdtemp does.
// ASSERT_NE cannot be used in a function that returns a value, so a failure is recorded and the
// test goes on.
std::string MakeTempDir() {
    std::string tmpl = ::testing::TempDir() + "inifileXXXXXX";
    char* d = kx::testutil::MkdtempForRun(tmpl);
    EXPECT_NE(d, nullptr);
    return tmpl;
}

using testutil::ReadAll;

using testutil::WriteAll;

// Names come in readdir's order, unsorted, so comparing with a list is reliable only for a single
// entry. Hidden files are included, so a leftover whose name starts with a dot shows too. A folder
// that cannot be opened looks like an empty one.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

TEST(IniFile, ReadsCrLfCommentsQuotesAndIgnoresCase) {
    IniFile ini;
    ini.LoadFromText(
        "; leading comment\r\n"
        "orphan=before any section\r\n"
        "[Prefs]\r\n"
        "  FavExt = VLD:12;CMF:3; \r\n"
        "; a comment = not a key\r\n"
        "Quoted=\" padded \"\r\n"
        "Single='x'\r\n"
        "Empty=\r\n"
        "NoEquals line\r\n"
        "[ Other ]\r\n"
        "favext=second section\r\n"
        "[prefs]\r\n"
        "FavExt=duplicate section is not read\r\n");
    // Blanks around the key and the value are trimmed, but the last semicolon belongs to the
    // value. The first section that matches without regard to case answers, so the later [prefs]
    // is not reached.
    EXPECT_EQ(ini.ReadString("PREFS", "favext", "?"), "VLD:12;CMF:3;");
    EXPECT_EQ(ini.ReadString("Prefs", "Quoted", "?"), " padded ");
    EXPECT_EQ(ini.ReadString("Prefs", "Single", "?"), "x");
    // An empty value is a value: the default is for a key that is not there.
    EXPECT_EQ(ini.ReadString("Prefs", "Empty", "?"), "");
    EXPECT_TRUE(ini.ValueExists("Prefs", "Empty"));
    EXPECT_FALSE(ini.ValueExists("Prefs", "; a comment"));
    EXPECT_FALSE(ini.ValueExists("Prefs", "NoEquals line"));
    EXPECT_EQ(ini.ReadString("other", "FAVEXT", "?"), "second section");
    // A key above the first header belongs to no section, and the empty section name does not
    // reach it.
    EXPECT_EQ(ini.ReadString("", "orphan", "?"), "?");
    EXPECT_EQ(ini.ReadString("Missing", "x", "dflt"), "dflt");
    // Headers are listed in file order with their own spelling, trimmed inside the brackets. The
    // repeated one is listed too, though reads do not reach it.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Prefs", "Other", "prefs"}));
    // Even the exact spelling "prefs" gets the keys of the first [Prefs]. Comments and the line
    // without an equals sign are not keys.
    EXPECT_EQ(ini.ReadSection("prefs"),
              (std::vector<std::string>{"FavExt", "Quoted", "Single", "Empty"}));
}

TEST(IniFile, NumbersAndBooleans) {
    IniFile ini;
    ini.LoadFromText(
        "[N]\nA=42\nB=-7\nC=0x1F\nD=$10\nE=12abc\nF=\nG=99999999999\nH=0\nI= 3 \n"
        "R1=2.5\nR2=-1,25\nR3=1e3\nR4=x\n");
    // -1 is the default and no value in the text, so a -1 shows that the default was taken. 0x1F
    // is 16 + 15 = 31 and $10 is hexadecimal for 16. "12abc" is rejected whole, not read as 12; G
    // is too large for an int, and Z is missing.
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"A", 42}, {"B", -7}, {"C", 31}, {"D", 16}, {"E", -1}, {"F", -1},
                 {"G", -1}, {"H", 0},  {"I", 3},  {"Z", -1}};
    for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;
    // The same text fits in 64 bits, so it was the range of int that gave the default above, not
    // the spelling.
    EXPECT_EQ(ini.ReadInt64("N", "G", -1), 99999999999LL);
    // Each default is the opposite of the expected result, so neither answer can come from it.
    EXPECT_TRUE(ini.ReadBool("N", "A", false));
    EXPECT_FALSE(ini.ReadBool("N", "H", true));
    EXPECT_TRUE(ini.ReadBool("N", "E", true));  // not a number: the default
    EXPECT_FALSE(ini.ReadBool("N", "E", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "R1", 0), 2.5);
    // A comma is accepted as the decimal sign as well as a point.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "R2", 0), -1.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "R3", 0), 1000.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "R4", 9), 9.0);
}

TEST(IniFile, ChangesKeepOrderAndUnknownLines) {
    IniFile ini;
    ini.LoadFromText(
        "; settings\r\n"
        "[Prefs]\r\n"
        "Font = Courier\r\n"
        "junk line\r\n"
        "Size=10\r\n"
        "\r\n"
        "[Window]\r\n"
        "Top=5\r\n");
    // Loading text into a new object does not count as a change.
    EXPECT_FALSE(ini.Modified());
    EXPECT_TRUE(ini.WriteString("prefs", "SIZE", "12"));     // existing key keeps its spelling
    EXPECT_TRUE(ini.WriteString("Prefs", "Colour", "red"));  // new key before the blank line
    EXPECT_TRUE(ini.WriteInteger("Extra", "N", -3));         // new section at the end
    EXPECT_TRUE(ini.WriteBool("Extra", "On", true));
    // Leading blanks would be trimmed on the next read, so this value has to be written in quotes.
    EXPECT_TRUE(ini.WriteString("Extra", "Pad", "  two blanks"));
    EXPECT_TRUE(ini.Modified());
    // Lines end in a bare LF although the text came with CR LF. An untouched line keeps its blanks
    // ("Font = Courier"), while the rewritten one becomes "Size=12". A new section gets a blank
    // line before its header.
    EXPECT_EQ(ini.ToText(),
              "; settings\n"
              "[Prefs]\n"
              "Font = Courier\n"
              "junk line\n"
              "Size=12\n"
              "Colour=red\n"
              "\n"
              "[Window]\n"
              "Top=5\n"
              "\n"
              "[Extra]\n"
              "N=-3\n"
              "On=1\n"
              "Pad=\"  two blanks\"\n");

    ini.DeleteKey("PREFS", "font");
    ini.EraseSection("window");
    EXPECT_FALSE(ini.ValueExists("Prefs", "Font"));
    EXPECT_FALSE(ini.SectionExists("Window"));
    EXPECT_TRUE(ini.ValueExists("Prefs", "junk line") == false);
    // A line that is no key cannot be read as one, yet it stays in the text when the keys around
    // it change.
    EXPECT_NE(ini.ToText().find("junk line\n"), std::string::npos);
}

TEST(IniFile, ValuesSurviveARoundTrip) {
    // Blanks and outer quotes are what a plain read would strip; the others hold an equals sign or
    // a semicolon, or nothing at all. Each must come back byte for byte.
    const std::string values[] = {"plain", " lead", "trail ", "\"quoted\"", "'q'", "\"half",
                                  "a=b=c", "; not a comment", ""};
    IniFile out;
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(out.WriteString("S", "K" + std::to_string(i), values[i]));
    // A second object, so that the values come from the text and not from what the first one
    // holds.
    IniFile in;
    in.LoadFromText(out.ToText());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(in.ReadString("S", "K" + std::to_string(i), "?"), values[i]) << i;
}

TEST(IniFile, RefusesWhatCannotBeOneLine) {
    IniFile ini;
    // Each of these would read back as something else: a line feed makes two lines, "K=1=v" is key
    // K with value "1=v", "S]x" closes its header early, "[K" looks like a header and ";K" like a
    // comment.
    EXPECT_FALSE(ini.WriteString("S", "K", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("S", "K=1", "v"));
    EXPECT_FALSE(ini.WriteString("S", "", "v"));
    EXPECT_FALSE(ini.WriteString("S]x", "K", "v"));
    EXPECT_FALSE(ini.WriteString("", "K", "v"));
    EXPECT_FALSE(ini.WriteString("S", "[K", "v"));
    EXPECT_FALSE(ini.WriteString("S", ";K", "v"));
    // A refused write leaves no trace, not even an empty section S.
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ini.ToText(), "");
}

TEST(IniFile, ByteOrderMarkIsKeptAndDoesNotHideTheFirstSection) {
    IniFile ini;
    // Taken as part of the first line, the three mark bytes would stand before the bracket, and
    // [Prefs] would not be seen as a header.
    ini.LoadFromText("\xEF\xBB\xBF[Prefs]\r\nA=1\r\n");
    EXPECT_EQ(ini.ReadInteger("Prefs", "A", 0), 1);
    ini.WriteInteger("Prefs", "A", 2);
    EXPECT_EQ(ini.ToText(), "\xEF\xBB\xBF[Prefs]\nA=2\n");
}

TEST(IniFile, StrayCarriageReturnsBeforeTheLineEndDoNotChangeTheNextSave) {
    IniFile ini;
    // The whole run of carriage returns before a line feed belongs to the line end, be it two or
    // three.
    ini.LoadFromText("[A]\r\r\nk=v\r\r\n;note\r\r\r\n");
    EXPECT_EQ(ini.ToText(), "[A]\nk=v\n;note\n");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    // Loading the saved text and saving it again must give the same text, or a file would change
    // with each save.
    IniFile again;
    again.LoadFromText(ini.ToText());
    EXPECT_EQ(again.ToText(), ini.ToText());
}

TEST(IniFile, MissingFileIsEmptyAndNotCreated) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/none.ini";
    IniFile ini(path);
    // A file that does not exist is no load failure, unlike the folder in UpdateFileFailures that
    // cannot be read as a file.
    EXPECT_FALSE(ini.LoadFailed());
    EXPECT_EQ(ini.ReadString("A", "B", "d"), "d");
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(IniFile, UpdateFileReplacesTheFileAndKeepsItsMode) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/s.ini";
    WriteAll(path, "[A]\r\nx=1\r\n");
    // chmod is not cut by the umask, so the file starts at exactly 0640 and the check below has a
    // known mode to compare with.
    chmod(path.c_str(), 0640);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("a", "X", 0), 1);
    ini.WriteString("A", "y", "2");
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err)) << err;
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadAll(path), "[A]\nx=1\ny=2\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Neither a temporary nor the lock is left.
    auto entries = FolderEntries(dir);
    EXPECT_EQ(entries, (std::vector<std::string>{"s.ini"}));
}

// The lock still excludes while its file comes and goes: processes that each
// add one under the lock, many times over, lose no addition, and no lock file
// is left behind.
TEST(IniFileLock, ExcludesOtherProcessesAndLeavesNoFile) {
    std::string dir = MakeTempDir();
    std::string path = dir + "/n.ini";
    WriteAll(path, "[A]\nn=0\n");
    constexpr int kProcesses = 4, kRounds = 40;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int r = 0; r < kRounds; ++r) {
                // Taken before the file is read and, being declared first, released last, so that
                // read, addition and save are one step. Without it two processes could read the
                // same number, and one addition would be lost.
                IniFileLock lock(path);
                IniFile ini(path);
                // A key that cannot be read gives -1000 and not 0, which pulls the final count far
                // below the expected 160.
                ini.WriteInteger("A", "n", ini.ReadInteger("A", "n", -1000) + 1);
                std::string err;
                if (!ini.UpdateFile(err)) _exit(1);
            }
            // A child's failed EXPECT would stay in its own memory, so the exit code carries the
            // result. _exit also skips the exit handlers and output buffers inherited from the
            // parent.
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    // 4 processes times 40 rounds make 160.
    EXPECT_EQ(ini.ReadInteger("A", "n", -1), kProcesses * kRounds);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"n.ini"}));
}

// A save that changes nothing writes nothing: the file keeps its inode and
// date, and a file this user may not write is no failure.
TEST(IniFile, ASaveThatChangesNothingLeavesTheFileAlone) {
    const std::string text = "[A]\nx=1\n\n[List]\n1=a\n2=b\n";
    // Each change ends at the text the file already has, so what counts is the final content, not
    // whether a write was called on the way.
    const struct {
        const char* what;
        std::function<void(IniFile&)> change;
    } cases[] = {
        {"nothing done", [](IniFile&) {}},
        {"a value written as it is", [](IniFile& i) { i.WriteInteger("a", "X", 1); }},
        {"a value set and set back", [](IniFile& i) { i.WriteString("A", "x", "2"); i.WriteString("A", "x", "1"); }},
        {"a list erased and written again as it was",
         [](IniFile& i) { i.EraseSection("List"); i.WriteString("List", "1", "a"); i.WriteString("List", "2", "b"); }},
        {"the whole text given as it is", [&](IniFile& i) { i.LoadFromText(text); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeTempDir();
        const std::string path = dir + "/same.ini";
        WriteAll(path, text);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        // Set 100 seconds back, so that a rewrite within the same second still shows in the date.
        const timespec old = {before.st_mtim.tv_sec - 100, 0};
        const timespec dates[2] = {old, old};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), dates, 0), 0);
        // Permissions do not stop root, for whom only the checks of inode and date below tell that
        // nothing was written.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);  // nothing may be made beside it either
        IniFile ini(path);
        c.change(ini);
        std::string err;
        EXPECT_TRUE(ini.UpdateFile(err)) << err;
        EXPECT_FALSE(ini.Modified());
        // Entries cannot be removed from a folder without write permission.
        chmod(dir.c_str(), 0755);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        // A replacement by rename would change the inode, a write in place the date; together the
        // two checks catch both.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, old.tv_sec);
        EXPECT_EQ(ReadAll(path), text);
        EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"same.ini"}));
    }
}

TEST(IniFile, UpdateFileFollowsASymbolicLink) {
    std::string dir = MakeTempDir();
    std::string real = dir + "/real.ini", link = dir + "/link.ini";
    WriteAll(real, "[A]\nx=1\n");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    IniFile ini(link);
    ini.WriteString("A", "x", "2");
    std::string err;
    ASSERT_TRUE(ini.UpdateFile(err)) << err;
    struct stat st {};
    // lstat looks at the link itself. A rename over the link's own name would have left a plain
    // file there and real.ini unchanged.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAll(real), "[A]\nx=2\n");
}

TEST(IniFile, UpdateFileFailures) {
    std::string dir = MakeTempDir();
    std::string err;
    // Saving does not make missing folders; it fails and names the full path.
    IniFile noFolder(dir + "/no/such/folder/s.ini");
    noFolder.WriteString("A", "b", "c");
    EXPECT_FALSE(noFolder.UpdateFile(err));
    EXPECT_EQ(err, "Cannot create file " + dir + "/no/such/folder/s.ini: its folder does not exist");

    // something that exists but cannot be read as a file is never overwritten
    std::string sub = dir + "/sub.ini";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    IniFile notAFile(sub);
    EXPECT_TRUE(notAFile.LoadFailed());
    notAFile.WriteString("A", "b", "c");
    // The first failure left its text in err, which would satisfy the check for a message below.
    err.clear();
    EXPECT_FALSE(notAFile.UpdateFile(err));
    EXPECT_FALSE(err.empty());
    struct stat st {};
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(IniFile, SavesOfSeveralProgramsAtOnceKeepEveryKey) {
    const std::string dir = MakeTempDir();
    const std::string file = dir + "/shared.ini";
    WriteAll(file, "[Old]\nKeep=1\nGone=2\n");
    // 16 writers with 40 keys each make 640 keys, one save per key.
    constexpr int kWriters = 16, kKeys = 40;
    std::vector<pid_t> kids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                // Each save starts from what this program read some time before.
                IniFile ini(file);
                // No lock is held around read and save here. Each writer has its own section, so a
                // save that wrote back its whole older copy would drop the keys others added
                // meanwhile.
                ini.WriteInteger("W" + std::to_string(w), "K" + std::to_string(k), k);
                // Only one save deletes this key; the others, which may have read it before, must
                // not bring it back.
                if (w == 0 && k == 0) ini.DeleteKey("Old", "Gone");
                std::string err;
                // UpdateFile stands left of the && so that it still runs after an earlier save has
                // failed.
                ok = ini.UpdateFile(err) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(file);
    int kept = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            kept += ini.ReadInteger("W" + std::to_string(w), "K" + std::to_string(k), -1) == k;
    // The default -1 equals no k from 0 to 39, so a lost key is not counted.
    EXPECT_EQ(kept, kWriters * kKeys);
    EXPECT_EQ(ini.ReadString("Old", "Keep", ""), "1");
    EXPECT_FALSE(ini.ValueExists("Old", "Gone"));
}

TEST(IniFile, ASaveAppliesOnlyThisObjectsChanges) {
    const std::string dir = MakeTempDir();
    const std::string file = dir + "/two.ini";
    WriteAll(file, "[A]\nx=1\ny=2\n");
    // Both objects exist before either saves, so second knows nothing of x=10.
    IniFile first(file), second(file);
    first.WriteString("A", "x", "10");
    second.WriteString("B", "z", "3");
    second.DeleteKey("A", "y");
    std::string err;
    ASSERT_TRUE(first.UpdateFile(err)) << err;
    ASSERT_TRUE(second.UpdateFile(err)) << err;
    // The second save keeps the first one's x=10, removes y and adds [B] after a blank line.
    EXPECT_EQ(ReadAll(file), "[A]\nx=10\n\n[B]\nz=3\n");
    // Text given whole is written as it is.
    IniFile whole(file);
    // This replaces everything instead of merging, so [A] and [B] are gone after the save.
    whole.LoadFromText("[C]\nw=1\n");
    ASSERT_TRUE(whole.UpdateFile(err)) << err;
    EXPECT_EQ(ReadAll(file), "[C]\nw=1\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
