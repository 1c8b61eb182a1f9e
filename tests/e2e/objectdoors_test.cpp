// What the built objects of the programs and their libraries call, as their
// symbols say (nm), whatever the source looked like: only the launcher's
// object starts a process, and only the objects of the save door and of the
// few units listed with their reason rename, link, truncate, save through
// Qt's own writers, or set a file's mode, owner, attributes or dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
namespace testutil = kx::testutil;

struct Symbol {
  const char* name;  // a C function, or the start of a demangled name ("QProcess::")
  const char* door;  // "process" or "write"
};

const Symbol kSymbols[] = {
    {"fork", "process"},         {"vfork", "process"},        {"clone", "process"},
    {"clone3", "process"},       {"execv", "process"},        {"execve", "process"},
    {"execvp", "process"},       {"execvpe", "process"},      {"execl", "process"},
    {"execle", "process"},       {"execlp", "process"},       {"fexecve", "process"},
    {"execveat", "process"},     {"posix_spawn", "process"},  {"posix_spawnp", "process"},
    {"system", "process"},       {"popen", "process"},        {"wordexp", "process"},
    {"syscall", "process"},      {"QProcess::", "process"},   {"QDesktopServices::", "process"},
    {"forkpty", "process"},      {"_Fork", "process"},        {"daemon", "process"},
    // a function found by its name at run time: dlsym(RTLD_DEFAULT, "system")
    {"dlsym", "process"},        {"dlvsym", "process"},       {"dlopen", "process"},
    {"dlmopen", "process"},      {"QLibrary::", "process"},   {"QPluginLoader::", "process"},
    // the C library's own names of the same
    {"_IO_popen", "process"},    {"__fork", "process"},       {"__vfork", "process"},
    {"__libc_fork", "process"},  {"__clone", "process"},      {"__execve", "process"},
    {"__libc_system", "process"},
    // and of a file opened by its name, which no code of the suite calls
    {"_IO_fopen", "write"},      {"_IO_fdopen", "write"},     {"__open", "write"},
    {"__open64", "write"},       {"__libc_open", "write"},    {"__libc_open64", "write"},
    {"__open_nocancel", "write"}, {"__open64_nocancel", "write"},
    {"QFile::moveToTrash(", "write"},
    {"rename", "write"},         {"renameat", "write"},       {"renameat2", "write"},
    {"link", "write"},           {"linkat", "write"},         {"symlink", "write"},
    {"symlinkat", "write"},      {"truncate", "write"},       {"truncate64", "write"},
    {"ftruncate", "write"},      {"ftruncate64", "write"},    {"std::filesystem::rename(", "write"},
    {"std::filesystem::copy(", "write"},       {"std::filesystem::copy_file(", "write"},
    {"std::filesystem::create_hard_link(", "write"}, {"std::filesystem::create_symlink(", "write"},
    {"std::filesystem::resize_file(", "write"}, {"std::filesystem::copy_symlink(", "write"},
    {"std::filesystem::create_directory_symlink(", "write"}, {"QFile::resize(", "write"},
    {"QFileDevice::resize(", "write"}, {"QFile::rename(", "write"}, {"QFile::copy(", "write"},
    {"QFile::link(", "write"},   {"QDir::rename(", "write"},  {"QSaveFile::", "write"},
    {"QImageWriter::", "write"}, {"QTextDocumentWriter::", "write"}, {"QSettings::", "write"},
    {"QPdfWriter::", "write"},
    // a picture saved to a file by its name; to a QIODevice* (a buffer) it is not
    {"QImage::save(QString const&", "write"}, {"QPixmap::save(QString const&", "write"},
    {"QPicture::save(QString const&", "write"},
    // a file's mode, owner, attributes or dates set by hand
    {"chmod", "write"},          {"fchmod", "write"},         {"fchmodat", "write"},
    {"chown", "write"},          {"fchown", "write"},         {"lchown", "write"},
    {"fchownat", "write"},       {"setxattr", "write"},       {"fsetxattr", "write"},
    {"lsetxattr", "write"},      {"removexattr", "write"},    {"fremovexattr", "write"},
    {"lremovexattr", "write"},   {"utimensat", "write"},      {"futimens", "write"},
    {"utimes", "write"},         {"futimes", "write"},        {"lutimes", "write"},
    {"utime", "write"},          {"std::filesystem::permissions(", "write"},
    {"QFile::setPermissions(", "write"}, {"QFileDevice::setPermissions(", "write"},
    {"QFileDevice::setFileTime(", "write"},
    // the setter; the reader takes a path alone
    {"std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::chrono::time_point", "write"},
};

// The objects that may refer to them, each with why. To add one: the
// source file of the object, the symbol as listed above, the reason.
struct Allowed {
  const char* source;
  const char* symbol;  // "*": every symbol of its door
  const char* reason;
};
const Allowed kAllowed[] = {
    {"src/platform/process.cpp", "*", "the launcher"},
    {"src/platform/userfile.cpp", "*", "the save door"},
    {"src/platform/stagedfile.cpp", "linkat", "the door's backup: a second name of the old file"},
    {"src/platform/zipfile.cpp", "rename", "puts each whole extracted file in place from its staging folder"},
    {"src/subs/runtime.cpp", "rename", "the console programs' units: a staged file put in place"},
    {"src/subs/runtime.cpp", "renameat2", "a held unit takes its name without replacing a file"},
    {"src/subs/runtime.cpp", "link", "a held unit takes its name without replacing a file"},
    {"src/subs/runtime.cpp", "ftruncate", "a unit's own staged file, cut back to where it is rewritten"},
    {"src/subs/rtcommit.cpp", "renameat", "the console programs' commit: every staged file in place, or none"},
    {"src/subs/rtcommit.cpp", "renameat2", "the console programs' commit keeps the old file as its backup"},
    {"src/subs/rtcommit.cpp", "linkat", "the console programs' commit keeps the old file as its backup"},
    {"src/subs/rtcommit.cpp", "ftruncate", "the console programs' commit of a file written in place: cut to the new length"},
    {"src/foundations/oneinst.cpp", "ftruncate", "the single-instance lock file, rewritten with the owner's id"},
    {"src/platform/batchrun.cpp", "ftruncate", "a heading of the batch's own error file taken away when its program said nothing"},
    {"samples/morlane/gen/makesample.cpp", "std::filesystem::copy_file(", "the build's generator of the sample program folder"},
    {"samples/morlane/gen/makesample.cpp",
     "std::filesystem::last_write_time(std::filesystem::__cxx11::path const&, std::chrono::time_point",
     "the build's generator dates the sample program folder's files"},
    {"src/platform/stagedfile.cpp", "fchmod", "the door's backup of a file it replaces"},
    {"src/platform/stagedfile.cpp", "futimens", "the door's backup of a file it replaces keeps its dates"},
    {"src/platform/zipfile.cpp", "chmod", "its own staging folder, made searchable"},
    {"src/platform/zipfile.cpp", "futimens", "each extracted file gets its date in the archive, in its staging folder"},
    {"src/foundations/oneinst.cpp", "fchmod", "the folder lock, writable by every writer of the folder"},
    {"src/frontend/guards.cpp", "futimens", "dates the model's files: nothing is written"},
    {"src/subs/runtime.cpp", "fchmod", "a console output new to its place gets the umask's mode, as any new file"},
    {"src/subs/rtcommit.cpp", "fchmod", "the console programs' commit: every staged file in place, or none"},
};

// The symbols an object refers to but does not define, demangled.
std::vector<std::string> Undefined(const std::string& object) {
  std::vector<std::string> out;
  const std::string cmd = "nm -C -u '" + object + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[8192];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
    const auto u = l.find(" U ");
    if (u != std::string::npos) out.push_back(l.substr(u + 3));
  }
  ::pclose(p);
  return out;
}

// The name without a C symbol's version ("rename@GLIBC_2.2.5"); a name with
// "(" or ending in "::" is the start of the demangled one.
bool Names(const std::string& undefined, const std::string& name) {
  if (name.back() == ':' || name.find('(') != std::string::npos) return undefined.rfind(name, 0) == 0;
  return undefined == name || undefined.rfind(name + "@", 0) == 0;
}

// "source: symbol (door)" of each reference outside the allowed objects;
// source names the object by its source file.
std::vector<std::string> ReferencesAround(const std::string& source, const std::string& object) {
  std::vector<std::string> found;
  for (const std::string& u : Undefined(object)) {
    for (const Symbol& s : kSymbols) {
      if (!Names(u, s.name)) continue;
      bool allowed = false;
      for (const Allowed& a : kAllowed)
        allowed = allowed || (source == a.source && (std::string(a.symbol) == "*" || std::string(a.symbol) == s.name));
      if (!allowed) found.push_back(source + ": " + u + " (" + s.door + ")");
    }
  }
  return found;
}

// The sources a library's unit of several files compiles (kx_units in
// cmake/KxHelpers.cmake: <dir>/<target>_units/unit_<n>.cxx includes each by
// its path from the unit's folder), relative to the source tree.
std::vector<std::string> UnitSources(const fs::path& unit, const fs::path& tree) {
  std::vector<std::string> sources;
  std::istringstream in(testutil::ReadAll(unit.string()));
  for (std::string line; std::getline(in, line);) {
    const auto open = line.find("#include \"");
    if (open == std::string::npos) continue;
    const auto start = open + 10, end = line.find('"', start);
    if (end == std::string::npos) continue;
    const fs::path included = (unit.parent_path() / line.substr(start, end - start)).lexically_normal();
    sources.push_back(included.lexically_relative(tree).generic_string());
  }
  return sources;
}

// The objects of the programs and their libraries, each with the sources it
// was compiled from: <binary>/<dir>/CMakeFiles/<target>.dir/<file>.o is
// <dir>/<file>; a unit's object holds the files its source includes, and no
// allowance covers it, so that an allowed call stays in its own file's object.
struct Object {
  std::string source;  // the source, or the unit's files, as a finding names it
  std::vector<std::string> sources;
  std::string path;
};
std::vector<Object> Objects(const fs::path& bin = KX_BINARY_DIR,
                            const fs::path& tree = fs::path(KX_FIXTURES_DIR).parent_path().parent_path()) {
  std::vector<Object> objects;
  for (const char* top : {"src", "apps"}) {
    if (!fs::is_directory(bin / top)) continue;
    for (const auto& e : fs::recursive_directory_iterator(bin / top)) {
      const std::string p = e.path().generic_string();
      if (!e.is_regular_file() || e.path().extension() != ".o") continue;
      const auto cm = p.find("/CMakeFiles/");
      const auto dir = p.find(".dir/", cm);
      if (cm == std::string::npos || dir == std::string::npos) continue;
      std::string file = p.substr(dir + 5);
      file = file.substr(0, file.size() - 2);  // less ".o"
      if (file.find("_autogen/") != std::string::npos) continue;  // moc's
      // a unit: <dir>/CMakeFiles/<target>.dir/<target>_units/unit_<n>.cxx.o of <dir>/<target>_units/unit_<n>.cxx
      const fs::path unitFile(file);
      if (unitFile.extension() == ".cxx" && unitFile.parent_path().filename().string().ends_with("_units")) {
        Object o{"", UnitSources(fs::path(p.substr(0, cm)) / unitFile, tree), p};
        for (const std::string& s : o.sources) o.source += (o.source.empty() ? "" : ", ") + s;
        o.source = "the unit of " + o.source;
        objects.push_back(o);
        continue;
      }
      // a source outside the folder is named with "__" for ".."
      std::string rel = fs::path(p.substr(0, cm)).lexically_relative(bin).generic_string() + "/" + file;
      for (std::size_t up; (up = rel.find("/__/")) != std::string::npos;) rel.replace(up, 4, "/../");
      rel = fs::path(rel).lexically_normal().generic_string();
      objects.push_back({rel, {rel}, p});
    }
  }
  return objects;
}

TEST(ObjectDoors, OnlyTheDoorsObjectsCallWhatTheyGuard) {
  std::vector<std::string> found;
  std::set<std::string> seen;
  bool launcherSeen = false;
  for (const Object& o : Objects()) {
    seen.insert(o.sources.begin(), o.sources.end());
    for (const std::string& f : ReferencesAround(o.source, o.path)) found.push_back(f);
    if (o.source == "src/platform/process.cpp")
      launcherSeen = !ReferencesAround("src/x/process.cpp", o.path).empty();
  }
  EXPECT_GT(seen.size(), 200u) << "the programs' objects were not found under " << KX_BINARY_DIR;
  EXPECT_TRUE(launcherSeen) << "the launcher's object starts processes, and nm must show it";
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "go through the launcher or the save door, or allow the object with its reason "
                                "(and build its file alone: ALONE in its kx_library):\n"
                             << all;
}

// Planted ways around the doors, each compiled into an object of its own:
// however the source hides the call, the object names it.
TEST(ObjectDoors, EveryPlantedCallIsSeenInItsObject) {
  struct Case {
    const char* source;
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"src/x/a.cpp", "#include <cstdlib>\nint F(const char* c) { return (std::system)(c); }", true},
      {"src/x/a.cpp", "#include <cstdlib>\nint (*run)(const char*) = &std::system;", true},
      {"src/x/a.cpp", "#include <cstdio>\n#define RUN popen\nFILE* F(const char* c) { return RUN(c, \"r\"); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\n#include <sys/syscall.h>\nlong F() { return syscall(SYS_fork); }", true},
      {"src/x/a.cpp", "class QProcess { public: QProcess(); };\nusing P = QProcess;\nvoid F() { P p; }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nint F(char* const* a) { return execv(a[0], a); }", true},
      {"src/x/a.cpp", "#include <cstdio>\nint F(const char* a, const char* b) { return std::rename(a, b); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nint F(const char* a, const char* b) { unlink(b); return link(a, b); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nint F(const char* a) { return truncate(a, 0); }", true},
      {"src/x/a.cpp", "#include <filesystem>\nvoid F(const std::filesystem::path& a, const std::filesystem::path& b) { std::filesystem::copy(a, b); }", true},
      {"src/x/a.cpp", "class QSettings { public: QSettings(); };\nvoid F() { QSettings s; }", true},
      // a function taken as a value, without "&"
      {"src/x/a.cpp", "#include <cstdlib>\nauto run = ::system;", true},
      {"src/x/a.cpp", "#include <cstdio>\ndecltype(&popen) p = popen;", true},
      {"src/x/a.cpp", "#include <cstdlib>\n#include <functional>\nstd::function<int(const char*)> f = std::system;", true},
      {"src/x/a.cpp", "#include <unistd.h>\nauto f = fork;", true},
      {"src/x/a.cpp", "#include <cstdio>\nint (*r)(const char*, const char*) = rename;", true},
      {"src/x/a.cpp", "#include <filesystem>\nvoid (*r)(const std::filesystem::path&, const std::filesystem::path&) = std::filesystem::rename;", true},
      // a file cut back: Qt's static resize, and a file object's own
      {"src/x/a.cpp", "class QString;\nclass QFile { public: static bool resize(const QString& n, long long s); };\n"
                      "bool F(const QString& n) { return QFile::resize(n, 0); }", true},
      {"src/x/a.cpp", "class QFile { public: QFile(); virtual ~QFile(); virtual bool resize(long long s); };\n"
                      "bool F() { QFile f; return f.resize(0); }", true},
      {"src/x/a.cpp", "#include <filesystem>\nvoid F(const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); }", true},
      {"src/x/a.cpp", "#include <pty.h>\nint F(int* m) { return forkpty(m, nullptr, nullptr, nullptr); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nint F() { return daemon(0, 0); }", true},
      // a function looked up by its name
      {"src/x/a.cpp", "#include <dlfcn.h>\nvoid* F() { return dlsym(RTLD_DEFAULT, \"sys\" \"tem\"); }", true},
      {"src/x/a.cpp", "#include <dlfcn.h>\nvoid* F(void* h) { return dlvsym(h, \"execv\", \"GLIBC_2.2.5\"); }", true},
      {"src/x/a.cpp", "#include <dlfcn.h>\nvoid* F() { return dlopen(\"libc.so.6\", RTLD_NOW); }", true},
      {"src/x/a.cpp", "class QString;\nclass QLibrary { public: static void* resolve(const QString& l, const char* s); };\n"
                      "void* F(const QString& l) { return QLibrary::resolve(l, \"system\"); }", true},
      // the C library's own names
      {"src/x/a.cpp", "#include <cstdio>\nextern \"C\" FILE* _IO_popen(const char*, const char*);\n"
                      "FILE* F(const char* c) { return _IO_popen(c, \"r\"); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nextern \"C\" pid_t __fork();\npid_t F() { return __fork(); }", true},
      {"src/x/a.cpp", "#include <unistd.h>\nextern \"C\" pid_t __vfork();\npid_t F() { return __vfork(); }", true},
      {"src/x/a.cpp", "#include <cstdio>\nextern \"C\" FILE* _IO_fopen(const char*, const char*);\n"
                      "FILE* F(const char* p) { return _IO_fopen(p, \"w\"); }", true},
      {"src/x/a.cpp", "extern \"C\" int __open64(const char*, int, ...);\nint F(const char* p) { return __open64(p, 01101, 0600); }", true},
      {"src/x/a.cpp", "extern \"C\" int __open(const char*, int, ...);\nint F(const char* p) { return __open(p, 01101, 0600); }", true},
      {"src/x/a.cpp", "class QString;\nclass QFile { public: static bool moveToTrash(const QString& n, QString* t = nullptr); };\n"
                      "bool F(const QString& n) { return QFile::moveToTrash(n); }", true},
      // a file opened to read through the C library's usual names is no write
      {"src/x/a.cpp", "#include <fcntl.h>\nint F(const char* p) { return open(p, O_RDONLY); }", false},
      // a picture saved to a file's name, however the call is spelled; to a buffer it is no file
      {"src/x/a.cpp", "class QString;\nclass QIODevice;\n"
                      "class QImage { public: bool save(const QString& n, const char* f = nullptr, int q = -1) const;"
                      " bool save(QIODevice* d, const char* f = nullptr, int q = -1) const; };\n"
                      "bool (QImage::*G())(const QString&, const char*, int) const { return &QImage::save; }", true},
      {"src/x/a.cpp", "#include <functional>\nclass QString;\n"
                      "class QPixmap { public: bool save(const QString& n, const char* f = nullptr, int q = -1) const; };\n"
                      "bool F(const QPixmap& p, const QString& n) { return std::invoke(&QPixmap::save, p, n, \"PNG\", -1); }", true},
      {"src/x/a.cpp", "class QString;\nclass QPicture { public: bool save(const QString& n, const char* f = nullptr); };\n"
                      "bool F(QPicture& p, const QString& n) { return p.save(n); }", true},
      {"src/x/a.cpp", "class QIODevice;\n"
                      "class QImage { public: bool save(QIODevice* d, const char* f = nullptr, int q = -1) const; };\n"
                      "bool F(const QImage& i, QIODevice* d) { return i.save(d, \"PNG\"); }", false},
      // a file's mode or dates set by hand
      {"src/x/a.cpp", "#include <sys/stat.h>\nint F(const char* p) { return chmod(p, 0600); }", true},
      {"src/x/a.cpp", "#include <fcntl.h>\n#include <sys/stat.h>\nint F(const char* p, const timespec* t) { return utimensat(AT_FDCWD, p, t, 0); }", true},
      {"src/x/a.cpp", "#include <filesystem>\nvoid F(const std::filesystem::path& p, std::filesystem::file_time_type t) { std::filesystem::last_write_time(p, t); }", true},
      {"src/x/a.cpp", "#include <filesystem>\nauto F(const std::filesystem::path& p) { return std::filesystem::last_write_time(p); }", false},
      {"src/platform/userfile2.cpp", "#include <cstdio>\nint F(const char* a, const char* b) { return ::rename(a, b); }", true},
      {"src/subs/runtime.cpp", "#include <cstdio>\n#include <cstdlib>\nint F(const char* a) { return std::system(a); }", true},
      {"src/platform/userfile.cpp", "#include <cstdio>\nint F(const char* a, const char* b) { return ::rename(a, b); }", false},
      {"src/x/a.cpp", "#include <cstdio>\nint F(const char* a) { return std::remove(a); }", false},
      {"src/x/a.cpp", "class QWidget { public: void resize(int w, int h); };\nvoid F(QWidget& w) { w.resize(900, 650); }", false},
      {"src/x/a.cpp", "#include <vector>\nvoid F(std::vector<int>& v) { v.resize(3); }", false},
  };
  testutil::TempFolder dir("objdoors");
  ASSERT_TRUE(dir.Ok());
  for (const Case& c : cases) {
    const std::string src = dir.File("a.cpp"), obj = dir.File("a.o");
    testutil::WriteAll(src, c.code);
    fs::remove(obj);
    const std::string cmd = std::string(KX_CXX) + " -std=c++20 -O2 -c '" + src + "' -o '" + obj + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.code;
    EXPECT_EQ(!ReferencesAround(c.source, obj).empty(), c.caught) << c.source << ": " << c.code;
  }
}

// A door's file compiled in a unit with others is no door: the unit's object
// is named by its files and no allowance covers it; the door's own object is.
TEST(ObjectDoors, AUnitHoldingADoorsFileIsNotTheDoor) {
  testutil::TempFolder dir("objunit");
  ASSERT_TRUE(dir.Ok());
  const fs::path tree = dir.Path(), bin = tree / "build";
  const fs::path door = tree / "src/platform/userfile.cpp", other = tree / "src/x/other.cpp";
  const fs::path unitDir = bin / "src/x/kx_x_units", unitObjDir = bin / "src/x/CMakeFiles/kx_x.dir/kx_x_units",
                 aloneDir = bin / "src/platform/CMakeFiles/kx_platform.dir";
  for (const fs::path& d : {door.parent_path(), other.parent_path(), unitDir, unitObjDir, aloneDir})
    fs::create_directories(d);
  testutil::WriteAll(door.string(), "#include <cstdio>\nint F(const char* a, const char* b) { return ::rename(a, b); }\n");
  testutil::WriteAll(other.string(), "int G() { return 1; }\n");
  testutil::WriteAll((unitDir / "unit_0.cxx").string(), "/* kx_x: files compiled together (kx_units) */\n"
                                                        "#include \"../../../../src/platform/userfile.cpp\"\n"
                                                        "#include \"../../../../src/x/other.cpp\"\n");
  for (const auto& [src, obj] : {std::pair{unitDir / "unit_0.cxx", unitObjDir / "unit_0.cxx.o"},
                                 std::pair{door, aloneDir / "userfile.cpp.o"}}) {
    const std::string cmd = std::string(KX_CXX) + " -std=c++20 -O2 -c '" + src.string() + "' -o '" + obj.string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::map<std::string, std::vector<std::string>> found;
  for (const Object& o : Objects(bin, tree)) found[o.source] = ReferencesAround(o.source, o.path);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found["src/platform/userfile.cpp"].empty());
  const auto& unit = found["the unit of src/platform/userfile.cpp, src/x/other.cpp"];
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_EQ(unit[0].rfind("the unit of src/platform/userfile.cpp, src/x/other.cpp: rename", 0), 0u) << unit[0];
}

}  // namespace
