#include "frontend/orfedit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/filesizelimit.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(EditorFiles, BackupName) {
  EXPECT_EQ(EditorBackupName("/w/ulvo.cmf"), "/w/ulvo.BAK");
  EXPECT_EQ(EditorBackupName("/w.d/noext"), "/w.d/noext.BAK");
  EXPECT_EQ(EditorBackupName("/w/a.b.log"), "/w/a.b.BAK");
}

TEST(EditorFiles, LoadTakesBothLineEnds) {
  TempFolder t;
  std::string text, err;
  ASSERT_TRUE(LoadEditorText(WriteAll(t.File("a.txt"), "one\r\ntwo\nthree\r\n"), text, err));
  EXPECT_EQ(text, "one\ntwo\nthree\n");
  EXPECT_FALSE(LoadEditorText(t.File("none.txt"), text, err));
  EXPECT_EQ(err, "Cannot open file " + t.File("none.txt"));
}

TEST(EditorFiles, SaveKeepsTheOldFileAsBakAndTrimsLines) {
  TempFolder t;
  const std::string f = WriteAll(t.File("shock.shf"), "old text\n");
  std::string err;
  ASSERT_TRUE(SaveEditorText(f, "new line   \n\tindented \nlast  ", err)) << err;
  EXPECT_EQ(ReadAll(f), "new line\n\tindented\nlast\n");
  EXPECT_EQ(ReadAll(t.File("shock.BAK")), "old text\n");
  // A new file: no backup.
  ASSERT_TRUE(SaveEditorText(t.File("fresh.cls"), "x\n", err)) << err;
  EXPECT_FALSE(std::filesystem::exists(t.File("fresh.BAK")));
  EXPECT_EQ(ReadAll(t.File("fresh.cls")), "x\n");
  // Nothing but the targets and the backup is left behind.
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(t.Path())) (void)e, ++n;
  EXPECT_EQ(n, 3);
}

// A full disk that takes no backup: the file and the older backup stay byte
// for byte, and the message says that the file itself was not saved, both
// named as they are on the disk (here the name was typed in other letters).
TEST(EditorFiles, ABackupThatCannotBeWrittenSaysTheFileWasNotSaved) {
  TempFolder t;
  const std::string file = WriteAll(t.File("tariff.exp"), std::string(200, 'o') + "\n");
  const std::string bak = WriteAll(t.File("tariff.BAK"), "older backup\n");
  std::string err;
  {
    testutil::FileSizeLimit full(16);
    ASSERT_TRUE(full.Ok());
    EXPECT_FALSE(SaveEditorText(t.File("TARIFF.EXP"), "edited\n", err));
  }
  EXPECT_EQ(err, "Cannot write backup file " + bak + "\r\nCannot write file " + bak +
                     ": the file would be larger than this system lets a file be\r\n" + file + " was not saved");
  EXPECT_EQ(ReadAll(file), std::string(200, 'o') + "\n");
  EXPECT_EQ(ReadAll(bak), "older backup\n");
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(t.Path())) (void)e, ++n;
  EXPECT_EQ(n, 2);
}

TEST(EditorFiles, FailedSaveLeavesTheTargetAsItWas) {
  TempFolder t;
  std::string err;
  EXPECT_FALSE(SaveEditorText(t.File("nofolder/a.txt"), "x", err));
  EXPECT_EQ(err, "Cannot create file " + t.File("nofolder/a.txt") + ": its folder does not exist");
  EXPECT_FALSE(SaveEditorText("", "x", err));
}

}  // namespace

}  // namespace KX_TEST_FILE
