// The one check of a file a program is about to write for the user: never
// one of the run's inputs, a folder, the programs' own settings or work files,
// a program, nor a file of the suite's program folders or their help. What
// the suite keeps is known by identity (device and inode of the file and of
// its folders), whatever name reaches it: its own, a link, a second name, a
// linked or mounted folder, other letters. The program folders are those of
// the programs that run (the running program's, the package folder, those a
// caller names), with their help folders (NAME.chm) and whatever lies under
// one; another folder is none for holding a file named like a program. No
// folder is listed, but for a file of several names, whose other names are
// looked for among those folders' entries. Every batch result, every name
// chosen in a save dialog and every file a print is made into passes it
// before a byte is written. Files a program keeps in its folders itself
// (settings, a batch file, a version's files) and a file saved back where it
// was opened from do not: they are no name the user chose.
#pragma once

#include <string>
#include <vector>

namespace kx {

// The files a program keeps for itself: settings files (any name of them, and
// their names in other letters beside them), and in its temporary folder the
// work files of its base name and the model work files of any run there
// (NAME.vld, .mnc, .sti and the like).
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

// Whether path is a program: a regular file executable by its mode that
// begins as a program does ("#!" or the ELF mark), or that cannot be read.
bool IsProgramFile(const std::string& path);

// Why a batch line may not write path: the file it writes (links followed, a
// name in other letters being the file there, any other name of it) is one of
// the programs of a program folder, or lies under one of their help folders.
// The other files of a program folder are no program: the batches write
// their results there. "" when it may. target: the file the write goes to,
// where the writer has found it (no second look for a name in other letters).
std::string SuiteProgramWriteRefusal(const std::string& path, const std::string& target = {});

// The program folder (in full) that path, as given or as a save would write
// it, is a file of, or lies under through one of its help folders, by
// identity; one of ProgramFolders() or more; "" when none.
std::string ProgramFolderOf(const std::string& path, const std::vector<std::string>& more = {});

// The reason a result in folder, one of the suite's program folders, is
// refused, ending with what to do: "choose another folder" or "choose another
// name" as `what` says.
std::string ProgramFolderRefusal(const std::string& folder, const char* what = "choose another folder");

// Why no new file can be made in folder, naming it in full: "the folder F is
// read-only", "you have no permission to write in the folder F, which belongs
// to U", "the folder F is on a disk that is read-only", "the folder F does not
// exist"; "" when nothing is seen against it.
std::string FolderUnwritableReason(const std::string& folder);

// Why the user cannot write path now: "the file is read-only", "you have no
// permission to write the file, which belongs to U", or its folder's reason
// above; "" when nothing is seen against it.
std::string UnwritableReason(const std::string& path);

// Why output may not be written, in words that end with what to do, without
// a leading capital or a final stop: a folder, one of inputs (any name or
// link), one of own's files, a file of a program folder, a program, or a file
// or folder the user may not write. "" when it may.
std::string OutputRefusalReason(const std::string& output, const std::vector<std::string>& inputs,
                                const TOwnFiles& own);

// What a save dialog says of a chosen name whose file part holds a wildcard
// (* or ?), or that OutputRefusalReason refuses as the programs' (own files,
// a program folder or a program); "" for any other name, whose write itself
// tells what fails.
std::string ChosenNameRefusal(const std::string& chosen, const TOwnFiles& own = {});

// Why a save of path failed with the writer's err, without a leading capital
// or a final stop: the writer's own words after the file's name, without the
// trace of routine names, else what is seen against the file or its folder,
// else that the file could not be written whole (the disk may be full).
std::string SaveFailureReason(const std::string& path, const std::string& err);
// The message of such a failed save: lead (a box's own words: "Can't Save
// File"), the file, the reason and what to do.
std::string SaveFailureText(const std::string& path, const std::string& err,
                            const std::string& lead = "Cannot save file");

// text without its bracketed routine names ("[WriteHarFile]": a capital,
// then letters, digits or "_", a small letter among them; "[COM]" stays) and
// the blanks around them.
std::string WithoutRoutineNames(const std::string& text);

}  // namespace kx
