/*
 * Opens files in many ways and checks what the caller gets back: the opened flag, the status text
 * and the lines echoed to the user. The tests go from a known name (OPSFPN), through a file that
 * has to be converted first, to the dialogue that asks for a name (OPSFL) and the shorter front
 * ends built for it. A fixture sets the global switches and a private TEMP folder before each
 * test, so temporary copies can be counted by their .tmz suffix. Tests then change those switches
 * as they go, so the order of the calls inside a test matters.
 */
#include "subs/zkopen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "subs/foreign.h"
#include "subs/harcre.h"
#include "subs/hartyp.h"
#include "subs/zkstr.h"
#include "zktest.h"

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

// The folder named by TEMP is read once a run: one folder for the whole
// program, named again for each test (each test's changes to the
// environment go when it ends).
const std::string& ZkopenTempFolder() {
  // The initialiser of a static runs on the first call alone, so one folder is made however often
  // this function is used; the setenv below sits outside it and is repeated on each call.
  static const std::string dir = [] {
    std::string t = ::testing::TempDir() + "kxopentmpXXXXXX";
    // The folder's name is taken from t, which is what gets returned; d serves just as the sign of
    // success.
    const char* d = kx::testutil::MkdtempForRun(t);
    // Never the shared /tmp in its place: the test fails, saying why.
    if (d == nullptr) ADD_FAILURE() << "cannot make " << t;
    return t;
  }();
  setenv("TEMP", dir.c_str(), 1);
  return dir;
}

// Looks at the top level of the folder, not below it. The order of the paths is whatever the file
// system gives, which is enough here because callers use the number of files or the single one
// there is.
std::vector<std::string> ZkopenTmzFiles() {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(ZkopenTempFolder()))
    if (e.path().extension() == ".tmz") r.push_back(e.path().string());
  return r;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". It is used where a text must appear exactly once, which Has cannot tell.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Fixes the global state that openings depend on, and offers helpers that build the two kinds of
// header-array file the tests read. Settings changed inside a test are put back here by the next
// SetUp.
class ZkopenTest : public test::ZkFixture {
 protected:
  void SetUp() override {
    ZkFixture::SetUp();
    std::string st;
    ZKSCMP(st);
    // The start day becomes part of the name of a temporary copy: 45 gives the "z045" that the
    // conversion test looks for.
    ZKRUN().startDay = 45;
    ZKSTLF(true);
    // The first flag turns conversion of foreign files on, the second its announcement; later
    // tests use (false, false) and (true, false) for the other combinations.
    ZKSCLF(true, true);
    ZKRCON()[12] = 'n';  // no echo of header-array reads and writes
    // Called for its effect: TEMP has to name the private folder before any opening makes a
    // temporary copy.
    ZkopenTempFolder();
    // A test that stopped halfway may have left a copy behind, which would upset the exact counts
    // later. The list is complete before the first removal, so the folder is not changed while it
    // is being walked.
    for (const auto& f : ZkopenTmzFiles()) std::filesystem::remove(f);
  }
  std::string Out() const { return out_.str(); }
  bool Has(const std::string& s) const { return testutil::HasWrapped(Out(), s); }
  int Unit() {
    int u = 0;
    std::string st;
    ZKUNIT("new", u, st);
    return u;
  }
  // A native header-array file with creation information and one integer header.
  void NativeHar(const std::string& name) {
    int u = Unit();
    bool opened = false;
    int recl = 0;
    std::string st;
    OPSFPN(u, name, "new", "header", 0, recl, opened, st);
    // A fatal assertion returns from this helper alone; the test that called it carries on with
    // its next line.
    ASSERT_TRUE(opened);
    // Written before the integers, so the creation information is what stands first in the file; a
    // later test reads "XXCR" as the first record.
    WRCREF(u, "MAKER 1.0", "header", st);
    std::vector<std::int32_t> v{7, 8, 9};
    // The conversion test reads the values 7, 8 and 9 back under the name INTS, so both places
    // must change together.
    PUTIV(u, "INTS", v, 1, 3, 1, "three integers", st);
    CLSEQ(u, "keep", st);
    ASSERT_EQ(st, "");
  }
  // The same file in the Old Lahey layout.
  void LaheyHar(const std::string& name) {
    // Goes by way of a native file, which is converted to the other layout and then removed, so
    // that just the foreign file is left in the folder.
    NativeHar("native-for-lahey.har");
    int done = 0, ok = 0;
    std::string st;
    ZKTCLF("fuj", "native-for-lahey.har", "lah", name, true, done, ok, st);
    // One check for two flags: a zero in either makes the product 0.
    ASSERT_EQ(done * ok, 1);
    std::filesystem::remove("native-for-lahey.har");
  }
};

TEST_F(ZkopenTest, StatusesFormsAndEcho) {
  Write("old.txt", "line\n");
  // Status and form are compared without regard to case, but a trailing blank counts: "OLD" opens
  // the file and "old " is refused, with both words repeated in the status exactly as given. The
  // rows run in order and most share old.txt, which the "new" row replaces.
  struct Case {
    const char* stat;
    const char* form;
    const char* file;
    bool opened;
    const char* status;  // exact status after the call
    const char* echo;    // a line the opening writes, or the label it names the file with ("" for none)
  } cases[] = {
      {"new", "formatted", "n.txt", true, "", "Opened new file"},
      {"nwk", "print", "p.lis", true, "", "Opened new file"},
      {"NEW", "unformatted", "u.bin", true, "", "Opened new file"},
      {"old", "formatted", "old.txt", true, "", "Opened existing file"},
      {"OLD", "Formatted", "old.txt", true, "", "Opened existing file"},
      {"wro", "formatted", "old.txt", true, "", "Opened, for writing, file"},
      {"new", "formatted", "old.txt", true, "", "(Existing file 'old.txt' has been deleted.)"},  // at its close
      {"old ", "formatted", "old.txt", false, "E-UNEXPECTED STATUS: old  OR TYPE: formatted", ""},
      {"old", "formatted ", "old.txt", false, "E-UNEXPECTED STATUS: old OR TYPE: formatted ", ""},
      {"scratch", "header", "x.har", false, "E-UNEXPECTED STATUS: scratch OR TYPE: header", ""},
      {"old", "print", "old.txt", false, "E-PRINT FILES CANNOT BE OLD FILES", ""},
      {"WRO", "print", "old.txt", false, "E-PRINT FILES CANNOT BE OLD FILES", ""},
  };
  for (const auto& c : cases) {
    ClearOut();
    RtCloseAll();  // each case a run of its own: one run never reads what it writes
    // The rows need the name to exist, not its contents, so the file is written again only when a
    // former row has left none.
    if (std::string(c.file) == "old.txt" && !std::filesystem::exists("old.txt")) Write("old.txt", "line\n");
    int u = Unit();
    // Starts as the opposite of what the row expects, so a call that leaves the flag alone fails
    // the test.
    bool opened = !c.opened;
    int recl = -1;
    std::string st;
    OPSFPN(u, c.file, c.stat, c.form, 0, recl, opened, st);
    EXPECT_EQ(opened, c.opened) << c.stat << "/" << c.form;
    EXPECT_EQ(st, c.status) << c.stat << "/" << c.form;
    if (!c.opened) {
      // A refused request must leave the unit free, since the caller has nothing to close.
      EXPECT_FALSE(RtIsConnected(u));
      EXPECT_TRUE(Has("%%%%%%%%")) << "internal-error banner expected";
    } else {
      // The close has to come before the echo is looked for, because the line about the deleted
      // file is written at this point and not at the opening.
      CLSEQ(u, "keep", st);
      EXPECT_EQ(st, "");
    }
    // An echo in parentheses is said as it stands; a label names the file.
    if (*c.echo) {
      EXPECT_TRUE(Has(*c.echo == '(' ? std::string(c.echo) : test::NamedFileLines(c.echo, RtFullName(c.file))))
          << c.stat << "/" << c.form << "\n" << Out();
    }
  }
  // Without the echo of openings nothing is said.
  ZKSEFO(false);
  ClearOut();
  int u = Unit();
  bool opened = false;
  int recl = 0;
  std::string st;
  OPSFPN(u, "quiet.txt", "new", "formatted", 0, recl, opened, st);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(Out().empty()) << Out();
  // A name longer than any opener takes.
  OPSFPN(Unit(), std::string(513, 'a'), "old", "formatted", 0, recl, opened, st);
  // At 513 characters the name is one longer than the 512 that the dialogue cases below allow. It
  // is refused for its length, with an error status, and not reported as a missing file.
  EXPECT_EQ(st, "E-CONVNM not long enough");
  EXPECT_FALSE(opened);
}

TEST_F(ZkopenTest, FailuresAreExplainedByTheirCause) {
  std::filesystem::create_directory("adir");
  LaheyHar("lahey.har");
  // With conversion off, a Lahey file is refused with an explanation instead of being read through
  // a temporary copy.
  ZKSCLF(false, false);  // conversion off, layout test on
  // The entries of lines are fragments, since part of the text depends on the working folder: an
  // existing file is reported by the name given, a new one by its full path, of which the table
  // holds just the end, such as "/adir'.".
  struct Case {
    const char* stat;
    const char* form;
    const char* file;
    std::vector<std::string> lines;  // in this order
  } cases[] = {
      {"old", "formatted", "missing.txt",
       {"%% UNABLE TO OPEN EXISTING FILE 'missing.txt'.", "  It seems that the file does not exist."}},
      {"wro", "formatted", "missing.txt",
       {"%% UNABLE TO OPEN EXISTING FILE 'missing.txt'.", "  It seems that the file does not exist."}},
      {"old", "header", "lahey.har",
       {"%% UNABLE TO OPEN EXISTING FILE 'lahey.har'.", "This file is a Lahey binary file. You need to convert it",
        " to a Fujitsu binary file before this program read it."}},
      {"new", "formatted", "adir",
       {"%% UNABLE TO CREATE NEW FILE", "/adir'.",
        "Because it is a folder, which an output never replaces; choose another name."}},
      {"nwk", "formatted", "nofolder/x.txt",
       {"%% UNABLE TO CREATE NEW FILE", "/nofolder/x.txt'.", " This may be because this file does not exist, or",
        "  because this is not a legal file name,", "  or an existing version of this file may be in use",
        "  in another application. [If so, you will need to", "  close the file in that application before",
        "  proceeding here.]", " Alternatively, perhaps the file is owned by another", "  user, or is read only.",
        "     [IOSTAT value is 2.]", " Because the folder ", "/nofolder does not exist."}},
  };
  for (const auto& c : cases) {
    ClearOut();
    int u = Unit();
    // Set to true so that the refusal has to clear it.
    bool opened = true;
    int recl = 0;
    std::string st;
    OPSFPN(u, c.file, c.stat, c.form, 0, recl, opened, st);
    EXPECT_FALSE(opened) << c.file;
    EXPECT_EQ(st, "") << c.file;  // explained, and the caller decides
    const std::string out = Out();
    // Each fragment is searched for from the end of the one before, which checks the order as well
    // as the presence. A fragment of 5 characters found at 10 moves the start to 15; one that is
    // not found leaves the start where it was, so the remaining ones are still checked.
    std::size_t at = 0;
    for (const auto& l : c.lines) {
      auto p = out.find(l, at);
      EXPECT_NE(p, std::string::npos) << c.file << ": " << l << "\n" << out;
      if (p != std::string::npos) at = p + l.size();
    }
  }
  // The refused Lahey file must not leave a half-used copy in the temporary folder.
  EXPECT_TRUE(ZkopenTmzFiles().empty());
  // Asking for a new file under the name of a folder must fail before anything is removed.
  EXPECT_TRUE(std::filesystem::is_directory("adir"));
}

// An output named as a fifo or a stream is refused with that reason, not
// with a guess at a file in use or read-only; the fifo stays one.
TEST_F(ZkopenTest, AnOutputThatIsAFifoOrAStreamIsRefusedSayingSo) {
  ASSERT_EQ(::mkfifo("afifo", 0644), 0);
  for (const char* name : {"afifo", "/dev/stdout"}) {
    ClearOut();
    int u = Unit();
    bool opened = true;
    int recl = 0;
    std::string st;
    OPSFPN(u, name, "new", "formatted", 0, recl, opened, st);
    EXPECT_FALSE(opened) << name;
    // Runs of blanks and line breaks shrink to one blank, and leading ones vanish because out is
    // still empty: "a", a line break and two blanks, then "b" become "a b". The long sentence
    // below can then be matched in one piece.
    std::string out;
    for (const char c : Out()) {  // the words, whatever the line breaks
      if (c == ' ' || c == '\n') {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    EXPECT_NE(out.find(std::string(name) + "'. Because the file is a device, a pipe or a stream, which an output never "
                                           "replaces. Nothing has been changed."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("cannot be deleted"), std::string::npos) << out;
  }
  // Unlike stat, lstat does not follow links, so the check holds only if the name itself still
  // stands for a fifo.
  struct stat sb{};
  EXPECT_TRUE(::lstat("afifo", &sb) == 0 && S_ISFIFO(sb.st_mode));
}

TEST_F(ZkopenTest, ForeignFileIsReadThroughATemporaryCopy) {
  LaheyHar("lahey.har");
  // The bytes are kept for the comparison after the close: reading through a copy must leave the
  // user's file exactly as it was.
  const auto before = test::ZkFixture::Slurp("lahey.har");
  int u = Unit();
  bool opened = false;
  int recl = 0;
  std::string st;
  OPSFPN(u, "lahey.har", "old", "header", 0, recl, opened, st);
  ASSERT_TRUE(opened);
  EXPECT_EQ(st, "");
  auto copies = ZkopenTmzFiles();
  // Fatal, because the next line takes the first element.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::filesystem::path(copies[0]).filename().string().substr(0, 4), "z045");
  EXPECT_TRUE(Has("[Converted Lahey file \"lahey.har\" to Fujitsu file")) << Out();
  // What was opened is told by the name the user gave, not the copy's.
  EXPECT_TRUE(Has(test::NamedFileLines("Opened existing file", RtFullName("lahey.har")))) << Out();
  // The creation information comes from the copy, once.
  EXPECT_EQ(Count(Out(), "MAKER 1.0"), 1u) << Out();
  // The answer comes back in a text of six characters, so it is trimmed before it is compared; the
  // same text is filled with blanks again before the second question.
  std::string mark(6, ' ');
  ZKUNI2("tempc?", u, mark, st);
  EXPECT_EQ(ZkTrim(mark), "y");
  std::vector<std::int32_t> v(3);
  int rows = 0, cols = 0;
  std::string ln;
  // Reading through the same unit number shows that the data survived the conversion, and that a
  // caller need not know a copy is being read.
  GETIVN(u, "INTS", v, 1, rows, cols, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(v, (std::vector<std::int32_t>{7, 8, 9}));
  CLSEQ(u, "keep", st);
  EXPECT_EQ(st, "");
  // "keep" applies to the file the user named; the temporary copy goes at the close all the same.
  EXPECT_TRUE(ZkopenTmzFiles().empty());
  EXPECT_EQ(test::ZkFixture::Slurp("lahey.har"), before);

  // Converted silently: no announcement, still a temporary copy.
  ZKSCLF(true, false);
  ClearOut();
  u = Unit();
  // Opened as plain unformatted this time: the conversion is not tied to the "header" form.
  OPSFPN(u, "lahey.har", "old", "unformatted", 0, recl, opened, st);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(Has("Converted")) << Out();
  EXPECT_EQ(ZkopenTmzFiles().size(), 1u);
  CLSEQ(u, "keep", st);
  EXPECT_TRUE(ZkopenTmzFiles().empty());

  // A native file opened for reading is not converted; written files never are.
  NativeHar("native.har");
  // The announcement is turned on again, so that its absence below means no conversion took place
  // and not just a silent one.
  ZKSCLF(true, true);
  ClearOut();
  u = Unit();
  OPSFPN(u, "native.har", "old", "header", 0, recl, opened, st);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(Has("Converted"));
  mark = "      ";
  ZKUNI2("tempc?", u, mark, st);
  EXPECT_EQ(ZkTrim(mark), "n");
  CLSEQ(u, "keep", st);
  EXPECT_TRUE(std::filesystem::exists("native.har"));
  EXPECT_TRUE(ZkopenTmzFiles().empty());
}

TEST_F(ZkopenTest, CreationInformationOfExistingFiles) {
  NativeHar("made.har");
  // Shown once with both echoes on; the file is left at its start.
  ClearOut();
  int u = Unit();
  bool opened = false;
  int recl = 0;
  std::string st;
  OPSFPN(u, "made.har", "old", "header", 0, recl, opened, st);
  ASSERT_TRUE(opened);
  EXPECT_EQ(st, "");
  EXPECT_EQ(Count(Out(), "This file was created"), 1u) << Out();
  std::vector<unsigned char> rec;
  // The opening has already read the creation information in order to show it, so it must go back
  // to the start afterwards; otherwise a later record would turn up here instead of "XXCR".
  ASSERT_EQ(RtReadRecord(u, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "XXCR");
  CLSEQ(u, "keep", st);
  // Not shown without the echo of creation information.
  ZKSECI(false);
  ClearOut();
  OPSFPN(u, "made.har", "old", "header", 0, recl, opened, st);
  EXPECT_FALSE(Has("This file was created")) << Out();
  CLSEQ(u, "keep", st);
  // Turned on again because the damaged files below must be noticed while their creation
  // information is being read.
  ZKSECI(true);

  // A file whose creation information cannot be read opens with a warning.
  struct Case {
    const char* form;
    std::vector<unsigned char> first, second;
    bool headerLine;
  } cases[] = {
      {"header", {'X', 'X', 'C', 'R'}, {' ', ' '}, true},
      {"unformatted", {'C', 'R', 'E', 'I'}, {}, false},
  };
  for (const auto& c : cases) {
    int w = Unit();
    // Replace lets the second round write over the bad.bin of the first.
    ASSERT_EQ(RtOpen(w, "bad.bin", RtStatus::Replace, true, false), 0);
    RtWriteRecord(w, c.first.data(), c.first.size());
    // An empty second means that no record is written at all, which differs from a record of
    // length zero.
    if (!c.second.empty()) RtWriteRecord(w, c.second.data(), c.second.size());
    RtClose(w, false);
    int before = 0, after = 0;
    // The number of warnings so far is taken before the opening, so the check below can ask for
    // exactly one more whatever happened earlier in the run.
    ZKWRN("hm", before);
    ClearOut();
    // The round before leaves its warning in st; cleared, the text found after the call must come
    // from this opening.
    st.clear();
    OPSFPN(u, "bad.bin", "old", c.form, 0, recl, opened, st);
    EXPECT_TRUE(opened) << c.form;
    EXPECT_EQ(st, "W-Problem reading Creation Information") << c.form;
    ZKWRN("hm", after);
    EXPECT_EQ(after, before + 1) << c.form;
    EXPECT_TRUE(Has("  %% WARNING. Problem in reading the Creation Information from this file.")) << Out();
    EXPECT_EQ(Has("    (Is this file really a Header Array file?)"), c.headerLine) << c.form;
    EXPECT_TRUE(Has(" Despite that, continue executing the program.")) << Out();
    CLSEQ(u, "keep", st);
  }
}

TEST_F(ZkopenTest, UnformattedFileReadRecordByRecord) {
  // Records of changing lengths read into one buffer; an end of file or a
  // damaged record leaves it empty, never holding the record before.
  {
    // The inner block ends the life of the stream, which writes out and closes the file before it
    // is opened for reading.
    std::ofstream f("recs.bin", std::ios::binary);
    // A record is its bytes with their length as a 4-byte integer both before and after them, so
    // "short" takes 4 + 5 + 4 = 13 bytes and an empty record takes 8.
    auto rec = [&](const std::string& r) {
      std::int32_t n = static_cast<std::int32_t>(r.size());
      f.write(reinterpret_cast<const char*>(&n), 4);
      f.write(r.data(), n);
      f.write(reinterpret_cast<const char*>(&n), 4);
    };
    // The lengths 40000, 5, 70000, 0 and 4 make the buffer shrink and grow in turn, which would
    // show up any bytes left over from a longer record.
    rec(std::string(40000, 'a'));
    rec("short");
    rec(std::string(70000, 'b'));
    rec("");
    rec("last");
  }
  ZKSEFO(false);
  int u = Unit();
  bool opened = false;
  int recl = 0;
  std::string st;
  OPSFPN(u, "recs.bin", "old", "unformatted", 0, recl, opened, st);
  ASSERT_TRUE(opened);
  std::vector<unsigned char> buf;
  const std::string want[] = {std::string(40000, 'a'), "short", std::string(70000, 'b'), "", "last"};
  for (const auto& w : want) {
    ASSERT_EQ(RtReadRecord(u, buf), 0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), w);
  }
  EXPECT_EQ(RtReadRecord(u, buf), kRtEof);
  EXPECT_TRUE(buf.empty());
  // Reaching the end does not spoil the unit: after a rewind the first record can be read again in
  // full.
  ASSERT_EQ(RtRewind(u), 0);
  ASSERT_EQ(RtReadRecord(u, buf), 0);
  EXPECT_EQ(buf.size(), 40000u);
  CLSEQ(u, "keep", st);
  // The second record cut short.
  auto bytes = Slurp("recs.bin");
  // The first record takes 4 + 40000 + 4 = 40008 bytes. After it come the 4 length bytes of the
  // second and 3 of its 5 characters, so the file ends inside "short".
  Write("cut.bin", bytes.substr(0, 40008 + 4 + 3));
  OPSFPN(u, "cut.bin", "old", "unformatted", 0, recl, opened, st);
  ASSERT_TRUE(opened);
  ASSERT_EQ(RtReadRecord(u, buf), 0);
  EXPECT_EQ(RtReadRecord(u, buf), kRtErrBadRecord);
  EXPECT_TRUE(buf.empty());
  CLSEQ(u, "keep", st);
}

// One run of the dialogue. The fields from recovery to input set it up, with input holding the
// typed lines in the order they are asked for; those from opened on are the outcome. An empty
// usedName means that neither the name nor its length is checked.
struct DialogueCase {
  const char* what;
  bool recovery;
  bool nameGiven;
  std::string name;
  const char* stat;
  bool useSuffix;
  std::string suffix;
  bool useDefault;
  std::string defName;
  // The room for the whole name, suffix included: with 10 and ".x", 8 characters are left for what
  // is typed.
  std::size_t maxLen;
  bool essential;
  std::string input;
  bool opened;
  std::string status;
  std::string usedName;  // compared when not empty
  int namelen;           // compared when usedName is not empty
  std::vector<std::string> says;
  std::vector<std::string> neverSays;
};

TEST_F(ZkopenTest, NameDialogue) {
  Write("here.txt", "x\n");
  // Fits into 512 by itself but not with ".sl4", as 510 + 4 = 514.
  const std::string n510(510, 'n');
  // A name that is too long is treated by where it came from: a typed one is cut to fit, while a
  // given or default one is an error. An empty answer takes the default if one is on offer, and
  // otherwise counts as a name that begins with a blank.
  const DialogueCase cases[] = {
      {"suffix appended to the typed name", true, false, "", "new", true, ".sl4", false, "", 512, false, "mysim\n",
       true, "", "mysim.sl4", 9,
       {" Input the full name (excluding suffix) of this file.",
        "  (The suffix '.sl4' will be appended automatically to your input.)"},
       {}},
      {"typed name with its suffix", true, false, "", "old", false, "", false, "", 512, false, "here.txt\n", true, "",
       "here.txt", 8, {" Input the full name (INCLUDING suffix) of this file."}, {"CARRIAGE-RETURN"}},
      {"leading blank, then give up", true, false, "", "old", false, "", false, "", 512, false, " here.txt\nn\n",
       false, "", "", 0,
       {" Filenames should not begin with a blank character.",
        " Do you wish to enter a different file name?    [Y/n]", "  (Not attempting again to open the file.)"},
       {"UNABLE TO OPEN"}},
      {"empty answer without a default", true, false, "", "old", false, "", false, "", 512, false, "\nn\n", false, "",
       "", 0, {" Filenames should not begin with a blank character."}, {}},
      {"missing file, then another name", true, false, "", "old", false, "", false, "", 512, false,
       "nothere.txt\ny\nhere.txt\n", true, "", "here.txt", 8,
       {"  It seems that the file does not exist.", " Do you wish to enter a different file name?    [Y/n]"}, {}},
      {"an empty answer to the question asks again", true, false, "", "old", false, "", false, "", 512, false,
       "nothere.txt\n\nhere.txt\n", true, "", "here.txt", 8, {}, {}},
      {"missing file in batch", false, false, "", "old", false, "", false, "", 512, false, "nothere.txt\n", false,
       "E-Unexpected input in non-recovery mode", "", 0, {"  It seems that the file does not exist."},
       {"Do you wish"}},
      {"missing essential file", true, false, "", "old", false, "", false, "", 512, true, "nothere.txt\n", false,
       "E-Unable to open an essential file", "", 0, {"  It seems that the file does not exist."}, {"Do you wish"}},
      {"given name that fails: the caller decides", true, true, "nothere.txt", "old", false, "", false, "", 512,
       false, "", false, "", "nothere.txt", 11, {"  It seems that the file does not exist."},
       {"Do you wish", "Input the full name"}},
      {"given name in batch", false, true, "nothere.txt", "old", false, "", false, "", 512, false, "", false,
       "E-Unexpected input in non-recovery mode", "", 0, {}, {}},
      {"given name with suffix", true, true, "given", "new", true, ".har", false, "", 512, false, "", true, "",
       "given.har", 9, {test::NamedFileLines("Opened new file", RtFullName("given.har"))}, {"Input the full name"}},
      {"default taken by a carriage return", true, false, "", "old", false, "", true, "here.txt", 512, false, "\n",
       true, "", "here.txt", 8, {"   Enter a CARRIAGE-RETURN to use the name", "   'here.txt'."}, {}},
      {"default with suffix", true, false, "", "new", true, ".sl4", true, "base", 512, false, "\n", true, "",
       "base.sl4", 8, {"   'base'."}, {}},
      {"a failed default is not offered again", true, false, "", "old", false, "", true, "nothere.txt", 512, false,
       "\ny\n\nn\n", false, "", "", 0,
       {"  It seems that the file does not exist.", " Filenames should not begin with a blank character."}, {}},
      {"given name too long", true, true, std::string(513, 'a'), "old", false, "", false, "", 512, false, "", false,
       "E-NAMEXS too short", "", 0, {}, {"UNABLE TO OPEN"}},
      {"given name and suffix too long", true, true, n510, "new", true, ".sl4", false, "", 512, false, "", false,
       "E-NAME plus SUFFIX too long", "", 0, {}, {"UNABLE TO CREATE"}},
      {"given name longer than the room for it", true, true, "abcdefghijkl", "new", false, "", false, "", 10, false,
       "", false, "E-NAME too long", "", 0, {}, {}},
      {"default and suffix too long", true, false, "", "new", true, ".sl4", true, n510, 512, false, "\n", false,
       "E-DEFNM plus SUFFIX too long", "", 0, {}, {"CARRIAGE-RETURN"}},
      {"typed name cut to leave room for the suffix", true, false, "", "new", true, ".x", false, "", 10, false,
       "abcdefghijkl\n", true, "", "abcdefgh.x", 10, {}, {}},
      {"typed name cut without a suffix", true, false, "", "new", false, "", false, "", 10, false, "abcdefghijkl\n",
       true, "", "abcdefghij", 10, {}, {}},
      {"no room left: the suffix alone", true, false, "", "new", true, ".sl4", false, "", 4, false, "name\n", true,
       "", ".sl4", 4, {}, {}},
      {"suffix longer than the room", true, false, "", "new", true, ".sl4", false, "", 3, false, "name\n", true,
       "W-Suffix has been truncated", ".sl", 3, {}, {}},
      {"blank suffix", true, false, "", "new", true, " ", false, "", 512, false, "name\n", false,
       "E-Unexpected NLFNAM value", "", 0, {}, {"Opened"}},
  };
  for (const auto& c : cases) {
    ClearOut();
    Input(c.input);
    // With recovery off there is nobody to ask, so a failure that would lead to a question ends in
    // an error status instead.
    ZKSREC(c.recovery);
    int u = Unit();
    int recl = -1, namelen = -1;
    bool opened = !c.opened;
    // The odd starting values make it plain when the call has not set the name, the length or the
    // flag.
    std::string used = "stale", st;
    OPSFL(u, c.nameGiven, c.name, c.stat, "formatted", c.useSuffix, c.suffix, c.useDefault, c.defName, 0, recl,
          used, c.maxLen, namelen, c.essential, opened, st);
    EXPECT_EQ(opened, c.opened) << c.what << "\n" << Out();
    EXPECT_EQ(st, c.status) << c.what << "\n" << Out();
    if (!c.usedName.empty()) {
      EXPECT_EQ(used, c.usedName) << c.what;
      EXPECT_EQ(namelen, c.namelen) << c.what;
      // A given name that fails is still handed back with its length, so just the checks on the
      // open unit depend on this.
      if (c.opened) {
        EXPECT_TRUE(RtIsConnected(u)) << c.what;
        // The false keeps the file, which the next line relies on.
        RtClose(u, false);
        EXPECT_TRUE(std::filesystem::exists(c.usedName)) << c.what;
      }
    }
    for (const auto& s : c.says) EXPECT_TRUE(Has(s)) << c.what << ": " << s << "\n" << Out();
    for (const auto& s : c.neverSays) EXPECT_FALSE(Has(s)) << c.what << ": " << s << "\n" << Out();
    // Searching backwards from position 0 tests whether the status starts with "E-". The two
    // statuses left out come from a failed opening or a question in batch; the others mean that
    // the arguments themselves were wrong, and these bring the banner.
    if (c.status.rfind("E-", 0) == 0 && c.status != "E-Unexpected input in non-recovery mode" &&
        c.status != "E-Unable to open an essential file") {
      EXPECT_TRUE(Has("%%%%%%%%")) << c.what << ": internal-error banner expected";
    }
    // Frees the unit if an opening succeeded against the row's expectation, so that the next row
    // does not meet a file still open.
    if (RtIsConnected(u)) RtClose(u, false);
  }
}

TEST_F(ZkopenTest, FrontEnds) {
  // OPAPPS appends its suffix; OPFILE takes the name as typed; OPFLPN takes a
  // known name and asks nothing.
  Input("mysim\n");
  std::string name, st;
  bool opened = false;
  const int nu = Unit();
  OPAPPS(nu, "new", "unformatted", ".sl4", name, opened, st);
  EXPECT_TRUE(opened);
  EXPECT_EQ(name, "mysim.sl4");
  CLSEQ(nu, "keep", st);
  EXPECT_TRUE(std::filesystem::exists("mysim.sl4"));
  // Depends on the step before: "old" needs the file that OPAPPS has just made, and this time the
  // suffix has to be typed.
  Input("mysim.sl4\n");
  OPFILE(Unit(), "old", "unformatted", name, opened, st);
  EXPECT_TRUE(opened);
  EXPECT_EQ(name, "mysim.sl4");
  ClearOut();
  OPFLPN(Unit(), "report.txt", "nwk", "formatted", opened, st);
  EXPECT_TRUE(opened);
  EXPECT_EQ(st, "");
  EXPECT_FALSE(Has("Input the full name"));
  // A known name that fails is explained and left to the caller, even in batch.
  ZKSREC(false);
  // This differs from OPSFL, which in batch turns a given name that fails into an error status;
  // here the status stays empty and the flag alone tells.
  OPFLPN(Unit(), "nothere.sti", "old", "formatted", opened, st);
  EXPECT_FALSE(opened);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(Has("  It seems that the file does not exist.")) << Out();
  // Errors of the dialogue carry the front end's name on the trace.
  Input("nothere\n");
  OPFILE(Unit(), "old", "formatted", name, opened, st);
  EXPECT_EQ(st, "E-Unexpected input in non-recovery mode");
  EXPECT_TRUE(Has("(ERROR RETURN FROM ROUTINE: OPFILE)")) << Out();

  // The question on its own.
  ZKSREC(true);
  bool again = false;
  // The error from the batch run is still in st and has to go before the question is tried by
  // itself.
  st.clear();
  Input("y\n");
  ZKDFNM(again, st);
  EXPECT_TRUE(again);
  Input("n\n");
  ZKDFNM(again, st);
  EXPECT_FALSE(again);
  ZKSREC(false);
  // No input is supplied, since the mode alone decides: the error comes in place of the question.
  ZKDFNM(again, st);
  EXPECT_EQ(st, "E-Unexpected input in non-recovery mode");
}

}  // namespace

}  // namespace KX_TEST_FILE
