// The version check: missing, obsolete and unnecessary files of one version
// folder, and files of kinds that cause trouble, one line per problem.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct TMainState;

// True when the signature scan judges the program built by the old Lahey
// LF90 compiler.
bool IsOldLaheyExe(const std::string& file);

// Appends the problem lines of the folder; nothing for a sound folder. Reads
// the main model's program from ModelDir and MainModelName as they stand.
void CheckVersionFiles(const TMainState& st, const std::string& folder,
                       std::vector<std::string>& lines);

}  // namespace kx

namespace kx {

// The report on one version as its dialog shows it: a bad-name entry when the
// name fails CheckFileName8, the problem lines, and "No problems were
// discovered" when there are none (problems is then false).
std::vector<std::string> VersionReportLines(const TMainState& st, const std::string& name,
                                            const std::string& folder, bool& problems);

}  // namespace kx
