// What every object of the build tree calls, as its symbols say (nm),
// whatever the source looked like: only the doors' objects (and those of the
// folders) that cmake/KxDoors.cmake lists make the calls it guards. The same
// lists make the compiler refuse those calls elsewhere (build/kxdoors.h);
// this backs it where a source gets around the compiler, and covers what no
// header can declare deprecated (Qt's writers, std::filesystem's, the C
// library's own names).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/sourcecode.h"
#include "support/testutil.h"
#include "support/treecompile.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
namespace testutil = kx::testutil;

// The lines of one of the lists cmake/KxDoors.cmake writes, split at tabs.
std::vector<std::vector<std::string>> DoorList(const char* name) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(testutil::ReadAll(std::string(KX_BINARY_DIR) + "/" + name));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, '\t');) row.push_back(f);
    if (row.size() >= 2) rows.push_back(row);
  }
  return rows;
}

struct Symbol {
  std::string name;  // a C function, or the start of a demangled name ("QProcess::")
  std::string door;  // "process", "open" or "write"
};
const std::vector<Symbol>& Guarded() {
  static const std::vector<Symbol> symbols = [] {
    std::vector<Symbol> out;
    for (const auto& row : DoorList("kxdoors_guarded.txt")) out.push_back({row[0], row[1]});
    return out;
  }();
  return symbols;
}

// A door: a source file, or a folder ("tests/"), and the calls it may make
// (doors or single calls).
struct Allowed {
  std::string path;
  std::set<std::string> calls;
};
const std::vector<Allowed>& Doors() {
  static const std::vector<Allowed> doors = [] {
    std::vector<Allowed> out;
    for (const auto& row : DoorList("kxdoors_allowed.txt")) {
      Allowed a{row[0], {}};
      std::istringstream calls(row[1]);
      for (std::string c; calls >> c;) a.calls.insert(c);
      out.push_back(a);
    }
    return out;
  }();
  return doors;
}

// Whether the source may make the call; a folder's door covers every file
// below it, a file's only the file.
bool MayCall(const std::string& source, const Symbol& s) {
  for (const Allowed& a : Doors()) {
    const bool folder = a.path.back() == '/';
    if (folder ? source.rfind(a.path, 0) != 0 : source != a.path) continue;
    if (a.calls.count(s.door) || a.calls.count(s.name)) return true;
  }
  return false;
}
bool FolderMayCall(const std::string& source, const Symbol& s) {
  for (const Allowed& a : Doors())
    if (a.path.back() == '/' && source.rfind(a.path, 0) == 0 && (a.calls.count(s.door) || a.calls.count(s.name)))
      return true;
  return false;
}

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
    // a weak reference ("w", "v") calls what it names as well once linked
    for (const char* kind : {" U ", " w ", " v "})
      if (const auto u = l.find(kind); u != std::string::npos) {
        out.push_back(l.substr(u + 3));
        break;
      }
  }
  ::pclose(p);
  return out;
}

// The name without a C symbol's version ("rename@GLIBC_2.2.5"); a name with
// "(" or ending in "::" or "<" (a template's every instance) is the start of
// the demangled one.
bool Names(const std::string& undefined, const std::string& name) {
  if (name.back() == ':' || name.back() == '<' || name.find('(') != std::string::npos)
    return undefined.rfind(name, 0) == 0;
  return undefined == name || undefined.rfind(name + "@", 0) == 0;
}

// The output of a command, by lines.
std::vector<std::string> OutputLines(const std::string& cmd) {
  std::vector<std::string> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::string text;
  char buf[8192];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  ::pclose(p);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A file a line table names, as the tree names it: the build writes them
// from the tree's top (-ffile-prefix-map), a unit's with the climb out of
// its folder, which a relative build folder leaves a few parts too long.
std::string TreeName(const std::string& file, const fs::path& tree) {
  fs::path p = fs::path(file).lexically_normal();
  if (p.is_absolute()) {
    const fs::path rel = p.lexically_relative(tree);
    return rel.empty() || *rel.begin() == ".." ? p.generic_string() : rel.generic_string();
  }
  for (fs::path rest = p; !rest.empty();) {
    if (fs::is_regular_file(tree / rest)) return rest.generic_string();
    fs::path shorter;
    for (auto part = std::next(rest.begin()); part != rest.end(); ++part) shorter /= *part;
    rest = shorter;
  }
  return p.generic_string();
}

// "file:line" of each call of the symbol in the object's code, as its
// relocations and line table tell (objdump, addr2line): in a unit of
// several files the one that made the call. Of code inlined from headers,
// the innermost that is no system header's. None where the object has no
// line table or the reference is no call from code (a table of pointers).
std::vector<std::string> CallSites(const std::string& object, const std::string& symbol,
                                   const fs::path& tree = KX_SOURCE_DIR) {
  std::map<std::string, std::vector<std::string>> offsets;  // by section
  std::string section;
  for (const std::string& l : OutputLines("objdump -r -C '" + object + "' 2>/dev/null")) {
    if (l.rfind("RELOCATION RECORDS FOR [", 0) == 0) {
      section = l.substr(24, l.find(']') - 24);
      continue;
    }
    if (!section.starts_with(".text")) continue;
    std::istringstream fields(l);
    std::string offset, type;
    if (!(fields >> offset >> type)) continue;
    std::string target;
    std::getline(fields >> std::ws, target);
    // less the addend ("-0x0000000000000004")
    if (const auto a = target.find_last_of("+-"); a != std::string::npos && target.compare(a + 1, 2, "0x") == 0)
      target.erase(a);
    if (target == symbol || target.rfind(symbol + "@", 0) == 0) offsets[section].push_back("0x" + offset);
  }
  std::vector<std::string> sites;
  for (const auto& [sec, at] : offsets) {
    std::string cmd = "addr2line -a -i -e '" + object + "' -j '" + sec + "'";
    for (const std::string& a : at) cmd += " " + a;
    std::vector<std::vector<std::string>> chains;  // each address's frames, innermost first
    for (const std::string& l : OutputLines(cmd + " 2>/dev/null")) {
      if (l.rfind("0x", 0) == 0) {
        chains.emplace_back();
      } else if (!chains.empty() && l.rfind("??", 0) != 0 && !l.ends_with(":0") && !l.ends_with(":?")) {
        chains.back().push_back(l);
      }
    }
    for (const auto& chain : chains) {
      if (chain.empty()) continue;
      std::string frame = chain.back();
      for (const std::string& f : chain)
        if (f.rfind("/usr/", 0) != 0) {
          frame = f;
          break;
        }
      // "file:line", and perhaps " (discriminator n)"
      if (const auto d = frame.find(" ("); d != std::string::npos) frame.erase(d);
      const auto colon = frame.rfind(':');
      const std::string site = TreeName(frame.substr(0, colon), tree) + frame.substr(colon);
      if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
    }
  }
  return sites;
}

// "source: symbol (door)" of each reference outside the doors, source the
// file and line of the call where the object's line table tells them, else
// the object's source file. A unit's object (several files) is allowed
// a call only where a door folder holds all its files: a door's file
// compiled with others is no door.
std::vector<std::string> ReferencesAround(const std::string& source, const std::vector<std::string>& sources,
                                          const std::string& object) {
  std::vector<std::string> found;
  for (const std::string& u : Undefined(object)) {
    for (const Symbol& s : Guarded()) {
      if (!Names(u, s.name)) continue;
      bool allowed = !sources.empty();
      for (const std::string& f : sources) allowed = allowed && (sources.size() == 1 ? MayCall(f, s) : FolderMayCall(f, s));
      if (allowed) continue;
      // the file and line of each call where the object tells them
      const std::vector<std::string> sites = CallSites(object, u);
      // a header's door: every call lies in it
      bool inDoors = !sites.empty();
      for (const std::string& at : sites) {
        const std::string file = at.substr(0, at.rfind(':'));
        inDoors = inDoors && file.ends_with(".h") && MayCall(file, s);
      }
      if (inDoors) continue;
      if (sites.empty()) found.push_back(source + ": " + u + " (" + s.door + ")");
      for (const std::string& at : sites) found.push_back(at + ": " + u + " (" + s.door + ")");
    }
  }
  return found;
}
std::vector<std::string> ReferencesAround(const std::string& source, const std::string& object) {
  return ReferencesAround(source, {source}, object);
}

// The sources a unit of several files compiles (kx_units in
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
    // a test file's unit names its headers too, before the file
    if (!line.substr(start, end - start).ends_with(".cpp")) continue;
    const fs::path included = (unit.parent_path() / line.substr(start, end - start)).lexically_normal();
    sources.push_back(included.lexically_relative(tree).generic_string());
  }
  return sources;
}

// Every object of the build tree, each with the sources it was compiled
// from: <binary>/<dir>/CMakeFiles/<target>.dir/<file>.o is <dir>/<file>; a
// unit's object holds the files its source includes. An object elsewhere is
// named by its place in the build tree, which no door covers.
struct Object {
  std::string source;  // the source, or the unit's files, as a finding names it
  std::vector<std::string> sources;
  std::string path;
};
// The objects the build makes, as its ninja file names them (empty when the
// tree has none): an object it no longer makes (a target since renamed, an
// older way of compiling) is in no program, and no finding.
std::set<std::string> BuiltObjects(const fs::path& bin) {
  std::set<std::string> built;
  std::ifstream in(bin / "build.ninja");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("build ", 0) != 0) continue;
    std::string path;
    std::size_t i = 6;
    for (; i < line.size() && line[i] != ':' && line[i] != ' '; ++i) {
      if (line[i] == '$' && i + 1 < line.size()) ++i;  // "$ ", "$:", "$$"
      path += line[i];
    }
    if (path.ends_with(".o")) built.insert((bin / path).lexically_normal().generic_string());
  }
  return built;
}

std::vector<Object> Objects(const fs::path& bin = KX_BINARY_DIR, const fs::path& tree = KX_SOURCE_DIR) {
  std::vector<Object> objects;
  const std::set<std::string> built = BuiltObjects(bin);
  for (auto it = fs::recursive_directory_iterator(bin, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string p = it->path().generic_string();
    // the run's own folders hold what tests make, not what the build made
    if (it->is_directory() && (it->path().filename() == "testtmp" || it->path().filename() == "testfonts")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".o") continue;
    if (!built.empty() && !built.contains(it->path().lexically_normal().generic_string())) continue;
    const auto cm = p.find("/CMakeFiles/");
    const auto dir = cm == std::string::npos ? cm : p.find(".dir/", cm);
    if (dir == std::string::npos) {
      const std::string rel = "build:" + it->path().lexically_relative(bin).generic_string();
      objects.push_back({rel, {rel}, p});
      continue;
    }
    std::string file = p.substr(dir + 5);
    file = file.substr(0, file.size() - 2);  // less ".o"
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
    if (rel.rfind("./", 0) == 0) rel = rel.substr(2);
    // moc's and other generated sources lie in the build tree
    if (file.find("_autogen/") != std::string::npos || !fs::exists(tree / rel)) rel = "build:" + rel;
    objects.push_back({rel, {rel}, p});
  }
  return objects;
}

TEST(ObjectDoors, OnlyTheDoorsObjectsCallWhatTheyGuard) {
  std::vector<std::string> found;
  std::set<std::string> seen;
  bool launcherSeen = false;
  for (const Object& o : Objects()) {
    seen.insert(o.sources.begin(), o.sources.end());
    for (const std::string& f : ReferencesAround(o.source, o.sources, o.path)) found.push_back(f);
    if (o.source == "src/platform/process.cpp")
      launcherSeen = !ReferencesAround("src/x/process.cpp", o.path).empty();
  }
  EXPECT_GT(seen.size(), 200u) << "the programs' objects were not found under " << KX_BINARY_DIR;
  EXPECT_TRUE(launcherSeen) << "the launcher's object starts processes, and nm must show it";
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "go through the launcher, the read door, the save door or the creation door, or list the file as a "
                                "door with its reason in cmake/KxDoors.cmake:\n"
                             << all;
}

// Planted ways around the doors, each compiled into an object of its own:
// however the source hides the call, the object names it.
TEST(ObjectDoors, EveryPlantedCallIsSeenInItsObject) {
  struct Case {
    const char* source;
    const char* code;
    bool caught;
    const char* optimise = "-O2";
    const char* named = nullptr;  // the file and line its finding names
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
      // Qt's ways to start a process, which no header of the tree marks
      {"src/x/a.cpp", "class QUrl;\nclass QDesktopServices { public: static bool openUrl(const QUrl& u); };\n"
                      "using Desk = QDesktopServices;\nbool F(const QUrl& u) { return Desk::openUrl(u); }", true},
      {"src/x/a.cpp", "class QPluginLoader { public: QPluginLoader(); void* instance(); };\n"
                      "void* F() { QPluginLoader l; return l.instance(); }", true},
      {"src/x/a.cpp", "class QString;\nclass QStringList;\nclass QProcess { public: static bool startDetached("
                      "const QString& p, const QStringList& a, const QString& d, long long* pid); };\n"
                      "auto F() { return &QProcess::startDetached; }", true},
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
      // a weak reference under a name of its own
      {"src/x/a.cpp", "static int Mv(const char*, const char*) __attribute__((weakref(\"rename\")));\n"
                      "int F(const char* a, const char* b) { return Mv(a, b); }", true},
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
      // a Qt file given a name or opened, whatever its mode: the read door reads it
      {"src/x/a.cpp", "class QString;\nclass QFile { public: explicit QFile(const QString& n); ~QFile(); };\n"
                      "void F(const QString& n) { QFile f(n); }", true},
      {"src/x/a.cpp", "class QString;\nclass QFile { public: QFile(); ~QFile(); void setFileName(const QString& n); };\n"
                      "void F(const QString& n) { QFile f; f.setFileName(n); }", true},
      {"src/x/a.cpp", "class QFile { public: QFile(); ~QFile(); bool open(int fd, int mode); };\n"
                      "bool F(int fd) { QFile f; return f.open(fd, 2); }", true},
      // a standard file stream, whatever its mode: at -O2 each open is its
      // filebuf's, unoptimised (the sanitizer build) the stream's own members
      {"src/x/a.cpp", "#include <fstream>\nbool F(const char* p) { std::filebuf b; return b.open(p, std::ios::in); }", true},
      // inlined from the library's header: the finding names the file and line that made it
      {"src/x/a.cpp", "#include <fstream>\nbool F(const char* p) {\n  std::ifstream in(p, std::ios::out);\n  return in.good(); }",
       true, "-O2", "a.cpp:3: "},
      {"src/x/a.cpp", "#include <fstream>\nbool F(const char* p) { std::ifstream in(p); return in.good(); }", true, "-O0"},
      {"src/x/a.cpp", "#include <fstream>\nbool F(const char* p) { std::ofstream out(p); return out.good(); }", true, "-O0"},
      {"src/x/a.cpp", "#include <fstream>\nbool F(const char* p) { std::fstream f(p, std::ios::in); return f.good(); }", true, "-O0"},
      {"src/x/a.cpp", "#include <sstream>\n#include <string>\nint F(const std::string& t) { std::istringstream in(t); int n = 0; in >> n; return n; }", false},
      // a folder made by Qt
      {"src/x/a.cpp", "class QString;\nclass QDir { public: QDir(); bool mkdir(const QString& n) const; };\n"
                      "bool F(const QString& n) { QDir d; return d.mkdir(n); }", true},
      {"src/x/a.cpp", "class QString;\nclass QDir { public: QDir(); bool mkpath(const QString& n) const; };\n"
                      "bool F(const QString& n) { QDir d; return d.mkpath(n); }", true},
      // a file opened by its name, even to read: the read door opens it
      {"src/x/a.cpp", "#include <fcntl.h>\nint F(const char* p) { return open(p, O_RDONLY); }", true},
      {"src/platform/readfile.cpp", "#include <fcntl.h>\nint F(const char* p) { return open(p, O_RDONLY); }", false},
      {"tests/x/a_test.cpp", "#include <cstdlib>\nint F(const char* c) { return std::system(c); }", false},
      {"newtop/a.cpp", "#include <cstdio>\nint F(const char* a, const char* b) { return std::rename(a, b); }", true},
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
    const std::string cmd =
        std::string(KX_CXX) + " -std=c++20 -g1 " + c.optimise + " -c '" + src + "' -o '" + obj + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.code;
    const std::vector<std::string> found = ReferencesAround(c.source, obj);
    EXPECT_EQ(!found.empty(), c.caught) << c.source << " " << c.optimise << ": " << c.code;
    if (c.named != nullptr) {
      ASSERT_FALSE(found.empty()) << c.code;
      const std::string& f = found.front();
      EXPECT_NE(f.find(c.named), std::string::npos) << f;
      EXPECT_EQ(f.find("/usr/"), std::string::npos) << f;
    }
  }
}

// A header may be a door for what only the objects tell: a call is allowed
// where the object's line table puts it in that header, and only there.
TEST(ObjectDoors, ACallLyingInADoorHeaderIsAllowedThereAlone) {
  struct Case {
    const char* header;  // the header the call lies in, as the tree names it; nullptr: the source itself
    bool caught;
  };
  const Case cases[] = {
      {nullptr, true},
      {"src/foundations/printsetup_gui.h", false},
      {"src/platform/userfile_print_gui.h", false},
      {"src/foundations/vyutil.h", true},
  };
  testutil::TempFolder dir("objheader");
  ASSERT_TRUE(dir.Ok());
  const std::string call = "class QString;\nclass QPrinter { public: void setOutputFileName(const QString& n); };\n"
                           "inline void F(QPrinter& p, const QString& n) { p.setOutputFileName(n); }\n";
  for (const Case& c : cases) {
    // The header written beside the source, its folder named as the tree's in the object's line table.
    const fs::path header = c.header != nullptr ? fs::path(c.header) : fs::path("src/x/none.h");
    testutil::WriteAll(dir.File(header.filename().string()), c.header != nullptr ? call : "");
    const std::string code = "#include \"" + header.filename().string() + "\"\n" + (c.header != nullptr ? "" : call) +
                             "void G(QPrinter& p, const QString& n) { F(p, n); }\n";
    const std::string src = dir.File("a.cpp"), obj = dir.File("a.o");
    testutil::WriteAll(src, code);
    fs::remove(obj);
    const std::string cmd = std::string(KX_CXX) + " -std=c++20 -g1 -O2 -fdebug-prefix-map='" + dir.Path() + "'='" +
                            (testutil::SourceRoot() / header.parent_path()).string() + "' -c '" + src + "' -o '" +
                            obj + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << code;
    const std::vector<std::string> found = ReferencesAround("src/x/a.cpp", obj);
    EXPECT_EQ(!found.empty(), c.caught) << (c.header != nullptr ? c.header : "the source") << "\n"
                                        << (found.empty() ? "" : found.front());
  }
}

// A door's file compiled in a unit with others is no door: the unit's object
// is named by its files and no door covers it; the door's own object is. An
// object of a library in a new top folder is checked as any other; one the
// build no longer makes (left from an older build) is in no program.
TEST(ObjectDoors, AUnitHoldingADoorsFileAndANewFoldersObjectAreRefused) {
  testutil::TempFolder dir("objunit");
  ASSERT_TRUE(dir.Ok());
  const fs::path tree = dir.Path(), bin = tree / "build";
  const fs::path door = tree / "src/platform/userfile.cpp", other = tree / "src/x/other.cpp",
                 fresh = tree / "newtop/lib/fresh.cpp";
  const fs::path unitDir = bin / "src/x/kx_x_units", unitObjDir = bin / "src/x/CMakeFiles/kx_x.dir/kx_x_units",
                 aloneDir = bin / "src/platform/CMakeFiles/kx_platform.dir",
                 freshDir = bin / "newtop/lib/CMakeFiles/kx_newtop.dir";
  for (const fs::path& d : {door.parent_path(), other.parent_path(), fresh.parent_path(), unitDir, unitObjDir,
                            aloneDir, freshDir})
    fs::create_directories(d);
  testutil::WriteAll(door.string(), "#include <cstdio>\nint F(const char* a, const char* b) { return ::rename(a, b); }\n");
  testutil::WriteAll(other.string(), "int G() { return 1; }\n");
  testutil::WriteAll(fresh.string(), "#include <cstdlib>\n#include <unistd.h>\n"
                                     "int H(const char* c) { return std::system(c); }\n"
                                     "int J(const char* a, const char* b) { return ::link(a, b); }\n");
  testutil::WriteAll((unitDir / "unit_0.cxx").string(), "/* kx_x: files compiled together (kx_units) */\n"
                                                        "#include \"../../../../src/platform/userfile.cpp\"\n"
                                                        "#include \"../../../../src/x/other.cpp\"\n");
  for (const auto& [src, obj] : {std::pair{unitDir / "unit_0.cxx", unitObjDir / "unit_0.cxx.o"},
                                 std::pair{door, aloneDir / "userfile.cpp.o"},
                                 std::pair{fresh, freshDir / "fresh.cpp.o"},
                                 std::pair{fresh, bin / "src/x/CMakeFiles/kx_x.dir/Unity/unity_0_cxx.cxx.o"}}) {
    fs::create_directories(obj.parent_path());
    const std::string cmd = std::string(KX_CXX) + " -std=c++20 -O2 -c '" + src.string() + "' -o '" + obj.string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  testutil::WriteAll((bin / "build.ninja").string(),
                     "build src/x/CMakeFiles/kx_x.dir/kx_x_units/unit_0.cxx.o: CXX_COMPILER ../src/x/kx_x_units/unit_0.cxx\n"
                     "build src/platform/CMakeFiles/kx_platform.dir/userfile.cpp.o: CXX_COMPILER ../src/platform/userfile.cpp\n"
                     "build newtop/lib/CMakeFiles/kx_newtop.dir/fresh.cpp.o: CXX_COMPILER ../newtop/lib/fresh.cpp\n");
  std::map<std::string, std::vector<std::string>> found;
  for (const Object& o : Objects(bin, tree)) found[o.source] = ReferencesAround(o.source, o.sources, o.path);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found["src/platform/userfile.cpp"].empty());
  const auto& unit = found["the unit of src/platform/userfile.cpp, src/x/other.cpp"];
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_EQ(unit[0].rfind("the unit of src/platform/userfile.cpp, src/x/other.cpp: rename", 0), 0u) << unit[0];
  std::string fromNew;
  for (const std::string& f : found["newtop/lib/fresh.cpp"]) fromNew += f + "\n";
  EXPECT_EQ(fromNew, "newtop/lib/fresh.cpp: link (write)\nnewtop/lib/fresh.cpp: system (process)\n");
}

// The door list as a configuration reads it, in a small project of planted
// doors: a door file that only some configurations build (it names the
// option that builds it) is passed over where that option is off, and must
// be compiled where it is on; a door file no target compiles, or one built
// by no option, stops the configuration.
TEST(DoorList, ADoorOfAnotherConfigurationIsPassedOverAndOneNoneBuildsStops) {
  testutil::TempFolder dir("doorlist");
  ASSERT_TRUE(dir.Ok());
  const fs::path top = dir.Path();
  fs::create_directories(top / "cmake");
  fs::copy_file(testutil::SourceRoot() / "cmake/kxdoors.h.in", top / "cmake/kxdoors.h.in");
  testutil::WriteAll((top / "built.cpp").string(), "int Built() { return 1; }\n");
  testutil::WriteAll((top / "gated.cpp").string(), "int Gated() { return 2; }\n");
  struct Case {
    const char* door;    // the planted door's line
    bool gatedBuilt;     // whether a target compiles gated.cpp when the option is on
    bool optionOn;
    const char* stops;   // nullptr: it configures
  };
  const Case cases[] = {
      {"gated.cpp|open|planted|KX_PLANTED", true, false, nullptr},
      {"gated.cpp|open|planted|KX_PLANTED", true, true, nullptr},
      {"gated.cpp|open|planted|KX_PLANTED", false, false, nullptr},
      {"gated.cpp|open|planted|KX_PLANTED", false, true, "names gated.cpp as a door, but no target compiles it"},
      {"gated.cpp|open|planted", false, false, "names gated.cpp as a door, but no target compiles it"},
      {"gated.cpp|open|planted|KX_NO_SUCH", false, false, "builds gated.cpp with KX_NO_SUCH, which is no option"},
  };
  int n = 0;
  for (const Case& c : cases) {
    testutil::WriteAll((top / "CMakeLists.txt").string(),
                       std::string("cmake_minimum_required(VERSION 3.25)\nproject(planted LANGUAGES CXX)\n"
                                   "option(KX_PLANTED \"a part some configurations build\" OFF)\n"
                                   "include(") + (testutil::SourceRoot() / "cmake/KxDoors.cmake").string() + ")\n"
                       "set(KX_DOORS \"built.cpp|open|planted\" \"" + c.door + "\")\n"
                       "add_library(built STATIC built.cpp)\n" +
                       (c.gatedBuilt ? "if(KX_PLANTED)\n  add_library(gated STATIC gated.cpp)\nendif()\n" : "") +
                       "kx_apply_doors()\n");
    const fs::path bin = top / ("build" + std::to_string(n++));
    const testutil::ShellSaid said = testutil::ShellOutput(
        std::string(KX_CMAKE) + " -S '" + top.string() + "' -B '" + bin.string() + "' -G Ninja -DKX_PLANTED=" +
        (c.optionOn ? "ON" : "OFF") + " 2>&1");
    const std::string shown = std::string(c.door) + (c.optionOn ? " (on)" : " (off)") + "\n" + said.text;
    if (c.stops == nullptr) {
      EXPECT_EQ(said.status, 0) << shown;
      continue;
    }
    EXPECT_NE(said.status, 0) << shown;
    EXPECT_NE(said.text.find(c.stops), std::string::npos) << shown;
  }
}

// The compile of a library file as the build runs it: the tree's own
// flags and the header given first to every compile. The planted functions
// have no header to declare them, which only the doors' cases are about.
std::string TreeCompile() {
  const std::string compile = testutil::TreeCompile("kx_hardata.dir/anutil.cpp.o");
  return compile.empty() ? compile : compile + " -Wno-missing-declarations";
}

// Every compile of the build tree, whatever folder its target lies in, is
// given the header of guarded calls first and makes their use an error.
TEST(DoorBan, EveryCompileOfTheTreeIsGivenTheHeader) {
  const std::string db = testutil::ReadAll(std::string(KX_BINARY_DIR) + "/compile_commands.json");
  const std::string header = "-include " + std::string(KX_BINARY_DIR) + "/kxdoors.h ";
  std::size_t compiles = 0;
  std::string without;
  for (std::size_t at = 0; (at = db.find("\"command\": \"", at)) != std::string::npos; ++at) {
    const std::string command = db.substr(at, db.find('\n', at) - at);
    ++compiles;
    if (command.find(header) == std::string::npos || command.find("-Werror=deprecated-declarations") == std::string::npos)
      without += command.substr(0, 300) + "\n";
  }
  EXPECT_GT(compiles, 100u);
  EXPECT_EQ(without, "");
}

// A source compiled into dir/a.o by compile: whether it built, and what the
// compiler said.
struct Built {
  bool ok = false;
  std::string said;
};
Built Build(const std::string& compile, const testutil::TempFolder& dir, const std::string& code) {
  const std::string src = dir.File("a.cpp"), obj = dir.File("a.o");
  testutil::WriteAll(src, code);
  fs::remove(obj);
  const testutil::ShellSaid said = testutil::ShellOutput(compile + " -c '" + src + "' -o '" + obj + "' 2>&1");
  return {said.status == 0, said.text};
}

// Planted ways around the doors, compiled as the tree compiles its code: each
// must fail to build with the compiler naming the door; what a source gets
// past the compiler (the warning put off by a pragma) the object check
// refuses; the doors' own ways build.
TEST(DoorBan, EveryPlantedCallFailsToBuildNamingItsDoor) {
  const std::string compile = TreeCompile();
  ASSERT_FALSE(compile.empty()) << "no compile of kx_hardata's first unit in " << KX_BINARY_DIR << "/compile_commands.json";
  ASSERT_NE(compile.find("kxdoors.h"), std::string::npos) << compile;
  const char* const launcher = "only the launcher (src/platform/process)";
  const char* const reader = "only the read door (kx::OpenToRead, src/platform/readfile)";
  const char* const saver = "only the save door (src/platform/userfile)";
  const char* const creator = "only the creation door (src/platform/newentry)";
  const char* const ownStart = "TheSuitesOwnCodeStartsNoToolThatWritesFiles";
  const char* const inDoorFile = "(in a door file: a function marked KX_DOOR_FUNCTION(\"why\") ... KX_DOOR_END";
  struct Case {
    const char* code;
    const char* door;  // nullptr: it builds
    const char* definitions = "";
  };
  const Case cases[] = {
      // opening a file by its name, however it is spelled
      {"#include <cstdio>\nFILE* F(const char* p) { return std::fopen(p, \"\\x77\"); }", reader},
      {"#include <cstdio>\nFILE* F(const char* p) { return fopen(p, \"w\"); }", reader},
      {"#include <cstdio>\nauto op = *fopen;", reader},
      {"#include <cstdio>\nauto op = +fopen;", reader},
      {"#include <cstdio>\ntemplate <auto Fn> struct Opener {};\nOpener<fopen> o;", reader},
      {"#include <cstdio>\ntemplate <auto Fn> struct Opener {};\nOpener<&std::fopen> o;", reader},
      {"#include <cstdio>\ndecltype(&fopen) op = fopen;", reader},
      {"#include <cstdio>\nFILE* F(const char* p) { return freopen(p, \"w\", stdout); }", reader},
      {"#include <fcntl.h>\nint F(const char* p) { return open(p, 01 | 0100 | 01000, 0600); }", reader},
      {"#include <fcntl.h>\nint F(const char* p, int bits) { return ::open(p, bits); }", reader},
      {"#include <fcntl.h>\nint F(const char* p) { return openat(AT_FDCWD, p, 0101, 0600); }", reader},
      {"#include <fcntl.h>\nint F(const char* p) { return creat(p, 0600); }", reader},
      {"#include <fcntl.h>\nint F(int d, file_handle* h) { return open_by_handle_at(d, h, O_WRONLY); }", reader},
      {"#include <cstdlib>\nint F(char* t) { return mkstemp(t); }", reader},
      {"extern \"C\" int __open64(const char*, int, ...);\nint F(const char* p) { return __open64(p, 01101, 0600); }", reader},
      {"#define CALL(a, b) a##b\n#include <cstdio>\nFILE* F(const char* p) { return CALL(fo, pen)(p, \"w\"); }", reader},
      // starting a process
      {"#include <cstdlib>\nint F(const char* c) { return (std::system)(c); }", launcher},
      {"#include <cstdlib>\nint (*run)(const char*) = &std::system;", launcher},
      {"#include <cstdio>\n#define RUN popen\nFILE* F(const char* c) { return RUN(c, \"r\"); }", launcher},
      {"#include <unistd.h>\n#include <sys/syscall.h>\nlong F() { return syscall(SYS_fork); }", launcher},
      {"#include <unistd.h>\nint F(char* const* a) { return execv(a[0], a); }", launcher},
      {"#include <unistd.h>\nauto f = fork;", launcher},
      {"#include <spawn.h>\nint F(pid_t* p, char* const* a) { return posix_spawnp(p, a[0], nullptr, nullptr, a, a); }", launcher},
      {"#include <dlfcn.h>\nvoid* F() { return dlsym(RTLD_DEFAULT, \"sys\" \"tem\"); }", launcher},
      {"#include <pty.h>\nint F(int* m) { return forkpty(m, nullptr, nullptr, nullptr); }", launcher},
      {"extern \"C\" int __fork();\nint F() { return __fork(); }", launcher},
      // the compiler's builtin of a guarded call, which no deprecation reaches
      {"#include <unistd.h>\nint F() { return __builtin_fork(); }", "poisoned \"__builtin_fork\""},
      {"int F(const char* p) { return __builtin_execl(p, p, nullptr); }", "poisoned \"__builtin_execl\""},
      {"int F(const char* p) { return __builtin_execle(p, p, nullptr, nullptr); }", "poisoned \"__builtin_execle\""},
      {"int F(const char* p) { return __builtin_execlp(p, p, nullptr); }", "poisoned \"__builtin_execlp\""},
      {"int F(char* const* a) { return __builtin_execv(a[0], a); }", "poisoned \"__builtin_execv\""},
      {"int F(char* const* a) { return __builtin_execve(a[0], a, a); }", "poisoned \"__builtin_execve\""},
      {"int F(char* const* a) { return __builtin_execvp(a[0], a); }", "poisoned \"__builtin_execvp\""},
      // one of the system's tools that write files, named by the suite's own code
      {"#include \"platform/process.h\"\nstd::string F() { return kx::FindProgramFile(\"CP.EXE\", {}); }", ownStart},
      {"#include \"platform/process.h\"\nstd::string F(const std::string& d) { return kx::FindProgramInFolder(d, \"mv\"); }", ownStart},
      {"#include \"platform/process.h\"\nbool F(kx::ChildProcess& c, int& e) {\n"
       "  return kx::SpawnChild(kx::ChildKind::Computation, \"/usr/bin/rsync\", {\"rsync\"}, \"\", c, e); }", ownStart},
      {"#include \"foundations/vyutil.h\"\nbool F(kx::TProcessInformation& pi) {\n"
       "  return kx::StartProcess(nullptr, \"tee\", \"x\", pi, 1, \"\", kx::ChildKind::Computation); }", ownStart},
      // writing a file but through the save door
      {"#include <cstdio>\nint F(const char* a, const char* b) { return std::rename(a, b); }", saver},
      {"#include <cstdio>\nint (*r)(const char*, const char*) = rename;", saver},
      {"#include <unistd.h>\nint F(const char* a, const char* b) { return link(a, b); }", saver},
      {"#include <unistd.h>\nint F(const char* a) { return truncate(a, 0); }", saver},
      {"#include <sys/stat.h>\nint F(const char* p) { return chmod(p, 0600); }", saver},
      {"#include <sys/stat.h>\nint F(const char* p) { return lchmod(p, 0606); }", saver},
      {"#include <fcntl.h>\n#include <sys/stat.h>\nint F(const char* p, const timespec* t) { return utimensat(AT_FDCWD, p, t, 0); }", saver},
      {"#include <sys/xattr.h>\nint F(int fd) { return fsetxattr(fd, \"user.a\", \"b\", 1, 0); }", saver},
      {"#include <filesystem>\nvoid F(const std::filesystem::path& a, const std::filesystem::path& b) { std::filesystem::rename(a, b); }", saver},
      {"#include <filesystem>\nnamespace fs = std::filesystem;\nvoid F(const fs::path& a, const fs::path& b) { fs::copy_file(a, b); }", saver},
      {"#include <filesystem>\nvoid F(const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); }", saver},
      {"#include <filesystem>\nusing namespace std::filesystem;\nvoid F(const path& p) { permissions(p, perms::owner_all); }", saver},
      // making a folder
      {"#include <sys/stat.h>\nint F(const char* p) { return mkdir(p, 0755); }", creator},
      {"#include <fcntl.h>\n#include <sys/stat.h>\nint F(const char* p) { return mkdirat(AT_FDCWD, p, 0700); }", creator},
      {"#include <cstdlib>\nchar* F(char* t) { return mkdtemp(t); }", creator},
      {"#include <filesystem>\nbool F(const std::filesystem::path& p) { return std::filesystem::create_directory(p); }", creator},
      {"#include <filesystem>\nnamespace fs = std::filesystem;\nbool F(const fs::path& p, std::error_code& e) { return fs::create_directories(p, e); }", creator},
      {"#include <string>\n#include \"platform/newentry.h\"\nbool F(const std::string& p, std::string& w) { return kx::CreateFolders(p, w); }", nullptr},
      // the doors' own ways, and what no door guards
      {"#include <string>\n#include \"platform/readfile.h\"\nint F(const std::string& p) { return kx::OpenToRead(p, kx::ReadHow::NoFollow); }", nullptr},
      {"#include <cstdio>\nint F(const char* p) { return std::remove(p); }", nullptr},
      // the suite's own programs by name, and what a user names, whatever it is
      {"#include \"platform/process.h\"\nstd::string F() { return kx::FindProgramFile(\"kxcmd\", {}); }", nullptr},
      {"#include \"platform/process.h\"\nbool F(const std::string& users, kx::ChildProcess& c, int& e) {\n"
       "  return kx::SpawnChild(kx::ChildKind::Window, users, {users, \"a\", \"b\"}, \"\", c, e); }", nullptr},
      {"#include <cstdio>\nFILE* F(const char* p) { return fopen(p, \"w\"); }", nullptr, " -DKX_MAY_open"},
      {"#include <cstdlib>\nint F(const char* c) { return std::system(c); }", nullptr, " -DKX_MAY_process"},
      {"#include <unistd.h>\nint F() { return __builtin_fork(); }", nullptr, " -DKX_MAY_process"},
      {"#include <cstdio>\nint F(const char* a, const char* b) { return rename(a, b); }", nullptr, " -DKX_MAY_rename"},
      {"#include <unistd.h>\nint F(const char* a, const char* b) { return link(a, b); }", saver, " -DKX_MAY_rename"},
      {"#include <cstdio>\nFILE* F() { return tmpfile(); }", reader},
      {"#include <unistd.h>\nssize_t F(int a, int b) { return copy_file_range(a, nullptr, b, nullptr, 1, 0); }", saver},
      {"#include <fcntl.h>\n#include \"platform/newentry.h\"\nint F(const std::string& p) { return kx::CreateFile(p, O_WRONLY | O_TRUNC); }",
       "only a door function (cmake/KxDoors.cmake) may make or empty a file by its name"},
      // a door file makes its calls only in the functions marked as its doors, each saying why
      {"#include <cstdio>\nFILE* F(const char* p) { return fopen(p, \"w\"); }", inDoorFile, " -DKX_DOOR_FILE -DKX_DOOR_open"},
      {"#include <cstdio>\nKX_DOOR_FUNCTION(\"planted\")\nFILE* F(const char* p) { return fopen(p, \"w\"); }\nKX_DOOR_END\n"
       "FILE* G(const char* p) { return fopen(p, \"a\"); }", inDoorFile, " -DKX_DOOR_FILE -DKX_DOOR_open"},
      {"#include <cstdio>\nKX_DOOR_FUNCTION(\"planted\")\nFILE* F(const char* p) { return fopen(p, \"w\"); }\nKX_DOOR_END",
       nullptr, " -DKX_DOOR_FILE -DKX_DOOR_open"},
      {"#include <cstdio>\nKX_DOOR_FUNCTION(\"\")\nFILE* F(const char* p) { return fopen(p, \"w\"); }\nKX_DOOR_END",
       "a door function says why", " -DKX_DOOR_FILE -DKX_DOOR_open"},
      {"#include <cstdio>\nKX_DOOR_FUNCTION(\"planted\")\nFILE* F(const char* p) { return fopen(p, \"w\"); }\nKX_DOOR_END",
       "only a door file"},
  };
  testutil::TempFolder dir("doorban");
  ASSERT_TRUE(dir.Ok());
  for (const Case& c : cases) {
    const Built b = Build(compile + c.definitions, dir, c.code);
    if (c.door == nullptr) {
      EXPECT_TRUE(b.ok) << c.code << "\n" << b.said;
      continue;
    }
    EXPECT_FALSE(b.ok) << c.code;
    EXPECT_NE(b.said.find("error: "), std::string::npos) << c.code << "\n" << b.said;
    EXPECT_NE(b.said.find(c.door), std::string::npos) << c.code << "\n" << b.said;
  }
  // A warning put off by hand builds; its object names the call.
  testutil::WriteAll(dir.File("a.cpp"), "#include <cstdlib>\n#pragma GCC diagnostic ignored \"-Wdeprecated-declarations\"\n"
                                        "int F(const char* c) { return std::system(c); }");
  fs::remove(dir.File("a.o"));
  ASSERT_EQ(std::system((compile + " -c '" + dir.File("a.cpp") + "' -o '" + dir.File("a.o") + "'").c_str()), 0);
  EXPECT_EQ(ReferencesAround("src/x/a.cpp", dir.File("a.o")).size(), 1u);
}

// Machine code written into a source (a system call made by hand) leaves no
// name in its object for the object check to read: no source of the suite
// writes any, in its code or in a macro's body.
std::vector<std::string> WritesMachineCode(const std::string& rel, const std::string& text) {
  std::vector<testutil::sourcecode::Macro> macros;
  std::vector<testutil::Token> tokens = testutil::ExpandedTokens(text, macros);
  for (const auto& m : macros) tokens.insert(tokens.end(), m.body.begin(), m.body.end());
  std::vector<std::string> found;
  for (const testutil::Token& t : tokens)
    if (t.kind == testutil::Token::Word && (t.text == "asm" || t.text == "__asm" || t.text == "__asm__"))
      found.push_back(rel + ":" + std::to_string(t.line) + ": " + t.text);
  return found;
}

TEST(DoorBan, NoSourceOfTheSuiteWritesMachineCode) {
  struct Case {
    const char* code;
    bool caught;
  };
  const Case planted[] = {
      {"long F(long n) { long r; asm volatile(\"syscall\" : \"=a\"(r) : \"0\"(n) : \"rcx\", \"r11\"); return r; }", true},
      {"void F() { __asm__ __volatile__(\"nop\"); }", true},
      {"extern \"C\" int Mv(const char*, const char*) __asm(\"rename\");", true},
      {"#define RAW __asm__\nvoid F() { RAW(\"nop\"); }", true},
      {"#define RAW(x) as##m(x)\nvoid F() { RAW(\"nop\"); }", true},
      {"// asm(\"nop\") in a comment\nconst char* kNote = \"__asm__\";\nint asmTable = 0;", false},
  };
  for (const Case& c : planted) EXPECT_EQ(!WritesMachineCode("src/x/a.cpp", c.code).empty(), c.caught) << c.code;
  std::vector<std::string> found;
  for (const auto& [rel, text] : testutil::SourceFiles(testutil::SourceRoot(), {"src", "apps", "bench", "fuzz", "tests"}))
    for (const std::string& f : WritesMachineCode(rel, text))
      if (rel != "tests/e2e/objectdoors_test.cpp") found.push_back(f);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The ways to start a process that the sources were once searched for, each
// now compiled as the tree compiles its code: every one fails to build naming
// the launcher (Qt's ways, which no header marks, are the object check's:
// ObjectDoors.EveryPlantedCallIsSeenInItsObject); things merely named like
// them build.
std::string StartPrelude() {
  return
      "#include <cstdio>\n#include <cstdlib>\n#include <dlfcn.h>\n#include <functional>\n#include <pty.h>\n"
      "#include <spawn.h>\n#include <string>\n#include <sys/syscall.h>\n#include <unistd.h>\n"
      "extern std::string cmd;\nextern const char *path, *exe, *name;\nextern char* const* argv;\n"
      "extern char* const* envp;\nextern pid_t pid;\nextern posix_spawn_file_actions_t fa;\nextern int master;\n"
      "extern void* h;\nextern long flags;\ntemplate <class... A> void Call(A...) {}\n";
}

struct StartCase {
  const char* code;
  bool start;
};

std::vector<StartCase> StartCases() {
  return {
      {"void F(){ pid_t p = fork(); (void)p; }", true},
      {"void F(){ ::execv(path, argv); }", true},
      {"void F(){ execvp (name, argv); }", true},
      {"void F(){ posix_spawn(&pid, exe, &fa, nullptr, argv, environ); }", true},
      {"void F(){ int rc = std::system(cmd.c_str()); (void)rc; }", true},
      {"void F(){ system(\"ls\"); }", true},
      {"void F(){ FILE* f = popen(cmd.c_str(), \"r\"); (void)f; }", true},
      // split over lines, in parentheses, through a pointer or a macro
      {"void F(){ int rc = std::\n  system\n  (cmd.c_str()); (void)rc; }", true},
      {"void F(){ (std::system)(cmd.c_str()); }", true},
      {"void F(){ int (*run)(const char*) = &std::system; run(cmd.c_str()); }", true},
      {"void F(){ auto run = system; run(cmd.c_str()); }", true},
      {"#define RUN(c) std::system(c)\nvoid F(){ RUN(cmd.c_str()); }", true},
      {"#define SHELL std::system\nvoid F(){ SHELL(cmd.c_str()); }", true},
      {"void F(){ syscall(SYS_execve, path, argv, envp); }", true},
      {"void F(){ syscall(__NR_clone, flags, 0); }", true},
      {"struct S { void Go() { vfork(); } };", true},
      // a function taken as a value, without "&"
      {"void F(){ auto run = ::system; run(cmd.c_str()); }", true},
      {"void F(){ decltype(&popen) p = popen; (void)p; }", true},
      {"void F(){ std::function<int(const char*)> f = std::system; }", true},
      {"void F(){ auto f = fork; (void)f; }", true},
      {"void F(){ Call(execvp, name, argv); }", true},
      {"int (*Pick())(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, "
       "char* const*, char* const*) { return posix_spawnp; }", true},
      {"void F(){ pid_t p = forkpty(&master, nullptr, nullptr, nullptr); (void)p; }", true},
      {"void F(){ if (daemon(0, 0) != 0) return; }", true},
      // a name split by a continued line, pasted by a macro, or looked up
      {"void F(){ int rc = sys\\\ntem(cmd.c_str()); (void)rc; }", true},
      {"void F(){ pid_t p = fo\\\r\nrk(); (void)p; }", true},
      {"#define CALL(a, b) a##b\nvoid F(){ CALL(sys, tem)(cmd.c_str()); }", true},
      {"#define RUNNER(x) x ## en\nvoid F(){ FILE* f = RUNNER(pop)(cmd.c_str(), \"r\"); (void)f; }", true},
      {"#define START(...) std::system(__VA_ARGS__)\nvoid F(){ START(cmd.c_str()); }", true},
      {"void F(){ auto run = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_DEFAULT, \"system\")); (void)run; }", true},
      {"void F(){ void* g = ::dlopen(nullptr, RTLD_NOW); (void)g; }", true},
      {"void F(){ void* f = dlvsym(h, \"execv\", \"GLIBC_2.2.5\"); (void)f; }", true},
      // the C library's own names, and a system call by its number
      {"extern \"C\" FILE* _IO_popen(const char*, const char*);\nvoid F(){ FILE* f = _IO_popen(cmd.c_str(), \"r\"); (void)f; }", true},
      {"extern \"C\" FILE* _IO_proc_open(FILE*, const char*, const char*);\n"
       "void F(FILE* f){ f = _IO_proc_open(f, cmd.c_str(), \"r\"); (void)f; }", true},
      {"extern \"C\" pid_t __fork();\nvoid F(){ pid_t p = __fork(); (void)p; }", true},
      {"extern \"C\" pid_t __vfork();\nvoid F(){ pid_t p = ::__vfork(); (void)p; }", true},
      {"void F(){ long p = syscall(57); (void)p; }", true},
      {"void F(){ long p = ::syscall(59, path, argv, envp); (void)p; }", true},
      // the digraphs of "#", "##" and the braces
      {"%:define RUN(c) std::system(c)\nvoid F(){ RUN(cmd.c_str()); }", true},
      {"%:define CALL(a, b) a%:%:b\nvoid F(){ CALL(sys, tem)(cmd.c_str()); }", true},
      {"%:define CALL(a, b) a %:%: b\nvoid F() <% CALL(fo, rk)(); %>", true},
      // look-alikes
      {"struct Box { int exec(); };\nint F(Box* b){ return b->exec(); }", false},
      {"struct Locale { static Locale system(); };\nvoid F(){ const Locale l = Locale::system(); (void)l; }", false},
      {"struct S { bool system = false; };", false},
      {"int F(){ int forks = 0; bool syscalls = false; return forks + syscalls; }", false},
      {"void F(){ posix_spawn_file_actions_t a; (void)a; }", false},
      {"#define NAME(a, b) a##b\nint F(){ int NAME(sys, tem_count) = 0; return system_count; }", false},
      {"// a comment \\\n  fork();\nvoid F(){}", false},
  };
}

// Each way a test of its own, run beside the others: each is a compile of
// its own, which takes seconds.
class DoorBanStart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DoorBanStart, EachPlantedWayToStartAProcessFailsToBuild) {
  const std::string compile = TreeCompile();
  ASSERT_FALSE(compile.empty());
  const StartCase c = StartCases().at(GetParam());
  testutil::TempFolder dir("doorban");
  ASSERT_TRUE(dir.Ok());
  const Built b = Build(compile, dir, StartPrelude() + c.code);
  EXPECT_EQ(!b.ok, c.start) << c.code << "\n" << b.said;
  if (c.start) {
    EXPECT_NE(b.said.find("only the launcher (src/platform/process)"), std::string::npos) << c.code;
  }
}

INSTANTIATE_TEST_SUITE_P(Way, DoorBanStart, ::testing::Range<std::size_t>(0, StartCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& way) {
                           const bool refused = StartCases().at(way.param).start;
                           return std::to_string(way.param) + (refused ? "_Refused" : "_Builds");
                         });

}  // namespace

}  // namespace KX_TEST_FILE
