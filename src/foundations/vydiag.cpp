/*
 * Collects facts about the machine, the session and the installation and turns them into one text
 * report with numbered sections. SystemDiagProbes gathers most values into a TDiagProbes, and
 * BuildDiagnosticsReportFrom writes sections 1 to 10 from it, though it also reads the registry,
 * the package's files and the INI file itself. Section 11 comes from a separate program:
 * SeekVeldoReport starts it, and PollVeldoRun is then called until it returns true and hands over
 * the lines. Environment entries pass through the masking functions before they enter the report.
 */
#include "foundations/vydiag.h"

#include <grp.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "hardata/commapnt.h"
#include "hardata/exesig.h"
#include "hardata/extassoc.h"
#include "hardata/locdirs.h"
#include "hardata/regenv.h"
#include "hardata/systeminfounit.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/zkregkey.h"
#include "platform/pathcase.h"
#include "platform/process.h"
#include "platform/readfile.h"
#include "platform/registry.h"
#include "platform/textutil.h"

// POSIX leaves the declaration of this array to the program. It ends with a null pointer.
extern char** environ;

namespace kx {

namespace {

constexpr const char* kWarn = "**** WARNING **** ";
constexpr const char* kPolicyKey = "\\Software\\Policies\\Microsoft\\Windows\\System";
constexpr const char* kPolicyText =
    "HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD";

// Fills up with blanks to n columns; longer text is returned whole, not cut.
std::string Pad(const std::string& s, std::size_t n) {
  return s.size() >= n ? s : s + std::string(n - s.size(), ' ');
}

std::string Fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Lines joined by CR LF, each section headed by an empty line and its number.
class Report {
 public:
  // The first line goes in without a break before it, which is why Add can put CR LF in front of
  // its line and the report ends without a trailing break.
  explicit Report(std::string first) : text_(std::move(first)) {}
  void Add(const std::string& line) { text_ += "\r\n" + line; }
  void Section(const std::string& title) {
    Add("");
    // The counter is raised before use, so the first section is 1. Inserting a section renumbers
    // those after it, but not the 11 written out in VeldoReportLines.
    Add("SECTION " + std::to_string(++section_) + ": " + title);
  }
  void Label(const std::string& label, const std::string& value, std::size_t width = 23) {
    Add(Pad(label, width) + "\t" + value);
  }
  std::string& Text() { return text_; }

 private:
  std::string text_;
  int section_ = 0;
};

// The PATH value with a line break and four blanks after every ':'.
std::string BrokenPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == ':') out += "\r\n    ";
  }
  return out;
}

// "NAME.EXE" is the program "name"; other names are looked for in lower case.
std::string LinuxName(const std::string& name) {
  std::string lower = LowerAscii(name);
  // The length test leaves a bare ".exe" alone. IFORT.EXE becomes ifort, while HUBRIC.BAT only
  // becomes hubric.bat.
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) lower.resize(lower.size() - 4);
  return lower;
}

std::string FirstOnPath(const std::string& path, const std::string& name) {
  std::size_t pos = 0;
  // The last folder has no colon after it, so the end of the text stands in for one; pos then
  // passes the size and the loop ends.
  while (pos <= path.size()) {
    std::size_t colon = path.find(':', pos);
    if (colon == std::string::npos) colon = path.size();
    const std::string folder = path.substr(pos, colon - pos);
    pos = colon + 1;
    // Empty parts, as in "/a::/b", are skipped. A shell would take them as the current folder.
    if (folder.empty()) continue;
    const std::string found = FindNameNoCase(folder, name);
    if (!found.empty() && SafeFileExists(found)) return found;
  }
  return {};
}

// Root counts, and so does a user whose supplementary groups include sudo or wheel. This tells
// what the user may be able to do, not that the process has those rights now.
bool IsAdministrator() {
  if (::geteuid() == 0) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (const group* g = ::getgrgid(groups[static_cast<std::size_t>(i)]))
      if (std::string(g->gr_name) == "sudo" || std::string(g->gr_name) == "wheel") return true;
  return false;
}

// The file's text to read line by line; none where it cannot be read.
std::istringstream LinesOf(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return std::istringstream(bytes);
}

std::int64_t WorkingSetKB() {
  std::istringstream in = LinesOf("/proc/self/status");
  // The kernel writes this line as a name, blanks, a number and "kB". atoll skips the blanks and
  // stops at the unit; a missing line gives 0.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// The first three non-empty lines of comp.txt, trimmed and cut at 200.
void AddCompTxt(Report& r, const std::string& zkDir) {
  const std::string path = JoinPath(zkDir, "comp.txt");
  std::string found;
  if (!ResolvePathCase(path, found) || !SafeFileExists(found)) {
    r.Add("The file " + path + " does not exist.");
    return;
  }
  r.Add("Contents of " + found + ":");
  std::istringstream in = LinesOf(found);
  int kept = 0;
  for (std::string line; kept < 3 && std::getline(in, line);) {
    // The cut comes before the trimming, so leading blanks use up part of the 200 bytes.
    if (line.size() > 200) line.resize(200);
    line = Trim(line);
    if (line.empty()) continue;
    r.Add(line);
    ++kept;
  }
}

// Puts each file that exists on a single line, its path followed by its non-empty lines that do
// not start with '#'. The heading is held back until the first file is found, so nothing is added
// when there are none.
void AddFigFiles(Report& r, const std::string& zkDir) {
  static const char* kFigs[] = {"LF90.fig",          "LF95.fig",         "LF95Hubric.fig",
                                "Intel_1_common.fig", "Intel_1_Hubric.fig", "Intel_1.fig",
                                "Intel_2.fig",        "subs/Intel_1.fig", "subs/lf90.fig",
                                "subs/lf95.fig"};
  bool first = true;
  for (const char* fig : kFigs) {
    std::string path;
    if (!ResolvePathCase(JoinPath(zkDir, fig), path) || !SafeFileExists(path)) continue;
    if (first) r.Add("FIG file contents:");
    first = false;
    std::string line = path + ":";
    std::istringstream in = LinesOf(path);
    for (std::string l; std::getline(in, l);) {
      l = Trim(l);
      if (l.empty() || l[0] == '#') continue;
      line += " " + l;
    }
    r.Add(line);
  }
}

// Kind 1 is the system's part of the registry, and other values are labelled as the user's. A
// variable that is stored but empty is reported as not set, just like one that cannot be read.
void AddStoredEnvironment(Report& r, int kind) {
  static const char* kNames[] = {"TMP",    "TEMP",   "LIB",             "ZKDIR",
                                 "ZKTEMP", "ZKKEEP", "FLIB_DVT_BUFFER", "IFORT_COMPILER90",
                                 "IFORT_COMPILER10", "IFORT_COMPILER11"};
  const std::string who = kind == 1 ? "System" : "User";
  r.Add("Some variables from the " + who + " registry:");
  for (const char* name : kNames) {
    std::string value, err;
    const bool ok = ReadRegEnvVar(kind, name, value, err);
    r.Add("    " + Pad(name, 23) + "\t" +
          (ok && !value.empty() ? " is set to: " + MaskUrlPasswords(value) : " is NOT set"));
  }
  std::string path, err;
  if (ReadRegPath(kind, path, err) && !path.empty())
    r.Add(who + " registry PATH is: \r\n" + BrokenPath(path));
}

// The write test leaves nothing behind: its key is removed again.
bool CanWriteRegistry(const std::string& root) {
  // An empty root makes the key start with a backslash; the report uses that form for
  // HKEY_CURRENT_USER.
  const std::string key = root + "\\SoftWare\\TestRegAccess";
  const bool ok = RegCreateKey(key) && RegWriteString(key, "Test", "TestString");
  // Runs whether or not the write succeeded, so a key that was created but could not take the
  // value is removed too.
  RegDeleteKey(key);
  return ok;
}

}  // namespace

// Local time with English names from the tables, whatever the locale, as in "Wednesday, July 29,
// 2009, 1:05 PM".
std::string DiagDateText(std::time_t t) {
  static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM tells them apart.
  const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s, %s %d, %d, %d:%02d %s", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                tm.tm_mday, tm.tm_year + 1900, h12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

std::string BuildDateText(const char* compilerDate) {
  // "Jul 29 2009" (the day padded with a blank below 10)
  const std::string d = compilerDate;
  if (d.size() < 11) return d;
  // atoi skips the padding blank, so "Jul  9 2009" gives 9/Jul/2009 and "Jul 29 2009" gives
  // 29/Jul/2009. Text shorter than 11 characters has been returned unchanged above.
  return std::to_string(std::atoi(d.substr(4, 2).c_str())) + "/" + d.substr(0, 3) + "/" + d.substr(7, 4);
}

std::string LocaleLanguageName(const std::string& locale) {
  static const std::pair<const char*, const char*> kLanguages[] = {
      {"en", "English"},  {"de", "German"},    {"fr", "French"},     {"es", "Spanish"},
      {"it", "Italian"},  {"nl", "Dutch"},     {"pt", "Portuguese"}, {"sv", "Swedish"},
      {"da", "Danish"},   {"nb", "Norwegian"}, {"fi", "Finnish"},    {"pl", "Polish"},
      {"cs", "Czech"},    {"hu", "Hungarian"}, {"ru", "Russian"},    {"tr", "Turkish"},
      {"el", "Greek"},    {"zh", "Chinese"},   {"ja", "Japanese"},   {"ko", "Korean"},
      {"id", "Indonesian"}, {"th", "Thai"},    {"vi", "Vietnamese"}, {"ar", "Arabic"}};
  // Keeps what stands before the territory, encoding or modifier: "de_DE.UTF-8" gives "de". A
  // locale such as "C" is not in the table and yields an empty name.
  const std::string code = LowerAscii(locale.substr(0, locale.find_first_of("_.@")));
  for (const auto& [c, name] : kLanguages)
    if (code == c) return name;
  return {};
}

namespace {

constexpr const char* kMask = "********";

// The alphanumeric runs of an environment variable's name, upper case.
std::vector<std::string> NameWords(const std::string& name) {
  std::vector<std::string> words;
  std::string w;
  // The added underscore closes the last word, which would otherwise be lost. "my_api2-key" gives
  // MY, API2 and KEY.
  for (char c : name + "_") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  return words;
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A name that likely holds a secret. Long secret words count anywhere in a
// word (GITHUBTOKEN, PASSWORDFILE); short ones, which sit inside harmless words
// (PATH, PASSAGE, SPINE), only as a word's end (SSHPASS, LOGIN_PW, ADMINPIN).
bool SecretName(const std::string& name) {
  const std::string upper = UpperAscii(name);
  // The shell's current and previous folders, no passwords.
  if (upper == "PWD" || upper == "OLDPWD") return false;
  // Splitting first lets a short secret word count at the end of any part of the name:
  // DB_PASS_FILE is caught by its middle word. PATH is not, since PAT is not at its end.
  for (const std::string& w : NameWords(name)) {
    for (const char* word : {"PASSWORD", "PASSWD", "PASSPHRASE", "PASSCODE", "SECRET", "TOKEN", "KEY", "JWT",
                             "AUTH", "CREDENTIAL", "COOKIE", "SESSION"})
      if (w.find(word) != std::string::npos) return true;
    for (const char* word : {"PASS", "PWD", "PW", "PIN", "PAT"})
      if (EndsWith(w, word)) return true;
  }
  return false;
}

}  // namespace

std::string MaskUrlPasswords(const std::string& value) {
  // user:password@host, behind a scheme or not: in each blank-, comma- or
  // semicolon-separated part, the user information ends at the authority's
  // last @ and its password at the first colon.
  std::string out;
  std::size_t start = 0;
  // Still runs once for an empty value, which then comes back empty.
  while (start <= value.size()) {
    std::size_t end = value.find_first_of(" \t,;", start);
    if (end == std::string::npos) end = value.size();
    std::string part = value.substr(start, end - start);
    const std::size_t scheme = part.find("://");
    const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t stop = part.find_first_of("/?#", host);
    if (stop == std::string::npos) stop = part.size();
    // Searching back from the end of the authority finds its last @, so a password that contains @
    // is covered whole, and an @ in the path or query is ignored. The test on stop also prevents
    // stop - 1 from wrapping round when the part is empty or starts with a slash.
    const std::size_t at = stop > host ? part.rfind('@', stop - 1) : std::string::npos;
    if (at != std::string::npos && at >= host) {
      const std::size_t colon = part.find(':', host);
      if (colon != std::string::npos && colon < at) part.replace(colon + 1, at - colon - 1, kMask);
    }
    out += part;
    // Puts the separator back as it was, so apart from the masked passwords the value is
    // unchanged.
    if (end < value.size()) out += value[end];
    start = end + 1;
  }
  return out;
}

std::string MaskedEnvironmentEntry(const std::string& entry) {
  // The first '=' divides name from value; later ones belong to the value. An entry such as
  // API_TOKEN=abc comes out as API_TOKEN=********.
  const std::size_t eq = entry.find('=');
  if (eq == std::string::npos) return entry;
  // The report is meant to be mailed: the values of likely secrets stay out.
  if (SecretName(entry.substr(0, eq))) return entry.substr(0, eq + 1) + kMask;
  return entry.substr(0, eq + 1) + MaskUrlPasswords(entry.substr(eq + 1));
}

// Takes its values once, at the time of the call. It does not set the screen and font values that
// the Appearance section prints.
TDiagProbes SystemDiagProbes() {
  TDiagProbes p;
  p.Now = std::time(nullptr);
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n > 0) p.ProgramPath.assign(buf.data(), static_cast<std::size_t>(n));
  p.BuildDate = BuildDateText(__DATE__);
  p.HelpFile = ApplicationHelpFile();
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it has to be tested first.
  p.Compiler = std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
  p.Compiler = std::string("GCC ") + __VERSION__;
#endif
  // For C++17 __cplusplus is 201703: dividing by 100 gives 2017, and the remainder by 100 is 17.
  p.CompilerFlags.push_back("C++" + std::to_string(__cplusplus / 100 % 100));
#if defined(__OPTIMIZE__)
  p.CompilerFlags.push_back("OPTIMIZE");
#endif
#if defined(NDEBUG)
  p.CompilerFlags.push_back("NDEBUG");
#endif
#if defined(__SANITIZE_ADDRESS__)
  p.CompilerFlags.push_back("ASAN");
#endif
#if defined(__PIE__)
  p.CompilerFlags.push_back("PIE");
#endif
  p.WindowsVersion = GetWindowsVersionText();
  struct utsname u {};
  const bool wide = ::uname(&u) == 0 && std::string(u.machine).find("64") != std::string::npos;
  // Only a 32-bit process on a machine whose name contains "64" counts as running on Wow64.
  p.Wow64Text = sizeof(void*) == 4 && wide ? "Process is running on Wow64" : "Process is NOT running on Wow64";
  p.TotalMemMB = TotalPhysMemMB();
  std::string zk;
  GetZKDir(zk);
  p.ZKDir = zk;
  std::vector<std::string> folders = {"/"};
  std::string home;
  GetEnvVar("HOME", "", home);
  for (const std::string& f : {home, zk, GetWinTempDir()}) {
    if (f.empty()) continue;
    // Folders are compared as plain text, so a folder that HOME and the temporary directory share
    // is listed once, but two spellings of it would be listed twice.
    bool seen = false;
    for (const std::string& g : folders) seen = seen || g == f;
    if (!seen) folders.push_back(f);
  }
  for (const std::string& f : folders) {
    TDiagDrive d;
    d.Folder = f;
    GetDiskSpaceOfPath(f, d.Size, d.Free);
    p.Drives.push_back(d);
  }
  p.LogicalCpus = ProcessorCount();
  p.CpuDescription = GetCPUDescription();
  p.CpuFeatures = GetCPUFeatures();
  p.HeapUsedKB = HeapAllocatedKB();
  p.HeapUnusedKB = HeapFreeKB();
  p.WorkingSetKB = WorkingSetKB();
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) p.UserName = pw->pw_name;
  p.IsAdmin = IsAdministrator();
  // getenv tells an unset variable from an empty one, so ComspecSet can be true while the text is
  // empty.
  if (const char* c = std::getenv("COMSPEC")) {
    p.ComspecSet = true;
    p.Comspec = c;
  }
  p.BatchRunner = ComspecValue();
  std::string locale;
  // In the order POSIX gives these variables for messages: the first one that is not empty
  // decides.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    GetEnvVar(var, "", locale);
    if (!locale.empty()) break;
  }
  p.LocaleLanguage = LocaleLanguageName(locale);
  p.LocaleSeparator = LocaleDecimalSeparator();
  p.ProgramSeparator = DecimalSeparator();
  p.ExtensionsHidden = ExtensionsHidden();
  // Kept as a function, so the association is looked up only when the report asks for an
  // extension.
  p.OpenCommand = [](const std::string& ext) {
    std::string cmd;
    GetOpenCommand(ext, cmd);
    return cmd;
  };
  GetEnvVar("PATH", "", p.Path);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) p.Environment.emplace_back(*e);
  return p;
}

std::string PackageProgramsReport(const std::string& zkDir) {
  if (zkDir.empty()) return "No KALDREX directory: neither ZKDIR nor " + std::string(kDefaultZKDir) + " exists";
  std::string out = "KALDREX directory is " + zkDir;
  static const char* kPrograms[] = {"VELDO", "POLDEX", "BRUNIXA"};
  // An entry stays empty for a program that is not found, and the comparison below leaves such
  // entries out.
  std::string flavours[3];
  for (int i = 0; i < 3; ++i) {
    const std::string name = kPrograms[i];
    std::string path = FindProgramInFolder(zkDir, name + ".EXE");
    if (path.empty()) {
      out += "\r\n" + JoinPath(zkDir, LinuxName(name)) + " does not exist !";
      continue;
    }
    std::string compiler, err;
    GetExeFlavour(path, flavours[i], compiler, err);
    out += "\r\n" + name + " is " + path + "  " + compiler + "  " + FileDateText(path) + "  flavour: " + flavours[i];
  }
  // Takes each pair once: 0 with 1, 0 with 2, and 1 with 2. Three different flavours therefore
  // give three warnings.
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (!flavours[a].empty() && !flavours[b].empty() && flavours[a] != flavours[b])
        out += "\r\n" + std::string(kWarn) + kPrograms[a] + " and " + kPrograms[b] +
               " have different Lahey/Fujitsu flavours";
  return out;
}

// Adds the sections in their numbered order and replaces the caller's report only at the very end.
// The probe values are printed as given, so a caller can supply its own.
void BuildDiagnosticsReportFrom(const TDiagProbes& p, const std::string& programName,
                                const std::string& tempDir, const std::string& keepDir,
                                const std::string& iniName, double version, std::string& report) {
  Report r(DiagDateText(p.Now));

  r.Section("Program and compiler");
  r.Add("Program: " + programName);
  r.Add("Version " + Fixed2(version) + ",  " + p.BuildDate);
  r.Add("File: " + LowerAscii(p.ProgramPath));
  // The help may be a folder or a single file, so either one counts as existing.
  r.Add("Help File: " + p.HelpFile + (SafeDirExists(p.HelpFile) || SafeFileExists(p.HelpFile) ? " [exists]" : " [not found]"));
  r.Add("Compiler version: " + p.Compiler);
  std::string flags = "Compiler flags:";
  for (const std::string& f : p.CompilerFlags) flags += " " + f;
  r.Add(flags);
  r.Label("Program Keep Dir:", keepDir);
  r.Label("Program Ini Name:", iniName);
  r.Label("Program Temp Dir:", tempDir);
  if (tempDir.size() > 40)
    r.Add(std::string(kWarn) + "Temp Dir is rather long; suggest you set Windows TEMP and TMP environment to /tmp");
  if (tempDir.find(' ') != std::string::npos)
    r.Add(std::string(kWarn) + "Temp Dir contains spaces; suggest you set Windows TEMP and TMP environment to /tmp");

  r.Section("Operating system, hardware, session");
  r.Add(p.WindowsVersion);
  r.Add(p.Wow64Text);
  r.Add(std::to_string(p.TotalMemMB) + " megabytes RAM available to Windows");
  for (const TDiagDrive& d : p.Drives) {
    // A drive of unknown size is left out; its zero would also be the divisor in the percentage
    // below.
    if (d.Size <= 0) continue;
    const long pct = std::lround(static_cast<double>(d.Free) * 100.0 / static_cast<double>(d.Size));
    r.Add("Drive " + d.Folder + ":   size = " + SizeToText(d.Size) + "   free = " + SizeToText(d.Free) +
          "   " + std::to_string(pct) + "% free");
  }
  r.Add(p.LogicalCpus == 1 ? std::string("Windows detected 1 logical CPU")
                           : "Windows detected " + std::to_string(p.LogicalCpus) + " logical CPUs");
  r.Add(p.CpuDescription);
  r.Add(p.CpuFeatures);
  r.Add("Heap Used: " + std::to_string(p.HeapUsedKB) + " Kb");
  r.Add("Heap Unused: " + std::to_string(p.HeapUnusedKB) + " Kb");
  r.Add("Memory Used [working set]: " + std::to_string(p.WorkingSetKB) + " Kb");
  r.Add("User name: " + p.UserName);
  r.Add(p.IsAdmin ? "User has Administrator rights" : "User does NOT have Administrator rights");
  // The suite's batch files run with the kxcmd beside the program or along
  // PATH, whatever COMSPEC says: an unset COMSPEC is no fault here, a
  // missing kxcmd is.
  if (p.BatchRunner.empty())
    r.Add(std::string(kWarn) +
          "kxcmd, the suite's batch runner, is neither beside the program nor along PATH: install the suite again");
  else if (!SafeFileExists(p.BatchRunner))
    r.Add(std::string(kWarn) + "the batch runner " + p.BatchRunner + " does not exist");
  else
    r.Add("Batch runner: " + p.BatchRunner);
  if (p.ComspecSet) r.Add("COMSPEC: " + p.Comspec);

  r.Section("Appearance");
  r.Add("Screen DPI: " + std::to_string(p.ScreenDpi) + "   (pixelsperinch)");
  r.Add("Screen size: " + std::to_string(p.ScreenWidth) + "x" + std::to_string(p.ScreenHeight) + " pixels");
  r.Add("Locale language: " + (p.LocaleLanguage.empty() ? std::string("Unknown") : p.LocaleLanguage));
  r.Add("System menufont: " + p.MenuFontName + "  size: " + std::to_string(p.MenuFontSize) +
        (p.MenuFontFixed ? " (fixed width)" : " (variable width)"));
  r.Add("KALDREX default font: " + p.DefaultFontName);
  // Names the comma and the period, which are easy to confuse in print; another character is shown
  // by itself.
  auto sep = [](char c) {
    std::string s(1, c);
    if (c == ',') s += "  (comma)";
    if (c == '.') s += "  (period)";
    return s;
  };
  r.Add("Windows Locale decimal separator: " + sep(p.LocaleSeparator));
  r.Add("Program decimal separator: " + sep(p.ProgramSeparator));
  r.Add(p.ExtensionsHidden ? std::string(kWarn) + "File extensions are hidden in Explorer"
                           : std::string("File extensions are visible in Explorer"));

  r.Section("File Associations");
  for (const char* ext : {"HAR", "CMF", "SL4", "VLD", "HTM"}) {
    // Asks for the extension in lower case with a dot, ".har" for HAR. With no lookup function
    // set, each one is reported as having no association.
    const std::string cmd = p.OpenCommand ? p.OpenCommand("." + LowerAscii(ext)) : std::string();
    r.Add(std::string(ext) + "\t" + (cmd.empty() ? std::string("No file association") : cmd));
  }

  r.Section("KALDREX package settings");
  r.Add(PackageProgramsReport(p.ZKDir));
  r.Add(ZKRegKeyText("UseSparse"));
  if (!p.ZKDir.empty()) {
    AddCompTxt(r, p.ZKDir);
    AddFigFiles(r, p.ZKDir);
  }

  r.Section("Path");
  r.Add("Current path is:\r\n" + BrokenPath(p.Path));
  for (const char* name : {"LF90.EXE", "LF95.EXE", "IFORT.EXE", "IFORTVARS.BAT", "VELDO.EXE", "DRAVIK.EXE",
                           "POLDEX.EXE", "HUBRIC.BAT", "QUILLET.EXE", "ORVANE.EXE", "PELLANE.EXE",
                           "STAVREL.EXE"}) {
    // The Windows names in the list are turned into the names the programs have here before the
    // search, and the report shows those.
    const std::string lname = LinuxName(name);
    const std::string found = FirstOnPath(p.Path, lname);
    if (found.empty())
      r.Label(lname, "is not on the path.", 25);
    else
      r.Add("First-on-path " + Pad(lname, 25) + "\t" + found);
  }

  r.Section("Special Folders:");
  std::string dirs;
  DescribeLocDirs(dirs);
  while (!dirs.empty() && dirs.back() == '\n') dirs.pop_back();
  std::size_t start = 0;
  // Trailing line breaks have been removed, so the list ends without blank lines; line breaks
  // inside it still give a report line each.
  while (start <= dirs.size()) {
    std::size_t nl = dirs.find('\n', start);
    if (nl == std::string::npos) nl = dirs.size();
    r.Add(dirs.substr(start, nl - start));
    start = nl + 1;
  }

  r.Section("Registry Settings");
  r.Add(CanWriteRegistry("HKEY_LOCAL_MACHINE") ? "User can write to HKEY_LOCAL_MACHINE registry keys"
                                               : "User CANNOT write to HKEY_LOCAL_MACHINE registry keys");
  r.Add(CanWriteRegistry("") ? "User can write to HKEY_CURRENT_USER registry keys"
                             : "User CANNOT write to HKEY_CURRENT_USER registry keys");
  {
    std::string err;
    int value = 0;
    // A failed read and a value of zero are reported apart; only a value other than zero brings
    // the warning and its explanation.
    if (!ReadRegInteger(RegRoot::CurrentUser, kPolicyKey, "DisableCMD", err, value)) {
      r.Add(std::string("Cannot read Registry Key: ") + kPolicyText);
    } else if (value == 0) {
      r.Add(std::string("Registry Key: ") + kPolicyText + "  is zero or absent.");
    } else {
      r.Add(std::string(kWarn) + " Command prompt disabled -- KALDREX will not work properly");
      r.Add(std::string("Registry Key: ") + kPolicyText + "  set to " + std::to_string(value));
      r.Add(" Values: 1 (disable command prompt and batch files)  2 (disable command prompt, allow batch files)");
    }
  }
  AddStoredEnvironment(r, 0);
  r.Add("");
  AddStoredEnvironment(r, 1);

  r.Section("Complete Contents of Environment");
  for (const std::string& e : p.Environment) r.Add(MaskedEnvironmentEntry(e));

  r.Section("INI file");
  if (iniName.empty()) {
    r.Add("No INI file");
  } else if (!SafeFileExists(iniName)) {
    r.Add("Cannot find INI file: " + iniName);
  } else {
    r.Add("Complete Contents of INI file: " + iniName);
    std::istringstream in = LinesOf(iniName);
    for (std::string line; std::getline(in, line);) {
      // getline removes only the LF. A CR left from a DOS file would double the one that Add
      // writes.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      r.Add(line);
    }
  }
  // Moves the text out instead of copying it, so r must not be used after this.
  report = std::move(r.Text());
}

// ---- Section 11 -------------------------------------------------------------

bool SeekVeldoReport(const std::string& veldoPath, const std::string& workDir, TVeldoRun& run,
                     std::string& err) {
  // Ends each error text set here, so the message shows which function failed.
  const std::string tag = " [SeekVeldoReport]";
  if (!SafeFileExists(veldoPath)) {
    err = "Cannot locate: " + veldoPath + tag;
    return false;
  }
  const std::string dir = workDir.empty() ? ExtractFolder(veldoPath) : workDir;
  run.ReportFile = JoinPath(dir, "veldo.rpt");
  run.StiFile = JoinPath(dir, "vldrpt.sti");
  for (const std::string& f : {run.ReportFile, run.StiFile}) {
    // An old report must be gone before the start, or PollVeldoRun could take it for the new one.
    // remove also fails when there is no file, so the check after it, not its result, decides.
    std::remove(f.c_str());
    if (SafeFileExists(f)) {
      err = "Cannot delete: " + f + tag;
      return false;
    }
  }
  TextFile sti;
  if (!TxtCreate(sti, run.StiFile, err)) {
    err += tag;
    return false;
  }
  // The input file holds the request, the path the report is to be written to, and a line of two
  // blanks. It has to be closed before the launch so that the program finds it complete.
  sti.WriteLine("RPT");
  sti.WriteLine(run.ReportFile);
  sti.WriteLine("  ");
  if (!TxtClose(sti, err)) {
    err += tag;
    return false;
  }
  const std::string params = "-sti " + QuotePath(run.StiFile);
  // Only starts the program and does not wait for it; run.Process is what PollVeldoRun later
  // checks.
  if (!LaunchProcess("", nullptr, veldoPath, run.Process, kShowMinNoActive, dir, params,
                     ChildKind::Computation)) {
    err = "Cannot ShellExecute:\r\nParm1= " + veldoPath + "\r\nParm2= " + params + "\r\n" + tag;
    return false;
  }
  return true;
}

std::vector<std::string> VeldoReportLines(const std::string& reportFile) {
  std::vector<std::string> report;
  std::istringstream in = LinesOf(reportFile);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    report.push_back(line);
  }
  std::vector<std::string> lines = {"  ", "SECTION 11: Contents of RPT file from VELDO: " + reportFile};
  // Leaves out the report's last two lines: of five, the first three are kept. Adding 2 to i
  // rather than subtracting it from the size keeps the unsigned arithmetic right for reports of
  // fewer than two lines.
  for (std::size_t i = 0; i + 2 < report.size(); ++i) lines.push_back(report[i]);
  return lines;
}

bool PollVeldoRun(TVeldoRun& run, std::vector<std::string>& lines) {
  lines.clear();
  // False with no lines means the program is still running, so call again later. True with no
  // lines means it ended without leaving a report.
  if (!ProcessHasEnded(run.Process)) return false;
  if (SafeFileExists(run.ReportFile)) {
    // The lines are read into memory first, since both files are deleted right after.
    lines = VeldoReportLines(run.ReportFile);
    std::remove(run.ReportFile.c_str());
    std::remove(run.StiFile.c_str());
  }
  return true;
}

}  // namespace kx
