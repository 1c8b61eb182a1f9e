/*
 * Checks the rules behind the options without opening a dialog: which editor choice can stand, how
 * program slots map to settings and texts, and which files a slot accepts. Real files in temporary
 * folders are used because the rules look at existence and execute permission.
 */
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/mainstate.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;
namespace fs = std::filesystem;

std::string Program(const std::string& path) {
  WriteAll(path, "#!/bin/sh\n");
  // The execute right matters: the favourite editor's slot refuses a file without it.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(Options, DropMissingFileAndEditorChoice) {
  TempFolder t;
  const std::string ed = Program(t.File("myeditor"));
  std::string gone = t.File("gone");
  DropMissingFile(gone);
  EXPECT_EQ(gone, "");
  std::string kept = ed;
  DropMissingFile(kept);
  EXPECT_EQ(kept, ed);

  struct Case {
    int chosen;
    std::string alt, quillet;
    int want;
  };
  // An editor that cannot be used falls back to 0, not to the other editor: choice 2 without a
  // Quillet path gives 0 even though the favourite exists.
  const Case cases[] = {
      {1, "", ed, 0},            // favourite without a path
      {1, t.File("gone"), ed, 0},  // favourite whose file has gone
      {1, ed, "", 1},
      {2, ed, "", 0},
      {2, "", ed, 2},
      {0, "", "", 0},
  };
  for (const Case& c : cases) {
    TMainState s;
    s.ChosenEd = c.chosen;
    s.AltEditorPath = c.alt;
    s.QuilletPath = c.quillet;
    ValidateEditorChoice(s);
    EXPECT_EQ(s.ChosenEd, c.want) << c.chosen << " " << c.alt;
    // A favourite whose file has gone also loses its stored path.
    if (c.alt == t.File("gone")) {
      EXPECT_EQ(s.AltEditorPath, "");
    }
  }
}

TEST(Options, SlotsAndTheirSettings) {
  TMainState s;
  // SlotLocation returns a reference and counts slots from 1, while kProgramSlots counts from 0,
  // so slot 5 is kProgramSlots[4].
  SlotLocation(s, 1) = "p";
  SlotLocation(s, 5) = "e";
  SlotLocation(s, 6) = "d";
  SlotLocation(s, 7) = "v";
  EXPECT_EQ(s.PoldexPath, "p");
  EXPECT_EQ(s.AltEditorPath, "e");
  EXPECT_EQ(s.DravikPath, "d");
  EXPECT_EQ(s.VeldoPath, "v");
  EXPECT_EQ(SlotMask(kProgramSlots[0]), "Poldex.exe");
  EXPECT_EQ(SlotMask(kProgramSlots[4]), "*.exe");
  EXPECT_EQ(SlotNotFoundText(kProgramSlots[1]), "Orvane.exe was not found");
  EXPECT_STREQ(kProgramSlots[5].IniKey, "AnalExe");
}

TEST(Options, LabelPrefixTellsAPackageFileFromACopy) {
  TempFolder zk, other;
  const std::string pkg = Program(zk.File("poldex"));
  const std::string copy = Program(other.File("poldex"));
  const char* old = std::getenv("ZKDIR");
  // Copied before setenv, after which the old pointer may no longer be read. Later it is only
  // compared with null.
  const std::string saved = old ? old : "";
  setenv("ZKDIR", zk.Path().c_str(), 1);
  // Both files are named poldex, so only the folder set in ZKDIR makes the difference.
  EXPECT_EQ(SlotLabelPrefix(kProgramSlots[0], pkg), "Poldex by default at ");
  EXPECT_EQ(SlotLabelPrefix(kProgramSlots[0], copy), "Poldex at ");
  if (old) setenv("ZKDIR", saved.c_str(), 1); else unsetenv("ZKDIR");
}

TEST(Options, ChosenProgramMustBeTheSlotsProgram) {
  TempFolder t;
  const std::string poldex = Program(t.File("Poldex"));
  const std::string exe = Program(t.File("POLDEX.EXE"));
  const std::string other = Program(t.File("gedit"));
  const std::string text = WriteAll(t.File("notes.txt"), "x");
  struct Case {
    int slot;
    std::string path;
    bool ok;
    std::string msg;
  };
  // Case and a missing .exe do not matter: Poldex and POLDEX.EXE both suit slot 1. Slot 5 takes
  // any name but still wants a program, so notes.txt fails.
  const Case cases[] = {
      {1, poldex, true, ""},
      {1, exe, true, ""},
      {1, other, false, "Selected file was not named Poldex.exe"},
      {1, t.File("none"), false, "File \"" + t.File("none") + "\" does not exist."},
      {5, other, true, ""},  // the favourite editor: any program
      {5, text, false, "Selected file is not a program: " + text},
      {4, poldex, false, "Selected file was not named Quillet.exe"},
  };
  for (const Case& c : cases) {
    std::string msg;
    EXPECT_EQ(CheckProgramChoice(kProgramSlots[static_cast<std::size_t>(c.slot - 1)], c.path, msg), c.ok)
        << c.path;
    // An accepted file must leave the message empty.
    EXPECT_EQ(msg, c.msg);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
