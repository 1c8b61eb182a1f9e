// A batch's error file, as Morlane reads it when the batch has ended: the
// interpreter's lines and whatever the programs it ran wrote there. Any
// bytes give a list of failed steps, never a crash; each step is one of the
// interpreter's lines, and every such line is a step; what each program said
// is shown within its bounds.
#include "fuzz/fuzzkit.h"

#include <algorithm>
#include <filesystem>

#include "frontend/simlaunch.h"

namespace kx::fuzz {

void FuzzBatchSteps(const std::uint8_t* data, std::size_t size) {
  const std::string dir = ScratchPath("batchsteps");
  std::filesystem::create_directories(dir);
  const std::string bat = dir + "/Morlane.bat";
  WriteFile(BatchErrorFile(bat), data, size);
  const std::vector<std::string> steps = FailedBatchSteps(bat);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t marks = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, 7, "kxcmd: ") == 0) ++marks;
    const std::size_t nl = text.find_first_of("\n", at);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  if (steps.size() > marks) Fail("batchsteps", "a step was read from a line the interpreter did not write");
  (void)FailedStepsText("Simulation x", bat, steps);
  // Why the batch stopped: a few short lines, each from the file.
  const std::string reason = BatchFailureReason(bat);
  std::size_t lines = 0;
  for (std::size_t at = 0; at <= reason.size(); ++lines) {
    const std::size_t end = std::min(reason.find("\r\n", at), reason.size());
    if (end - at > 300) Fail("batchsteps", "a reason line longer than its bound");
    at = end + 2;
  }
  if (!reason.empty() && lines > 8) Fail("batchsteps", "more reason lines than its bound");
  // What each program said: a few lines, each within its bound.
  for (const TProgramSaid& part : ProgramsSaid(bat)) {
    const std::string said = SaidText(part);
    std::size_t n = 0;
    for (std::size_t at = 0; at < said.size(); ++n) {
      const std::size_t end = std::min(said.find("\r\n", at), said.size());
      if (end - at > 170) Fail("batchsteps", "a line of what a program said longer than its bound");
      at = end + 2;
    }
    if (n > 8) Fail("batchsteps", "more lines of what a program said than its bound");
    (void)SaidAtLine(bat, part.Line);
  }
}

void SeedBatchSteps(const std::string& dir) {
  Seed(dir, "saved-copies", "kxcmd: line 2: could not delete /v/SaveSims/cut.cmf: Permission denied\n"
                            "tolva: answer 3 was refused\n"
                            "kxcmd: line 40: Cannot create file /v/SaveSims/cut.sl4: Permission denied\n");
  Seed(dir, "not-run", "kxcmd: /w/Morlane.bat: line 3: only \"if exist\" and \"if errorlevel\" with goto are supported\r\n"
                       "kxcmd: /w/Morlane.bat was not run\r\n");
  Seed(dir, "refused", "\n %% Unable to go on: a killed run left its results unfinished.\n 'ssasim.m1.counted' is not there\n \n");
  Seed(dir, "empty", "");
  Seed(dir, "headings", "kxcmd> line 5: /p/ulvo\nkxcmd> line 9: /p/convprm\n%% cannot read x\n\n at line 1\n"
                        "kxcmd: line 9: convprm ended with level 1; c.log was not replaced\nkxcmd> line 12: /p/t\n");
}

}  // namespace kx::fuzz
