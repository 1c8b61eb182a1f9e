#include "editor/edsave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <regex>

#include "foundations/msgsink.h"
#include "foundations/savename.h"
#include "foundations/vyutil.h"
#include "platform/outputcheck.h"
#include "support/filesizelimit.h"
#include "support/readonly.h"
#include "support/savetargets.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The saves with their questions answered from a list (none left: Cancel)
// and what they said recorded.
class EditorSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    saves.Hooks.Ask = [this](MsgKind, const std::string& text, TAskButtons, int) {
      questions.push_back(text);
      if (answers.empty()) return TAnswer::Cancel;
      const TAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    saves.Hooks.FlashCaption = [this](const std::string& text) { captions.push_back(text); };
  }
  void Open(TEditorFile& f, const std::string& name) { LoadPageFile(f, name); }
  std::string LastMsg() const { return msgs.empty() ? std::string() : msgs.back().text; }

  TempFolder dir{"edsave"};
  TEditorSaves saves;
  std::vector<std::string> questions, captions;
  std::deque<TAnswer> answers;
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

// A save writes the bytes as given, keeps the older file as the next
// quilNNN.bak beside it (numbered for the whole run, across folders, past a
// number taken), says so in the caption and logs it.
TEST_F(EditorSaves, BytesAsGivenAndNumberedBackupsForTheWholeRun) {
  const std::string bytes = "Line one \xe9\xff\r\nline two\r\n";
  WriteAll(dir.File("t.txt"), bytes);
  WriteAll(dir.File("quil001.bak"), "older");
  TEditorFile t;
  Open(t, dir.File("t.txt"));
  const double age = t.FileAge;
  saves.ShowBackups();
  EXPECT_EQ(LastMsg(), "No backups produced during this Quillet session");
  EXPECT_EQ(msgs.back().helpContext, 88888895);

  t.Modified = true;
  ASSERT_TRUE(saves.Save(t, "X" + bytes));
  EXPECT_FALSE(t.Modified);
  EXPECT_EQ(ReadAll(dir.File("t.txt")), "X" + bytes);
  EXPECT_EQ(ReadAll(dir.File("quil002.bak")), bytes);
  EXPECT_EQ(ReadAll(dir.File("quil001.bak")), "older");
  EXPECT_EQ(captions.back(), "Saved t.txt - old version renamed to quil002.bak");
  EXPECT_GE(t.FileAge, age);

  TempFolder other{"edsave2"};
  WriteAll(other.File("u.txt"), "u\n");
  TEditorFile u;
  Open(u, other.File("u.txt"));
  ASSERT_TRUE(saves.Save(u, "Yu\n"));
  EXPECT_EQ(ReadAll(other.File("quil003.bak")), "u\n");
  EXPECT_TRUE(std::regex_match(saves.BackupLog(),
                               std::regex("\n\\d\\d:\\d\\d:\\d\\d Old version of " + dir.File("t.txt") +
                                          " saved as: " + dir.File("quil002.bak") +
                                          "\n\\d\\d:\\d\\d:\\d\\d Old version of " + other.File("u.txt") +
                                          " saved as: " + other.File("quil003.bak"))))
      << saves.BackupLog();
  saves.ShowBackups();
  EXPECT_EQ(LastMsg(), "Backups:" + saves.BackupLog());

  // A new file: nothing to keep, nothing to say, nothing logged.
  TEditorFile n;
  Open(n, dir.File("new.txt"));
  const std::size_t flashed = captions.size();
  const std::string log = saves.BackupLog();
  ASSERT_TRUE(saves.Save(n, "fresh\n"));
  EXPECT_EQ(ReadAll(dir.File("new.txt")), "fresh\n");
  EXPECT_EQ(captions.size(), flashed);
  EXPECT_EQ(saves.BackupLog(), log);
  EXPECT_FALSE(fs::exists(dir.File("quil004.bak")));
}

// A file of two names is written in place: every name shows the new bytes
// and the backup is a copy, as the caption says. A fifo takes the bytes and
// keeps no older version.
TEST_F(EditorSaves, InPlaceAndStreamSavesSayWhatWasKept) {
  WriteAll(dir.File("two.txt"), "two\n");
  fs::create_hard_link(dir.File("two.txt"), dir.File("two2.txt"));
  TEditorFile two;
  Open(two, dir.File("two.txt"));
  ASSERT_TRUE(saves.Save(two, "Vtwo\n"));
  EXPECT_EQ(ReadAll(dir.File("two2.txt")), "Vtwo\n");
  EXPECT_EQ(ReadAll(dir.File("quil001.bak")), "two\n");
  EXPECT_EQ(captions.back(), "Saved two.txt - old version copied to quil001.bak");

  ASSERT_EQ(::mkfifo(dir.File("pipe.txt").c_str(), 0644), 0);
  testutil::FifoReader reader(dir.File("pipe.txt"));
  ASSERT_TRUE(reader.Ok());
  TEditorFile pipe;
  pipe.SetName(dir.File("pipe.txt"));
  ASSERT_TRUE(saves.Save(pipe, "through\n"));
  EXPECT_EQ(reader.Stop(), "through\n");
  EXPECT_EQ(captions.back(), "Saved pipe.txt - no old version kept");
  EXPECT_EQ(saves.BackupLog().find("pipe.txt"), std::string::npos);
}

// A save that cannot be made leaves the file, and its folder, as they were,
// and says why.
TEST_F(EditorSaves, RefusedSavesLeaveTheFileAsItWas) {
  WriteAll(dir.File("u.txt"), "old\n");
  WriteAll(dir.File("u.txt.~new"), "mine");  // a user's file a temporary might be named as
  TEditorFile u;
  Open(u, dir.File("u.txt"));
  const std::vector<std::string> before = Names(dir.Path());
  u.Modified = true;
  {
    testutil::FileSizeLimit disk(16);
    ASSERT_TRUE(disk.Ok());
    EXPECT_FALSE(saves.Save(u, std::string(64, 'Z')));
  }
  EXPECT_TRUE(u.Modified);
  EXPECT_EQ(LastMsg(), "Cannot write file " + dir.File("u.txt") +
                           ": the file would be larger than this system lets a file be\nFile not saved");
  EXPECT_EQ(ReadAll(dir.File("u.txt")), "old\n");
  EXPECT_EQ(ReadAll(dir.File("u.txt.~new")), "mine");
  EXPECT_EQ(Names(dir.Path()), before);

  fs::permissions(dir.File("u.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(saves.Save(u, "new\n"));
  EXPECT_EQ(LastMsg(), "Existing file: " + dir.File("u.txt") +
                           "\nis READ-ONLY and so cannot be renamed or deleted.\nFile not saved");
  EXPECT_EQ(msgs.back().helpContext, 88888895);
  EXPECT_EQ(ReadAll(dir.File("u.txt")), "old\n");
  EXPECT_EQ(Names(dir.Path()), before);
  EXPECT_TRUE(saves.BackupLog().empty());
  EXPECT_TRUE(captions.empty());
}

// Every refusal names the file and the true reason: a folder under the
// name, a read-only folder (that takes neither the backup nor a new file), a
// full disk (with the room the save needs and what is free); the file and
// its folder stay as they were.
TEST_F(EditorSaves, RefusalsNameTheFileAndTheTrueReason) {
  std::filesystem::create_directory(dir.File("afolder"));
  std::filesystem::create_directory(dir.File("ro"));
  WriteAll(dir.File("ro/old.txt"), "old\n");
  testutil::SmallDisk disk;
  if (disk.Mounted()) WriteAll(disk.File("old.txt"), std::string(2000, 'o'));
  struct Case {
    const char* what;
    std::string name, text;
  };
  std::vector<Case> cases = {
      {"a folder", dir.File("afolder"), "Cannot create file " + dir.File("afolder") + ": it is a folder\nFile not saved"},
      {"read-only folder, existing file", dir.File("ro/old.txt"),
       "Existing file: " + dir.File("ro/old.txt") + "\ncannot be kept as a backup: the folder " + dir.File("ro") +
           " is read-only.\nFile not saved"},
      {"read-only folder, new file", dir.File("ro/new.txt"),
       "Cannot create file " + dir.File("ro/new.txt") + ": the folder is read-only\nFile not saved"},
  };
  if (disk.Mounted()) {
    cases.push_back({"full disk, existing file", disk.File("old.txt"),
                     "Existing file: " + disk.File("old.txt") +
                         "\ncannot be kept as a backup: the disk is full; with the backup of the older file, this "
                         "save needs about 11 KB free, and the disk has 0 KB free.\nFile not saved"});
    cases.push_back({"full disk, new file", disk.File("new.txt"),
                     "Cannot write file " + disk.File("new.txt") +
                         ": the disk is full; this save needs about 9 KB free, and the disk has 0 KB free\nFile not saved"});
  }
  testutil::ReadOnlyScope lock(dir.File("ro"));
  ASSERT_TRUE(lock.Ok());
  if (disk.Mounted()) disk.Fill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = ExtractFolder(c.name);
    const std::vector<std::string> before = Names(folder);
    const std::string was = std::filesystem::is_regular_file(c.name) ? ReadAll(c.name) : std::string();
    TEditorFile f;
    f.SetName(c.name);
    f.Modified = true;
    msgs.clear();
    EXPECT_FALSE(saves.Save(f, std::string(9000, 'n')));
    EXPECT_TRUE(f.Modified);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, c.text);
    EXPECT_EQ(Names(folder), before);
    if (!was.empty()) {
      EXPECT_EQ(ReadAll(c.name), was);
    }
  }
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk: the full disk is not tried";
}

// Before a page closes: an unmodified page closes unasked; a modified one
// asks, and stays on Cancel or when the save it asked for fails.
TEST_F(EditorSaves, AModifiedPageAsksBeforeItCloses) {
  TEditorFile f;
  f.SetName(dir.File("m.vld"));
  const struct {
    bool modified;
    std::deque<TAnswer> answers;
    bool saveWorks;
    bool closes;
    int saves, questions;
  } cases[] = {
      {false, {}, true, true, 0, 0},
      {true, {TAnswer::Cancel}, true, false, 0, 1},
      {true, {TAnswer::No}, true, true, 0, 1},
      {true, {TAnswer::Yes}, true, true, 1, 1},
      {true, {TAnswer::Yes}, false, false, 1, 1},
  };
  for (const auto& c : cases) {
    questions.clear();
    answers = c.answers;
    int saved = 0;
    f.Modified = c.modified;
    EXPECT_EQ(saves.MayClose(f, [&] {
      ++saved;
      return c.saveWorks;
    }), c.closes);
    EXPECT_EQ(saved, c.saves);
    ASSERT_EQ(static_cast<int>(questions.size()), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(questions[0], "File \"" + dir.File("m.vld") + "\" has changed.\nDo you wish to save the changes ?");
    }
  }
}

// A name typed in the Save As dialog: quotes go, an extension is required,
// a final dot asks for none; a name the editor would not show again after
// the save is refused with the reason.
TEST_F(EditorSaves, TypedNamesNeedAnExtensionOrAFinalDot) {
  const std::string noExt = "You must explicitly type in the extension";
  const struct {
    std::string typed;
    bool taken;
    std::string becomes, told;
  } cases[] = {
      {"/d/copy.txt", true, "/d/copy.txt", ""},
      {"\"/d/copy.txt\"", true, "/d/copy.txt", ""},
      {"/d/copy.", true, "/d/copy", ""},
      {"\"/d/copy.\"", true, "/d/copy", ""},
      {"/d/plain", false, "/d/plain", noExt},
      {"/d.x/plain", false, "/d.x/plain", noExt},  // a dot of the folder is no extension
      {"/d/notes.sl4", false, "/d/notes.sl4",
       "Quillet cannot view SL4 file:\n/d/notes.sl4\nPlease use Pellane instead\nChoose another name."},
      {"\"/d/notes.SL4.\"", false, "/d/notes.SL4",
       "Quillet cannot view SL4 file:\n/d/notes.SL4\nPlease use Pellane instead\nChoose another name."},
      {"/d/run.Exe", false, "/d/run.Exe", "Quillet cannot view EXE file:\n/d/run.Exe\nChoose another name."},
      {"/d/notes.sl4.txt", true, "/d/notes.sl4.txt", ""},
  };
  for (const auto& c : cases) {
    msgs.clear();
    std::string name = c.typed;
    EXPECT_EQ(TEditorSaves::AcceptTypedName(name), c.taken) << c.typed;
    EXPECT_EQ(name, c.becomes);
    EXPECT_EQ(msgs.empty(), c.taken) << c.typed;
    if (msgs.empty()) continue;
    if (c.told == noExt) {
      EXPECT_EQ(msgs.back().text.rfind(noExt, 0), 0u);
      EXPECT_EQ(msgs.back().helpContext, 4538193);
    } else {
      EXPECT_EQ(msgs.back().text, c.told);
    }
  }
  EXPECT_NE(TEditorSaves::SaveAsFilter().find("|Veldo files(*.vld)|*.VLD|CMF files(*.cmf)|*.CMF|"), std::string::npos);
}

// Save As asks the dialog again for the read-only page's own name (any
// letter case) and for a name in other letters whose file the user keeps;
// Yes writes that file under its own name. A save that fails keeps the
// page's name; a fifo takes the text with nothing to read back.
TEST_F(EditorSaves, SaveAsAsksAgainAndKeepsTheNameOfAFailedSave) {
  WriteAll(dir.File("r.txt"), "r\n");
  const std::string there = WriteAll(dir.File("paper1.tab"), "older\n");
  TEditorFile f;
  Open(f, dir.File("r.txt"));
  std::deque<std::string> offered;
  int dialogs = 0;
  const TSaveAsDialog dialog = [&](const std::string& start, const std::string& filter,
                                   const std::function<bool(std::string&)>& accept) {
    ++dialogs;
    EXPECT_EQ(start, f.FileName);
    EXPECT_EQ(filter, TEditorSaves::SaveAsFilter());
    std::string typed = "x";
    EXPECT_FALSE(accept(typed));  // the dialog's own check is the typed-name rule
    if (offered.empty()) return std::string();
    std::string n = offered.front();
    offered.pop_front();
    return n;
  };

  offered = {dir.File("R.TXT"), dir.File("r.txt")};
  answers = {TAnswer::Ok, TAnswer::Cancel};
  EXPECT_EQ(saves.SaveAs(f, true, "text\n", dialog), TSaveAsResult::Cancelled);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(questions, std::vector<std::string>(2, "Please choose another name. The current file " + f.FileName +
                                                       " is open read-only; to save it under its own name, choose "
                                                       "Options > Switch off read-only first."));
  EXPECT_EQ(ReadAll(dir.File("r.txt")), "r\n");

  questions.clear();
  dialogs = 0;
  offered = {dir.File("PAPER1.TAB"), dir.File("PAPER1.TAB")};
  answers = {TAnswer::No, TAnswer::Yes};
  EXPECT_EQ(saves.SaveAs(f, true, "new text\n", dialog), TSaveAsResult::Saved);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(questions, std::vector<std::string>(2, "paper1.tab already exists.\nDo you want to replace it?"));
  EXPECT_EQ(ReadAll(there), "new text\n");
  EXPECT_FALSE(fs::exists(dir.File("PAPER1.TAB")));
  EXPECT_EQ(f.FileName, there);
  EXPECT_EQ(f.Ext, ".TAB");
  EXPECT_EQ(f.BaseName, "paper1");

  // A write that fails brings the dialog back at that name; cancelled, the
  // page keeps its name, taken, the text goes to the new one.
  const std::string nowhere = dir.File("no such folder/n.txt");
  std::vector<std::string> startsAt;
  const TSaveAsDialog retry = [&](const std::string& start, const std::string& filter,
                                  const std::function<bool(std::string&)>& accept) {
    startsAt.push_back(start);
    return dialog(f.FileName, filter, accept);
  };
  offered = {nowhere};
  msgs.clear();
  EXPECT_EQ(saves.SaveAs(f, false, "lost\n", retry), TSaveAsResult::Failed);
  EXPECT_EQ(startsAt, (std::vector<std::string>{there, nowhere}));
  EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [&](const MsgRequest& m) {
    return m.text.find("Cannot create file " + nowhere + ": its folder does not exist") != std::string::npos;
  }));
  EXPECT_EQ(f.FileName, there);
  EXPECT_EQ(f.Dir, ExtractFolder(there));
  EXPECT_EQ(f.BaseName, "paper1");
  EXPECT_FALSE(fs::exists(nowhere));
  startsAt.clear();
  offered = {nowhere, dir.File("n.txt")};
  EXPECT_EQ(saves.SaveAs(f, false, "kept\n", retry), TSaveAsResult::Saved);
  EXPECT_EQ(startsAt, (std::vector<std::string>{there, nowhere}));
  EXPECT_EQ(ReadAll(dir.File("n.txt")), "kept\n");
  EXPECT_EQ(f.FileName, dir.File("n.txt"));

  ASSERT_EQ(::mkfifo(dir.File("pipe.txt").c_str(), 0644), 0);
  testutil::FifoReader reader(dir.File("pipe.txt"));
  ASSERT_TRUE(reader.Ok());
  offered = {dir.File("pipe.txt")};
  EXPECT_EQ(saves.SaveAs(f, false, "streamed\n", dialog), TSaveAsResult::SavedAsStream);
  EXPECT_EQ(reader.Stop(), "streamed\n");
}

// The Save As dialog's round: a name the dialog's own check refuses brings
// it back at that name (as the check left it), one of the editor's own files
// or a pattern at the first name, with the reason told; a cancel ends it.
TEST_F(EditorSaves, TheDialogComesBackUntilANameIsTakenOrItIsCancelled) {
  TOwnFiles own;
  own.Files = {dir.File("Quillet.ini")};
  const std::string start = dir.File("m.vld");
  const struct {
    std::vector<std::string> chosen;  // the dialog's answers in turn ("" cancels)
    std::string result;
    std::vector<std::string> startsAt;
    std::size_t told;
  } cases[] = {
      {{dir.File("n.vld")}, dir.File("n.vld"), {start}, 0},
      {{""}, "", {start}, 0},
      {{dir.File("typed"), dir.File("n.vld")}, dir.File("n.vld"), {start, dir.File("typed!")}, 0},
      {{dir.File("Quillet.ini"), dir.File("n.vld")}, dir.File("n.vld"), {start, start}, 1},
      {{dir.File("*.vld"), ""}, "", {start, start}, 1},
      {{dir.File("typed"), dir.File("Quillet.ini"), ""}, "", {start, dir.File("typed!"), start}, 1},
  };
  for (const auto& c : cases) {
    msgs.clear();
    std::size_t next = 0;
    std::vector<std::string> startsAt;
    // The dialog's own check refuses a name without an extension and marks it.
    const auto accept = [](std::string& name) {
      if (name.find('.', name.rfind('/')) != std::string::npos) return true;
      name += "!";
      return false;
    };
    const std::string got = ChooseSaveAsName(start, accept, own, [&](const std::string& at) {
      startsAt.push_back(at);
      return next < c.chosen.size() ? c.chosen[next++] : std::string();
    });
    EXPECT_EQ(got, c.result) << c.chosen[0];
    EXPECT_EQ(startsAt, c.startsAt) << c.chosen[0];
    EXPECT_EQ(next, c.chosen.size()) << c.chosen[0];
    EXPECT_EQ(msgs.size(), c.told) << c.chosen[0];
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
