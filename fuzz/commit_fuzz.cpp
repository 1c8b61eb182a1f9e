// The intent that a killed console run leaves beside its outputs, as the next
// run reads it. Read as it is, an intent that is taken writes back to the same
// text. Then, in a folder of its own with its files there or not (the input's
// last byte says which), the next run's recovery: a damaged intent changes no
// other file and goes; a whole one puts every old file back (the final name
// holds what its backup held), leaves no temporary and goes too.
#include "fuzz/fuzzkit.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "subs/rtcommit.h"

namespace kx::fuzz {

namespace {

namespace fs = std::filesystem;

// A name of a run that no longer exists.
constexpr const char* kDeadStem = ".kx999999999-";

std::string Folder() {
  const std::string dir = ScratchPath("commit");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  WriteFile(dir + "/other", "other file\n");
  return dir;
}

std::string Rebased(const std::string& dir, const std::string& path) {
  return dir + "/" + fs::path(path).filename().string();
}

}  // namespace

void FuzzCommitIntent(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CommitIntent in;
  const bool whole = ParseCommitIntent(text, in);
  if (whole && FormatCommitIntent(in) != text) Fail("commit_intent", "an intent read back differs from its text");

  const std::string dir = Folder();
  const std::string intentPath = dir + "/" + kDeadStem + "1.kxcommit~";
  if (!whole) {
    WriteFile(intentPath, text);
    RecoverCommits(dir);
    if (fs::exists(intentPath)) Fail("commit_intent", "a damaged intent is left");
    if (ReadFile(dir + "/other") != "other file\n") Fail("commit_intent", "a damaged intent changed a file");
    return;
  }
  // The same steps in the scratch folder, its files there or not.
  const unsigned bits = static_cast<unsigned>(std::hash<std::string>{}(text));
  CommitIntent here;
  here.copies.push_back(intentPath);
  for (const CommitStep& s : in.steps) {
    CommitStep h;
    h.final = Rebased(dir, s.final);
    if (!s.temp.empty()) h.temp = Rebased(dir, s.temp);
    if (!s.backup.empty()) h.backup = Rebased(dir, s.backup);
    here.steps.push_back(h);
  }
  // Names that two steps share, or that a step shares with another file,
  // make the outcome depend on the order; only plain intents are checked.
  bool plain = true;
  std::vector<std::string> seen = {intentPath, dir + "/other"};
  for (const CommitStep& h : here.steps)
    for (const std::string* p : {&h.final, &h.temp, &h.backup}) {
      if (p->empty()) continue;
      for (const std::string& q : seen)
        if (q == *p) plain = false;
      seen.push_back(*p);
    }
  int k = 0;
  std::vector<bool> kept;
  for (const CommitStep& h : here.steps) {
    if (!h.temp.empty() && (bits >> (k++ % 16)) & 1) WriteFile(h.temp, "new " + h.final);
    const bool backup = !h.backup.empty() && (bits >> (k++ % 16)) & 1;
    if (backup) WriteFile(h.backup, "old " + h.final);
    kept.push_back(backup);
    if ((bits >> (k++ % 16)) & 1) WriteFile(h.final, "now " + h.final);
  }
  WriteFile(intentPath, FormatCommitIntent(here));
  RecoverCommits(dir);
  if (fs::exists(intentPath)) Fail("commit_intent", "the intent is left");
  if (!plain) return;
  if (ReadFile(dir + "/other") != "other file\n") Fail("commit_intent", "a file outside the intent changed");
  for (std::size_t i = 0; i < here.steps.size(); ++i) {
    const CommitStep& h = here.steps[i];
    if (!h.temp.empty() && fs::exists(h.temp)) Fail("commit_intent", "a temporary is left: " + h.temp);
    if (!h.backup.empty() && fs::exists(h.backup)) Fail("commit_intent", "a backup is left: " + h.backup);
    if (kept[i] && ReadFile(h.final) != "old " + h.final) Fail("commit_intent", "an old file is not back: " + h.final);
  }
}

void SeedCommitIntent(const std::string& dir) {
  const std::string f = "/w/ssasim.m1", t = "/w/.kx12-2.kxnew~", b = "/w/.kx12-1.kxold~";
  CommitIntent in;
  in.copies = {"/w/.kx12-1.kxcommit~"};
  in.steps = {{t, f, b}, {"/w/.kx12-3.kxnew~", "/w/run.log", ""}, {"", "/w/tolva.err", "/w/.kx12-2.kxold~"}};
  Seed(dir, "intent", FormatCommitIntent(in));
  Seed(dir, "cut-short", FormatCommitIntent(in).substr(0, 40));
  CommitIntent two;
  two.copies = {"/w/.kx7-1.kxcommit~", "/v/.kx7-1.kxcommit~"};
  two.steps = {{"/v/.kx7-1.kxnew~", "/v/new.sl4", "/v/.kx7-1.kxold~"}};
  Seed(dir, "two-folders", FormatCommitIntent(two));
}

}  // namespace kx::fuzz
