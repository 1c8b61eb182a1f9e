// Every file a user names or opens is written through one door
// (src/platform/userfile): this reads the sources of the programs and their
// libraries and fails on a call that opens a file for writing, renames,
// links, copies onto or truncates a file, or sets its mode, owner,
// attributes or dates, anywhere else but in the functions listed with their
// reason; a function named without "&" is as good as called. The test of the built objects
// (e2e/objectdoors_test) backs it where a symbol tells, and alone keeps Qt's
// files and the standard file streams: a QFile or a stream is opened by its
// name only in a door, whatever its mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::Allowance;
using kx::testutil::At;
using kx::testutil::Statement;
using kx::testutil::Token;

// Functions that write files of their own, each with why. To add one: its
// file, the function as the failure message names it, the kind, the reason.
const std::vector<Allowance> kWriteAllowed = {
    {"src/platform/userfile.cpp", "*", "*", "the door itself"},
    {"src/platform/userfile.h", "*", "*", "the door itself"},
    {"src/platform/userfile_gui.h", "*", "*", "the door itself: a picture made in memory, then written by the door"},
    {"src/platform/userfile_print_gui.h", "*", "*", "the door itself: a print to a file lands beside it and is renamed into place"},
    {"src/platform/readfile.cpp", "*", "open", "the read door: its flags are read-only whatever it is asked"},
    {"src/platform/stagedfile.cpp", "CreateLockedTemp", "open", "the locked temporaries the door and the console run time build on"},
    {"src/platform/stagedfile.cpp", "CopyForBackup", "open", "the door's backup of a file it replaces, a new name of its own"},
    {"src/platform/stagedfile.cpp", "KeepBackupAs", "link", "the door's backup: a second name of the old file"},
    {"src/platform/inifile.cpp", "IniFileLock::IniFileLock", "open", "the settings files' lock file"},
    {"src/platform/msgchannel.cpp", "TakeOwnLock", "open", "the lock files of the message channel's listeners and of the records kept for a process's life"},
    {"src/platform/zipfile.cpp", "ExtractZipArchive", "open", "extracts into a staging folder of its own, new names only, made through the creation door"},
    {"src/platform/zipfile.cpp", "ExtractZipArchive", "rename", "puts each whole extracted file new to the folder in place; one already there goes through the door"},
    {"src/subs/runtime.cpp", "RtOpen", "open", "the console programs' units: staged files committed together at the end"},
    {"src/subs/runtime.cpp", "RtOpenHeld", "open", "the console programs' held units, staged likewise"},
    {"src/subs/runtime.cpp", "PrepareWrite", "truncate", "a unit's own staged file, cut back to where it is rewritten"},
    {"src/subs/runtime.cpp", "RtHasRoom", "truncate", "the room a unit's own new file was asked for, given back"},
    {"src/subs/runtime.cpp", "FinishStaged", "rename", "a unit's staged file put in place"},
    {"src/subs/runtime.cpp", "RtNameHeld", "link", "a held unit takes its name without replacing a file"},
    {"src/subs/runtime.cpp", "RtNameHeld", "rename", "a held unit takes its name without replacing a file"},
    {"src/subs/rtcommit.cpp", "CommitTogether", "*", "the console programs' commit: every staged file in place, or none"},
    {"src/subs/rtcommit.cpp", "Undo", "rename", "the commit's roll-back after a kill"},
    {"src/subs/rtcommit.cpp", "CopyOver", "truncate", "the commit's in-place write of a teammate's file, and its roll-back"},
    {"src/subs/rtcommit.cpp", "CopyOverAt", "open", "the commit's in-place write of a teammate's file, and its roll-back"},
    {"src/subs/rtcommit.cpp", "ReadPeer", "open", "the commit's intent files, locked while read"},
    {"src/subs/rtcommit.cpp", "SettleCommits", "open", "the commit's intent files, locked while read"},
    {"src/subs/rtcommit.cpp", "ClaimResultName", "*", "a run's hold on the name of an output it is to write, a lock file of its own"},
    {"src/subs/foreign.cpp", "ByteOut::Open", "open", "a conversion's output into the temporary name the run reserved"},
    {"src/subs/foreign.cpp", "ZKLAHTMN", "open", "reserves a temporary name, created empty and locked"},
    {"src/foundations/oneinst.cpp", "InstanceLock::TryLock", "open", "the single-instance lock file"},
    {"src/foundations/oneinst.cpp", "InstanceLock::TakeFolderLock", "open", "the program folder's lock file"},
    {"src/foundations/oneinst.cpp", "InstanceLock::WriteOwner", "truncate", "the single-instance lock file, rewritten with the owner's id"},
    {"src/foundations/vyutil.cpp", "StartFromCommandLine", "open", "a computation started minimised writes its standard output to /dev/null"},
    {"src/platform/batchrun.cpp", "BeginErrorSection", "open", "reads how the interpreter's standard error is open; nothing is written there but a heading"},
    {"src/platform/batchrun.cpp", "EndErrorSection", "truncate", "a heading of the batch's own error file taken away when its program said nothing; never a file open for appending"},
    {"src/foundations/vyutil.cpp", "NewTempFileName", "open", "new temporary files in the program's own temporary folder"},
    {"src/foundations/vyutil.cpp", "DirIsWriteable", "copy", "the probe that a folder can be written"},
    {"src/foundations/printsetup_gui.h", "PrintWhole", "qtout", "the name asked about in other letters; the print itself goes through the door"},
    {"src/foundations/printsetup_gui.h", "CopyPrinterChoice", "qtout", "copies a printer's choices, the output name among them"},
    {"src/hardata/locdirs.cpp", "TestFileWorks", "open", "the probe that the temporary folder can be written"},
    {"src/frontend/guards.cpp", "TouchAllVersions", "open", "opened only to prove write access and to date the file; nothing is written"},
    {"src/frontend/waitform_gui.cpp", "TWaitForm::TWaitForm", "qtout", "the busy window's animation, read"},
    {"src/foundations/oneinst.cpp", "InstanceLock::TakeFolderLock", "attrs", "the folder lock, writable by every writer of the folder"},
    {"src/frontend/guards.cpp", "TouchAllVersions", "attrs", "dates the model's files: nothing is written"},
    {"src/platform/stagedfile.cpp", "CopyForBackup", "attrs", "a backup copy the door cannot give the file's attributes is made private"},
    {"src/platform/zipfile.cpp", "ExtractZipArchive", "attrs", "the entries it extracts keep the archive's dates"},
    {"src/platform/zipfile.cpp", "DateAsLoaded", "attrs", "the files a load over a version put in place take the time of the load, in the archive's order of age, where one of them is a teammate's"},
    {"src/analysis/analyseu.cpp", "ReserveBaseName", "open", "reserves the name of a work file, made through the creation door"},
    {"src/analysis/anloader.cpp", "TAnLoader::StartDosJob", "open", "a started job's standard error, in a file of its own made through the creation door"},
    {"src/platform/newentry.cpp", "CreateFile", "open", "the creation door: a new file asked 0666/0777 of the system"},
    {"src/platform/newentry.cpp", "CreateFileAt", "open", "the creation door: a new file asked 0666/0777 of the system"},
    {"src/platform/newentry.cpp", "KeepCopyWithin", "attrs", "the creation door: a new copy beside a file kept within that file's mode"},
    {"src/platform/newentry.cpp", "GiveNewFileAttributes", "attrs", "the creation door: what the system gives a new file, where no probe could be made"},
};

bool Member(const Statement& s, long i) { return At(s, i - 1).text == "." || At(s, i - 1).text == "->"; }

// A use of the name at i as a function (called, its address taken, or named
// with a qualifier), not a declaration of something named so.
bool Used(const Statement& s, long i) {
  const Token& prev = At(s, i - 1);
  const bool call = At(s, i + 1).text == "(";
  if (prev.kind == Token::Word && prev.text != "return" && prev.text != "throw" && prev.text != "else" &&
      prev.text != "co_return")
    return false;  // "bool open(...)": a declaration
  // "&name" takes its address, but for "T& name" and "a && name"
  const Token& before = At(s, i - 2);
  const bool address = prev.text == "&" && before.kind != Token::Word && before.text != ")" && before.text != "&" &&
                       before.text != ">" && before.text != "]";
  return call || address || prev.text == "::";
}

std::set<std::string> Set(std::initializer_list<const char*> words) { return {words.begin(), words.end()}; }

// The name at i taken as a value, not called ("auto op = fopen;",
// "Register(rename)"), where the file declares nothing of that name: a
// variable or parameter named so is no function.
bool Value(const Statement& s, long i, const std::set<std::string>& declared) {
  const Token& prev = At(s, i - 1);
  const std::string& next = At(s, i + 1).text;
  if (next == "(" || next == "::" || next == "." || next == "->" || next == "[" || declared.count(At(s, i).text))
    return false;
  // ")": a cast, "(Fn)fopen"
  static const auto before = Set({"=", "(", ",", "?", ":", "{", ")", "return", "co_return"});
  return before.count(prev.text) > 0;
}

// The names a file declares as variables, parameters or members: a word
// after its type ("TLink* link", "bool open = false").
std::set<std::string> DeclaredNames(const std::vector<Statement>& statements) {
  static const auto notTypes = Set({"return", "else", "throw", "co_return", "case", "new", "delete", "sizeof",
                                    "typeid", "decltype", "using", "goto"});
  std::set<std::string> names;
  for (const Statement& s : statements)
    for (long i = 1; i < static_cast<long>(s.tokens.size()); ++i) {
      const Token& t = At(s, i);
      const Token& prev = At(s, i - 1);
      if (t.kind != Token::Word) continue;
      const bool afterType = prev.kind == Token::Word && !notTypes.count(prev.text);
      const bool afterPointer = (prev.text == "*" || prev.text == "&") &&
                                (At(s, i - 2).kind == Token::Word || At(s, i - 2).text == ">" ||
                                 At(s, i - 2).text == "*" || At(s, i - 2).text == "&");
      const std::string& next = At(s, i + 1).text;
      // "int a = 0, utime = 0": a name given a value is no function
      const bool assigned = next == "=" && At(s, i + 2).text != "=" && prev.text != "::";
      if (((afterType || afterPointer) && next != "(" && next != "::") || assigned) names.insert(t.text);
    }
  return names;
}

// Qt's file classes, whose resize(n) cuts a file back.
const std::set<std::string> kQtFiles = Set({"QFile", "QFileDevice", "QSaveFile", "QTemporaryFile"});

// The names a file gives objects of Qt's file classes: "QFile f(p)",
// "QFile* f", "std::unique_ptr<QFile> f", "auto f = new QFile(p)".
std::set<std::string> QtFileNames(const std::vector<Statement>& statements) {
  std::set<std::string> names;
  for (const Statement& s : statements)
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      if (!kQtFiles.count(At(s, i).text)) continue;
      long k = i + 1;
      while (At(s, k).text == "*" || At(s, k).text == "&" || At(s, k).text == ">") ++k;
      if (At(s, k).kind == Token::Word && At(s, k - 1).text != "::") names.insert(At(s, k).text);
      // "auto f = new QFile(p)", "auto f = std::make_unique<QFile>(p)": the name before the "="
      if (At(s, i - 1).text != "new" && At(s, i - 1).text != "<") continue;
      for (long e = i - 1; e > 0; --e)
        if (At(s, e).text == "=" && At(s, e - 1).kind == Token::Word) {
          names.insert(At(s, e - 1).text);
          break;
        }
    }
  return names;
}

// Whether the tokens are read-only open flags put together in place.
bool ReadOnlyFlags(const std::vector<Token>& arg) {
  static const std::set<std::string> ok = Set({"O_RDONLY", "O_CLOEXEC", "O_NOFOLLOW", "O_DIRECTORY", "O_NOCTTY",
                                               "O_NONBLOCK", "O_PATH", "O_NOATIME", "O_LARGEFILE", "|", "(", ")"});
  bool any = false;
  for (const Token& t : arg) {
    if (!ok.count(t.text)) return false;
    any = any || t.text == "O_RDONLY" || t.text == "O_PATH";
  }
  return any;
}

bool ReadMode(const std::vector<Token>& arg) {
  if (arg.size() != 1 || arg[0].kind != Token::String) return false;
  const std::string& m = arg[0].text;
  return m.find_first_of("wa+") == std::string::npos && m.find('r') != std::string::npos;
}

bool DevNull(const std::vector<std::vector<Token>>& args) {
  return !args.empty() && args[0].size() == 1 && args[0][0].text == "\"/dev/null\"";
}

// The kinds of write a statement makes; aliases are the file's names for
// std::filesystem.
struct FileNames {
  std::set<std::string> aliases;   // of std::filesystem
  std::set<std::string> locals;    // "function name" of each local variable
  std::set<std::string> declared;  // every variable, parameter or member
  std::set<std::string> qtFiles;   // objects of Qt's file classes
  std::set<std::string> errorCodes;  // std::error_code variables and parameters
};

std::set<std::string> ErrorCodeNames(const std::vector<Statement>& statements) {
  std::set<std::string> names;
  for (const Statement& s : statements)
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i)
      if (At(s, i).text == "error_code") {
        // "std::error_code ec1, ec2"
        for (long k = i + 1; At(s, k).text == "&" || At(s, k).kind == Token::Word || At(s, k).text == ","; ++k)
          if (At(s, k).kind == Token::Word) names.insert(At(s, k).text);
      }
  return names;
}

std::vector<std::string> Writes(const Statement& s, const FileNames& names) {
  const std::set<std::string>& aliases = names.aliases;
  const std::set<std::string>& locals = names.locals;
  // with the C library's own names of the same
  static const auto fopens = Set({"fopen", "fopen64", "freopen", "freopen64", "fdopen", "_IO_fopen", "_IO_fdopen",
                                  "_IO_freopen", "__fopen", "__fopen64"});
  static const auto opens = Set({"open", "open64", "openat", "openat64", "__open_2", "__open", "__open64",
                                 "__open64_2", "__libc_open", "__libc_open64", "__openat", "__openat64",
                                 "__openat_2", "__openat64_2", "__open_nocancel", "__open64_nocancel"});
  static const auto creats = Set({"creat", "creat64"});
  static const auto flags = Set({"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"});
  static const auto qtout = Set({"setOutputFileName", "setFileName", "QPdfWriter", "QSaveFile", "QTemporaryFile",
                                 "QImageWriter", "QTextDocumentWriter", "QSettings", "QLockFile"});
  static const auto renames = Set({"rename", "renameat", "renameat2"});
  static const auto links = Set({"link", "linkat", "symlink", "symlinkat", "create_hard_link", "create_symlink",
                                 "create_directory_symlink", "copy_symlink"});
  static const auto copies = Set({"copy_file", "copy_file_range", "sendfile", "mkstemp", "mkstemps", "mkostemp",
                                  "mkostemps", "tmpfile", "tmpfile64", "mktemp", "tmpnam"});
  static const auto truncates = Set({"truncate", "truncate64", "ftruncate", "ftruncate64", "resize_file"});
  // a file's mode, owner or attributes set by hand rather than carried by the door
  static const auto attrs = Set({"chmod", "fchmod", "fchmodat", "lchmod", "chown", "fchown", "lchown", "fchownat", "setxattr",
                                 "fsetxattr", "lsetxattr", "removexattr", "fremovexattr", "lremovexattr",
                                 "permissions", "setPermissions", "utimensat", "futimens", "utimes", "futimes",
                                 "lutimes", "futimesat", "utime", "setFileTime"});
  std::vector<std::string> kinds;
  for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
    const Token& t = s.tokens[static_cast<std::size_t>(i)];
    if (t.kind != Token::Word) continue;
    const std::string& w = t.text;
    const bool call = At(s, i + 1).text == "(";
    const auto args = call ? kx::testutil::CallArgs(s, static_cast<std::size_t>(i + 1)) : decltype(kx::testutil::CallArgs(s, 0)){};
    // "&name" of a variable of the file's is no function's address
    const bool used = (Used(s, i) && !(At(s, i - 1).text == "&" && names.declared.count(w))) ||
                      Value(s, i, names.declared);
    if (fopens.count(w) && !Member(s, i) && used && !(call && args.size() >= 2 && ReadMode(args[1])))
      kinds.push_back("fopen");
    if (creats.count(w) && !Member(s, i) && used) kinds.push_back("open");
    if (opens.count(w) && !Member(s, i) && used && !locals.count(s.function + " " + w)) {
      const std::size_t at = w.find("openat") != std::string::npos ? 2 : 1;
      if (!(call && args.size() > at && (ReadOnlyFlags(args[at]) || DevNull(args)))) kinds.push_back("open");
    }
    if (flags.count(w)) {
      bool devNull = false;
      for (long k = 0; k + 1 < static_cast<long>(s.tokens.size()); ++k)
        if (opens.count(At(s, k).text) && At(s, k + 1).text == "(" &&
            DevNull(kx::testutil::CallArgs(s, static_cast<std::size_t>(k + 1))))
          devNull = true;
      if (!devNull) kinds.push_back("open");
    }
    // a file moved into the desktop's trash: gone from its place
    if (w == "moveToTrash") kinds.push_back("rename");
    if (w == "save" && (Member(s, i) || At(s, i - 1).text == "::") && call && !args.empty()) kinds.push_back("save");
    // a picture's save named without a call: "&QImage::save", std::invoke(&QPixmap::save, ...)
    if (w == "save" && !call && At(s, i - 1).text == "::" &&
        (At(s, i - 2).text == "QImage" || At(s, i - 2).text == "QPixmap" || At(s, i - 2).text == "QPicture"))
      kinds.push_back("save");
    if (qtout.count(w)) kinds.push_back("qtout");
    if (renames.count(w) && (Member(s, i) || used)) kinds.push_back("rename");
    if (links.count(w) && (Member(s, i) || used)) kinds.push_back("link");
    if (copies.count(w) && (Member(s, i) || used)) kinds.push_back("copy");
    // std::filesystem::copy, a QFile's copy(newName), QFile::copy(a, b)
    if (w == "copy" && ((At(s, i - 1).text == "::" && (aliases.count(At(s, i - 2).text) || At(s, i - 2).text == "QFile")) ||
                        (Member(s, i) && call && args.size() == 1)))
      kinds.push_back("copy");
    if (truncates.count(w) && (Member(s, i) || used)) kinds.push_back("truncate");
    // a Qt file cut back: QFile::resize(name, n), f.resize(n) of a QFile f,
    // QFile(name).resize(n); not a window's or a container's resize
    if (w == "resize") {
      bool qtFile = At(s, i - 1).text == "::" && kQtFiles.count(At(s, i - 2).text);
      if (Member(s, i) && call && args.size() == 1) {
        qtFile = qtFile || names.qtFiles.count(At(s, i - 2).text);
        for (long k = 0; k < i; ++k) qtFile = qtFile || kQtFiles.count(At(s, k).text);
      }
      if (qtFile) kinds.push_back("truncate");
    }
    if (attrs.count(w) && (Member(s, i) || used)) kinds.push_back("attrs");
    // std::filesystem::last_write_time(p, t) sets a date; with p alone it reads one
    if (w == "last_write_time" && call &&
        (args.size() == 3 || (args.size() == 2 && !(args[1].size() == 1 && names.errorCodes.count(args[1][0].text)))))
      kinds.push_back("attrs");
  }
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  return kinds;
}

// The names a file gives std::filesystem ("filesystem" itself, and any
// namespace alias of it).
std::set<std::string> FilesystemAliases(const std::vector<Statement>& statements) {
  std::set<std::string> names = {"filesystem"};
  for (const Statement& s : statements)
    if (At(s, 0).text == "namespace" && At(s, 2).text == "=" && s.Text().find("filesystem") != std::string::npos)
      names.insert(At(s, 1).text);
  return names;
}

// "function name" of each variable a function declares ("auto& open = ...").
std::set<std::string> LocalNames(const std::vector<Statement>& statements) {
  std::set<std::string> names;
  for (const Statement& s : statements)
    for (long i = 1; i + 1 < static_cast<long>(s.tokens.size()); ++i)
      if (At(s, i).kind == Token::Word && At(s, i + 1).text == "=" &&
          (At(s, i - 1).kind == Token::Word || At(s, i - 1).text == "&" || At(s, i - 1).text == "*"))
        names.insert(s.function + " " + At(s, i).text);
  return names;
}

// "file:line (function) [kind] text" of every write outside the allowed functions.
std::vector<std::string> WritesAround(const std::string& rel, const std::string& text,
                                      const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  const auto statements = kx::testutil::ReadStatements(rel, text, shared);
  const FileNames names{FilesystemAliases(statements), LocalNames(statements), DeclaredNames(statements),
                        QtFileNames(statements), ErrorCodeNames(statements)};
  for (const Statement& s : statements)
    for (const std::string& kind : Writes(s, names))
      if (!kx::testutil::Allowed(kWriteAllowed, s, kind))
        found.push_back(s.Where() + " [" + kind + "] " + s.Text().substr(0, 140));
  return found;
}

TEST(UserFileDoor, NoFileIsWrittenAroundIt) {
  int files = 0;
  std::vector<std::string> found;
  const auto sources = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(sources);
  for (const auto& [rel, text] : sources) {
    ++files;
    for (const std::string& f : WritesAround(rel, text, macros)) found.push_back(f);
  }
  EXPECT_GT(files, 100);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "write these through src/platform/userfile.h, or allow the function with its reason:\n"
                             << all;
}

// A save's temporary is named by SaveTempStem and recognised by
// IsSaveTempName alone, so that a later run removes only what a run of the
// suite made; the console programs' commit marks its own.
TEST(UserFileDoor, SaveTemporariesAreNamedAndRecognisedInOnePlace) {
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"})) {
    if (rel == "src/platform/stagedfile.cpp" || rel == "src/platform/stagedfile.h") continue;
    for (const Statement& st : kx::testutil::ReadStatements(rel, text)) {
      bool create = false, named = false, sweep = false, mark = false;
      for (const Token& t : st.tokens) {
        create = create || t.text == "CreateLockedTemp";
        named = named || t.text == "SaveTempStem";
        sweep = sweep || t.text == "RemoveDeadTemps";
        mark = mark || t.text.find("kxsave") != std::string::npos;
      }
      // the console run time names and sweeps its own staged files
      if ((mark || sweep || (create && !named)) && rel.rfind("src/subs/", 0) != 0)
        found.push_back(st.Where() + " " + st.Text().substr(0, 120));
    }
  }
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "name temporaries with SaveTempStem, sweep with RemoveDeadSaveTemps:\n" << all;
}

// Planted ways around the door, each in a file of its own: the check must
// catch every one, and leave reads, the null device and look-alikes alone.
TEST(UserFileDoor, EveryPlantedWayAroundItIsCaught) {
  struct Case {
    const char* file;
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"src/x/a.cpp", "void F(){ FILE* f = std::fopen(name.c_str(),\n \"wb\"); }", true},
      {"src/x/a.cpp", "void F(){ const char* m = \"w\"; FILE* f = fopen(p, m); }", true},
      {"src/x/a.cpp", "void F(){ FILE* f = fopen64(p, \"a\"); }", true},
      {"src/x/a.cpp", "void F(){ int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); }", true},
      {"src/x/a.cpp", "void F(){ int fd = open(p, 0101, 0644); }", true},
      {"src/x/a.cpp", "void F(){ int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC); }", true},
      {"src/x/a.cpp", "#define OUT(p) ::open(p, 01 | 0100, 0600)\nvoid F(){ int fd = OUT(name); }", true},
      {"src/x/a.cpp", "#define MODE \"w\"\nvoid F(){ FILE* f = fopen(p, MODE); }", true},
      {"src/x/a.cpp", "void F(){ QFile f(src); f.copy(dest); }", true},
      {"src/x/a.cpp", "void F(){ QFile::copy(src, dest); }", true},
      {"src/x/a.cpp", "namespace fs = std::filesystem;\nvoid F(){ fs::copy(a, b); }", true},
      {"src/x/a.cpp", "void F(){ std::filesystem::copy(a, b, ec); }", true},
      {"src/x/a.cpp", "void F(){ fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec); }", true},
      {"src/x/a.cpp", "void F(){ return Chart->grab().save(fileName, \"BMP\"); }", true},
      {"src/x/a.cpp", "void F(){ picture->save(fileName); }", true},
      {"src/x/a.cpp", "void F(){ QImageWriter w(name); w.write(img); }", true},
      {"src/x/a.cpp", "void F(){ QTextDocumentWriter w(name); w.write(doc); }", true},
      {"src/x/a.cpp", "void F(){ ::truncate(name.c_str(), 0); }", true},
      {"src/x/a.cpp", "void F(){ QSettings s(name, QSettings::IniFormat); s.setValue(k, v); }", true},
      {"src/x/a.cpp", "void F(){ ::unlink(name.c_str()); ::link(temp.c_str(), name.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ printer.setOutputFileName(target); }", true},
      {"src/x/a.cpp", "void F(){ std::filesystem::rename(tmp, path, ec); }", true},
      {"src/x/a.cpp", "void F(){ int (*r)(const char*, const char*) = &rename; r(a, b); }", true},
      {"src/x/a.cpp", "void F(){ const int out = CreateLockedTemp(stem, tail, O_WRONLY, 0600, tmp); }", true},
      {"src/x/a.cpp", "void F(){ if (::stat(src.c_str(), &st) == 0) ::chmod(UserFileTarget(t).c_str(), st.st_mode & 07777); }", true},
      {"src/x/a.cpp", "void F(){ ::fchown(fd, old.st_uid, old.st_gid); }", true},
      {"src/x/a.cpp", "void F(){ fsetxattr(out, \"system.posix_acl_access\", v.data(), v.size(), 0); }", true},
      {"src/x/a.cpp", "void F(){ std::filesystem::permissions(path, fs::perms::owner_read); }", true},
      {"src/x/a.cpp", "void F(){ file.setPermissions(QFileDevice::ReadOwner); }", true},
      // a file's dates set by hand
      {"src/x/a.cpp", "void F(){ ::utimensat(AT_FDCWD, target.c_str(), times, 0); }", true},
      {"src/x/a.cpp", "void F(){ futimens(fd, times); }", true},
      {"src/x/a.cpp", "void F(){ f.setFileTime(when, QFileDevice::FileModificationTime); }", true},
      {"src/x/a.cpp", "void F(std::error_code& ec){ fs::last_write_time(p, t, ec); }", true},
      {"src/x/a.cpp", "void F(){ fs::last_write_time(p, fs::file_time_type::clock::now()); }", true},
      {"src/x/a.cpp", "void F(){ std::filesystem::last_write_time(p, when); }", true},
      // a new file whose name starts with the door's, and one beside the run time
      {"src/platform/userfile_extra.cpp", "void F(){ ::rename(a, b); }", true},
      {"src/subs/newunit.cpp", "void F(){ FILE* f = fopen(p, \"w\"); }", true},
      // a write added to an allowed file, in a function not allowed
      {"src/platform/stagedfile.cpp", "void Other(){ ::rename(a, b); }", true},
      {"src/foundations/oneinst.cpp", "void Other(){ ::rename(a, b); }", true},
      {"src/x/a.cpp", "S::S(int a) : x_(a), y_{a} { ::rename(a, b); }", true},
      // a file cut back to nothing
      {"src/x/a.cpp", "void F(){ QFile::resize(name, 0); }", true},
      {"src/x/a.cpp", "void F(){ QFile file(name);\n if (file.open(QIODevice::ReadOnly)) file.resize(0); }", true},
      {"src/x/a.h", "class C { QFile* log_; void Cut() { log_->resize(0); } };", true},
      {"src/x/a.cpp", "void F(){ auto f = std::make_unique<QFile>(name); f->resize(0); }", true},
      {"src/x/a.cpp", "void F(){ QFile(name).resize(0); }", true},
      {"src/x/a.cpp", "void F(){ std::filesystem::resize_file(p, 0); }", true},
      {"src/x/a.cpp", "using namespace std::filesystem;\nvoid F(){ resize_file(p, 0, ec); }", true},
      // an open mode made from a number
      {"src/x/a.cpp", "void F(){ int fd = open(p, 577); }", true},
      {"src/x/a.cpp", "void F(){ int fd = ::openat(AT_FDCWD, p, 01101, 0600); }", true},
      // a function taken as a value, without "&"
      {"src/x/a.cpp", "void F(){ auto op = fopen; FILE* f = op(p, \"w\"); }", true},
      {"src/x/a.cpp", "void F(){ decltype(&fopen) op = fopen; }", true},
      {"src/x/a.cpp", "void F(){ std::function<int(const char*, const char*)> r = std::rename; }", true},
      {"src/x/a.cpp", "void F(){ auto r = ::rename; r(a, b); }", true},
      {"src/x/a.cpp", "void F(){ Each(names, rename); }", true},
      {"src/x/a.cpp", "int (*Pick())(const char*, off_t) { return truncate; }", true},
      {"src/x/a.cpp", "void F(){ auto c = creat; c(p, 0600); }", true},
      {"src/x/a.cpp", "void F(){ auto r = (int (*)(const char*, const char*))rename; r(a, b); }", true},
      // other spellings of the same writes
      {"src/x/a.cpp", "using Saver = QSaveFile;\nvoid F(){ Saver f(name); }", true},
      {"src/x/a.cpp", "void F(){ QFile::rename(tmp, name); }", true},
      {"src/x/a.cpp", "void F(){ QDir(folder).rename(tmp, name); }", true},
      {"src/x/a.cpp", "void F(){ std::rename(tmp.c_str(), name.c_str()); }", true},
      {"src/x/a.cpp", "void F(){ renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE); }", true},
      {"src/x/a.cpp", "void F(){ linkat(AT_FDCWD, a, AT_FDCWD, b, 0); }", true},
      {"src/x/a.cpp", "void F(){ int fd = creat(p, 0644); }", true},
      {"src/x/a.cpp", "void F(){ freopen(name, \"w\", stdout); }", true},
      {"src/x/a.cpp", "void F(){ std::string t = dir + \"/XXXXXX\"; int fd = mkstemp(t.data()); }", true},
      // a name split by a continued line, or pasted by a macro
      {"src/x/a.cpp", "void F(){ FILE* f = fo\\\npen(p, \"w\"); }", true},
      {"src/x/a.cpp", "void F(){ ::re\\\nname(a, b); }", true},
      {"src/x/a.cpp", "#define CALL(a, b) a##b\nvoid F(){ FILE* f = CALL(fo, pen)(p, \"w\"); }", true},
      {"src/x/a.cpp", "#define MODE(m) #m\nvoid F(){ FILE* f = fopen(p, MODE(w)); }", true},
      {"src/x/a.cpp", "%:define CALL(a, b) a%:%:b\nvoid F() <% FILE* f = CALL(fo, pen)(p, \"w\"); %>", true},
      {"src/x/a.cpp", "%:define MODE(m) %:m\nvoid F(){ FILE* f = fopen(p, MODE(w)); }", true},
      // a picture saved to a name through a pointer to its member
      {"src/x/a.cpp", "void F(){ auto save = &QImage::save; (img.*save)(name, \"PNG\", -1); }", true},
      {"src/x/a.cpp", "void F(){ std::invoke(&QPixmap::save, pix, name, \"PNG\", -1); }", true},
      {"src/x/a.cpp", "void F(){ bool (QPicture::*s)(const QString&, const char*) = &QPicture::save; }", true},
      // a file moved to the trash
      {"src/x/a.cpp", "void F(){ QFile::moveToTrash(name); }", true},
      {"src/x/a.cpp", "void F(){ QFile f(name); f.moveToTrash(); }", true},
      // the C library's own names of fopen and open
      {"src/x/a.cpp", "void F(){ FILE* f = _IO_fopen(p, \"w\"); }", true},
      {"src/x/a.cpp", "void F(){ int fd = __open64(p, O_WRONLY | O_CREAT, 0600); }", true},
      {"src/x/a.cpp", "void F(){ int fd = __open(p, 01101, 0600); }", true},
      {"src/x/a.cpp", "void F(){ int fd = ::__openat_2(AT_FDCWD, p, 1); }", true},
      // not writes
      {"src/x/a.cpp", "void F(){ FILE* f = _IO_fopen(p, \"rb\"); int fd = __open64(p, O_RDONLY | O_CLOEXEC); }", false},
      {"src/x/a.cpp", "void F(){ std::FILE* f = std::fopen(\"/proc/self/statm\", \"r\"); }", false},
      {"src/x/a.cpp", "void F(){ p.save(); }", false},
      {"src/x/a.cpp", "/* ::rename(a, b); */ void F(){}", false},
      {"src/x/a.cpp", "void F(){ Say(\"// ofstream\"); Say(\"rename(a, b)\"); }", false},
      {"src/x/a.cpp", "#include <fstream>\nvoid F(){}", false},
      {"src/x/a.cpp", "void F(){ Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC)); }", false},
      {"src/x/a.cpp", "void F(){ const int devNull = ::open(\"/dev/null\", O_RDWR | O_CLOEXEC); }", false},
      {"src/x/a.cpp", "void F(){ QImage part = img.copy(0, 0, w, h); std::copy(a.begin(), a.end(), b); }", false},
      {"src/x/a.cpp", "void WriteXSetLine(const std::string& setName, bool truncate);", false},
      {"src/x/a.cpp", "void F(TLink* link){ if (link) link->Go(); }", false},
      {"src/x/a.cpp", "void F(bool open){ Show(open); bool truncate = open ? x : y; Keep(truncate, open); }", false},
      {"src/x/a.cpp", "void F(){ unsigned long a = 0, utime = 0; std::sscanf(p, \"%lu %lu\", &a, &utime); }", false},
      {"src/x/a.cpp", "void F(){ std::error_code ec1, ec2; bool newer = fs::last_write_time(a, ec1) > fs::last_write_time(b, ec2); }", false},
      {"src/x/a.cpp", "void F(){ auto op = fopenX; int n = renamed; Go(linked); }", false},
      {"src/x/a.cpp", "void F(){ resize(900, 650); w->resize(w2, h); lines.resize(3); s.resize(n, ' '); }", false},
      {"src/x/a.cpp", "void F(){ if (QFile::exists(p)) v.size(); std::string path = QFile::decodeName(n); path.resize(4); }", false},
      {"src/x/a.cpp", "void F(){ std::error_code ec; auto t = fs::last_write_time(p, ec); t = fs::last_write_time(p); }", false},
      {"src/x/a.cpp", "// auto op = fopen;\nvoid F(){ Say(\"QFile::resize(name, 0)\"); }", false},
      {"src/x/a.cpp", "#define MODE(m) #m\nvoid F(){ FILE* f = fopen(p, MODE(r)); }", false},
      {"src/x/a.cpp", "%:define MODE(m) %:m\nvoid F(){ FILE* f = fopen(p, MODE(r)); }", false},
      {"src/x/a.cpp", "void F(){ FILE* f = fopen(p, \"r\\\nb\"); }", false},
      {"src/x/a.cpp", "// fopen(p, \"w\") \\\n FILE* f = fopen(p, \"w\");\nvoid F(){}", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!WritesAround(c.file, c.code).empty(), c.caught) << c.file << ": " << c.code;
}

// A macro defined in one source (a header) and used in another: the check
// reads the macros of every source with it.
TEST(UserFileDoor, AMacroOfAnotherSourceIsReadWhereItIsUsed) {
  struct Case {
    const char* header;
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"#define OUT(p) ::truncate(p, 0)", "#include \"m.h\"\nvoid F(){ OUT(name); }", true},
      {"#define MOVE ::rename", "void F(){ MOVE(a, b); }", true},
      {"#define WMODE \"w\"", "void F(){ FILE* f = fopen(p, WMODE); }", true},
      {"#define CALL(a, b) a##b", "void F(){ FILE* f = CALL(fo, pen)(p, \"w\"); }", true},
      {"#define RMODE \"r\"", "void F(){ FILE* f = fopen(p, RMODE); }", false},
      {"#define OUT(p) Log(p)", "void F(){ OUT(name); }", false},
  };
  for (const Case& c : cases) {
    const kx::testutil::Macros shared = kx::testutil::MacrosOf({{"src/x/m.h", c.header}});
    EXPECT_EQ(!WritesAround("src/x/a.cpp", c.code, shared).empty(), c.caught) << c.header << " | " << c.code;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
