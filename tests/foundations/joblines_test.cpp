/*
 * Checks the batch-file lines that the job-line writers produce, by comparing them with literal
 * expected text. A test on the fixture passes a lambda to Write, which creates a batch file in a
 * temporary folder, runs the lambda on it, closes it and returns its bytes. Messages shown during
 * that call land in messages_, so a test can check both the text and the refusals right
 * afterwards. The comspec switch needs no file and is tested without the fixture.
 */
#include "foundations/joblines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

class JobLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template must be a writable string;
    // afterwards tmpl holds the real folder name.
    std::string tmpl = ::testing::TempDir() + "joblinesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // What the writer puts into a fresh batch file, and the messages it shows.
  std::string Write(const std::function<bool(TextFile&)>& writer, bool expectOk = true) {
    // Cleared on each call, so messages_ describes only the latest Write; a test that wants an
    // earlier call's messages must look before calling again.
    messages_.clear();
    ScopedMessageSink sink([this](const MsgRequest& r) { messages_.push_back(r.text); });
    TextFile f;
    std::string err;
    std::string name = (dir_ / "job.bat").string();
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(TxtCreate(f, name, err)) << err;
    EXPECT_EQ(writer(f), expectOk);
    // The file is closed before it is read back, so that text still held in a buffer is not
    // missing from the result.
    EXPECT_TRUE(TxtClose(f, err)) << err;
    // Binary mode keeps line ends as written, so the expected strings compare byte for byte.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  std::vector<std::string> messages_;
};

// The label har2ok yields two helper labels by adding one letter: har2oke for the error branch and
// har2okd for going on. The old par2.har is deleted first, so its existence after the run shows
// that this run made it. The "did not produce" line is put into dxltpar2.log before the program
// starts, so a program that writes no log still leaves that line to be copied into ssapar.log.
// DEXELTA is the program name without folder and extension, in capitals.
TEST_F(JobLinesTest, JobStepLinesAreExact) {
  std::string text = Write([](TextFile& f) {
    return WriteBatchJobStep(f, "sti", "/opt/zk/dexelta.exe", "har2ok", "ssapar.log", "par2.har",
                             "dxltpar2.log", "dxltpar2.sti");
  });
  EXPECT_EQ(text,
            "del par2.har\n"
            "if exist par2.har goto har2oke\n"
            "goto har2okd\n"
            ":har2oke\n"
            "echo **** Could not delete pre-existing par2.har >> ssapar.log\n"
            "echo **** Is it open in some other program ?  >> ssapar.log\n"
            "echo **** If so, close it and rerun this job.  >> ssapar.log\n"
            "goto error\n"
            ":har2okd\n"
            "echo ** Starting run of /opt/zk/dexelta.exe >> ssapar.log\n"
            "echo ** /opt/zk/dexelta.exe did not produce dxltpar2.log > dxltpar2.log\n"
            "/opt/zk/dexelta.exe -sti dxltpar2.sti -lon dxltpar2.log\n"
            "copy ssapar.log+dxltpar2.log\n"
            "del dxltpar2.log\n"
            "echo ** End of run of /opt/zk/dexelta.exe >> ssapar.log\n"
            "if exist par2.har goto har2ok\n"
            "echo **** file par2.har not created by DEXELTA >> ssapar.log\n"
            "goto error\n"
            ":har2ok\n"
            "if errorlevel 1 goto error\n");
  EXPECT_TRUE(messages_.empty());
}

// The label here has seven letters, the longest length these tests show accepted; with the added
// letter it becomes abcdefge, eight long. In the copy line each name is quoted separately, with
// the plus sign outside the quotes, and in.sti, having no blank, stays bare.
TEST_F(JobLinesTest, NamesWithBlanksAreQuotedEverywhereTheOptionNever) {
  std::string text = Write([](TextFile& f) {
    return WriteBatchJobStep(f, "sti", "/my progs/prog", "abcdefg", "main log.log", "out put.har",
                             "prog (1).log", "in.sti");
  });
  EXPECT_NE(text.find("del \"out put.har\"\n"), std::string::npos);
  EXPECT_NE(text.find("if exist \"out put.har\" goto abcdefge\n"), std::string::npos);
  EXPECT_NE(text.find(":abcdefgd\n"), std::string::npos);
  EXPECT_NE(text.find("\"/my progs/prog\" -sti in.sti -lon \"prog (1).log\"\n"), std::string::npos);
  EXPECT_NE(text.find("copy \"main log.log\"+\"prog (1).log\"\n"), std::string::npos);
  EXPECT_NE(text.find("echo **** file \"out put.har\" not created by PROG >> \"main log.log\"\n"),
            std::string::npos);
  EXPECT_EQ(text.find("\"sti\""), std::string::npos);
}

// dp1ok100 has eight characters, so an added letter would make nine. The refusal comes before the
// first line is written, which leaves the file empty.
TEST_F(JobLinesTest, LabelOfEightCharactersIsRefused) {
  std::string text = Write(
      [](TextFile& f) {
        return WriteBatchJobStep(f, "sti", "prog.exe", "dp1ok100", "m.log", "o.dat", "p.log", "i.sti");
      },
      false);
  EXPECT_EQ(text, "");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "GoToLabel dp1ok100 is too long.\nPlease tell the distributors of this code.");
}

TEST_F(JobLinesTest, UnsafeNamesAreRefusedAndNothingIsWritten) {
  // The last entry begins and ends with a quote but also has quotes inside, so outer quotes alone
  // do not make a name acceptable. A blank is fine, whereas a tab or line feed is refused.
  const std::string bad[] = {"a\"b.log", "100%.log", "%TEMP%/x", std::string("a\nb.log"),
                             std::string("a\tb.log"), "\"quoted\"inside\".log\""};
  for (const std::string& name : bad) {
    std::string text = Write(
        [&](TextFile& f) {
          return WriteBatchJobStep(f, "sti", "prog", "lab", "main.log", name, "p.log", "i.sti");
        },
        false);
    EXPECT_EQ(text, "") << name;
    // One refusal gives exactly one message, and the ASSERT also protects the access to
    // messages_[0] below.
    ASSERT_EQ(messages_.size(), 1u) << name;
    EXPECT_NE(messages_[0].find("cannot be written into a batch file"), std::string::npos);
    // The same name is tried as the program, as the log to append and as the output file, since
    // each writer can also be called on its own.
    EXPECT_EQ(Write([&](TextFile& f) { return WriteRunProgLines(f, "sti", name, "m", "l", "i"); }, false), "");
    EXPECT_EQ(Write([&](TextFile& f) { return AppendLogLines(f, "m", name); }, false), "");
    EXPECT_EQ(Write([&](TextFile& f) { return WriteOutputCheckLines(f, name, "p", "l", "m"); }, false), "");
  }
  // An already quoted name is left alone and accepted.
  EXPECT_EQ(Write([](TextFile& f) { return AppendLogLines(f, "\"main log\"", "p.log"); }),
            "copy \"main log\"+p.log\ndel p.log\n");
}

TEST_F(JobLinesTest, RunLinesAlone) {
  EXPECT_EQ(Write([](TextFile& f) {
              return WriteRunProgLines(f, "sti", "/h/tolva.exe", "ssasim1.log", "tolva.log", "tolva.sti");
            }),
            "echo ** Starting run of /h/tolva.exe >> ssasim1.log\n"
            "echo ** /h/tolva.exe did not produce tolva.log > tolva.log\n"
            "/h/tolva.exe -sti tolva.sti -lon tolva.log\n"
            "copy ssasim1.log+tolva.log\n"
            "del tolva.log\n"
            "echo ** End of run of /h/tolva.exe >> ssasim1.log\n");
}

// On success err keeps its earlier text. vyChangeDirBat drops the blanks around the name, and as
// none remain inside, the name needs no quotes.
TEST_F(JobLinesTest, FolderSwitch) {
  std::string err = "before";
  EXPECT_EQ(Write([&](TextFile& f) { return ChangeDirBat(f, "/home/me/work dir", err); }),
            "cd \"/home/me/work dir\"\n");
  EXPECT_EQ(err, "before");
  EXPECT_EQ(Write([&](TextFile& f) { return vyChangeDirBat(f, " /home/me/work ", err); }),
            "cd /home/me/work\n");

  // The two failures treat err differently: ChangeDirBat adds its message after "prev:", while
  // vyChangeDirBat replaces the text when the name is empty.
  err = "prev:";
  EXPECT_EQ(Write([&](TextFile& f) { return ChangeDirBat(f, "/a%b", err); }, false), "");
  EXPECT_EQ(err.rfind("prev:The name \"/a%b\" cannot be written", 0), 0u) << err;
  // The tag "[ChangeDirBat]" is 14 characters long, brackets included.
  EXPECT_EQ(err.substr(err.size() - 14), "[ChangeDirBat]");
  err = "prev:";
  EXPECT_EQ(Write([&](TextFile& f) { return vyChangeDirBat(f, "", err); }, false), "");
  EXPECT_EQ(err, "Dir name \"\" is empty [vyChangeDirBat]");
}

TEST(JobLines, ComspecSwitch) {
  std::string s;
  GetComspecSwitch(false, s);
  EXPECT_EQ(s, "/c ");
  // The same string is passed again to show that the old "/c " is replaced, not added to. The
  // blank at the end is part of the result.
  GetComspecSwitch(true, s);
  EXPECT_EQ(s, "/e:2000 /c ");
}

// The extra words are passed in every case, but only the flag lets them appear. Version and date
// share one pair of brackets, which disappears when neither is wanted.
TEST_F(JobLinesTest, WrittenByHeader) {
  struct Case {
    bool version, date, extra;
    std::string expected;
  } cases[] = {
      {true, true, false, "! This Command file\n! was written by Morlane (Version 3.1 built 29/Jul/2009)\n"},
      {true, false, true, "! This Command file\n! extra words\n! was written by Morlane (Version 3.1)\n"},
      {false, true, false, "! This Command file\n! was written by Morlane (built 29/Jul/2009)\n"},
      {false, false, false, "! This Command file\n! was written by Morlane\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write([&](TextFile& f) {
                WriteWrittenByHeader(f, "Morlane", c.version, "extra words", c.extra, "Command",
                                     "29/Jul/2009", c.date, "3.1");
                return true;
              }),
              c.expected);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
