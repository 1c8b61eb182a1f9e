#include "foundations/vydiag.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "foundations/msgsink.h"
#include "hardata/locdirs.h"
#include "platform/registry.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// The lines of one numbered section (without its heading), CR LF split.
std::vector<std::string> Section(const std::string& report, int n) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= report.size()) {
    std::size_t e = report.find("\r\n", pos);
    if (e == std::string::npos) e = report.size();
    lines.push_back(report.substr(pos, e - pos));
    pos = e + 2;
  }
  std::vector<std::string> out;
  bool in = false;
  const std::string head = "SECTION " + std::to_string(n) + ": ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("SECTION ", 0) == 0) {
      in = lines[i].rfind(head, 0) == 0;
      if (in) out.push_back(lines[i]);
      continue;
    }
    // The empty line before the next heading belongs to no section.
    if (in && !(lines[i].empty() && i + 1 < lines.size() && lines[i + 1].rfind("SECTION ", 0) == 0))
      out.push_back(lines[i]);
  }
  return out;
}

using Lines = std::vector<std::string>;

class DiagReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("KALDREX_REGISTRY", dir_.File("registry.ini").c_str(), 1);
    p_.Now = 1236096300;  // Tuesday 3 March 2009, 16:05 UTC
    p_.ProgramPath = "/Opt/Kaldrex/Dravik";
    p_.BuildDate = "29/Jul/2009";
    p_.HelpFile = dir_.File("dravik.chm");
    p_.Compiler = "GCC 12.2";
    p_.CompilerFlags = {"C++20", "NDEBUG"};
    p_.WindowsVersion = "Debian GNU/Linux 12 (Linux.6.1.0) #1 SMP";
    p_.Wow64Text = "Process is NOT running on Wow64";
    p_.TotalMemMB = 16000;
    p_.Drives = {{"/", 250LL << 30, 25LL << 30}, {"/media/card", -1, -1}};
    p_.LogicalCpus = 1;
    p_.CpuDescription = "cpu";
    p_.CpuFeatures = "Intel MMX";
    p_.HeapUsedKB = 10;
    p_.HeapUnusedKB = 2;
    p_.WorkingSetKB = 4000;
    p_.UserName = "ilse";
    p_.ScreenDpi = 96;
    p_.ScreenWidth = 1920;
    p_.ScreenHeight = 1080;
    p_.LocaleLanguage = "German";
    p_.MenuFontName = "DejaVu Sans";
    p_.MenuFontSize = 9;
    p_.DefaultFontName = "Tahoma";
    p_.LocaleSeparator = ',';
    p_.ProgramSeparator = '.';
    p_.OpenCommand = [](const std::string& ext) { return ext == ".har" ? std::string("orvane %f") : ""; };
    p_.Path = "/a:/b:/c";
  }
  void TearDown() override { ::unsetenv("KALDREX_REGISTRY"); }

  std::string Build(const std::string& temp = "/tmp/zktemp", const std::string& ini = "") {
    std::string report;
    BuildDiagnosticsReportFrom(p_, "Dravik", temp, "/home/ilse/.config/ZKKEEP/DRAV", ini, 2.94, report);
    return report;
  }

  TempFolder dir_{"diag"};
  TDiagProbes p_;
};

TEST_F(DiagReportTest, DateLineAndProgramSection) {
  const std::string report = Build();
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Tuesday, March 3, 2009, 4:05 PM");
  EXPECT_EQ(Section(report, 1),
            (Lines{"SECTION 1: Program and compiler", "Program: Dravik", "Version 2.94,  29/Jul/2009",
                   "File: /opt/kaldrex/dravik", "Help File: " + p_.HelpFile + " [not found]",
                   "Compiler version: GCC 12.2", "Compiler flags: C++20 NDEBUG",
                   "Program Keep Dir:      \t/home/ilse/.config/ZKKEEP/DRAV",
                   "Program Ini Name:      \t", "Program Temp Dir:      \t/tmp/zktemp"}));
  EXPECT_EQ(DiagDateText(1236470820), "Sunday, March 8, 2009, 12:07 AM");
  EXPECT_EQ(BuildDateText("Jul 29 2009"), "29/Jul/2009");
  EXPECT_EQ(BuildDateText("Mar  3 2009"), "3/Mar/2009");
}

TEST_F(DiagReportTest, TempFolderWarningsByLengthAndBlank) {
  const std::string long41 = "/tmp/a folder name that is long enough..x";
  ASSERT_EQ(long41.size(), 41u);
  Lines s = Section(Build(long41), 1);
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s[s.size() - 2], "**** WARNING **** Temp Dir is rather long; suggest you set Windows TEMP and TMP environment to /tmp");
  EXPECT_EQ(s.back(), "**** WARNING **** Temp Dir contains spaces; suggest you set Windows TEMP and TMP environment to /tmp");
  const std::string plain40 = "/tmp/abcdefghijabcdefghijabcdefghijabcde";
  ASSERT_EQ(plain40.size(), 40u);
  EXPECT_EQ(Section(Build(plain40), 1).back(), "Program Temp Dir:      \t" + plain40);
}

// The batch runner is what the report judges: none found is the warning, and
// an unset COMSPEC, which no user here needs, is none.
TEST_F(DiagReportTest, SystemSectionWithOneDriveOneCpuAndTheBatchRunner) {
  EXPECT_EQ(Section(Build(), 2),
            (Lines{"SECTION 2: Operating system, hardware, session",
                   "Debian GNU/Linux 12 (Linux.6.1.0) #1 SMP", "Process is NOT running on Wow64",
                   "16000 megabytes RAM available to Windows",
                   "Drive /:   size = 250GB   free = 25GB   10% free", "Windows detected 1 logical CPU",
                   "cpu", "Intel MMX", "Heap Used: 10 Kb", "Heap Unused: 2 Kb",
                   "Memory Used [working set]: 4000 Kb", "User name: ilse",
                   "User does NOT have Administrator rights",
                   "**** WARNING **** kxcmd, the suite's batch runner, is neither beside the program nor along "
                   "PATH: install the suite again"}));
  p_.LogicalCpus = 8;
  const std::string kxcmd = testutil::WriteAll(dir_.File("kxcmd"), "");
  p_.BatchRunner = kxcmd;
  Lines s = Section(Build(), 2);
  EXPECT_EQ(s[5], "Windows detected 8 logical CPUs");
  EXPECT_EQ(s.back(), "Batch runner: " + kxcmd);
  p_.ComspecSet = true;
  p_.Comspec = "/No/Such/CMD";
  p_.BatchRunner = p_.Comspec;  // no kxcmd anywhere: what COMSPEC names
  s = Section(Build(), 2);
  EXPECT_EQ(Lines(s.end() - 2, s.end()),
            (Lines{"**** WARNING **** the batch runner /No/Such/CMD does not exist", "COMSPEC: /No/Such/CMD"}));
}

TEST_F(DiagReportTest, AppearanceAndAssociations) {
  const std::string report = Build();
  EXPECT_EQ(Section(report, 3),
            (Lines{"SECTION 3: Appearance", "Screen DPI: 96   (pixelsperinch)", "Screen size: 1920x1080 pixels",
                   "Locale language: German", "System menufont: DejaVu Sans  size: 9 (variable width)",
                   "KALDREX default font: Tahoma", "Windows Locale decimal separator: ,  (comma)",
                   "Program decimal separator: .  (period)", "File extensions are visible in Explorer"}));
  EXPECT_EQ(Section(report, 4),
            (Lines{"SECTION 4: File Associations", "HAR\torvane %f", "CMF\tNo file association",
                   "SL4\tNo file association", "VLD\tNo file association", "HTM\tNo file association"}));
  EXPECT_EQ(LocaleLanguageName("en_GB.UTF-8"), "English");
  EXPECT_EQ(LocaleLanguageName("C"), "");
}

TEST_F(DiagReportTest, PackageSectionWithMixedFlavoursCompTxtAndFigFiles) {
  const std::string zk = dir_.File("zk");
  std::filesystem::create_directories(zk + "/subs");
  WriteAll(zk + "/veldo", std::string("xx\0LAHEY COMPUTER SYSTEMS INC.\0", 31));
  WriteAll(zk + "/poldex", "header lf95v and deadlock error\n");
  WriteAll(zk + "/brunixa", "nothing to see\n");
  for (const char* f : {"/veldo", "/poldex", "/brunixa"})
    std::filesystem::permissions(zk + f, std::filesystem::perms::owner_all);
  WriteAll(zk + "/comp.txt", "\n  Compiler: LF95  \n\nRelease 11\n" + std::string(250, 'x') + "\nfifth\n");
  WriteAll(zk + "/LF95.fig", "# comment\n -O1 \n\n-chk\n");
  WriteAll(zk + "/subs/lf90.fig", "-x\n");
  p_.ZKDir = zk;
  const Lines s = Section(Build(), 5);
  ASSERT_GE(s.size(), 12u);
  EXPECT_EQ(s[0], "SECTION 5: KALDREX package settings");
  EXPECT_EQ(s[1], "KALDREX directory is " + zk);
  EXPECT_EQ(s[2].rfind("VELDO is " + zk + "/veldo  Lahey LF90  ", 0), 0u) << s[2];
  EXPECT_EQ(s[2].substr(s[2].size() - 20), "  flavour: Old Lahey");
  EXPECT_NE(s[3].find("Lahey LF95"), std::string::npos);
  EXPECT_EQ(s[4].rfind("BRUNIXA is " + zk + "/brunixa  Unknown  ", 0), 0u);
  EXPECT_EQ(s[5], "**** WARNING **** VELDO and POLDEX have different Lahey/Fujitsu flavours");
  EXPECT_EQ(s[6], "There is no ZKRegKey setting for \"UseSparse\".");
  EXPECT_EQ(Lines(s.begin() + 7, s.end()),
            (Lines{"Contents of " + zk + "/comp.txt:", "Compiler: LF95", "Release 11", std::string(200, 'x'),
                   "FIG file contents:", zk + "/LF95.fig: -O1 -chk", zk + "/subs/lf90.fig: -x"}));

  p_.ZKDir = "";
  EXPECT_EQ(Section(Build(), 5)[1], "No KALDREX directory: neither ZKDIR nor /opt/zk exists");
}

TEST_F(DiagReportTest, PathShownOnePerLineAndProgramsFoundAlongIt) {
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directory(bin);
  WriteAll(bin + "/veldo", "x");
  WriteAll(bin + "/hubric.bat", "x");
  p_.Path = "/a:" + bin + ":/c";
  const Lines s = Section(Build(), 6);
  EXPECT_EQ(Lines(s.begin(), s.begin() + 4),
            (Lines{"SECTION 6: Path", "Current path is:", "/a:", "    " + bin + ":"}));
  EXPECT_EQ(s[4], "    /c");
  EXPECT_EQ(s[5], "lf90                     \tis not on the path.");
  EXPECT_EQ(s[9], "First-on-path veldo                    \t" + bin + "/veldo");
  EXPECT_EQ(s[12], "First-on-path hubric.bat               \t" + bin + "/hubric.bat");
  EXPECT_EQ(s.size(), 17u);
}

TEST_F(DiagReportTest, RegistrySectionLeavesNoTestKeyAndReportsThePolicy) {
  RegWriteString("\\Environment", "ZKDIR", "/opt/zk");
  RegWriteString("\\Environment", "Path", "/u/bin:/v/bin");
  std::string report = Build();
  Lines s = Section(report, 8);
  EXPECT_EQ(Lines(s.begin(), s.begin() + 5),
            (Lines{"SECTION 8: Registry Settings", "User can write to HKEY_LOCAL_MACHINE registry keys",
                   "User can write to HKEY_CURRENT_USER registry keys",
                   "Registry Key: HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD  is zero or absent.",
                   "Some variables from the User registry:"}));
  EXPECT_EQ(s[5], "    TMP                    \t is NOT set");
  EXPECT_EQ(s[8], "    ZKDIR                  \t is set to: /opt/zk");
  EXPECT_EQ(s[15], "User registry PATH is: ");
  EXPECT_EQ(s[16], "/u/bin:");
  EXPECT_EQ(s[17], "    /v/bin");
  EXPECT_EQ(s[18], "");
  EXPECT_EQ(s[19], "Some variables from the System registry:");
  EXPECT_FALSE(RegKeyExists("\\SoftWare\\TestRegAccess"));
  EXPECT_FALSE(RegKeyExists("HKEY_LOCAL_MACHINE\\SoftWare\\TestRegAccess"));

  RegWriteInt("\\Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 2);
  s = Section(Build(), 8);
  EXPECT_EQ(Lines(s.begin() + 3, s.begin() + 6),
            (Lines{"**** WARNING ****  Command prompt disabled -- KALDREX will not work properly",
                   "Registry Key: HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD  set to 2",
                   " Values: 1 (disable command prompt and batch files)  2 (disable command prompt, allow batch files)"}));
}

TEST_F(DiagReportTest, EnvironmentMasksSecretsAndIniSection) {
  p_.Environment = {"HOME=/home/ilse", "DB_PASSWORD=hunter2", "github_token=abc", "ZKKEEP=/k", "API_KEY=1",
                    "EMPTY=", "Smtp_Passwd=x", "GOOGLE_APPLICATION_CREDENTIALS=/c.json", "SSH_AUTH_SOCK=/s",
                    "AWS_SECRET_ACCESS_KEY=k", "USER=ilse", "NO_EQUALS_SIGN"};
  const std::string ini = dir_.File("dravik.ini");
  WriteAll(ini, "[Files]\r\nLast=x.har\r\n");
  std::string report = Build("/tmp/zktemp", ini);
  EXPECT_EQ(Section(report, 9),
            (Lines{"SECTION 9: Complete Contents of Environment", "HOME=/home/ilse", "DB_PASSWORD=********",
                   "github_token=********", "ZKKEEP=/k", "API_KEY=********", "EMPTY=", "Smtp_Passwd=********",
                   "GOOGLE_APPLICATION_CREDENTIALS=********", "SSH_AUTH_SOCK=********",
                   "AWS_SECRET_ACCESS_KEY=********", "USER=ilse", "NO_EQUALS_SIGN"}));
  EXPECT_EQ(Section(report, 10),
            (Lines{"SECTION 10: INI file", "Complete Contents of INI file: " + ini, "[Files]", "Last=x.har"}));
  EXPECT_EQ(Section(Build("/t", ""), 10), (Lines{"SECTION 10: INI file", "No INI file"}));
  EXPECT_EQ(Section(Build("/t", dir_.File("gone.ini")), 10),
            (Lines{"SECTION 10: INI file", "Cannot find INI file: " + dir_.File("gone.ini")}));
}

// Secrets that the listed words miss: a URL's password, and names with PWD,
// PASS or PAT as a word of their own; look-alike names stay readable.
TEST_F(DiagReportTest, EnvironmentMasksUrlPasswordsAndShortSecretWords) {
  p_.Environment = {"HTTP_PROXY=http://user:secret@proxy.example:8080/",
                    "https_proxy=https://me:p@ss:w0rd@host",
                    "MIRRORS=ftp://a:one@h1/x ftp://b:two@h2,http://c@h3/",
                    "PLAIN_URL=http://host:8080/path?q=a:b@c",
                    "MYSQL_PWD=hunter2",
                    "GITHUB_PAT=ghp_abc",
                    "SMTP_PASS=x",
                    "Pat=y",
                    "PATH=/usr/bin",
                    "PWD=/home/ilse",
                    "OLDPWD=/tmp",
                    "PASSAGE=wide",
                    "PATTERN=*.har"};
  EXPECT_EQ(Section(Build(), 9),
            (Lines{"SECTION 9: Complete Contents of Environment",
                   "HTTP_PROXY=http://user:********@proxy.example:8080/",
                   "https_proxy=https://me:********@host",
                   "MIRRORS=ftp://a:********@h1/x ftp://b:********@h2,http://c@h3/",
                   "PLAIN_URL=http://host:8080/path?q=a:b@c",
                   "MYSQL_PWD=********",
                   "GITHUB_PAT=********",
                   "SMTP_PASS=********",
                   "Pat=********",
                   "PATH=/usr/bin",
                   "PWD=/home/ilse",
                   "OLDPWD=/tmp",
                   "PASSAGE=wide",
                   "PATTERN=*.har"}));
  // The stored environment of section 8 too.
  RegWriteString("\\Environment", "ZKDIR", "http://u:pw@h/zk");
  EXPECT_EQ(Section(Build(), 8)[8], "    ZKDIR                  \t is set to: http://u:********@h/zk");
}

// Secrets by rule, not by list: a secret word anywhere in a name's word, a
// short one at a word's end; user:password@ in any value, with or without a
// scheme. The shell's folders and look-alike names stay readable.
TEST_F(DiagReportTest, EnvironmentMasksSecretsByRule) {
  const struct {
    std::string entry, shown;
  } cases[] = {
      {"SSHPASS=hunter2", "SSHPASS=********"},
      {"GPG_PASSPHRASE=x", "GPG_PASSPHRASE=********"},
      {"MY_KEY_PASSPHRASE=x", "MY_KEY_PASSPHRASE=********"},
      {"PASSCODE=1234", "PASSCODE=********"},
      {"LOGIN_PW=x", "LOGIN_PW=********"},
      {"ADMIN_PIN=0000", "ADMIN_PIN=********"},
      {"CI_JOB_JWT=eyJ", "CI_JOB_JWT=********"},
      {"GITHUBTOKEN=t", "GITHUBTOKEN=********"},
      {"aws_secret_access_key=s", "aws_secret_access_key=********"},
      {"HTTP_AUTHORIZATION=Basic x", "HTTP_AUTHORIZATION=********"},
      {"GOOGLE_APPLICATION_CREDENTIALS=/k.json", "GOOGLE_APPLICATION_CREDENTIALS=********"},
      {"BROWSER_COOKIE=c", "BROWSER_COOKIE=********"},
      {"SESSION_ID=42", "SESSION_ID=********"},
      {"DB_PASSWD=x", "DB_PASSWD=********"},
      {"ftp_proxy=user:pw@proxy:21", "ftp_proxy=user:********@proxy:21"},
      {"RSYNC_TARGET=me:secret@host:/data", "RSYNC_TARGET=me:********@host:/data"},
      {"MIRROR=a:b@h1;http://c:d@h2/x", "MIRROR=a:********@h1;http://c:********@h2/x"},
      {"PWD=/home/ilse", "PWD=/home/ilse"},
      {"OLDPWD=/tmp", "OLDPWD=/tmp"},
      {"PATH=/usr/bin:/opt/a@b/bin", "PATH=/usr/bin:/opt/a@b/bin"},
      {"PASSAGE=wide", "PASSAGE=wide"},
      {"SPINE=x", "SPINE=x"},
      {"MAILTO=ilse@example.org", "MAILTO=ilse@example.org"},
      {"SCP_SOURCE=ilse@host:/x", "SCP_SOURCE=ilse@host:/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedEnvironmentEntry(c.entry), c.shown) << c.entry;
}

// The special folders' lines tell whether each can be written without
// writing there: the folder keeps its entries and its time of change.
TEST_F(DiagReportTest, SpecialFoldersAreJudgedWithoutWritingInThem) {
  const std::string folder = std::filesystem::path(dir_.File("zktemp")).lexically_normal().string();
  std::filesystem::create_directories(folder);
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
  testutil::ScopedEnv env;
  env.Set("ZKTEMP", folder);
  std::string report;
  DescribeLocDirs(report);
  EXPECT_NE(report.find(folder), std::string::npos) << report;
  const std::size_t line = report.find(folder);
  EXPECT_NE(report.find("Exists, Writeable", line), std::string::npos) << report;
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DiagReportTest, TranslatorReportKeepsAllButItsLastTwoLines) {
  const std::string five = WriteAll(dir_.File("five.rpt"), "one\ntwo\r\nthree\n[Result]\nStatus = ok\n");
  EXPECT_EQ(VeldoReportLines(five), (Lines{"  ", "SECTION 11: Contents of RPT file from VELDO: " + five, "one",
                                           "two", "three"}));
  const std::string two = WriteAll(dir_.File("two.rpt"), "[Result]\nStatus = ok\n");
  EXPECT_EQ(VeldoReportLines(two).size(), 2u);

  TVeldoRun run;
  std::string err;
  EXPECT_FALSE(SeekVeldoReport(dir_.File("nowhere/veldo"), dir_.Path(), run, err));
  EXPECT_EQ(err, "Cannot locate: " + dir_.File("nowhere/veldo") + " [SeekVeldoReport]");
  // One that is there and cannot run: the report's line says why, and no
  // box is shown besides.
  std::vector<MsgRequest> boxes;
  ScopedMessageSink sink{[&](const MsgRequest& r) { boxes.push_back(r); }};
  const std::string text = WriteAll(dir_.File("veldo"), "not a program\n");
  err.clear();
  EXPECT_FALSE(SeekVeldoReport(text, dir_.Path(), run, err));
  EXPECT_EQ(err, "Cannot ShellExecute:\r\nParm1= " + text + "\r\nParm2= -sti " + dir_.File("vldrpt.sti") +
                     "\r\nProgram not executable: " + text +
                     " has no permission to run (chmod +x it, or name its interpreter first: sh " + text +
                     ") [SeekVeldoReport]");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
