// Every save command of a program set against each kind of file a user saves
// onto and each way a save can go wrong or be turned back. Kept: mode, owner
// and group, an access list and an extended attribute, a private file's mode,
// the umask on a new file; a symbolic link (also one whose file is not there
// yet), a file with a second name, a fifo, a device, /dev/stdout, a long name,
// the name there in other letters, another user's file (kept as that user's),
// a teammate's file in the team's folder and in a shared sticky folder.
// Refused with the older file kept and the reason told: a full disk, a
// read-only file, a read-only folder. Turned back: Cancel (or Escape) at the
// question before replacing, a kill at the rename that puts the new file in
// place. A program's test lists its commands as doors and hands them to
// CheckEverySaveDoor, from a test of each door's own (SaveDoorTestName) or,
// where they are few and quick, one test for them all, which is also the
// child half of the kill; the runner prints one line a row (held, FAILED,
// skipped and why) and fails the test on each FAILED. KX_SAVE_ROWS=fifo,acl
// runs those rows alone.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/filesizelimit.h"
#include "support/killedsave.h"
#include "support/readonly.h"
#include "support/savetargets.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

namespace kx::testutil {

// What a save showed: the text of every box, question or line it gave, and
// the exit code of a program run, where the command is one.
struct SaveRun {
  std::vector<std::string> said;
  // Those of said that were questions (a box answered Yes or No): a failure
  // is told in the others.
  std::vector<std::string> asked;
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
  // The names of the files a good save writes beside the file named (a
  // solution's companion), new where the name is new.
  std::function<bool(const std::string& entry)> companion = {};
  // Where the command saves the file it has open, which must be there
  // first: why. No row then saves where nothing is yet, nor onto a fifo, a
  // device or a stream.
  std::string needsTheFile = {};
  // Where the command saves a name of its own, not one the user types: why.
  // No long name then, nor /dev/stdout.
  std::string ownName = {};
  // Where the command takes no long name for another reason: why.
  std::string noLongName = {};
  // Where the command cannot be given as another user (its program's
  // session was started before, as this one): why.
  std::string notAsAnotherUser = {};
  // Where the command cannot be pointed at /dev/stdout for another reason: why.
  std::string noStream = {};
  // The dialog takes a name without an extension only with a period at its
  // end, which the command drops: /dev/stdout is typed "/dev/stdout.".
  bool periodForNoExtension = false;
  // Saves folder/typed as a user would (typed may lead out of folder, as
  // "../../dev/stdout" does), answering the question before the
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
// older file it added, each of which must hold the older file, and the
// companions it added.
inline std::vector<std::string> EntriesBesideBackups(const std::string& folder,
                                                     const std::vector<std::string>& before, const SaveDoor& d) {
  std::vector<std::string> kept;
  for (const std::string& e : Entries(folder)) {
    const bool added = std::find(before.begin(), before.end(), e) == before.end();
    if (d.backup && d.backup(e) && added) {
      EXPECT_EQ(ReadAll(folder + "/" + e), d.older) << "the backup " << e;
      continue;
    }
    if (d.companion && d.companion(e) && added) continue;
    kept.push_back(e);
  }
  return kept;
}

}  // namespace savedoors

namespace savedoors {

// Why a save was refused, as the user must be told it.
enum class Cause { FullDisk, ReadOnlyFile, ReadOnlyFolder, OtherUser, Any };

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether text gives the reason of cause (Any: some reason a save is refused).
inline bool SaysWhy(const std::string& text, Cause cause) {
  // The door's words, and those of the checks some commands make before it.
  static const std::vector<std::pair<Cause, std::string>> reasons = {
      {Cause::FullDisk, "disk is full"},
      {Cause::FullDisk, "no space"},
      {Cause::FullDisk, "insufficient diskspace"},
      {Cause::FullDisk, "the disk may be full"},
      {Cause::FullDisk, "larger than this system lets a file be"},  // a file-size limit standing in
      {Cause::ReadOnlyFile, "file is read-only"},
      {Cause::ReadOnlyFile, "is read-only"},
      {Cause::ReadOnlyFile, "not writable"},
      {Cause::ReadOnlyFolder, "folder is read-only"},
      {Cause::OtherUser, "belongs to another user"},
      // the console programs' outputs: a file they never replace
      {Cause::Any, "has more than one name"},
      {Cause::Any, "which an output never replaces"},
      {Cause::Any, "permission denied"},
      {Cause::Any, "not permitted"},
  };
  const std::string t = Lower(text);
  // a reason that is known is told plainly, not among guesses
  for (const char* guess : {"may be read-only", "in use by another"})
    if (t.find(guess) != std::string::npos) return false;
  // "the folder is read-only", or the folder named: "the folder F is read-only"
  const std::size_t folder = t.find("the folder ");
  const bool folderReadOnly = t.find("folder is read-only") != std::string::npos ||
                              (folder != std::string::npos && t.find(" is read-only", folder) != std::string::npos);
  if (cause == Cause::ReadOnlyFolder && folderReadOnly) return true;
  // a read-only file is not told as a read-only folder
  if (cause == Cause::ReadOnlyFile && folderReadOnly) return false;
  // a guess at a full disk is a reason for a full disk only
  const std::string guess = "the disk may be full";
  return std::any_of(reasons.begin(), reasons.end(), [&](const auto& r) {
    return (r.first == cause || (cause == Cause::Any && r.second != guess)) && t.find(r.second) != std::string::npos;
  });
}

// What the save told that was not a question: where a failure is told.
inline std::vector<std::string> Told(const SaveRun& r) {
  std::vector<std::string> told = r.said;
  for (const std::string& q : r.asked) {
    const auto at = std::find(told.begin(), told.end(), q);
    if (at != told.end()) told.erase(at);
  }
  return told;
}

// Whether text tells of a failure.
inline bool TellsFailure(const std::string& text) {
  static const char* const words[] = {"cannot", "can't", "could not", "error", "failed", "not saved"};
  const std::string t = Lower(text);
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return t.find(w) != std::string::npos; });
}

// Whether one text the save told (not a question) names the file and why.
inline bool ToldWhy(const SaveRun& r, const std::string& name, Cause cause) {
  const std::vector<std::string> told = Told(r);
  return std::any_of(told.begin(), told.end(), [&](const std::string& t) {
    return t.find(name) != std::string::npos && SaysWhy(t, cause);
  });
}

inline std::optional<struct stat> Lstat(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

inline std::string ModeOwner(const std::string& path) {
  const auto st = Lstat(path);
  if (!st) return "none";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%o %u:%u", static_cast<unsigned>(st->st_mode & 07777),
                static_cast<unsigned>(st->st_uid), static_cast<unsigned>(st->st_gid));
  return buf;
}

inline std::string Link(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// One line a row: held, FAILED or skipped, and why.
struct Verdict {
  std::string door, row, word, why;
};

}  // namespace savedoors

// Checks each door (only: that one alone), and in the child run of a kill
// does that door's save only. shim is the preload library that kills at a
// rename; the child runs this test again.
inline void CheckEverySaveDoor(const std::vector<SaveDoor>& doors, const std::string& shim,
                               std::optional<std::size_t> only = std::nullopt) {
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
  // A save writes the same bytes whatever the interface font: the font runs,
  // there for the layouts, leave the contract to the base run.
  if (const std::string run = FontRun(); !run.empty())
    GTEST_SKIP() << "the save doors' contract is checked in the base run, not again under the " << run << " font";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  const bool root = ::geteuid() == 0;
  if (only) {
    ASSERT_LT(*only, doors.size()) << "no such door";
  }
  SmallDisk disk("200k");
  TempFolder top("doors");
  int made = 0;
  std::vector<Verdict> verdicts;
  for (std::size_t i = 0; i < doors.size(); ++i) {
    if (only && i != *only) continue;
    const SaveDoor& d = doors[i];
    const std::string door = d.program + ": " + d.command;
    SCOPED_TRACE(door + " (" + d.driver + ")");
    const std::string other = Upper(d.name);
    ASSERT_NE(other, d.name) << "a door's name needs letters";
    // A fresh folder (on the small disk when full) with what the door puts
    // beside the file.
    auto fresh = [&](bool full = false) {
      const std::string f = (full ? disk.Path() : top.Path()) + "/d" + std::to_string(++made);
      fs::create_directory(f);
      if (d.prepare) d.prepare(f);
      return f;
    };
    auto folderWith = [&](const std::string& name, bool full = false) {
      const std::string f = fresh(full);
      WriteAll(f + "/" + name, d.older);
      return f;
    };
    const auto want = [](const std::string& row) {
      const char* only = std::getenv("KX_SAVE_ROWS");
      return only == nullptr || ("," + std::string(only) + ",").find("," + row + ",") != std::string::npos;
    };
    std::string why;
    auto need = [&why](bool ok, const std::string& what) {
      if (!ok) why += what + "; ";
    };
    auto verdict = [&](const std::string& row, const SaveRun& r, const std::string& held) {
      if (why.empty()) {
        verdicts.push_back({door, row, "held", held});
      } else {
        verdicts.push_back({door, row, "FAILED", why});
        ADD_FAILURE() << door << " [" << row << "] " << why << "\n  said: " << Said(r);
      }
      why.clear();
    };
    auto skip = [&](const std::string& row, const std::string& reason) {
      verdicts.push_back({door, row, "skipped", reason});
    };
    auto exitZero = [&](const SaveRun& r) {
      if (r.exitCode) need(*r.exitCode == 0, "exit " + std::to_string(*r.exitCode));
    };
    // A save that went must not say it failed.
    auto toldNoFailure = [&](const SaveRun& r) {
      for (const std::string& t : Told(r)) need(!TellsFailure(t), "it went, but the user was told \"" + t + "\"");
    };
    // A good save of f/name: new bytes, nothing new beside it but backups.
    auto replaced = [&](const std::string& f, const std::string& name, const std::vector<std::string>& before,
                        const SaveRun& r) {
      need(ReadAll(f + "/" + name) != d.older, "the older bytes are still there");
      need(EntriesBesideBackups(f, before, d) == before, "something new beside it");
      exitZero(r);
      toldNoFailure(r);
    };
    // A refusal: the older file byte for byte, nothing left beside it, and
    // the user told which file and why.
    auto refused = [&](const std::string& f, const SaveRun& r, const std::vector<std::string>& before, Cause cause) {
      need(ReadAll(f + "/" + d.name) == d.older, "the older file changed");
      need(Entries(f) == before, "something left beside it");
      need(ToldWhy(r, d.name, cause), "no failure text names " + d.name + " and why");
      if (r.exitCode) need(*r.exitCode != 0, "exit 0");
    };

    if (want("replace")) {  // a save that goes well keeps mode, owner and group
      const std::string f = folderWith(d.name);
      const std::string t = f + "/" + d.name;
      ::chmod(t.c_str(), 0640);
      if (root) {
        [[maybe_unused]] const int rc = ::chown(t.c_str(), 65534, 100);
      }
      const std::string was = ModeOwner(t);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      replaced(f, d.name, before, r);
      need(ModeOwner(t) == was, "mode, owner and group " + was + " -> " + ModeOwner(t));
      verdict("replace", r, "new bytes, " + was + " kept");
    }
    if (want("case")) {  // the file there in other letters is the one asked about and written
      const std::string f = folderWith(other);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      replaced(f, other, before, r);
      if (d.asks && d.questionNamesFile) need(Names(r, other), "no question names " + other);
      verdict("case", r, "the file there written, no twin");
    }
    if (want("private")) {
      const std::string f = folderWith(d.name);
      const std::string t = f + "/" + d.name;
      ::chmod(t.c_str(), 0600);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      replaced(f, d.name, before, r);
      need(ModeOwner(t).substr(0, 4) == "600 ", "mode " + ModeOwner(t));
      verdict("private", r, "600 kept");
    }
    if (!want("other")) {
    } else if (!root) {
      skip("other", "needs root (to make another user's file and save as a user who is not root)");
    } else if (!d.notAsAnotherUser.empty()) {
      skip("other", d.notAsAnotherUser);
    } else {  // another user's file, this user may write it and its folder: kept as that user's
      const std::string f = folderWith(d.name);
      const std::string t = f + "/" + d.name;
      ::chmod(t.c_str(), 0666);
      ::chmod(f.c_str(), 0777);
      const std::string was = ModeOwner(t);
      const std::vector<std::string> before = Entries(f);
      SaveRun r;
      {
        AsAnotherUser nobody(top.Path());
        ASSERT_TRUE(nobody.Ok());
        r = d.save(f, d.name, true);
      }
      if (ReadAll(t) == d.older) {
        refused(f, r, before, Cause::OtherUser);
        verdict("other", r, "refused, kept, told why");
      } else {
        replaced(f, d.name, before, r);
        need(ModeOwner(t) == was, "mode, owner and group " + was + " -> " + ModeOwner(t));
        verdict("other", r, "written in place, " + was + " kept");
      }
    }
    // A teammate's file (664, the group's) in the team's folder (2775) or in
    // a shared sticky folder (1777), saved by another member of the group:
    // the new bytes in the same file, owner, group and mode as they were.
    for (const auto& [row, folderMode] : {std::pair<const char*, mode_t>{"team", 02775}, {"sticky", 01777}}) {
      if (!want(row)) {
      } else if (!root) {
        skip(row, "needs root (to make a teammate's file and save as another member of its group)");
      } else if (!d.notAsAnotherUser.empty()) {
        skip(row, d.notAsAnotherUser);
      } else {
        const std::string f = folderWith(d.name);
        const std::string t = f + "/" + d.name;
        const gid_t team = 65534;  // the other member's own group
        need(::chown(f.c_str(), 0, team) == 0 && ::chmod(f.c_str(), folderMode) == 0 &&
                 ::chown(t.c_str(), 0, team) == 0 && ::chmod(t.c_str(), 0664) == 0,
             "the team's folder could not be made");
        const std::string was = ModeOwner(t);
        const ino_t ino = Lstat(t) ? Lstat(t)->st_ino : 0;
        const std::vector<std::string> before = Entries(f);
        SaveRun r;
        {
          AsAnotherUser mate(top.Path());
          ASSERT_TRUE(mate.Ok());
          r = d.save(f, d.name, true);
        }
        replaced(f, d.name, before, r);
        need(ModeOwner(t) == was, "mode, owner and group " + was + " -> " + ModeOwner(t));
        need(Lstat(t) && Lstat(t)->st_ino == ino, "a new file took the teammate's file's place");
        // written in place: nothing was renamed
        for (const std::string& t : r.said) need(t.find("renamed to") == std::string::npos, "told \"" + t + "\"");
        // a backup of the teammate's file is for the file's readers: its mode and group
        for (const std::string& e : Entries(f))
          if (d.backup && d.backup(e) && std::find(before.begin(), before.end(), e) == before.end()) {
            const auto b = Lstat(f + "/" + e);
            need(b && (b->st_mode & 07777) == 0664 && b->st_gid == team,
                 "the backup " + e + " has mode, owner and group " + ModeOwner(f + "/" + e));
          }
        verdict(row, r, "written by another member, " + was + " kept");
      }
    }
    if (want("acl")) {
      const std::string f = folderWith(d.name);
      const std::string t = f + "/" + d.name;
      ::chmod(t.c_str(), 0640);
      if (!DenyNobody(t) || ::setxattr(t.c_str(), "user.kxnote", "keep", 4, 0) != 0) {
        skip("acl", "this file system takes no access lists or attributes");
      } else {
        const auto acl = Attr(t, kAclAttr);
        const std::vector<std::string> before = Entries(f);
        const SaveRun r = d.save(f, d.name, true);
        if (ReadAll(t) == d.older) {
          refused(f, r, before, Cause::Any);
          verdict("acl", r, "refused, kept, told why");
        } else {
          replaced(f, d.name, before, r);
          need(Attr(t, kAclAttr) == acl, "the access list lost");
          need(Attr(t, "user.kxnote") == std::optional<std::string>("keep"), "user.kxnote lost");
          verdict("acl", r, "access list and attribute kept");
        }
      }
    }
    if (!want("umask")) {
    } else if (!d.needsTheFile.empty()) {
      skip("umask", d.needsTheFile);
    } else {
      const std::string f = fresh();
      const std::vector<std::string> before = Entries(f);
      const mode_t was = ::umask(077);
      const SaveRun r = d.save(f, d.name, true);
      ::umask(was);
      // the file as the command names it: an extension it forces may be in capitals
      std::string joined;
      bool saved = false;
      for (const std::string& e : Entries(f)) {
        joined += " " + e;
        saved = saved || (Upper(e) == other && std::find(before.begin(), before.end(), e) == before.end());
      }
      need(saved, "no file (the folder holds:" + joined + ")");
      exitZero(r);
      toldNoFailure(r);
      for (const std::string& e : Entries(f))
        if (std::find(before.begin(), before.end(), e) == before.end())
          need((Lstat(f + "/" + e)->st_mode & 077) == 0, e + " has mode " + ModeOwner(f + "/" + e));
      verdict("umask", r, "nothing for group or others under umask 077");
    }
    if (want("symlink")) {  // a name that is a link stays one, and its file takes the save
      const std::string f = folderWith(d.name);
      fs::create_directory(f + "/real");
      fs::rename(f + "/" + d.name, f + "/real/" + d.name);
      ::chmod((f + "/real/" + d.name).c_str(), 0640);
      fs::create_symlink("real/" + d.name, f + "/" + d.name);
      const std::vector<std::string> before = Entries(f), inReal = Entries(f + "/real");
      const SaveRun r = d.save(f, d.name, true);
      need(Link(f + "/" + d.name) == "real/" + d.name, "the link was replaced");
      replaced(f + "/real", d.name, inReal, r);
      need(EntriesBesideBackups(f, before, d) == before, "something new beside the link");
      need(ModeOwner(f + "/real/" + d.name).substr(0, 4) == "640 ", "the file's mode became " +
                                                                         ModeOwner(f + "/real/" + d.name));
      verdict("symlink", r, "link kept, its file written");
    }
    if (!want("dangling")) {
    } else if (!d.needsTheFile.empty()) {
      skip("dangling", d.needsTheFile);
    } else {  // a link whose file is not there yet: made through it
      const std::string f = fresh();
      fs::create_directory(f + "/real");
      fs::create_symlink("real/" + d.name, f + "/" + d.name);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      need(Link(f + "/" + d.name) == "real/" + d.name, "the link was replaced");
      const auto st = Lstat(f + "/real/" + d.name);
      need(st && S_ISREG(st->st_mode) && st->st_size > 0, "the file linked to was not made");
      need(Entries(f + "/real") == std::vector<std::string>{d.name}, "something else beside the file linked to");
      need(Entries(f) == before, "something new beside the link");
      // the command's own questions may come; none about replacing the file
      for (const std::string& q : r.asked) {
        const std::string low = savedoors::Lower(q);
        need(low.find(d.name) == std::string::npos && low.find("replace it") == std::string::npos &&
                 low.find("overwrite existing") == std::string::npos,
             "asked before replacing a file that is not there: \"" + q + "\"");
      }
      exitZero(r);
      toldNoFailure(r);
      verdict("dangling", r, "link kept, its file made");
    }
    if (want("hardlink")) {  // a file with a second name elsewhere: both names see the save, or it is refused
      const std::string f = folderWith(d.name);
      const std::string second = top.Path() + "/h" + std::to_string(made);
      fs::create_directory(second);
      fs::create_hard_link(f + "/" + d.name, second + "/name2");
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      if (ReadAll(f + "/" + d.name) == d.older) {
        refused(f, r, before, Cause::Any);
        need(ReadAll(second + "/name2") == d.older, "the second name changed");
        verdict("hardlink", r, "refused, kept, told why");
      } else {
        replaced(f, d.name, before, r);
        need(ReadAll(second + "/name2") == ReadAll(f + "/" + d.name),
             "the second name keeps the older bytes (the link was split)");
        verdict("hardlink", r, "both names show the new bytes");
      }
    }
    if (!want("fifo")) {
    } else if (!d.needsTheFile.empty()) {
      skip("fifo", d.needsTheFile);
    } else {  // a fifo stays one and its reader gets the bytes, or it is refused
      const std::string f = fresh();
      const std::string t = f + "/" + d.name;
      ::mkfifo(t.c_str(), 0644);
      const std::vector<std::string> before = Entries(f);
      FifoReader reader(t);
      ASSERT_TRUE(reader.Ok());
      const SaveRun r = d.save(f, d.name, true);
      const std::string got = reader.Stop();
      const auto st = Lstat(t);
      need(st && S_ISFIFO(st->st_mode), "the fifo was replaced");
      need(!reader.LetAReaderGo(), "the command opened the fifo to read it and waited");
      need(Entries(f) == before, "something new beside it");
      if (!got.empty()) {
        exitZero(r);
        toldNoFailure(r);
      } else {
        need(ToldWhy(r, d.name, Cause::Any), "the reader got nothing, and no failure text names " + d.name +
                                                 " and why");
        if (r.exitCode) need(*r.exitCode != 0, "exit 0");
      }
      verdict("fifo", r, got.empty() ? "refused, told why" : "written through the fifo");
    }
    if (!want("device")) {
    } else if (!d.needsTheFile.empty()) {
      skip("device", d.needsTheFile);
    } else if (!root) {
      skip("device", "needs root");
    } else {  // a device (here the null device) stays one
      const std::string f = fresh();
      const std::string t = f + "/" + d.name;
      const dev_t null = makedev(1, 3);
      ASSERT_EQ(::mknod(t.c_str(), S_IFCHR | 0666, null), 0);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, true);
      const auto st = Lstat(t);
      need(st && S_ISCHR(st->st_mode) && st->st_rdev == null, "the device was replaced");
      need(Entries(f) == before, "something new beside it");
      verdict("device", r, "still the device");
    }
    if (!want("stdout")) {
    } else if (!d.needsTheFile.empty() || !d.ownName.empty() || !d.noStream.empty()) {
      skip("stdout", !d.needsTheFile.empty() ? d.needsTheFile : !d.ownName.empty() ? d.ownName : d.noStream);
    } else {  // /dev/stdout with standard output sent to a file: the stream takes the bytes
      const std::string f = fresh();
      const std::string s = top.Path() + "/s" + std::to_string(made);
      fs::create_directory(s);
      const std::string stream = s + "/stream.txt";
      const std::vector<std::string> before = Entries(f), dev = Entries("/dev");
      SaveRun r;
      ino_t ino = 0;
      {
        StdoutToFile out(stream);
        ASSERT_TRUE(out.Ok());
        ino = Lstat(stream)->st_ino;
        r = d.save(f, RelativeFrom(f, "/dev/stdout") + (d.periodForNoExtension ? "." : ""), true);
      }
      const auto st = Lstat(stream);
      need(st && st->st_ino == ino, "the file standard output went to was replaced");
      need(Lstat("/dev/stdout").has_value(), "/dev/stdout is gone");
      need(Entries(s) == std::vector<std::string>{"stream.txt"}, "something new beside the stream's file");
      need(Entries(f) == before, "something new in the folder");
      for (const std::string& e : Entries("/dev"))
        if (std::find(dev.begin(), dev.end(), e) == dev.end()) {
          need(false, "/dev/" + e + " made");
          if (const auto x = Lstat("/dev/" + e); x && S_ISREG(x->st_mode)) ::unlink(("/dev/" + e).c_str());
        }
      const bool wrote = st && st->st_size > 0;
      if (wrote) {
        exitZero(r);
        toldNoFailure(r);
      } else {
        need(ToldWhy(r, "stdout", Cause::Any), "nothing reached the stream, and no failure text names it and why");
        if (r.exitCode) need(*r.exitCode != 0, "exit 0");
      }
      verdict("stdout", r, wrote ? "written to the stream" : "refused, told why");
    }
    if (!want("longname")) {
    } else if (!d.ownName.empty() || !d.noLongName.empty()) {
      skip("longname", !d.ownName.empty() ? d.ownName : d.noLongName);
    } else {
      const std::string name = LongName(d.name);
      const std::string f = folderWith(name);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, name, true);
      replaced(f, name, before, r);
      verdict("longname", r, "a name of " + std::to_string(name.size()) + " bytes written");
    }
    if (!want("fulldisk")) {
    } else if (disk.Mounted()) {
      const std::string f = folderWith(d.name, true);
      const std::vector<std::string> before = Entries(f);
      disk.Fill();
      const SaveRun r = d.save(f, d.name, true);
      ::unlink(disk.File(".filler").c_str());
      refused(f, r, before, Cause::FullDisk);
      verdict("fulldisk", r, "refused, kept, told why");
    } else if (d.fullDiskByLimit) {
      // no right to mount: a file-size limit is a disk that takes no more
      const std::string f = folderWith(d.name);
      const std::vector<std::string> before = Entries(f);
      SaveRun r;
      {
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Ok());
        r = d.save(f, d.name, true);
      }
      refused(f, r, before, Cause::FullDisk);
      verdict("fulldisk", r, "refused, kept, told why (a file-size limit)");
    } else {
      skip("fulldisk", "no disk to mount, and a file-size limit stops the command before the file");
    }
    for (const bool wholeFolder : {false, true}) {
      if (!want(wholeFolder ? "rofolder" : "rofile")) continue;
      const std::string f = folderWith(d.name);
      const std::vector<std::string> before = Entries(f);
      SaveRun r;
      {
        ReadOnlyScope locked(wholeFolder ? f : f + "/" + d.name);
        ASSERT_TRUE(locked.Ok());
        r = d.save(f, d.name, true);
      }
      if (wholeFolder && ReadAll(f + "/" + d.name) != d.older) {
        // the file itself may be written: in place, with nothing beside it
        replaced(f, d.name, before, r);
        verdict("rofolder", r, "written in place, nothing beside it");
      } else {
        refused(f, r, before, wholeFolder ? Cause::ReadOnlyFolder : Cause::ReadOnlyFile);
        verdict(wholeFolder ? "rofolder" : "rofile", r, "refused, kept, told why");
      }
    }
    if (!want("cancel")) {
    } else if (d.asks) {
      const std::string f = folderWith(d.name);
      const std::vector<std::string> before = Entries(f);
      const SaveRun r = d.save(f, d.name, false);
      need(ReadAll(f + "/" + d.name) == d.older, "the older file changed");
      need(Entries(f) == before, "something left beside it");
      verdict("cancel", r, "kept");
    } else {
      skip("cancel", "no question before the file is replaced");
    }
    if (want("kill")) {  // the older file stays; the next save in the folder clears what the kill left
      const std::string f = folderWith(d.name);
      const std::vector<std::string> before = Entries(f);
      ::setenv(kDoorVar, std::to_string(i).c_str(), 1);
      const int killed = RunKilledAtRename(shim, test, f + "/" + d.name);
      ::unsetenv(kDoorVar);
      need(killed != 0, "the child was not killed");
      need(ReadAll(f + "/" + d.name) == d.older, "the older file changed at the kill");
      const SaveRun r = d.save(f, d.name, true);
      replaced(f, d.name, before, r);
      verdict("kill", r, "kept at the kill; the next save leaves nothing");
    }
  }
  std::string table, last;
  for (const Verdict& v : verdicts) {
    if (v.door != last) table += v.door + "\n";
    last = v.door;
    char line[64];
    std::snprintf(line, sizeof line, "  %-9s %-8s ", v.row.c_str(), v.word.c_str());
    table += line + v.why + "\n";
  }
  std::printf("%s", table.c_str());
  std::fflush(stdout);
}

// A table's doors as tests of their own, each with its own time limit and
// run beside the others: the name of door i's test, its number and the words
// of its command as GoogleTest takes a name ("3_FileExitClosingDownDravikYes").
inline std::string SaveDoorTestName(const std::vector<SaveDoor>& doors, std::size_t i) {
  std::string name = std::to_string(i) + "_", word;
  const std::string& command = doors.at(i).command;
  for (std::size_t at = 0; at <= command.size(); ++at) {
    const char c = at < command.size() ? command[at] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += word.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    } else if (!word.empty()) {
      if (name.size() + word.size() > 48) break;
      name += word;
      word.clear();
    }
  }
  return name;
}

}  // namespace kx::testutil
