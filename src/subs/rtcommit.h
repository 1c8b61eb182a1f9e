// The outputs of a run put in place together. Each staged output is complete
// and on the disk under a temporary name; the commit first writes an intent
// (one copy in every folder it touches) that lists each step, keeps the file
// each output replaces or deletes under a backup name, makes the changes, and
// removes the intent last. A run killed on the way leaves the intent: the next
// run that opens a file in one of those folders finds it and puts every old
// file back before it reads anything, so that the killed run counts as never
// made and a rerun gives what an unkilled run gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One change of a commit: temp takes final's place, or (temp empty) final is
// deleted. backup: where final's old file waits until the commit is done
// (empty when final did not exist).
struct CommitStep {
  std::string temp;
  std::string final;
  std::string backup;
};

struct CommitIntent {
  std::vector<std::string> copies;  // every copy of the intent, one per folder
  std::vector<CommitStep> steps;
};

// Names in a folder: ".kx<pid>-<n>" and a tail, for the temporaries, the
// backups and the intents of runs.
inline constexpr std::string_view kCommitTempTail = ".kxnew~";
inline constexpr std::string_view kCommitBackupTail = ".kxold~";
inline constexpr std::string_view kCommitIntentTail = ".kxcommit~";
// The stem of such a name for this process in folder ("" for the current one).
std::string CommitStem(const std::string& folder);
// True when entry (a bare name) is such a name with tail; pid receives its process id.
bool CommitNameOf(std::string_view entry, std::string_view tail, long& pid);

// The text of an intent, and the intent read back. A text that is not one
// whole intent (cut short, damaged, naming files outside the pattern above, or
// outside the folder of the file they stand for) is refused.
std::string FormatCommitIntent(const CommitIntent& intent);
bool ParseCommitIntent(std::string_view text, CommitIntent& intent);

// Puts every step in place together: 0, or the errno of a failure, after
// which every file is as it was (the temporaries are removed).
int CommitTogether(std::vector<CommitStep> steps);

// Puts back what dead runs left half committed in folder, then removes the
// backups that finished commits of dead runs left.
void RecoverCommits(const std::string& folder);

}  // namespace kx
