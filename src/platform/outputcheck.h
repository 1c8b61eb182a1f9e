// The one check of a file a program is about to write for the user: never
// one of the run's inputs, a folder, the programs' own settings or work files,
// nor the suite's programs and the other files of their folders. Every batch
// result and every name chosen in a save dialog passes it before a byte is
// written.
#pragma once

#include <string>
#include <vector>

namespace kx {

// The files a program keeps for itself: settings files by name (whatever their
// letter case), and in its temporary folder the work files of its base name.
struct TOwnFiles {
  std::vector<std::string> Files;
  std::string WorkFolder, BaseName;
  // Folders of programs the caller runs besides ProgramFolders() (the folder
  // a program was told to look in).
  std::vector<std::string> ProgramFolders;
};

// Whether path is one of own's files, by any spelling or link.
bool IsOwnFile(const std::string& path, const TOwnFiles& own);

// The folders that hold the suite's programs: the running program's own and
// the package folder ($ZKDIR, else /opt/zk), those that exist.
std::vector<std::string> ProgramFolders();

// The program folder that path (as a save would write it: links followed, a
// name in other letters being the file there) lies in, or that holds a file
// of the same inode; "" when none does.
std::string ProgramFolderOf(const std::string& path, const std::vector<std::string>& more = {});

// Why the user cannot write path now: "the file is read-only", "the folder F
// is read-only" (or "is on a read-only disk", "cannot be entered by this
// user"), "the folder F does not exist"; "" when nothing is seen against it.
std::string UnwritableReason(const std::string& path);

// Why output may not be written, in words that end with what to do, without
// a leading capital or a final stop: a folder, one of inputs (any name or
// link), one of own's files, a program or a file of a program folder, or a
// file or folder the user may not write. "" when it may.
std::string OutputRefusalReason(const std::string& output, const std::vector<std::string>& inputs,
                                const TOwnFiles& own);

// What a save dialog says of a chosen name that OutputRefusalReason refuses
// as the programs' (own files or a program folder); "" for any other name,
// whose write itself tells what fails.
std::string ChosenNameRefusal(const std::string& chosen, const TOwnFiles& own = {});

// The message of a save of path that failed with the writer's err: the file,
// the reason (the writer's own words after the file's name, without the trace
// of routine names, else what is seen against the file or folder) and what to do.
std::string SaveFailureText(const std::string& path, const std::string& err);

// text without its bracketed routine names ("[WriteHarFile]": a capital,
// then letters, digits or "_") and the blanks around them.
std::string WithoutRoutineNames(const std::string& text);

}  // namespace kx
