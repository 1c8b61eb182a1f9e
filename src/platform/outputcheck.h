// The one check of a file a program is about to write for the user: never
// one of the run's inputs, a folder, the programs' own settings or work files,
// a program, nor a file of the suite's program folders or their help. What
// the suite keeps is known by identity (device and inode of the file and of
// its folders), whatever name reaches it: its own, a link, a second name, a
// linked or mounted folder, other letters. The program folders are those of
// the programs that run (the running program's, those beside it where the
// programs each have a folder of their own, the package folder, those a
// caller names), with their help folders (NAME.chm) and whatever lies under
// one; another folder is none for holding a file named like a program. A file
// of one name costs no folder listing. A file of several names is looked up
// among the identities of the suite's programs and of the files the programs
// read from their folders (found by their names), of the help folders' files
// and, where it is a program, of the program folders' entries: these two
// known from one listing each, kept for the process until one of the folders
// listed changes. A second name of another file there (a result a batch
// wrote) is the user's. Every batch result, every name chosen in a save
// dialog and every file a print is made into passes it before a byte is
// written. Files a program keeps in its folders itself (settings, a batch
// file, a version's files) and a file saved back where it was opened from do
// not: they are no name the user chose.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The kinds of model work file (extensions) made in a temporary folder, of
// the model's name or a run's, that a run's clean-up deletes there: the load's
// files and the translator's companions of the model that the editor deletes
// when they are older than it. The check refuses every name of these kinds in
// a program's temporary folder, so that no result stands where a clean-up
// deletes it; the clean-ups delete nothing of another kind there.
inline constexpr const char* kModelWorkKinds[] = {".vld", ".mnc", ".min", ".cmf", ".sti", ".inf",
                                                  ".sli", ".sol", ".map", ".tbt", ".tbr", ".log"};

// Whether ext (".MIN", ".min") is one of kModelWorkKinds, in any letters.
constexpr bool IsModelWorkKind(std::string_view ext) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::any_of(std::begin(kModelWorkKinds), std::end(kModelWorkKinds), [&](std::string_view k) {
    return k.size() == ext.size() && std::equal(k.begin(), k.end(), ext.begin(), [&](char a, char b) {
             return a == lower(b);
           });
  });
}

// Every settings file of the suite's programs where they look for it: in each
// keep folder ZKKEEP/<program> under $ZKKEEP, the application-data folder
// ($XDG_CONFIG_HOME, else ~/.config) and $HOME, whether or not it exists yet,
// with the probe each start makes there; and the registry file. Judged as
// the programs' own files with every TOwnFiles, whatever the caller names.
std::vector<std::string> SuiteSettingsFiles();

// The files a program keeps for itself: settings files, its own (Files) and
// the suite's (SuiteSettingsFiles), by any name and by their names in other
// letters beside them; and in its temporary folder (WorkFolder) the work
// files of its base name, those of every window session and run there
// (an<N>.txt, c1an<N>.log, t1an<N>.rpt: a later session that takes the number
// writes and deletes them), the start's probe and colour scheme, and the
// model work files of any run there (kModelWorkKinds).
struct TOwnFiles {
  std::vector<std::string> Files;
  std::string WorkFolder, BaseName;
  // Folders of programs the caller runs besides ProgramFolders() (the folder
  // a program was told to look in).
  std::vector<std::string> ProgramFolders;
  // The files the session has read and reads again (a solution, its
  // coefficient values): a save dialog refuses them as a batch run refuses
  // its inputs.
  std::vector<std::string> Inputs;
};

// Whether path is one of own's files, by any spelling or link.
bool IsOwnFile(const std::string& path, const TOwnFiles& own);

class LiveRecord;
// Makes a window session's temporary folder (by its identity) and base name
// known to this user's other programs for rec's life (LiveRecord), so that no
// result of theirs stands where the session replaces or deletes its work
// files: program names the session in their refusals ("Dravik").
bool PublishWorkFolder(LiveRecord& rec, const std::string& program, const std::string& folder,
                       const std::string& baseName, std::string& err);
// Why path may not be written: it is a work file (as TOwnFiles's work files
// are told) of a session of another process of this user that lives, in the
// session's temporary folder, wherever it is and by whatever name it is
// reached (a second name of one too). "" when it is none. target: the file
// the write goes to, where the writer has found it.
std::string LiveWorkFileRefusal(const std::string& path, const std::string& target = {});

// The folders that hold the suite's programs, by identity, those that exist:
// the running program's own; where it runs from a folder of a suite
// program's name that holds that program (the build tree's apps/NAME/NAME,
// or a copy of it), the folders beside it that hold a suite program of their
// own name, where each finds the others; and the package folder ($ZKDIR, else
// /opt/zk).
std::vector<std::string> ProgramFolders();

// Whether path is a program: a regular file executable by its mode that
// begins as a program does ("#!" or the ELF mark), or that cannot be read.
bool IsProgramFile(const std::string& path);

// Why a batch line may not write path: the file it writes (links followed, a
// name in other letters being the file there, any other name of it) is one of
// the programs of a program folder, lies under one of their help folders, or
// is one of the files the programs read in their folders (the colour scheme
// kald-an.txt, the module table, Morlane's settings and lock; a new one of
// such a name there, in any letters, too), or is a work file of a live
// session of another process (LiveWorkFileRefusal). The other files of a program
// folder are the user's: the batches write their results there. "" when it
// may. target: the file the write goes to, where the writer has found it (no
// second look for a name in other letters).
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

// Why the user cannot write path now: "the file is read-only", OthersFileWhy's
// for another user's file, OthersFolderWhy's for a file the user may write in
// another user's folder it may not, or its folder's reason above; "" when
// nothing is seen against it.
std::string UnwritableReason(const std::string& path);

// Why output may not be written, in words that end with what to do, without
// a leading capital or a final stop: a folder, one of inputs (any name or
// link), one of own's files, a file of a program folder, a program, or a file
// or folder the user may not write. "" when it may.
std::string OutputRefusalReason(const std::string& output, const std::vector<std::string>& inputs,
                                const TOwnFiles& own);

// What a save dialog says of a chosen name whose file part holds a wildcard
// (* or ?), that is one of own's inputs, or that OutputRefusalReason refuses
// as the programs' (own files, a live session's work files, a program folder
// or a program); "" for any other name, whose write itself tells what fails.
std::string ChosenNameRefusal(const std::string& chosen, const TOwnFiles& own = {});

// Why a save of path failed with the writer's err, without a leading capital
// or a final stop: the writer's own words after its first naming of the file
// (the reason may name it again, in a command that puts a backup back), as
// given or as the door names it, without the trace of routine names; else
// what is seen against the file or its folder, else that the file could not
// be written whole (the disk may be full).
std::string SaveFailureReason(const std::string& path, const std::string& err);
// A reason ended as a sentence: its full stop, unless its last line is a
// command to type (indented two spaces), which a stop after it would change.
std::string AsSentence(const std::string& why);
// The message of such a failed save: lead (a box's own words: "Can't Save
// File"), the file, the reason and what to do.
std::string SaveFailureText(const std::string& path, const std::string& err,
                            const std::string& lead = "Cannot save file");

// The words of err after its first naming of path (as given, else as the
// user-file door names it) and the ": " after it, without routine names and
// a final stop; "" when err names it nowhere or says nothing after it.
std::string WordsAfterFileName(const std::string& path, const std::string& err);

// text without its bracketed routine names ("[WriteHarFile]": a capital,
// then letters, digits or "_", a small letter among them; "[COM]" stays) and
// the blanks around them.
std::string WithoutRoutineNames(const std::string& text);

}  // namespace kx
