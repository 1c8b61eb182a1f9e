/*
 * Exercises the archive functions end to end on real files in temporary folders. Archives come
 * from WriteZipArchive or, where a test needs names, modes or damage of its own choosing, from the
 * raw helpers; ReadZipDirectory then lists them and ExtractZipArchive unpacks them. Checks on what
 * landed are mostly paired with an exact listing of the surrounding folder, so a staging file or
 * folder left behind fails the test just as a wrong result does. The cases about owners and groups
 * run the extraction as another user, and are left out where the process cannot become one.
 */
#include "platform/zipfile.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/userfile.h"
#include "support/accesslist.h"
#include "support/otheruser.h"
#include "support/rawzip.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::RawZipEntry;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;
using testutil::WriteRawZip;

// The iterator gives names in no set order, so they are sorted to be compared with a fixed list.
// The order is by byte, capitals first: "Ver2" stands before "agg.zip". Hidden names and
// subfolders are listed too, but not what the subfolders hold, so leftovers of any kind beside the
// target show up.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZipFile, MasksAndListing) {
  EXPECT_TRUE(MatchesMaskNoCase("BASE.ZIP", "*.zip"));
  // "*.*" takes a name without a dot too, so it means every file, as it does on Windows.
  EXPECT_TRUE(MatchesMaskNoCase("noext", "*.*"));
  // The mask has to cover the whole name: "a.gel" matches but the "2" after it is left over.
  EXPECT_FALSE(MatchesMaskNoCase("a.gel2", "*.gel"));
  EXPECT_TRUE(MatchesMaskNoCase("ULVO12.vld", "ulvo*.VLD"));
  TempFolder dir("zipls");
  // All four names would match the mask as text. Only two are expected, because hidden files and
  // folders are passed over, and they come sorted although b.GEL is made first.
  WriteAll(dir.File("b.GEL"), "");
  WriteAll(dir.File("a.gel"), "");
  WriteAll(dir.File(".hidden.gel"), "");
  fs::create_directory(dir.File("sub.gel"));
  EXPECT_EQ(ListFilesByMask(dir.Path(), "*.gel"), (std::vector<std::string>{"a.gel", "b.GEL"}));
}

TEST(ZipFile, WritesBareNamesInOrderWithCommentAndExtractsThemBack) {
  TempFolder src("zipsrc"), out("zipout");
  fs::create_directory(src.File("deep"));
  // One repeated letter packs to almost nothing, so the limit of 10000 bytes on the archive below
  // can be met only if the data is really compressed.
  const std::string big(300000, 'q');
  WriteAll(src.File("z.txt"), "last letter");
  WriteAll(src.File("deep/basedata.har"), big);
  WriteAll(src.File("empty"), "");
  WriteAll(src.File("prog"), "#!");
  ::chmod(src.File("prog").c_str(), 0755);
  // A date 50 hours back tells a restored date from the time of extraction, which would be far
  // outside the two seconds allowed below.
  fs::last_write_time(src.File("z.txt"), fs::file_time_type::clock::now() - std::chrono::hours(50));
  const std::string zip = out.File("v.zip");
  std::string err;
  ASSERT_TRUE(WriteZipArchive(
      zip, {src.File("z.txt"), src.File("deep/basedata.har"), src.File("empty"), src.File("prog")},
      "Archive of Morlane version V: d", err))
      << err;
  std::vector<ZipEntryInfo> entries;
  std::string comment;
  ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err)) << err;
  ASSERT_EQ(entries.size(), 4u);
  // Entries keep the order of the list given, not an alphabetical one, and "deep/basedata.har" is
  // stored without its folder.
  EXPECT_EQ(entries[0].name, "z.txt");
  EXPECT_EQ(entries[1].name, "basedata.har");
  EXPECT_EQ(entries[1].size, big.size());
  EXPECT_EQ(entries[3].name, "prog");
  EXPECT_EQ(comment, "Archive of Morlane version V: d");
  EXPECT_LT(fs::file_size(zip), 10000u);  // deflated

  const std::string target = out.File("Ver1");
  std::vector<std::string> written;
  ASSERT_TRUE(ExtractZipArchive(zip, target, err, &written)) << err;
  EXPECT_EQ(written, (std::vector<std::string>{"z.txt", "basedata.har", "empty", "prog"}));
  EXPECT_EQ(ReadAll(target + "/basedata.har"), big);
  EXPECT_EQ(ReadAll(target + "/z.txt"), "last letter");
  EXPECT_EQ(fs::file_size(target + "/empty"), 0u);
  EXPECT_NE(fs::status(target + "/prog").permissions() & fs::perms::owner_exec, fs::perms::none);
  // The classic ZIP date counts in steps of two seconds, so the restored date may differ from the
  // source's by that much.
  const auto age = fs::last_write_time(src.File("z.txt")) - fs::last_write_time(target + "/z.txt");
  EXPECT_LE(std::chrono::abs(age), std::chrono::seconds(2));
  // nothing but the new folder beside it
  EXPECT_EQ(FolderNames(out.Path()), (std::vector<std::string>{"Ver1", "v.zip"}));
}

TEST(ZipFile, ExistingArchiveIsReplacedOnlyByACompleteOne) {
  TempFolder dir("zipre");
  WriteAll(dir.File("a.txt"), "A");
  WriteAll(dir.File("b.txt"), "B");
  const std::string zip = dir.File("out.zip");
  std::string err;
  ASSERT_TRUE(WriteZipArchive(zip, {dir.File("a.txt")}, "one", err)) << err;
  // The bytes are kept to show that a refused write leaves the old archive untouched, not merely
  // readable.
  const std::string before = ReadAll(zip);
  // a missing file and a second file of one bare name are refused; the old archive stays
  EXPECT_FALSE(WriteZipArchive(zip, {dir.File("b.txt"), dir.File("gone.txt")}, "two", err));
  EXPECT_NE(err.find("gone.txt"), std::string::npos);
  fs::create_directory(dir.File("sub"));
  // A.TXT differs from a.txt in case and folder only. With the folder dropped, the two would meet
  // in one file when extracted where case is ignored, so the writer counts them as one name.
  WriteAll(dir.File("sub/A.TXT"), "other");
  EXPECT_FALSE(WriteZipArchive(zip, {dir.File("a.txt"), dir.File("sub/A.TXT")}, "two", err));
  EXPECT_NE(err.find("A.TXT"), std::string::npos);
  EXPECT_EQ(ReadAll(zip), before);
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a.txt", "b.txt", "out.zip", "sub"}));
  // a complete one replaces it
  ASSERT_TRUE(WriteZipArchive(zip, {dir.File("b.txt")}, "two", err)) << err;
  std::vector<ZipEntryInfo> entries;
  std::string comment;
  ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "b.txt");
  EXPECT_EQ(comment, "two");
  // an archive without entries is still an archive
  ASSERT_TRUE(WriteZipArchive(zip, {}, "nothing", err)) << err;
  ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err)) << err;
  // The vector still holds b.txt from the read before, so this also shows that ReadZipDirectory
  // clears its results first.
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(comment, "nothing");
}

TEST(ZipFile, UnsafeArchivesAreRefusedWholeAndLeaveNoTrace) {
  // Each row is an archive that must be refused and the piece of the message that names the guilty
  // entry and the reason. Backslashes count as separators and a drive letter as an absolute name,
  // on Linux too. The mode 0120777 marks a symbolic link, whose content is the path it points to.
  // In the last row the names clash only after folders are dropped and case is ignored.
  struct Case {
    std::vector<RawZipEntry> entries;
    std::string named;
  } cases[] = {
      {{{"ok.txt", "1"}, {"../evil.txt", "x"}}, "\"../evil.txt\" leads out"},
      {{{"a/../../evil.txt", "x"}}, "\"a/../../evil.txt\" leads out"},
      {{{"..\\evil.txt", "x"}}, "\"..\\evil.txt\" leads out"},
      {{{"/tmp/evil.txt", "x"}}, "\"/tmp/evil.txt\" has an absolute name"},
      {{{"\\evil.txt", "x"}}, "\"\\evil.txt\" has an absolute name"},
      {{{"C:evil.txt", "x"}}, "\"C:evil.txt\" has an absolute name"},
      {{{"ok.txt", "1"}, {"link", "/etc/passwd", 0120777}}, "\"link\" is a symbolic link"},
      {{{"", "x"}}, "\"\" has no file name"},
      {{{"sub/.", "x"}}, "\"sub/.\" has no file name"},
      {{{"Sets.har", "1"}, {"data/SETS.HAR", "2"}}, "\"data/SETS.HAR\" has the same file name"},
  };
  for (const Case& c : cases) {
    TempFolder dir("zipbad");
    const std::string zip = WriteRawZip(dir.File("bad.zip"), c.entries);
    std::vector<ZipEntryInfo> entries;
    std::string comment, err;
    // Listing such an archive succeeds, so the refusal below comes from the extraction's judgement
    // of the names and not from an unreadable file.
    ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err)) << c.named << err;
    EXPECT_FALSE(ExtractZipArchive(zip, dir.File("new/"), err)) << c.named;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    // Neither the target folder nor any staging remains, even where a good entry such as ok.txt
    // came before the bad one.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"bad.zip"}) << c.named;
    // an existing folder is left as it was
    fs::create_directory(dir.File("old"));
    // In the rows that also carry a good ok.txt with the content "1", an extraction that wrote
    // entries as it met them would overwrite "keep" before reaching the bad one.
    WriteAll(dir.File("old/ok.txt"), "keep");
    EXPECT_FALSE(ExtractZipArchive(zip, dir.File("old"), err)) << c.named;
    EXPECT_EQ(FolderNames(dir.File("old")), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(ReadAll(dir.File("old/ok.txt")), "keep");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"bad.zip", "old"}));
  }
}

TEST(ZipFile, FolderPartsAreDroppedAndExistingFilesReplacedWhateverTheirCase) {
  TempFolder dir("zipin");
  const std::string zip =
      WriteRawZip(dir.File("agg.zip"), {{"agg/", "", 040755},
                                        {"agg/BaseData.HAR", "flows"},
                                        {"agg/sub/sets.har", "sets"},
                                        {"default.prm", "prm"}},
                  "made by hand");
  const std::string target = dir.File("Ver2");
  fs::create_directory(target);
  // The entry is spelled BaseData.HAR. The extraction must find this file regardless of case and
  // replace its content, otherwise two files differing only in case would stand side by side.
  WriteAll(target + "/basedata.har", "old flows");
  WriteAll(target + "/version.txt", "kept");
  std::string err;
  std::vector<std::string> written;
  ASSERT_TRUE(ExtractZipArchive(zip, target, err, &written)) << err;
  // The list gives the archive's spelling, while the file on disk keeps the spelling it had. The
  // folder entry "agg/" makes nothing and is not listed.
  EXPECT_EQ(written, (std::vector<std::string>{"BaseData.HAR", "sets.har", "default.prm"}));
  EXPECT_EQ(FolderNames(target),
            (std::vector<std::string>{"basedata.har", "default.prm", "sets.har", "version.txt"}));
  EXPECT_EQ(ReadAll(target + "/basedata.har"), "flows");
  EXPECT_EQ(ReadAll(target + "/version.txt"), "kept");
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"Ver2", "agg.zip"}));
}

// A version's folder shared by a team (2775, its files the group's): another
// member's extraction writes a teammate's file the group may write in place,
// so it keeps its owner, group and mode; a file the group may not write
// refuses the whole archive with the reason, and nothing changes.
TEST(ZipFile, ATeammatesFileIsWrittenInPlaceOrRefusesTheArchive) {
  if (std::string why; !testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  // The member is not user 0, who owns the folder and the file below, but is in their group, so
  // the group's permission bits alone decide what may be written.
  const uid_t member = 65534;
  const gid_t team = 65534;
  // The two modes differ only in the group's write bit: 0664 lets the member write the file, 0644
  // does not.
  for (const mode_t teammates : {0664, 0644}) {
    SCOPED_TRACE(teammates);
    const bool writable = teammates == 0664;
    TempFolder dir("zipteam");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);  // the program folder, where the archive is staged
    const std::string zip = WriteRawZip(dir.File("ver.zip"), {{"basedata.har", "new flows"}, {"added.prm", "prm"}}, "");
    const std::string target = dir.File("Ver2"), theirs = target + "/basedata.har";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::chown(target.c_str(), 0, team), 0);
    // The mode is set by chmod because the one given to mkdir passes through the umask: under 022
    // the group would lose its write bit.
    ASSERT_EQ(::chmod(target.c_str(), 02775), 0);
    WriteAll(theirs, "old flows");
    ASSERT_EQ(::chown(theirs.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), teammates), 0);
    struct stat before {};
    ASSERT_EQ(::stat(theirs.c_str(), &before), 0);
    std::string err;
    const bool loaded =
        testutil::AsMember(member, team, [&](std::string& w) { return ExtractZipArchive(zip, target, w); }, err);
    struct stat after {};
    ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
    // The same inode shows the file was written in place. Replacing it by a rename would bring a
    // new inode, owned by the member. In the refused case it shows the file was not touched.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, team);
    EXPECT_EQ(after.st_mode & 07777, teammates);
    if (writable) {
      EXPECT_TRUE(loaded) << err;
      EXPECT_EQ(ReadAll(theirs), "new flows");
      EXPECT_EQ(ReadAll(target + "/added.prm"), "prm");
    } else {
      EXPECT_FALSE(loaded);
      // a load's way out is another version name
      EXPECT_EQ(err, "Cannot create file " + theirs + ": " + OthersFileWhy(0));
      EXPECT_EQ(ElsewhereAs(err, "load it under another version name"),
                "Cannot create file " + theirs + ": " + OthersFileReason(0) +
                    "; load it under another version name, or ask root to let you write it");
      EXPECT_EQ(ReadAll(theirs), "old flows");
      // The member may create files in this folder, so added.prm could have been written by
      // itself. Its absence shows that one refused file stops the whole archive.
      EXPECT_FALSE(fs::exists(target + "/added.prm"));
    }
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"Ver2", "ver.zip"}));
  }
}

// A version's files are judged by their ages (an SLI file against the
// command file it came from, shock files against the data), so a load over
// a version dates every file by one rule: the archive's dates, or, where a
// teammate's file written in place can take no date but the time of the
// write, the time of the load for all, keeping the archive's order of age.
TEST(ZipFile, AVersionLoadedOverOneDatesEveryFileByOneRule) {
  std::string whyNot;
  const bool asMember = testutil::CanBeAnotherUser(whyNot);
  const uid_t member = 65534;
  const gid_t team = 65534;
  struct Case {
    const char* what;
    bool teammate;
  };
  for (const Case& c : {Case{"over this user's files", false}, Case{"over a teammate's file", true}}) {
    SCOPED_TRACE(c.what);
    // Only the teammate case needs a second user; the other one still runs without it.
    if (c.teammate && !asMember) continue;
    TempFolder dir("zipdates");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string src = dir.File("src");
    ASSERT_TRUE(fs::create_directory(src));
    // basedata, then the command file and the SLI file made from it at one
    // moment, then a shock file
    const std::time_t t0 = 1600000000;
    // The command file and version.sli share one time on purpose: a load must keep equal dates
    // equal, as well as older ones older.
    const std::vector<std::pair<std::string, std::time_t>> made = {
        {"basedata.har", t0}, {"CMFSTART", t0 + 3600}, {"version.sli", t0 + 3600}, {"tax.shk", t0 + 7200}};
    std::vector<std::string> files;
    for (const auto& [name, when] : made) {
      files.push_back(src + "/" + name);
      WriteAll(files.back(), name + " loaded");
      const struct timespec ts[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, files.back().c_str(), ts, 0), 0);
    }
    std::string err;
    const std::string zip = dir.File("ver.zip");
    ASSERT_TRUE(WriteZipArchive(zip, files, "", err)) << err;
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err)) << err;
    // The loops below use one index for both lists, which holds because the archive keeps the
    // order of the files given.
    ASSERT_EQ(entries.size(), made.size());

    const std::string target = dir.File("Ver2");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    // Two of the four files exist already, so one load mixes files written over with files newly
    // made, and both kinds have to follow the same dating rule.
    for (const char* name : {"basedata.har", "version.sli"}) WriteAll(target + "/" + name, "old");
    if (asMember) {
      ASSERT_EQ(::chown(target.c_str(), 0, team), 0);
      ASSERT_EQ(::chmod(target.c_str(), 02775), 0);
      for (const char* name : {"basedata.har", "version.sli"}) {
        // Ownership is what separates the cases. The group may write the file in both, but only a
        // file's owner (or root) may give it a chosen date; another writer can set no time but the
        // present.
        ASSERT_EQ(::chown((target + "/" + name).c_str(), c.teammate ? 0 : member, team), 0);
        ASSERT_EQ(::chmod((target + "/" + name).c_str(), 0664), 0);
      }
    }
    struct timespec start {};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &start), 0);
    start.tv_sec -= 1;  // a file's date is taken from a coarser clock
    std::string why;
    ASSERT_TRUE(testutil::AsMember(
        asMember ? member : 0, team, [&](std::string& w) { return ExtractZipArchive(zip, target, w); }, why))
        << why;

    std::vector<struct timespec> now;
    for (const auto& [name, when] : made) {
      struct stat st {};
      ASSERT_EQ(::stat((target + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(ReadAll(target + "/" + name), name + " loaded");
      now.push_back(st.st_mtim);
    }
    // Nanoseconds are compared as well, because files dated at the time of the load may differ by
    // less than a second. The result is -1, 0 or 1, on the same scale as the archive's order
    // below.
    const auto cmp = [](const struct timespec& a, const struct timespec& b) {
      return a.tv_sec != b.tv_sec ? (a.tv_sec < b.tv_sec ? -1 : 1)
                                  : (a.tv_nsec == b.tv_nsec ? 0 : (a.tv_nsec < b.tv_nsec ? -1 : 1));
    };
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (c.teammate)
        EXPECT_GE(cmp(now[i], start), 0) << made[i].first << " not dated as loaded";
      else
        EXPECT_EQ(now[i].tv_sec, entries[i].mtime) << made[i].first << " not dated as in the archive";
      // Each pair is checked in both directions. For basedata.har against CMFSTART the archive
      // gives -1, for CMFSTART against version.sli 0, and the loaded files must give the same.
      for (std::size_t j = 0; j < made.size(); ++j) {
        const int was = entries[i].mtime < entries[j].mtime ? -1 : entries[i].mtime > entries[j].mtime ? 1 : 0;
        EXPECT_EQ(cmp(now[i], now[j]), was) << made[i].first << " against " << made[j].first;
      }
    }
  }
}

// A ZIP loaded as a new version into a team's folder (setgid, the group's,
// with the README's default access list) is the team's like any folder a
// member makes, whatever the member's umask: the folder keeps the group and
// the setgid bit, every file is the group's to write, an executable entry
// keeps its execute bits. In a plain folder the umask decides.
TEST(ZipFile, ANewVersionIsMadeAsAnyNewFolderThere) {
  const gid_t team = 65534;
  struct Case {
    const char* what;
    mode_t umask;
    bool teamFolder;
    mode_t folder, file, executable;
  };
  // In a plain folder the modes are 0777 and 0666 less the umask: 027 leaves 0750 and 0640. In the
  // team folder the umask 022 takes nothing from the group. run.sh is stored as 0755 yet expected
  // as 0775, so the archive decides only that it is executable, not its whole mode.
  const Case cases[] = {
      {"team folder, umask 022", 022, true, 02775, 0664, 0775},
      {"team folder, umask 002", 002, true, 02775, 0664, 0775},
      {"plain folder, umask 002", 002, false, 0775, 0664, 0775},
      {"plain folder, umask 027", 027, false, 0750, 0640, 0750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("zipnew");
    if (c.teamFolder) {
      ASSERT_TRUE(testutil::MakeTeamFolder(dir.Path(), team));
    }
    const std::string zip =
        WriteRawZip(dir.File("ver.zip"), {{"basedata.har", "flows"}, {"run.sh", "#!/bin/sh\n", 0100755}}, "");
    const std::string target = dir.File("Ver2");
    // The umask belongs to the whole process. It is put back before the result is asserted,
    // because a failing ASSERT leaves the test at once and would carry the changed umask into
    // later tests.
    const mode_t old = ::umask(c.umask);
    std::string err;
    const bool ok = ExtractZipArchive(zip, target, err);
    ::umask(old);
    ASSERT_TRUE(ok) << err;
    const auto of = [](const std::string& p) {
      struct stat st{};
      // EXPECT is used since ASSERT returns without a value and cannot stand in a lambda that
      // returns one. After a failure the zeroed struct makes the mode checks fail too.
      EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
      return st;
    };
    EXPECT_EQ(of(target).st_mode & 07777, c.folder);
    EXPECT_EQ(of(target + "/basedata.har").st_mode & 07777, c.file);
    EXPECT_EQ(of(target + "/run.sh").st_mode & 07777, c.executable);
    // Loaded again over the version: what it adds is made the same way, what
    // is there keeps its mode, and nothing of the staging is left.
    const std::string more = WriteRawZip(dir.File("more.zip"), {{"basedata.har", "new"}, {"added.prm", "prm"}}, "");
    ::umask(c.umask);
    const bool again = ExtractZipArchive(more, target, err);
    ::umask(old);
    ASSERT_TRUE(again) << err;
    EXPECT_EQ(of(target + "/added.prm").st_mode & 07777, c.file);
    EXPECT_EQ(of(target + "/basedata.har").st_mode & 07777, c.file);
    if (c.teamFolder) {
      // The empty name stands for the version folder itself.
      for (const char* name : {"", "/basedata.har", "/run.sh", "/added.prm"}) EXPECT_EQ(of(target + name).st_gid, team) << name;
    }
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"Ver2", "more.zip", "ver.zip"}));
    EXPECT_EQ(FolderNames(target), (std::vector<std::string>{"added.prm", "basedata.har", "run.sh"}));
  }
}

TEST(ZipFile, DamagedArchivesFailWithoutHalfState) {
  TempFolder dir("zipdmg");
  std::string bytes = testutil::RawZipBytes({{"a.txt", "aaaa"}, {"b.txt", "bbbbbbbb"}});
  // The search finds the data because it lies uncompressed in the archive; the name b.txt holds a
  // single "b" and cannot match.
  bytes[bytes.find("bbbbbbbb")] = 'X';  // CRC of the second entry no longer matches
  const std::string zip = WriteAll(dir.File("dmg.zip"), bytes);
  std::string err;
  EXPECT_FALSE(ExtractZipArchive(zip, dir.File("v"), err));
  EXPECT_FALSE(err.empty());
  // The first entry is sound, yet nothing of it is kept, since the damage in the second refuses
  // the archive as a whole.
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"dmg.zip"});

  const std::string notZip = WriteAll(dir.File("not.zip"), "plain text, no archive");
  std::vector<ZipEntryInfo> entries;
  std::string comment;
  EXPECT_FALSE(ReadZipDirectory(notZip, entries, comment, err));
  EXPECT_NE(err.find("Not a zip archive"), std::string::npos) << err;
  EXPECT_FALSE(ExtractZipArchive(notZip, dir.File("v"), err));
  EXPECT_FALSE(ReadZipDirectory(dir.File("none.zip"), entries, comment, err));
  EXPECT_FALSE(fs::exists(dir.File("v")));
}

TEST(ZipFile, DeflatedEntriesOfBlockSizesAndDamagedOnes) {
  TempFolder dir("zipblk");
  // sizes around the extraction's 1 MiB output block
  std::vector<std::string> files, contents;
  // No data, exactly one block, two blocks and one byte (2097153), and a size that ends partway
  // through the third block.
  for (std::size_t size : {std::size_t(0), std::size_t(1) << 20, (std::size_t(1) << 21) + 1,
                           std::size_t(3000000)}) {
    std::string c(size, '\0');
    // A generator seeded from the size gives the same content on every run. It takes the top five
    // bits, as the low bits of such a generator repeat quickly, and maps them to the letters a to
    // f. Six letters in random order pack to roughly a third of their size, so the blocks hold
    // real compressed data.
    std::uint32_t x = static_cast<std::uint32_t>(size) + 7;
    for (char& ch : c) {
      x = x * 1103515245u + 12345u;
      ch = static_cast<char>('a' + (x >> 27) % 6);
    }
    contents.push_back(c);
    files.push_back(WriteAll(dir.File("f" + std::to_string(size)), c));
  }
  std::string err;
  const std::string zip = dir.File("blk.zip");
  ASSERT_TRUE(WriteZipArchive(zip, files, "", err)) << err;
  ASSERT_TRUE(ExtractZipArchive(zip, dir.File("out"), err)) << err;
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(ReadAll(dir.File("out/") + fs::path(files[i]).filename().string()), contents[i]);

  // a changed byte inside the deflated data of the largest entry
  std::string bytes = ReadAll(zip);
  // The largest entry is written last and packs to about a million bytes, so half a million from
  // the end lies well inside its data. An exclusive or with a value other than zero always changes
  // the byte.
  bytes[bytes.size() - 500000] ^= 0x55;
  const std::string bad = WriteAll(dir.File("bad.zip"), bytes);
  EXPECT_FALSE(ExtractZipArchive(bad, dir.File("out2"), err));
  // The message has to name the damaged entry, although the three before it are sound.
  EXPECT_NE(err.find("f3000000"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.File("out2")));
}

}  // namespace

}  // namespace KX_TEST_FILE
