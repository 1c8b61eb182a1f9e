// Every save command of a program set against each way a save can go wrong
// or be turned back: a full disk, a read-only file, a read-only folder, the
// name there in other letters, a kill at the rename that puts the new file in
// place, and Cancel (or Escape) at the question before it. A program's test
// lists its commands as doors and hands them to CheckEverySaveDoor, from one
// test that is also the child half of the kill.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/filesizelimit.h"
#include "support/killedsave.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace kx::testutil {

// What a save showed: the text of every box, question or line it gave, and
// the exit code of a program run, where the command is one.
struct SaveRun {
  std::vector<std::string> said;
  std::optional<int> exitCode;
};

struct SaveDoor {
  std::string program;  // "Lintrop"
  std::string command;  // "Copy > Save to file > Bitmap"
  std::string driver;   // how the test drives it: "menu, file dialog, boxes"
  std::string name;     // the file's name as the user types it, in lower-case letters
  // The file the save replaces; it must be one the program accepts in place.
  std::string older = std::string(3000, 'o');
  // A question comes before the file is replaced, so Cancel applies.
  bool asks = true;
  // The question names the file asked about. False only where the question's
  // wording is fixed without a name and the file is shown beside it.
  bool questionNamesFile = true;
  // Where no disk can be mounted, a limit on the size of every file stands
  // for a full disk. False for a command that first writes a work file of
  // its own, which such a limit refuses before the user's file is reached.
  bool fullDiskByLimit = true;
  // Puts what the save needs beside the file, once the folder is made.
  std::function<void(const std::string& folder)> prepare = {};
  // The names of the backups a good save keeps of the older file beside it
  // (a program's numbered backups): each one a good save adds must hold the
  // older file; a save that fails or is cancelled adds none.
  std::function<bool(const std::string& entry)> backup = {};
  // Saves folder/typed as a user would, answering the question before the
  // file is replaced with Yes (yes) or Cancel or Escape (!yes), and any box
  // that reports a failure with OK. Never waits for a window that does not
  // come: a save that shows nothing returns what it said.
  std::function<SaveRun(const std::string& folder, const std::string& typed, bool yes)> save;
};

namespace savedoors {

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string Said(const SaveRun& r) {
  std::string all;
  for (const std::string& s : r.said) all += "[" + s + "] ";
  return all;
}

inline bool Names(const SaveRun& r, const std::string& name) {
  return std::any_of(r.said.begin(), r.said.end(),
                     [&](const std::string& s) { return s.find(name) != std::string::npos; });
}

inline const char* kDoorVar = "KX_SAVE_DOOR";

}  // namespace savedoors

// The backups a program numbers beside the file it replaces: prefix, digits,
// ".bak" ("Orvane" for Orvane001.bak), for SaveDoor::backup.
inline std::function<bool(const std::string&)> NumberedBackups(std::string prefix) {
  return [prefix = std::move(prefix)](const std::string& entry) {
    const std::string tail = ".bak";
    if (entry.size() <= prefix.size() + tail.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
      return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       entry.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
}

namespace savedoors {

// The entries of folder after a good save of door d, less the backups of the
// older file it added, each of which must hold the older file.
inline std::vector<std::string> EntriesBesideBackups(const std::string& folder,
                                                     const std::vector<std::string>& before, const SaveDoor& d) {
  std::vector<std::string> kept;
  for (const std::string& e : Entries(folder)) {
    if (d.backup && d.backup(e) && std::find(before.begin(), before.end(), e) == before.end()) {
      EXPECT_EQ(ReadAll(folder + "/" + e), d.older) << "the backup " << e;
      continue;
    }
    kept.push_back(e);
  }
  return kept;
}

}  // namespace savedoors

// Checks each door, and in the child run of a kill does that door's save
// only. shim is the preload library that kills at a rename; test is this
// test's "Suite.Name", which the child runs again.
inline void CheckEverySaveDoor(const std::vector<SaveDoor>& doors, const std::string& shim) {
  namespace fs = std::filesystem;
  using namespace savedoors;
  if (const char* target = KilledSaveTarget()) {
    const char* door = std::getenv(kDoorVar);
    if (door == nullptr) return;
    const std::size_t i = std::strtoul(door, nullptr, 10);
    if (i < doors.size()) {
      const fs::path t(target);
      doors[i].save(t.parent_path().string(), t.filename().string(), true);
    }
    return;
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  SmallDisk disk("200k");
  TempFolder root("doors");
  int made = 0;
  // A fresh folder (on the small disk when full) holding the older file
  // under name, and whatever the door puts beside it.
  auto folderWith = [&](const std::string& name, const SaveDoor& d, bool full) {
    const std::string f = (full ? disk.Path() : root.Path()) + "/d" + std::to_string(++made);
    fs::create_directory(f);
    if (d.prepare) d.prepare(f);
    WriteAll(f + "/" + name, d.older);
    return f;
  };
  for (std::size_t i = 0; i < doors.size(); ++i) {
    const SaveDoor& d = doors[i];
    SCOPED_TRACE(d.program + ": " + d.command + " (" + d.driver + ")");
    const std::string other = Upper(d.name);
    ASSERT_NE(other, d.name) << "a door's name needs letters";

    {  // a save that goes well replaces the older file in place
      SCOPED_TRACE("over the older file");
      const std::string f = folderWith(d.name, d, false);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      EXPECT_NE(ReadAll(f + "/" + d.name), d.older) << Said(r);
      EXPECT_EQ(EntriesBesideBackups(f, before, d), before);
      if (r.exitCode) {
        EXPECT_EQ(*r.exitCode, 0) << Said(r);
      }
    }
    {  // the file there in other letters is the one asked about and written
      SCOPED_TRACE("name there in other letters");
      const std::string f = folderWith(other, d, false);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      EXPECT_NE(ReadAll(f + "/" + other), d.older) << Said(r);
      EXPECT_EQ(EntriesBesideBackups(f, before, d), before);
      if (d.asks && d.questionNamesFile) {
        EXPECT_TRUE(Names(r, other)) << Said(r);
      }
      if (r.exitCode) {
        EXPECT_EQ(*r.exitCode, 0) << Said(r);
      }
    }
    // Each way the save fails: the older file stays byte for byte, nothing
    // is left beside it, and the user is told which file.
    auto fails = [&](const std::string& f, const SaveRun& r, const std::vector<std::string>& before) {
      EXPECT_EQ(ReadAll(f + "/" + d.name), d.older) << Said(r);
      EXPECT_EQ(Entries(f), before);
      EXPECT_TRUE(Names(r, d.name)) << Said(r);
      if (r.exitCode) {
        EXPECT_NE(*r.exitCode, 0) << Said(r);
      }
    };
    {
      SCOPED_TRACE("full disk");
      if (disk.Mounted()) {
        const std::string f = folderWith(d.name, d, true);
        const std::vector<std::string> before = Entries(f);
        disk.Fill();
        const SaveRun r = d.save(f, d.name, true);
        ::unlink(disk.File(".filler").c_str());
        fails(f, r, before);
      } else if (d.fullDiskByLimit) {
        // no right to mount: a file-size limit is a disk that takes no more
        const std::string f = folderWith(d.name, d, false);
        const std::vector<std::string> before = Entries(f);
        SaveRun r;
        {
          FileSizeLimit limit(16);
          ASSERT_TRUE(limit.Ok());
          r = d.save(f, d.name, true);
        }
        fails(f, r, before);
      }
    }
    for (const bool wholeFolder : {false, true}) {
      SCOPED_TRACE(wholeFolder ? "read-only folder" : "read-only file");
      const std::string f = folderWith(d.name, d, false);
      const std::vector<std::string> before = Entries(f);
      SaveRun r;
      {
        ReadOnlyScope locked(wholeFolder ? f : f + "/" + d.name);
        ASSERT_TRUE(locked.Ok());
        r = d.save(f, d.name, true);
      }
      fails(f, r, before);
    }
    if (d.asks) {
      SCOPED_TRACE("Cancel at the question");
      const std::string f = folderWith(d.name, d, false);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, false);
      EXPECT_EQ(ReadAll(f + "/" + d.name), d.older) << Said(r);
      EXPECT_EQ(Entries(f), before);
    }
    {  // the older file stays; the next save in the folder clears what the kill left
      SCOPED_TRACE("killed at the rename");
      const std::string f = folderWith(d.name, d, false);
      const std::vector<std::string> before = Entries(f);
      ::setenv(kDoorVar, std::to_string(i).c_str(), 1);
      EXPECT_NE(RunKilledAtRename(shim, test, f + "/" + d.name), 0);
      ::unsetenv(kDoorVar);
      EXPECT_EQ(ReadAll(f + "/" + d.name), d.older);
      const SaveRun r = d.save(f, d.name, true);
      EXPECT_NE(ReadAll(f + "/" + d.name), d.older) << Said(r);
      EXPECT_EQ(EntriesBesideBackups(f, before, d), before);
    }
  }
}

}  // namespace kx::testutil
