// The intent that a killed console run leaves beside its outputs, as the next
// run reads it. Read as it is, an intent that is taken writes back to the same
// text. Then, in a folder of its own, the next run's recovery:
// - a damaged intent changes no other file and goes;
// - a whole intent as it came, made for another folder, changes nothing and
//   stays (the run is refused);
// - the same intent rebased on the scratch folder, with each of its files
//   there or not and each either the one the intent records or another (the
//   input's hash says which): a file that is not the dead run's is never
//   changed, a file outside the intent never either, and a step whose new
//   file holds the name with its backup at hand gets its old file back;
// - an intent that others may write changes nothing at all.
#include "fuzz/fuzzkit.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "subs/rtcommit.h"

namespace kx::fuzz {

namespace {

namespace fs = std::filesystem;

// A name of a run that no longer exists.
constexpr const char* kDeadStem = ".kx0000000999999999-";

std::string Folder() {
  const std::string dir = ScratchPath("commit");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  WriteFile(dir + "/other", "other file\n");
  return dir;
}

CommitFileId IdOfPath(const std::string& path) { return FileIdOf(path); }

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> s;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) s[e.path().filename().string()] = ReadFile(e.path().string());
  return s;
}

}  // namespace

void FuzzCommitIntent(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CommitIntent in;
  const bool whole = ParseCommitIntent(text, in);
  if (whole && FormatCommitIntent(in) != text) Fail("commit_intent", "an intent read back differs from its text");

  std::string dir = Folder();
  const std::string name = std::string(kDeadStem) + "1.kxcommit~";
  const std::string intentPath = dir + "/" + name;
  std::string problem;
  if (!whole) {
    WriteFile(intentPath, text);
    ::chmod(intentPath.c_str(), 0600);
    RecoverCommits(dir, problem);
    if (fs::exists(intentPath) && text.rfind("KXCOMMIT ", 0) != 0) Fail("commit_intent", "a damaged intent is left");
    if (ReadFile(dir + "/other") != "other file\n") Fail("commit_intent", "a damaged intent changed a file");
    return;
  }
  // As it came: made in another folder, or under another name.
  struct stat ds{};
  ::stat(dir.c_str(), &ds);
  WriteFile(intentPath, text);
  ::chmod(intentPath.c_str(), 0600);
  const auto before = Snapshot(dir);
  const bool foreign = std::none_of(in.copies.begin(), in.copies.end(), [&](const IntentCopy& c) {
    return c.folder == "." && c.name == name && c.dev == static_cast<std::uint64_t>(ds.st_dev) &&
           c.ino == static_cast<std::uint64_t>(ds.st_ino);
  });
  if (foreign) {
    if (RecoverCommits(dir, problem) || problem.empty()) Fail("commit_intent", "a foreign intent was taken");
    if (Snapshot(dir) != before) Fail("commit_intent", "a foreign intent changed a file");
  }

  // Rebased on the scratch folder, its files there or not, the dead run's or not.
  dir = Folder();
  ::stat(dir.c_str(), &ds);
  const unsigned bits = static_cast<unsigned>(std::hash<std::string>{}(text));
  CommitIntent here = in;
  here.copies = {IntentCopy{".", static_cast<std::uint64_t>(ds.st_dev), static_cast<std::uint64_t>(ds.st_ino), name}};
  // The dead run's files carry its intent's token, as a run's own always do.
  int serial = 1;
  for (IntentStep& s : here.steps) {
    if (!s.temp.empty()) s.temp = std::string(kDeadStem) + std::to_string(++serial) + ".kxnew~";
    if (!s.backup.empty()) s.backup = std::string(kDeadStem) + std::to_string(++serial) + ".kxold~";
  }
  // Names that two steps share, or that a step shares with another file,
  // make the outcome depend on the order; only plain intents are checked.
  bool plain = true;
  std::vector<std::string> seen = {name, "other"};
  for (const IntentStep& s : here.steps)
    for (const std::string* p : {&s.final, &s.temp, &s.backup}) {
      if (p->empty()) continue;
      if (std::find(seen.begin(), seen.end(), *p) != seen.end()) plain = false;
      seen.push_back(*p);
    }
  int k = 0;
  auto bit = [&]() { return ((bits >> (k++ % 29)) & 1) != 0; };
  struct Made {
    bool madeHolds = false, oldKept = false;
  };
  std::vector<Made> made;
  for (IntentStep& s : here.steps) {
    Made m;
    if (!s.backup.empty() && bit()) {
      WriteFile(dir + "/" + s.backup, "old " + s.final);
      if (bit()) s.old = IdOfPath(dir + "/" + s.backup);
      m.oldKept = s.old == IdOfPath(dir + "/" + s.backup);
    }
    if (bit()) {
      WriteFile(dir + "/" + s.final, "now " + s.final);
      if (!s.temp.empty() && bit()) s.made = IdOfPath(dir + "/" + s.final);
      m.madeHolds = !s.temp.empty() && s.made == IdOfPath(dir + "/" + s.final);
    }
    if (!s.temp.empty() && bit()) WriteFile(dir + "/" + s.temp, "new " + s.final);
    made.push_back(m);
  }
  if (bit()) here.state = 'C';
  WriteFile(intentPath, FormatCommitIntent(here));
  const auto start = Snapshot(dir);

  // Others may write it: nothing is done.
  ::chmod(intentPath.c_str(), 0666);
  RecoverCommits(dir, problem);
  if (Snapshot(dir) != start) Fail("commit_intent", "an intent that others may write changed a file");
  ::chmod(intentPath.c_str(), 0600);

  const bool settled = RecoverCommits(dir, problem);
  if (ReadFile(dir + "/other") != "other file\n") Fail("commit_intent", "a file outside the intent changed");
  if (!plain) return;
  if (settled == fs::exists(intentPath)) Fail("commit_intent", "an intent settled is left, or one refused is gone");
  if (!settled && Snapshot(dir) != start) Fail("commit_intent", "a refused intent changed a file");
  for (std::size_t i = 0; i < here.steps.size(); ++i) {
    const IntentStep& s = here.steps[i];
    const std::string f = dir + "/" + s.final;
    // A final name that holds neither the run's new file nor its old one,
    // while the old one is not at hand, is not the run's to change.
    const bool finalWas = start.count(s.final) != 0;
    if (finalWas && !made[i].madeHolds && !made[i].oldKept && ReadFile(f) != start.at(s.final))
      Fail("commit_intent", "a file that is not the dead run's changed: " + s.final);
    if (settled && here.state == 'P' && made[i].madeHolds && made[i].oldKept && ReadFile(f) != "old " + s.final)
      Fail("commit_intent", "an old file is not back: " + s.final);
    if (settled && here.state == 'C' && finalWas && ReadFile(f) != start.at(s.final))
      Fail("commit_intent", "a made commit changed a result: " + s.final);
  }
}

void SeedCommitIntent(const std::string& dir) {
  CommitIntent in;
  in.id = std::string(32, 'a');
  in.copies = {IntentCopy{".", 2049, 131, ".kx0000000000000012-1.kxcommit~"}};
  in.steps = {IntentStep{".kx0000000000000012-2.kxnew~", "ssasim.m1", ".kx0000000000000012-1.kxold~", {7, 120, 1700000000000000000}, {8, 100, 1}},
              IntentStep{".kx0000000000000012-3.kxnew~", "run.log", "", {9, 5, 2}, {}},
              IntentStep{"", "tolva.err", ".kx0000000000000012-2.kxold~", {}, {10, 12, 3}}};
  Seed(dir, "intent", FormatCommitIntent(in));
  Seed(dir, "cut-short", FormatCommitIntent(in).substr(0, 40));
  CommitIntent two = in;
  two.state = 'C';
  two.copies.push_back(IntentCopy{"../v", 2049, 140, ".kx0000000000000007-1.kxcommit~"});
  two.steps = {IntentStep{".kx0000000000000007-1.kxnew~", "new.sl4", ".kx0000000000000007-1.kxold~", {11, 1, 1}, {12, 2, 2}}};
  Seed(dir, "two-folders", FormatCommitIntent(two));
}

}  // namespace kx::fuzz
