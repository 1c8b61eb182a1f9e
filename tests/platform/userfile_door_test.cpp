// Every file a user names or opens is written through one door
// (src/platform/userfile): this reads the sources of the programs and fails
// on a call that opens a file for writing, renames or copies onto a file
// anywhere else, but for the few program-owned files listed with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  std::regex pattern;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"stream", std::regex(R"(\b(std::)?(ofstream|fstream)\b)")},
      {"fopen", std::regex(R"(\b(fopen|fdopen|freopen)\s*\([^;]*,\s*"[^"]*[wa+][^"]*"\s*\))")},
      // wherever the flags are put together, as in a variable handed to open
      {"open", std::regex(R"(\bcreat\s*\(|\bO_(WRONLY|RDWR|CREAT|TRUNC|APPEND)\b)")},
      {"qtopen", std::regex(R"((QIODevice|QIODeviceBase|QFile|QFileDevice|QBuffer)::(WriteOnly|ReadWrite|Append|Truncate))")},
      {"save", std::regex(R"(\.save\s*\(\s*[^)\s])")},
      {"qtout", std::regex(R"(\b(setOutputFileName|setFileName)\s*\(|\bQPdfWriter\b|\bQSaveFile\b|\bQTemporaryFile\b)")},
      {"rename", std::regex(R"(\b(rename|renameat2?)\s*\()")},
      {"copy", std::regex(R"(\bcopy_file\s*\(|QFile::copy\b|\bmkstemps?\s*\(|\bmkostemps?\s*\()")},
      // a file's mode, owner or attributes set by hand rather than carried by the door
      {"attrs", std::regex(R"(\b(f?chmod|f?chown|lchown|fchmodat|fchownat|[fl]?setxattr|[fl]?removexattr|permissions|setPermissions)\s*\()")},
  };
  return kinds;
}

// Program-owned files, each with why it is written its own way.
struct Allowed {
  const char* path;  // a file, or a folder ending in "/"
  const char* kind;
  const char* reason;
};

const Allowed kAllowed[] = {
    {"src/platform/userfile", "*", "the door itself"},
    {"src/platform/stagedfile.cpp", "open", "the locked temporaries and backups the door and the console run time build on"},
    {"src/platform/stagedfile.cpp", "attrs", "a backup copy the door's routine cannot give the file's attributes is made private"},
    {"src/platform/inifile.cpp", "open", "the settings files' lock files"},
    {"src/platform/msgchannel.cpp", "open", "the message channel's lock file"},
    {"src/platform/zipfile.cpp", "*", "extracts into a staging folder of its own (new names only) and renames each whole file into place"},
    {"src/subs/", "*", "the console programs' run time, with its own commit of staged files"},
    {"src/foundations/oneinst.cpp", "open", "the single-instance lock file"},
    {"src/foundations/oneinst.cpp", "attrs", "the single-instance lock file"},
    {"src/foundations/vyutil.cpp", "open", "new temporary files in the program's own temporary folder"},
    {"src/foundations/vyutil.cpp", "copy", "the probe that a folder can be written"},
    {"src/foundations/printsetup_gui.h", "qtout", "copies a printer's choices, the output name among them; prints go through the door"},
    {"src/hardata/locdirs.cpp", "open", "the probe that the temporary folder can be written"},
    {"src/analysis/analyseu.cpp", "open", "reserves the name of a work file in the program's temporary folder"},
    {"src/frontend/guards.cpp", "open", "opened only to prove write access and to date the file; nothing is written"},
    {"src/frontend/waitform_gui.cpp", "qtout", "the busy window's animation, read"},
    {"src/charting/chart2_gui.cpp", "qtopen", "the SVG picture is made in memory, for the clipboard and the door"},
    {"apps/dravik/gendemo.cpp", "stream", "the build's generator of the sample files"},
};

// The null device is no file of the user's.
bool IsWrite(const Kind& k, const std::string& statement) {
  static const std::regex devNull(R"(\bopen\s*\(\s*"/dev/null"\s*,)");
  return std::regex_search(statement, k.pattern) &&
         !(std::string(k.name) == "open" && std::regex_search(statement, devNull));
}

bool IsAllowed(const std::string& rel, const std::string& kind) {
  for (const Allowed& a : kAllowed) {
    const std::string p = a.path;
    if (rel.compare(0, p.size(), p) == 0 && (std::string(a.kind) == "*" || kind == a.kind)) return true;
  }
  return false;
}

struct Statement {
  int line;
  std::string text;
};

// The statements of a source file, with comments and preprocessor lines left out.
std::vector<Statement> Statements(const std::string& t) {
  std::vector<Statement> out;
  std::string cur;
  int line = 1, start = 1;
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n;) {
    const char c = t[i];
    if (t.compare(i, 2, "//") == 0) {
      i = t.find('\n', i);
      if (i == std::string::npos) i = n;
      continue;
    }
    if (t.compare(i, 2, "/*") == 0) {
      const std::size_t e = std::min(n, t.find("*/", i + 2) == std::string::npos ? n : t.find("*/", i + 2) + 2);
      for (std::size_t k = i; k < e; ++k) line += t[k] == '\n';
      i = e;
      continue;
    }
    const bool blank = cur.find_first_not_of(" \t\r\n") == std::string::npos;
    if (c == '#' && blank) {
      i = t.find('\n', i);
      if (i == std::string::npos) i = n;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < n && t[j] != c) j += t[j] == '\\' ? 2 : 1;
      cur.append(t, i, std::min(n, j + 1) - i);
      i = j + 1;
      continue;
    }
    if (c == ';' || c == '{' || c == '}') {
      if (!blank) out.push_back({start, cur});
      cur.clear();
      ++i;
      continue;
    }
    if (blank && c != ' ' && c != '\t' && c != '\n' && c != '\r') start = line;
    if (c == '\n') ++line;
    cur += c;
    ++i;
  }
  return out;
}

TEST(UserFileDoor, NoFileIsWrittenAroundIt) {
  const fs::path root = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();
  int files = 0;
  std::vector<std::string> found;
  for (const char* top : {"src", "apps"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      for (const Statement& s : Statements(ss.str()))
        for (const Kind& k : Kinds())
          if (IsWrite(k, s.text) && !IsAllowed(rel, k.name))
            found.push_back(rel + ":" + std::to_string(s.line) + " [" + k.name + "] " + s.text.substr(0, 120));
    }
  }
  EXPECT_GT(files, 100);
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "write these through src/platform/userfile.h:\n" << all;
}

// A save's temporary is named by SaveTempStem and recognised by
// IsSaveTempName alone, so that a later run removes only what a run of the
// suite made; the console programs' commit marks its own.
TEST(UserFileDoor, SaveTemporariesAreNamedAndRecognisedInOnePlace) {
  const fs::path root = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();
  const std::regex create(R"(\bCreateLockedTemp\s*\()"), sweep(R"(\bRemoveDeadTemps\s*\()"),
      named(R"(\bSaveTempStem\s*\()");
  std::vector<std::string> found;
  for (const char* top : {"src", "apps"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (rel.rfind("src/platform/stagedfile.", 0) == 0 || rel.rfind("src/subs/", 0) == 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      for (const Statement& st : Statements(ss.str()))
        if (st.text.find("kxsave") != std::string::npos || std::regex_search(st.text, sweep) ||
            (std::regex_search(st.text, create) && !std::regex_search(st.text, named)))
          found.push_back(rel + ":" + std::to_string(st.line) + " " + st.text.substr(0, 120));
    }
  }
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "name temporaries with SaveTempStem, sweep with RemoveDeadSaveTemps:\n" << all;
}

// The reader finds each kind of call it looks for.
TEST(UserFileDoor, TheReaderSeesEachKindOfWrite) {
  const char* const samples[] = {
      "std::ofstream out(path, std::ios::binary);",
      "FILE* f = std::fopen(name.c_str(),\n \"wb\");",
      "int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);",
      "int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);",
      "const int out = CreateLockedTemp(stem, tail, O_WRONLY, 0600, tmp);",
      "if (!f.open(QIODevice::WriteOnly)) return false;",
      "return Chart->grab().save(fileName, \"BMP\");",
      "printer.setOutputFileName(target);",
      "std::filesystem::rename(tmp, path, ec);",
      "fs::copy_file(a, b, fs::copy_options::overwrite_existing, ec);",
      "if (::stat(source.c_str(), &st) == 0) ::chmod(UserFileTarget(target).c_str(), st.st_mode & 07777);",
      "::fchown(fd, old.st_uid, old.st_gid);",
      "fsetxattr(out, \"system.posix_acl_access\", v.data(), v.size(), 0);",
      "std::filesystem::permissions(path, fs::perms::owner_read);",
  };
  for (const char* s : samples) {
    bool seen = false;
    for (const Statement& st : Statements(s))
      for (const Kind& k : Kinds()) seen = seen || IsWrite(k, st.text);
    EXPECT_TRUE(seen) << s;
  }
  // reading, the null device, a painter's state and comments are no writes
  for (const char* s : {"std::FILE* f = std::fopen(\"/proc/self/statm\", \"r\");", "p.save();",
                        "// std::ofstream out(x);", "#include <fstream>",
                        "Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));",
                        "const int devNull = ::open(\"/dev/null\", O_RDWR | O_CLOEXEC);"}) {
    for (const Statement& st : Statements(s))
      for (const Kind& k : Kinds()) EXPECT_FALSE(IsWrite(k, st.text)) << s;
  }
}

}  // namespace
